#pragma once
// The senders' side of the push queue on the gym network's server: a send operation becomes a row that the
// relay (`korvane-cloud relay`, the only holder of the messaging credential) sends and then completes with
// the status the messaging service answered for each device token. A sender sees his own requests only. Calls
// block on the server: run them off the UI thread.

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/cloud/push/outcome_polling.h"
#include "platform/cloud/push/push_queue.h"
#include "platform/cloud/shared/pg_connection.h"

namespace platform::cloud {

class SharedPushQueue {
  public:
    // Queues the operation under the connected user's name and returns its id. The body must be a JSON
    // object holding a "message" object; it is kept as written, keys in their order. Throws
    // PushError("invalid-argument") for another body, PgError when the server refuses.
    static qint64 enqueue(PgConnection& connection, const SendOperation& operation);
    // Where request `id` stands; PushError("not-found") when it is not one of this user's.
    static PushOutcome outcomes(PgConnection& connection, qint64 id);
};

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
