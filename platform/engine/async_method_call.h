#pragma once
// Awaiting a method call from a coroutine on the UI thread:
//     EncodableValue v = co_await callMethod(channel, "get", args);  // throws PlatformError on failure

#include <coroutine>
#include <optional>
#include <stdexcept>

#include "platform/engine/method_channel.h"

namespace platform::engine {

class PlatformError : public std::runtime_error {
  public:
    PlatformError(std::string code, const std::string& message, EncodableValue details = {})
        : std::runtime_error(message), m_code(std::move(code)), m_details(std::move(details)) {}
    const std::string& code() const { return m_code; }
    const EncodableValue& details() const { return m_details; }

  private:
    std::string m_code;
    EncodableValue m_details;
};

class MethodCallAwaiter {
  public:
    MethodCallAwaiter(const MethodChannel& channel, std::string method, EncodableValue arguments)
        : m_channel(channel), m_method(std::move(method)), m_arguments(std::move(arguments)) {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) {
        // Replies always arrive on a later turn of the event loop, so resuming from the callback is safe.
        m_channel.invokeMethod(m_method, m_arguments, [this, waiting](MethodResponse response) {
            m_response = std::move(response);
            waiting.resume();
        });
    }
    EncodableValue await_resume() {
        if (!m_response->ok)
            throw PlatformError(m_response->code, m_response->message, m_response->details);
        return std::move(m_response->value);
    }

  private:
    MethodChannel m_channel;
    std::string m_method;
    EncodableValue m_arguments;
    std::optional<MethodResponse> m_response;
};

inline MethodCallAwaiter callMethod(const MethodChannel& channel, std::string method,
                                    EncodableValue arguments = EncodableValue()) {
    return MethodCallAwaiter(channel, std::move(method), std::move(arguments));
}

}  // namespace platform::engine
