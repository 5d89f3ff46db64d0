#pragma once
// The Push service (torvel.proto): push requests queued under the signed-in user's name for the relay,
// which alone holds the messaging credential, and their outcomes, which each sender sees of his own
// requests only. Each message must be one of the program's kinds, from its kind of sender, filled in from
// the documents it names (push_messages.h). Whom a user may push to, each token once, and how many messages a
// minute stay the database's rules (push_tokens_allowed, push_stamp): a request to tokens he may not reach is
// refused "permission-denied", one past his allowance "resource-exhausted". The queue's statements are
// SharedPushQueue's, run on a pooled connection acting for the caller.

#include <grpcpp/grpcpp.h>

#include "platform/cloud/rpc/torvel.grpc.pb.h"
#include "platform/cloud/server/connection_pool.h"
#include "platform/cloud/server/sessions.h"

namespace platform::cloud::server {

class UserCallLimit;

class PushService final : public ::torvel::rpc::Push::Service {
  public:
    // `callLimit`: calls of one account in flight at once, shared with the server's other services; null:
    // no limit.
    PushService(ConnectionPool& pool, Sessions& sessions, UserCallLimit* callLimit = nullptr);

    grpc::Status Enqueue(grpc::ServerContext* context, const ::torvel::rpc::PushRequest* request,
                         ::torvel::rpc::PushId* reply) override;
    grpc::Status Outcome(grpc::ServerContext* context, const ::torvel::rpc::PushId* request,
                         ::torvel::rpc::PushOutcome* reply) override;

  private:
    ConnectionPool& m_pool;
    Sessions& m_sessions;
    UserCallLimit* m_callLimit;
};

}  // namespace platform::cloud::server
