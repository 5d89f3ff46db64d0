#pragma once
// The Documents service of torvel.proto: get, query, count, commit a batch once by its id, the change feed,
// and several reads from one moment. Every call is authenticated through Sessions and runs in one
// transaction of a pooled connection acting for the signed-in user (ConnectionPool::asUser), so the
// database's row security decides what he reads and writes; the work itself is PgDocuments' (the same the
// direct backend runs).
//
// The server decodes whatever a desktop sends, strictly (record_codec.h): a request that does not parse,
// nests too deep, names an unknown enum value, a bad path or a query the store would never prepare fails
// "invalid-argument" before it reaches the database. A batch holds at most 500 writes, and no document may
// grow past `maxDocumentBytes` in the form the database keeps it; a refused batch applies nothing. An account
// its gym froze or suspended reads only the documents that tell it so, and writes nothing
// (account_standing.h).
// Failures are statuses "<code>: <reason>" (rpc_status.h).

#include <cstddef>
#include <memory>

#include "platform/cloud/rpc/rpc_status.h"
#include "platform/cloud/server/connection_pool.h"

namespace grpc {
class Service;
}

namespace platform::cloud::server {

class Sessions;
class UserCallLimit;

struct DocumentsServiceOptions {
    std::size_t maxDocumentBytes = rpc::kMaxDocumentBytes;
    // Calls of one account in flight at once, shared with the server's other services; null: no limit.
    UserCallLimit* callLimit = nullptr;
    // Paths, queries and counts one Read may ask for together.
    std::size_t maxReadsPerCall = 500;
};

class DocumentsService {
  public:
    DocumentsService(ConnectionPool& pool, Sessions& sessions, DocumentsServiceOptions options = {});
    ~DocumentsService();
    DocumentsService(const DocumentsService&) = delete;
    DocumentsService& operator=(const DocumentsService&) = delete;

    // What a grpc::ServerBuilder registers (RegisterService); lives as long as this object.
    grpc::Service& service();

  private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace platform::cloud::server
