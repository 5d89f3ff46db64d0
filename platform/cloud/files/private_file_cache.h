#pragma once
// Local copies of a remote file store's objects, for image views and external applications: one folder of
// this user's alone (mode 0700, not a link elsewhere), one copy per object named after the digest of its path
// (names stay short and safe whatever the path), its version and the path's own suffix, which players and
// viewers may go by. A copy is current while its version is; copies of earlier versions are dropped once a
// newer one is in place.

#include <QString>

#include <functional>

#include "platform/cloud/files/storage_error.h"

namespace platform::cloud {

class PrivateFileCache {
  public:
    // Makes `folder` when missing; throws StorageError("internal-error") when it cannot be made private.
    explicit PrivateFileCache(const QString& folder);

    QString folder() const { return m_folder; }

    // The copy of `checked` at `version` when one of `size` bytes is there, else an empty text.
    QString find(const QString& checked, qint64 version, qint64 size) const;

    // Hands `fill` a writer for the copy's bytes, then puts the copy in place (whole or not at all) once
    // `size` bytes were written, and returns its path. Throws StorageError("internal-error") when the copy
    // cannot be written or its bytes do not add up, and what `fill` throws.
    using Write = std::function<void(const char* data, qsizetype size)>;
    QString store(const QString& checked, qint64 version, qint64 size,
                  const std::function<void(const Write&)>& fill);

  private:
    QString m_folder;
};

}  // namespace platform::cloud
