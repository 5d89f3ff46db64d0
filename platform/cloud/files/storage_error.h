/*
 * StorageError adds no members to BackendError, so a handler for BackendError also catches it;
 * throwStorageError converts the message first.
 */
#pragma once
// A failed file store operation.

#include <QString>

#include "platform/cloud/backend_error.h"

namespace platform::cloud {

class StorageError : public BackendError {
  public:
    using BackendError::BackendError;
};

[[noreturn]] inline void throwStorageError(const char* code, const QString& message) {
    throw StorageError(code, message.toStdString());
}

}  // namespace platform::cloud
