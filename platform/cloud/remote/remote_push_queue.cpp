/*
 * Client side of the server's Push service. enqueue() sends the operation's tokens and body and
 * returns the id the server gives the request. outcome() looks one id up and turns the reply into
 * a PushOutcome. awaitOutcome() repeats that lookup through OutcomePolling for up to `wait`, and
 * endWaits() breaks such waits off. Every call makes a fresh stub on the channel that m_servers
 * has in use at that moment, adds the session token and a deadline through prepareCall, and throws
 * PushError on any non-OK status before the reply is read.
 */
#include "platform/cloud/remote/remote_push_queue.h"

#include <grpcpp/grpcpp.h>

#include "platform/cloud/push/push_error.h"
#include "platform/cloud/remote/remote_call.h"
#include "platform/cloud/remote/server_channel.h"
#include "platform/cloud/rpc/torvel.grpc.pb.h"

namespace platform::cloud::remote {

namespace proto = ::torvel::rpc;

namespace {

// The deadline for each Enqueue and Outcome call, passed to prepareCall in place of its default.
constexpr std::chrono::seconds kPushCallDeadline{30};

}  // namespace

// The channel is wrapped with ServerChannel::over, which gives a single server and nowhere to move
// to on failure.
RemotePushQueue::RemotePushQueue(std::shared_ptr<grpc::Channel> channel, SessionToken sessionToken,
                                 std::chrono::milliseconds lookEvery)
    : RemotePushQueue(ServerChannel::over(std::move(channel)), std::move(sessionToken), lookEvery) {}

RemotePushQueue::RemotePushQueue(std::shared_ptr<ServerChannel> servers, SessionToken sessionToken,
                                 std::chrono::milliseconds lookEvery)
    : m_servers(std::move(servers)), m_sessionToken(std::move(sessionToken)), m_polling(lookEvery) {}

RemotePushQueue::~RemotePushQueue() = default;

qint64 RemotePushQueue::enqueue(const SendOperation& operation) {
    proto::PushRequest request;
    for (const QString& token : operation.tokens)
        request.add_tokens(token.toStdString());
    request.set_body(operation.body.toStdString());
    grpc::ClientContext context;
    prepareCall(context, m_sessionToken, kPushCallDeadline);
    proto::PushId reply;
    // A stub is made at each call so that the call follows the server m_servers has moved to.
    throwUnlessOk<PushError>(proto::Push::NewStub(m_servers->channel())->Enqueue(&context, request, &reply));
    return reply.id();
}

PushOutcome RemotePushQueue::outcome(qint64 id) {
    proto::PushId request;
    request.set_id(id);
    grpc::ClientContext context;
    prepareCall(context, m_sessionToken, kPushCallDeadline);
    proto::PushOutcome reply;
    throwUnlessOk<PushError>(proto::Push::NewStub(m_servers->channel())->Outcome(&context, request, &reply));

    PushOutcome outcome;
    // Any other state string, an empty one included, counts as Queued.
    outcome.state = reply.state() == "sent"     ? PushOutcome::State::Sent
                    : reply.state() == "failed" ? PushOutcome::State::Failed
                                                : PushOutcome::State::Queued;
    for (int status : reply.statuses())
        outcome.statuses.append(status);
    outcome.error = QString::fromStdString(reply.error());
    // sentAt stays unset without a timestamp; otherwise the seconds and nanoseconds combine into
    // milliseconds, e.g. 12 s and 345678900 ns give 12345 ms, UTC.
    if (reply.has_sent_at())
        outcome.sentAt = QDateTime::fromMSecsSinceEpoch(
            reply.sent_at().seconds() * 1000 + reply.sent_at().nanoseconds() / 1000000, Qt::UTC);
    return outcome;
}

PushOutcome RemotePushQueue::awaitOutcome(qint64 id, std::chrono::milliseconds wait) {
    // The relay announces nothing when it is done: the request is looked at again until it has left the
    // queue.
    return m_polling.await([&] { return outcome(id); }, wait);
}

void RemotePushQueue::endWaits() {
    m_polling.endWaits();
}

}  // namespace platform::cloud::remote
