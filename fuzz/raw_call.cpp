/*
 * Sends one call's raw bytes through gRPC's generic stub and gathers the raw replies, stepping one
 * completion queue through a single operation at a time: each operation is started with a fresh
 * tag and waited for before the next begins. Writes stop at the first that fails. Reads stop at
 * the stream's end, at `mostReplies`, or, for Live.Listen, when no reply comes within
 * `endlessStreamFor`. Finish runs in every case, even when StartCall failed, so the outcome always
 * carries a status.
 */
#include "fuzz/raw_call.h"

#include <grpcpp/generic/generic_stub.h>

#include <cstring>

namespace torvelfuzz {

namespace {

grpc::ByteBuffer bufferOf(const std::string& bytes) {
    grpc::Slice slice(bytes.data(), bytes.size());
    return grpc::ByteBuffer(&slice, 1);
}

std::string bytesOf(const grpc::ByteBuffer& buffer) {
    std::vector<grpc::Slice> slices;
    std::string bytes;
    // When the buffer cannot be dumped, the reply is kept as an empty string rather than dropped,
    // so the count of replies stays right.
    if (!buffer.Dump(&slices).ok())
        return bytes;
    for (const auto& slice : slices)
        bytes.append(reinterpret_cast<const char*>(slice.begin()), slice.size());
    return bytes;
}

// The completion queue of one call, whose operations run one after the other.
class Steps {
  public:
    // gRPC requires a completion queue to be shut down and drained of its events before it is
    // destroyed.
    ~Steps() {
        m_queue.Shutdown();
        void* tag = nullptr;
        bool ok = false;
        while (m_queue.Next(&tag, &ok)) {
        }
    }
    grpc::CompletionQueue* queue() { return &m_queue; }
    // Tags start at 1, so none is null. They are never compared, because only one operation is
    // pending at a time.
    void* tag() { return reinterpret_cast<void*>(++m_next); }
    // Whether the last operation succeeded.
    bool done() {
        void* tag = nullptr;
        bool ok = false;
        return m_queue.Next(&tag, &ok) && ok;
    }
    // Whether the last operation finished within `wait`, and then whether it succeeded.
    std::optional<bool> doneWithin(std::chrono::milliseconds wait) {
        void* tag = nullptr;
        bool ok = false;
        switch (m_queue.AsyncNext(&tag, &ok, std::chrono::system_clock::now() + wait)) {
            case grpc::CompletionQueue::GOT_EVENT:
                return ok;
            case grpc::CompletionQueue::TIMEOUT:
                return std::nullopt;
            case grpc::CompletionQueue::SHUTDOWN:
                break;
        }
        // A queue already shut down counts as a failed operation.
        return false;
    }

  private:
    grpc::CompletionQueue m_queue;
    std::intptr_t m_next = 0;
};

}  // namespace

CallOutcome rawCall(const std::shared_ptr<grpc::Channel>& channel, const Method& method,
                    const std::string& token, const std::vector<std::string>& messages,
                    const CallLimits& limits) {
    CallOutcome outcome;
    Steps steps;
    grpc::ClientContext context;
    context.set_deadline(std::chrono::system_clock::now() + limits.deadline);
    if (!token.empty())
        context.AddMetadata("authorization", "Bearer " + token);
    grpc::GenericStub stub(channel);
    auto call = stub.PrepareCall(&context, method.path, steps.queue());
    call->StartCall(steps.tag());
    if (steps.done()) {
        for (const auto& message : messages) {
            call->Write(bufferOf(message), steps.tag());
            if (!steps.done())
                break;
        }
        call->WritesDone(steps.tag());
        // Whether WritesDone succeeded does not matter: the replies are read either way.
        steps.done();
        const bool endless = method.path == std::string_view("/torvel.rpc.Live/Listen");
        while (outcome.replies.size() < limits.mostReplies) {
            grpc::ByteBuffer reply;
            call->Read(&reply, steps.tag());
            std::optional<bool> read =
                endless ? steps.doneWithin(limits.endlessStreamFor) : std::optional<bool>(steps.done());
            if (!read) {
                // The pending Read must come back (cancelled) before Finish is started.
                context.TryCancel();
                steps.done();
                break;
            }
            if (!*read)
                break;
            outcome.replies.push_back(bytesOf(reply));
        }
        // At the limit the rest of the stream is cancelled, so Finish does not wait for a server
        // that keeps sending.
        if (outcome.replies.size() == limits.mostReplies)
            context.TryCancel();
    }
    call->Finish(&outcome.status, steps.tag());
    steps.done();
    // Only DEADLINE_EXCEEDED counts as hung; a cancellation by this code gives CANCELLED instead.
    outcome.hung = outcome.status.error_code() == grpc::StatusCode::DEADLINE_EXCEEDED;
    return outcome;
}

}  // namespace torvelfuzz
