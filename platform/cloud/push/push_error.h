#pragma once
// A failed push send: a bad credential or body, or no access token.

#include "platform/cloud/backend_error.h"

namespace platform::cloud {

class PushError : public BackendError {
  public:
    using BackendError::BackendError;
};

}  // namespace platform::cloud
