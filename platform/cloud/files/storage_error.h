#pragma once
// A failed file store operation.

#include "platform/cloud/backend_error.h"

namespace platform::cloud {

class StorageError : public BackendError {
  public:
    using BackendError::BackendError;
};

}  // namespace platform::cloud
