#pragma once
// Method channels: a call is a method name with arguments; the answer is a value or an error (code,
// message, details). A call that reaches no handler, or whose handler never answers, fails with the
// code "channel-not-found"; an undecodable message fails with "malformed-message"; a handler that throws
// has its call answered "internal" with the error's text (unless it answered already), and the program
// goes on.

#include <functional>
#include <memory>
#include <string>

#include "platform/engine/binary_messenger.h"
#include "platform/engine/encodable_value.h"

namespace platform::engine {

struct MethodCall {
    std::string method;
    EncodableValue arguments;
};

struct MethodResponse {
    bool ok = false;
    EncodableValue value;  // the result when ok
    std::string code;      // otherwise the error
    std::string message;
    EncodableValue details;

    static MethodResponse success(EncodableValue value) { return {true, std::move(value), {}, {}, {}}; }
    static MethodResponse failure(std::string code, std::string message, EncodableValue details = {}) {
        return {false, {}, std::move(code), std::move(message), std::move(details)};
    }
};

// The answer a handler gives, once.
class MethodResult {
  public:
    explicit MethodResult(std::shared_ptr<ReplyHandle> reply) : m_reply(std::move(reply)) {}
    void success(const EncodableValue& value = EncodableValue());
    void error(const std::string& code, const std::string& message,
               const EncodableValue& details = EncodableValue());
    void notImplemented(const std::string& method);

  private:
    std::shared_ptr<ReplyHandle> m_reply;
};

using MethodCallHandler = std::function<void(const MethodCall& call, std::unique_ptr<MethodResult> result)>;

class MethodChannel {
  public:
    MethodChannel(BinaryMessenger* messenger, std::string name)
        : m_messenger(messenger), m_name(std::move(name)) {}

    const std::string& name() const { return m_name; }

    // Answers calls from the other side.
    void setMethodCallHandler(MethodCallHandler handler);

    // Calls the other side; `done` runs once with the answer.
    void invokeMethod(const std::string& method, const EncodableValue& arguments,
                      std::function<void(MethodResponse)> done) const;

  private:
    BinaryMessenger* m_messenger;
    std::string m_name;
};

// Envelopes, shared with event channels.
Bytes encodeMethodCall(const MethodCall& call);
MethodCall decodeMethodCall(const Bytes& bytes);  // throws CodecError
Bytes encodeSuccessEnvelope(const EncodableValue& value);
Bytes encodeErrorEnvelope(const std::string& code, const std::string& message, const EncodableValue& details);
MethodResponse decodeEnvelope(const Bytes* bytes);

}  // namespace platform::engine
