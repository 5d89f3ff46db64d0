#pragma once
// A failed account operation: a stable code the app switches on ("wrong-password", ...) and a readable
// message.

#include <stdexcept>
#include <string>

namespace platform::cloud {

class AuthError : public std::runtime_error {
  public:
    AuthError(std::string code, const std::string& message)
        : std::runtime_error(code + ": " + message), m_code(std::move(code)), m_message(message) {}
    const std::string& code() const { return m_code; }
    const std::string& message() const { return m_message; }

  private:
    std::string m_code;
    std::string m_message;
};

}  // namespace platform::cloud
