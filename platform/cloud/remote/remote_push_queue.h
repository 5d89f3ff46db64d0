#pragma once
// The push queue of a program on the gym network's server, through its Push service (torvel.proto):
// requests are queued there under the signed-in user's name for the relay, and their outcomes are looked
// up there until the relay has recorded them. Calls block on the server: run them off the UI thread.
//
// gRPC's headers stay out of this one.

#include <chrono>
#include <memory>

#include "platform/cloud/push/outcome_polling.h"
#include "platform/cloud/push/push_queue.h"
#include "platform/cloud/remote/session_token.h"

namespace grpc {
class Channel;
}

namespace platform::cloud {
class ServerChannel;
}

namespace platform::cloud::remote {

class RemotePushQueue : public PushQueue {
  public:
    // Each call goes to the server `servers` uses at the time.
    RemotePushQueue(std::shared_ptr<ServerChannel> servers, SessionToken sessionToken,
                    std::chrono::milliseconds lookEvery = std::chrono::milliseconds(100));
    RemotePushQueue(std::shared_ptr<grpc::Channel> channel, SessionToken sessionToken,
                    std::chrono::milliseconds lookEvery = std::chrono::milliseconds(100));
    ~RemotePushQueue() override;

    // Throws PushError with the server's code: "invalid-argument" for a body that can never be sent,
    // "permission-denied" for tokens the user may not reach, "not-found" for another user's request,
    // "unavailable" when the server cannot be reached.
    qint64 enqueue(const SendOperation& operation) override;
    PushOutcome awaitOutcome(qint64 id, std::chrono::milliseconds wait) override;
    void endWaits() override;

  private:
    PushOutcome outcome(qint64 id);

    std::shared_ptr<ServerChannel> m_servers;
    SessionToken m_sessionToken;
    OutcomePolling m_polling;
};

}  // namespace platform::cloud::remote
