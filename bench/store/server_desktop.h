#pragma once
// A desktop of the gym network's server as the program has it: the program's backend (EmbeddedBackend on
// backend.kind "shared": one gRPC channel to the server, the accounts through it, the signed-in user's
// documents through his offline cache) in a data folder of its own, as a program on a machine of its own
// has. Failures throw std::runtime_error with what failed.

#include <QString>
#include <memory>
#include <string>

#include "platform/cloud/backend/embedded_backend.h"
#include "tools/server_process/torvel_server_process.h"

namespace bench {

class ServerDesktop {
  public:
    ServerDesktop(const torvel::serverprocess::TorvelServerProcess& server, const QString& folder);

    platform::cloud::EmbeddedBackend& backend() { return *m_backend; }
    platform::cloud::DocumentStore& documents() { return m_backend->documents(); }

    // Signs `email` in on the default instance, through the server; answers his uid.
    std::string signIn(const std::string& email, const std::string& password);
    void signOut();
    // Makes `email`'s account as the screens do, for the user signed in here: on a secondary instance,
    // forgotten afterwards; `gymId` names the new owner's gym (the super administrator only). Answers its
    // uid.
    std::string makeAccount(const std::string& email, const std::string& password,
                            const std::string& gymId = {});

  private:
    std::shared_ptr<platform::cloud::EmbeddedBackend> m_backend;
};

}  // namespace bench
