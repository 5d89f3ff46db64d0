/*
 * Carries a stream of values over one channel name. The native side answers the module's "listen"
 * and "cancel" method calls through a method-channel handler and pushes envelopes with EventSink.
 * On the module side, EventStream sends those calls and decodes what arrives. An empty message
 * marks the end of the stream. EventStream ignores late traffic by means of a shared generation
 * counter that each listen and finish advance, so events or replies from an earlier listen, or
 * arriving after the stream object is gone, are dropped.
 */
#include "platform/engine/event_channel.h"

#include "platform/engine/message_codec.h"

namespace platform::engine {

namespace {
const char* kListen = "listen";
const char* kCancel = "cancel";
}  // namespace

void EventSink::success(const EncodableValue& event) {
    m_messenger->send(m_name, encodeSuccessEnvelope(event));
}

void EventSink::error(const std::string& code, const std::string& message, const EncodableValue& details) {
    m_messenger->send(m_name, encodeErrorEnvelope(code, message, details));
}

// An empty message is the end-of-stream marker; every encoded envelope holds at least one byte, so
// it cannot be taken for an event.
void EventSink::endOfStream() {
    m_messenger->send(m_name, Bytes{});
}

void EventChannel::setStreamHandler(StreamHandler handler) {
    MethodChannel channel(m_messenger, m_name);
    if (!handler.onListen) {
        channel.setMethodCallHandler(nullptr);
        return;
    }
    // Shared so that every copy of the handler lambda kept by the messenger calls one and the same
    // handler.
    auto shared = std::make_shared<StreamHandler>(std::move(handler));
    channel.setMethodCallHandler([shared, messenger = m_messenger, name = m_name](
                                     const MethodCall& call, std::unique_ptr<MethodResult> result) {
        std::optional<MethodResponse> refusal;
        if (call.method == kListen) {
            refusal = shared->onListen(call.arguments, std::make_unique<EventSink>(messenger, name));
        } else if (call.method == kCancel) {
            if (shared->onCancel)
                refusal = shared->onCancel(call.arguments);
        } else {
            result->notImplemented(call.method);
            return;
        }
        // No answer or an ok answer accepts the call; a missing onCancel also counts as
        // acceptance.
        if (refusal && !refusal->ok) {
            result->error(refusal->code, refusal->message, refusal->details);
        } else {
            result->success();
        }
    });
}

EventStream::~EventStream() {
    cancel();
}

void EventStream::listen(const EncodableValue& arguments, EventCallback onEvent, ErrorCallback onError,
                         DoneCallback onDone) {
    cancel();
    m_listening = true;
    m_arguments = arguments;
    std::weak_ptr<int> generation = m_generation;
    // Example: the first listen moves the counter from 0 to 1. A later finish makes it 2, so
    // events and replies tagged 1 are ignored from then on. Destroying the stream frees the
    // counter, so the weak pointer no longer locks.
    int current = ++*m_generation;
    auto stillCurrent = [generation, current] {
        auto alive = generation.lock();
        return alive && *alive == current;
    };
    m_messenger->setMessageHandler(m_name, [this, stillCurrent, onEvent, onError, onDone](
                                               const Bytes& message, std::shared_ptr<ReplyHandle>) {
        if (!stillCurrent())
            return;
        if (message.empty()) {
            finish();
            if (onDone)
                onDone();
            return;
        }
        MethodResponse response = decodeEnvelope(&message);
        if (response.ok) {
            if (onEvent)
                onEvent(response.value);
        } else if (onError) {
            onError(response);
        }
    });
    MethodChannel(m_messenger, m_name)
        .invokeMethod(kListen, arguments, [this, stillCurrent, onError, onDone](MethodResponse response) {
            if (response.ok || !stillCurrent())
                return;
            finish();
            if (onError)
                onError(response);
            if (onDone)
                onDone();
        });
}

void EventStream::cancel() {
    if (!m_listening)
        return;
    finish();
    MethodChannel(m_messenger, m_name).invokeMethod(kCancel, m_arguments, nullptr);
}

void EventStream::finish() {
    m_listening = false;
    ++*m_generation;
    m_messenger->setMessageHandler(m_name, nullptr);
}

}  // namespace platform::engine
