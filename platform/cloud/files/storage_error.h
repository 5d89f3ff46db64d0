#pragma once
// A failed file store operation: a stable code ("object-not-found", "invalid-argument", "unauthorized", ...)
// and a readable message.

#include <stdexcept>
#include <string>

namespace platform::cloud {

class StorageError : public std::runtime_error {
  public:
    StorageError(std::string code, const std::string& message)
        : std::runtime_error(code + ": " + message), m_code(std::move(code)), m_message(message) {}
    const std::string& code() const { return m_code; }
    const std::string& message() const { return m_message; }

  private:
    std::string m_code;
    std::string m_message;
};

}  // namespace platform::cloud
