/*
 * Frames method calls and their answers as codec messages. A call is the two-item list [method
 * name, arguments], a success answer is [0, value], and an error answer is [1, code, message,
 * details]. setMethodCallHandler installs a messenger handler that decodes each call and passes
 * it, with a MethodResult bound to the reply, to the user's handler. invokeMethod sends a call and
 * turns whatever comes back into a MethodResponse through decodeEnvelope.
 */
#include "platform/engine/method_channel.h"

#include <QDebug>

#include "platform/engine/message_codec.h"

namespace platform::engine {

Bytes encodeMethodCall(const MethodCall& call) {
    return encodeMessage(EncodableValue(EncodableList{EncodableValue(call.method), call.arguments}));
}

MethodCall decodeMethodCall(const Bytes& bytes) {
    EncodableValue value = decodeMessage(bytes);
    const auto* list = value.getIf<EncodableList>();
    // Anything but a two-item list headed by text is refused; the arguments may be any value,
    // including null.
    if (list == nullptr || list->size() != 2 || !(*list)[0].is<std::string>()) {
        throw CodecError("not a method call");
    }
    return MethodCall{(*list)[0].as<std::string>(), (*list)[1]};
}

Bytes encodeSuccessEnvelope(const EncodableValue& value) {
    return encodeMessage(EncodableValue(EncodableList{EncodableValue(0), value}));
}

Bytes encodeErrorEnvelope(const std::string& code, const std::string& message,
                          const EncodableValue& details) {
    return encodeMessage(EncodableValue(
        EncodableList{EncodableValue(1), EncodableValue(code), EncodableValue(message), details}));
}

MethodResponse decodeEnvelope(const Bytes* bytes) {
    // A null reply means nothing answered on that channel, which is told apart from a reply that
    // fails to decode.
    if (bytes == nullptr)
        return MethodResponse::failure("channel-not-found", "no handler answered the call");
    // Decoding and shape problems never throw out of here; each becomes a malformed-message
    // failure, which the caller sees like any other error.
    try {
        EncodableValue value = decodeMessage(*bytes);
        const auto* list = value.getIf<EncodableList>();
        if (list != nullptr && list->size() == 2 && (*list)[0] == EncodableValue(0)) {
            return MethodResponse::success((*list)[1]);
        }
        if (list != nullptr && list->size() == 4 && (*list)[0] == EncodableValue(1) &&
            (*list)[1].is<std::string>() && (*list)[2].is<std::string>()) {
            return MethodResponse::failure((*list)[1].as<std::string>(), (*list)[2].as<std::string>(),
                                           (*list)[3]);
        }
        return MethodResponse::failure("malformed-message", "the answer is not an envelope");
    } catch (const CodecError& e) {
        return MethodResponse::failure("malformed-message", e.what());
    }
}

void MethodResult::success(const EncodableValue& value) {
    // A MethodResult built without a reply handle drops the answer without notice.
    if (m_reply)
        m_reply->send(encodeSuccessEnvelope(value));
}

void MethodResult::error(const std::string& code, const std::string& message, const EncodableValue& details) {
    if (m_reply)
        m_reply->send(encodeErrorEnvelope(code, message, details));
}

void MethodResult::notImplemented(const std::string& method) {
    // Reports an unknown method through the error envelope with the code not-implemented, so
    // callers see it as an ordinary failure.
    error("not-implemented", "the method \"" + method + "\" is not implemented");
}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) {
    if (!handler) {
        m_messenger->setMessageHandler(m_name, nullptr);
        return;
    }
    m_messenger->setMessageHandler(m_name, [handler = std::move(handler), name = m_name](
                                               const Bytes& message, std::shared_ptr<ReplyHandle> reply) {
        // The result shares the reply handle, so the code below can still check and answer it
        // after the handler has taken ownership of the result.
        auto result = std::make_unique<MethodResult>(reply);
        MethodCall call;
        try {
            call = decodeMethodCall(message);
        } catch (const CodecError& e) {
            result->error("malformed-message", e.what());
            return;
        }
        // An error a handler lets out would cross the event loop and end the program: the call is
        // answered with it instead (unless the handler answered already), and the program goes on.
        try {
            handler(call, std::move(result));
        } catch (const std::exception& e) {
            qWarning().noquote() << "channel" << QString::fromStdString(name) << "method"
                                 << QString::fromStdString(call.method) << "failed:" << e.what();
            // answered() keeps a handler that replied and then threw from producing a second
            // answer.
            if (!reply->answered())
                reply->send(encodeErrorEnvelope("internal", e.what(), EncodableValue()));
        } catch (...) {
            qWarning().noquote() << "channel" << QString::fromStdString(name) << "method"
                                 << QString::fromStdString(call.method) << "failed";
            if (!reply->answered())
                reply->send(encodeErrorEnvelope("internal", "the call failed", EncodableValue()));
        }
    });
}

void MethodChannel::invokeMethod(const std::string& method, const EncodableValue& arguments,
                                 std::function<void(MethodResponse)> done) const {
    m_messenger->send(m_name, encodeMethodCall(MethodCall{method, arguments}),
                      [done = std::move(done)](const Bytes* reply) {
                          // With no callback, the reply is not even decoded.
                          if (!done)
                              return;
                          MethodResponse response = decodeEnvelope(reply);
                          done(std::move(response));
                      });
}

}  // namespace platform::engine
