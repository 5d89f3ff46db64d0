#pragma once
// A desktop signed in on the network's server over a channel of its own, as the program signs in, and the
// stores it opens: straight through the server's client, or through the program's offline cache in front of
// it.

#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/cloud/remote/cached_backend.h"
#include "platform/cloud/remote/remote_accounts.h"
#include "platform/cloud/remote/remote_document_backend.h"
#include "platform/cloud/remote/server_channel.h"
#include "platform/cloud/store/document_store.h"

namespace testsupport {

struct ServerDesk {
    std::shared_ptr<platform::cloud::ServerChannel> channel;
    std::string token;

    // Signs `email` in at the server `address` with a data folder of its own.
    ServerDesk(const platform::cloud::ServerAddress& address, const QString& folder, const std::string& email,
               const std::string& password)
        : ServerDesk(std::vector<platform::cloud::ServerAddress>{address}, folder, email, password) {}
    // The same on a network of several servers, which the desktop moves between.
    ServerDesk(const std::vector<platform::cloud::ServerAddress>& servers, const QString& folder,
               const std::string& email, const std::string& password)
        : channel(std::make_shared<platform::cloud::ServerChannel>(servers)) {
        platform::cloud::RemoteAccounts accounts(channel, folder);
        accounts.signIn(QString::fromStdString(email), QString::fromStdString(password));
        token = accounts.sessionToken().value_or(std::string());
    }

    std::function<platform::cloud::StoreResult<std::unique_ptr<platform::cloud::ServerDocumentBackend>>()>
    server() const {
        return platform::cloud::RemoteDocumentBackend::factory(channel, [token = token] { return token; });
    }
    // The program's own store on the shared backend: the offline cache in front of the server.
    platform::cloud::DocumentStore::BackendFactory cached(
        const std::string& cachePath, platform::cloud::CachedBackendOptions options = {
                                          .retryInterval = std::chrono::milliseconds(50)}) const {
        options.checkBatch = platform::cloud::RemoteDocumentBackend::checkBatch;  // as the program's
        return platform::cloud::CachedBackend::factory(cachePath, server(), options);
    }
    platform::cloud::DocumentStore::BackendFactory straight() const {
        return [factory = server()]()
                   -> platform::cloud::StoreResult<std::unique_ptr<platform::cloud::DocumentBackend>> {
            auto backend = factory();
            if (!backend)
                return backend.error();
            return std::unique_ptr<platform::cloud::DocumentBackend>(std::move(backend).value());
        };
    }
};

// How many batches the offline cache file `cache` holds to send, read without a server (-1: unreadable).
inline std::int64_t pendingIn(const std::string& cache) {
    auto queue = platform::cloud::CachedBackend::open(cache, [] {
        return platform::cloud::StoreResult<std::unique_ptr<platform::cloud::ServerDocumentBackend>>(
            platform::cloud::storeError("unavailable", "not asked"));
    });
    return queue.ok() ? (*queue)->pendingBatches() : -1;
}

}  // namespace testsupport
