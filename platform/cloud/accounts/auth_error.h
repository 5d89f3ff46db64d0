#pragma once
// A failed account operation.

#include "platform/cloud/backend_error.h"

namespace platform::cloud {

class AuthError : public BackendError {
  public:
    using BackendError::BackendError;
};

}  // namespace platform::cloud
