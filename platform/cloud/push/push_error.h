#pragma once
// A failed push operation: a stable code ("permission-denied", "invalid-credential", "unauthenticated", ...)
// and a readable message that never holds the key or a token.

#include <stdexcept>
#include <string>

namespace platform::cloud {

class PushError : public std::runtime_error {
  public:
    PushError(std::string code, const std::string& message)
        : std::runtime_error(code + ": " + message), m_code(std::move(code)), m_message(message) {}
    const std::string& code() const { return m_code; }
    const std::string& message() const { return m_message; }

  private:
    std::string m_code;
    std::string m_message;
};

}  // namespace platform::cloud
