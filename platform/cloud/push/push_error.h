#pragma once
// A failed push send: a bad credential or body, or no access token.

#include "platform/cloud/backend_error.h"

namespace platform::cloud {

class PushError : public BackendError {
  public:
    using BackendError::BackendError;
};

[[noreturn]] inline void throwPushError(const char* code, const std::string& message) {
    throw PushError(code, message);
}

}  // namespace platform::cloud
