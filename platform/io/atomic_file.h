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

// The same, for content that arrives in pieces (a file copied chunk by chunk): the pieces go to a temporary
// file beside `name` in the open folder `folderFd`, and commit() puts it in place whole. Until then the
// target keeps its old content; a writer that goes without commit() removes its temporary file.
class AtomicFileWriter {
  public:
    AtomicFileWriter(int folderFd, const QString& name, mode_t mode, const QString& shownPath);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // False when the temporary file could not be made; error() says why.
    bool isOpen() const { return m_fd >= 0; }
    bool write(const char* data, qsizetype size);
    // Flushes the temporary file to disk and renames it over the target.
    bool commit();
    // Drops what was written; the target stays as it was.
    void abandon();
    const QString& error() const { return m_error; }

  private:
    bool fail(const char* what, int code);

    int m_folderFd;
    QByteArray m_target;
    QByteArray m_temporary;
    QString m_shownPath;
    QString m_error;
    int m_fd = -1;
};

}  // namespace platform::io
