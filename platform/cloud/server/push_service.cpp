/*
 * Serves the two push calls over gRPC. Each call first authenticates the call's token through
 * Sessions. It then takes an in-flight slot for the account from UserCallLimit, and runs its
 * database work in one pooled transaction acting for the caller. Enqueue checks the message and
 * queues it in that same transaction, so the check and the insert see the same documents. Outcome
 * reads back the state of one queued request. Exceptions from the conversion and database work
 * become statuses through statusOfCurrentException().
 */
#include "platform/cloud/server/push_service.h"

#include "platform/cloud/rpc/rpc_status.h"
#include "platform/cloud/server/account_standing.h"
#include "platform/cloud/server/db/shared_push_queue.h"
#include "platform/cloud/server/push_messages.h"
#include "platform/cloud/server/server_errors.h"
#include "platform/cloud/server/user_call_limit.h"

namespace platform::cloud::server {

namespace proto = ::torvel::rpc;

PushService::PushService(ConnectionPool& pool, Sessions& sessions, UserCallLimit* callLimit)
    : m_pool(pool), m_sessions(sessions), m_callLimit(callLimit) {}

grpc::Status PushService::Enqueue(grpc::ServerContext* context, const proto::PushRequest* request,
                                  proto::PushId* reply) {
    Caller caller;
    if (auto status = m_sessions.authenticate(*context, caller); !status.ok())
        return status;
    // Only Enqueue requires an active standing; Outcome has no such check.
    if (!standsActive(caller))
        return standingRefusal(caller);
    // When the account has no free slot, the call is refused at once rather than waiting behind
    // the others.
    const auto slot = UserCallLimit::enter(m_callLimit, caller.uid);
    if (!slot)
        return rpc::toStatus("resource-exhausted", "too many calls of this account at once");
    try {
        SendOperation operation;
        for (const std::string& token : request->tokens())
            operation.tokens.append(QString::fromStdString(token));
        operation.body = QByteArray::fromStdString(request->body());
        // The check and the insert share one transaction: a refused check throws before enqueue
        // runs, so nothing is queued. The id the queue returns becomes the reply.
        reply->set_id(m_pool.asUser(caller, [&](PgConnection& connection) {
            checkPushMessage(caller, operation.body, connection);
            return SharedPushQueue::enqueue(connection, operation);
        }));
        return grpc::Status::OK;
    } catch (...) {
        return statusOfCurrentException();
    }
}

grpc::Status PushService::Outcome(grpc::ServerContext* context, const proto::PushId* request,
                                  proto::PushOutcome* reply) {
    Caller caller;
    if (auto status = m_sessions.authenticate(*context, caller); !status.ok())
        return status;
    const auto slot = UserCallLimit::enter(m_callLimit, caller.uid);
    if (!slot)
        return rpc::toStatus("resource-exhausted", "too many calls of this account at once");
    try {
        const PushOutcome outcome = m_pool.asUser(caller, [&](PgConnection& connection) {
            return SharedPushQueue::outcomes(connection, request->id());
        });
        // Any state other than Sent or Failed is reported as "queued".
        reply->set_state(outcome.state == PushOutcome::State::Sent     ? "sent"
                         : outcome.state == PushOutcome::State::Failed ? "failed"
                                                                       : "queued");
        for (int status : outcome.statuses)
            reply->add_statuses(status);
        reply->set_error(outcome.error.toStdString());
        // An invalid sentAt leaves sent_at unset. Example: ms = 5123 gives 5 seconds and 123 *
        // 1000000 = 123000000 nanoseconds.
        if (outcome.sentAt.isValid()) {
            const qint64 ms = outcome.sentAt.toMSecsSinceEpoch();
            reply->mutable_sent_at()->set_seconds(ms / 1000);
            reply->mutable_sent_at()->set_nanoseconds(static_cast<int>(ms % 1000) * 1000000);
        }
        return grpc::Status::OK;
    } catch (...) {
        return statusOfCurrentException();
    }
}

}  // namespace platform::cloud::server
