#pragma once
// Replacing a file whole. The bytes go to a temporary file in the same folder, which is flushed to disk and
// then renamed over the target, so that readers, and the next start after a crash or a full disk, find the
// old content or the whole new one, never a part. Every step is checked; on a failure the target is left as
// it was and the temporary file is removed.

#include <sys/types.h>
#include <QByteArray>
#include <QString>

namespace platform::io {

// Writes `bytes` as `path` with the permission bits `mode` (0600: its owner only). The folder must exist.
// On failure answers false and, when `error` is given, what failed with the system's reason
// ("cannot write /home/a/.config/Torvel/settings.json: No space left on device").
bool writeFileAtomically(const QString& path, const QByteArray& bytes, mode_t mode, QString* error);

// The same for the entry `name` of the open folder `folderFd`. A link already at `name` is replaced, never
// followed. `shownPath` names the file in the error text.
bool writeFileAtomicallyAt(int folderFd, const QString& name, const QByteArray& bytes, mode_t mode,
                           const QString& shownPath, QString* error);

}  // namespace platform::io
