#pragma once
// A failed backend operation: a stable code the app switches on ("wrong-password", "object-not-found",
// "permission-denied", ...) and a readable message. Each part of the backend throws its own kind.

#include <stdexcept>
#include <string>

namespace platform::cloud {

class BackendError : public std::runtime_error {
  public:
    BackendError(std::string code, const std::string& message)
        : std::runtime_error(code + ": " + message), m_code(std::move(code)), m_message(message) {}
    const std::string& code() const { return m_code; }
    const std::string& message() const { return m_message; }

  private:
    std::string m_code;
    std::string m_message;
};

}  // namespace platform::cloud
