#pragma once
// The network's server as the documents tests reach it: the Documents service on 127.0.0.1 (a port of its
// own) over a project database of the test server, and the sessions of the accounts a test signs in.
//
// Until the server's own sign-in is in, a session here is a token this fixture hands out for an account made
// the way the other shared-backend tests make them (the operator's seeding, or the screens' account
// creation); the service authenticates it through the same Sessions interface the real server's sessions
// implement. This is the one place that knows: the rest of the tests see a channel and a token per account.

#include <memory>
#include <string>

#include "platform/cloud/remote/remote_document_backend.h"
#include "platform/cloud/server/connection_pool.h"
#include "platform/cloud/server/documents_service.h"
#include "platform/cloud/store/document_store.h"
#include "tests/support/pg_test_server.h"

namespace grpc {
class Channel;
}

namespace servertest {

class DocumentsServer {
  public:
    // `poolSize`: the database connections the server's calls share.
    explicit DocumentsServer(const testsupport::ScratchProject& project,
                             platform::cloud::server::DocumentsServiceOptions options = {},
                             std::size_t poolSize = 4);
    // The same with connections as `pool` sets them (timeouts of its own).
    DocumentsServer(const testsupport::ScratchProject& project,
                    platform::cloud::server::DocumentsServiceOptions options,
                    platform::cloud::server::ConnectionPoolOptions pool);
    ~DocumentsServer();
    DocumentsServer(const DocumentsServer&) = delete;
    DocumentsServer& operator=(const DocumentsServer&) = delete;

    // A session of the account whose login role is `role`: the token a sign-in would return.
    std::string signIn(const std::string& role);
    // The desktop's channel to the server.
    std::shared_ptr<grpc::Channel> channel() const;
    // A document backend of the desktop, signed in with `token`.
    std::unique_ptr<platform::cloud::RemoteDocumentBackend> backend(const std::string& token) const;
    platform::cloud::DocumentStore::BackendFactory storeBackend(const std::string& token) const;
    // The server's connections, to run statements as its calls run them.
    platform::cloud::server::ConnectionPool& pool() const;

  private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace servertest
