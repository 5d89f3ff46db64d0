#pragma once
// The push queue of a desktop that reached the database itself, as the desktops once did: kept for the tests
// that still queue sends that way. No program links it; the desktops queue through the network's server
// (RemotePushQueue).

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/cloud/push/outcome_polling.h"
#include "platform/cloud/push/push_queue.h"
#include "platform/cloud/server/db/pg_connection.h"
#include "platform/cloud/server/db/shared_push_queue.h"

namespace platform::cloud {

// The push queue of a program on the shared backend: requests go to the server as the signed-in user, and
// their outcomes are looked up there until the relay has recorded them. The connection is opened on first
// use and again after the server was lost.
class ServerPushQueue : public PushQueue {
  public:
    // A connection as the signed-in user (his role taken); throws PgError when none can be made.
    using Connect = std::function<std::unique_ptr<PgConnection>()>;

    explicit ServerPushQueue(Connect connect,
                             std::chrono::milliseconds lookEvery = std::chrono::milliseconds(100));
    ~ServerPushQueue() override;

    qint64 enqueue(const SendOperation& operation) override;
    PushOutcome awaitOutcome(qint64 id, std::chrono::milliseconds wait) override;
    void endWaits() override;

  private:
    template <typename Call>
    auto onConnection(Call call);

    Connect m_connect;
    std::mutex m_connectionMutex;
    std::unique_ptr<PgConnection> m_connection;
    OutcomePolling m_polling;
};

}  // namespace platform::cloud
