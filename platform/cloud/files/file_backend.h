#pragma once
// What the app's uploaded files need from a backend: the embedded one keeps them in a folder of this
// installation (FileStore), the shared one on the gym network's server (RemoteFileStore).
//
// An object is addressed by a relative path such as "gym_logos/1712_logo.png". Its download address,
//     torvel-files://<host word>/<url-encoded path>?token=<token of this object>
// stays the same across restarts and re-uploads, so it can be stored in documents; whoever holds it may read
// the object. Failures throw StorageError with the same codes on both backends.

#include <QByteArray>
#include <QString>
#include <functional>

#include "platform/cloud/files/storage_error.h"

namespace platform::cloud {

struct StoredObject {
    QString path;
    QString contentType;
    qint64 size = 0;
};

class FileBackend {
  public:
    static inline const QString kScheme = QStringLiteral("torvel-files");
    static inline const QString kDefaultHostWord = QStringLiteral("torvelstorage");

    // Bytes copied so far and the size the copy expects (the source's size, or what was copied when the
    // source grew).
    using CopyProgress = std::function<void(qint64 copied, qint64 total)>;
    static constexpr qint64 kCopyChunkBytes = 1024 * 1024;

    virtual ~FileBackend() = default;

    // What isDownloadAddress() looks for in an address.
    virtual QString hostWord() const = 0;

    virtual StoredObject putBytes(const QString& path, const QByteArray& bytes,
                                  const QString& contentType) = 0;
    virtual StoredObject putFile(const QString& path, const QString& localFile,
                                 const QString& contentType) = 0;
    // Copies the open regular file `sourceFd` (read from where it stands, left open) into the object one
    // chunk at a time, never holding more than a chunk; the object gets the whole copy or keeps what it
    // had. A source larger than `maxBytes` fails "file-too-large" before anything is written, and so does
    // one that grows past it while being copied. `progress` hears (0, total) first, then every chunk but the
    // last; the last call, with copied == total, comes once the object is in place.
    virtual StoredObject putStream(const QString& path, int sourceFd, const QString& contentType,
                                   qint64 maxBytes, const CopyProgress& progress = {}) = 0;
    virtual QByteArray getBytes(const QString& path) const = 0;
    virtual StoredObject metadata(const QString& path) const = 0;
    virtual void remove(const QString& path) = 0;

    virtual QString downloadAddress(const QString& path) const = 0;
    // The path an address of ours points to: "invalid-argument" for a foreign address, "object-not-found"
    // when the object is gone, "unauthorized" when the token is not the object's.
    virtual QString referenceFromDownloadAddress(const QString& address) const = 0;
    // A local file holding the object the address points to, for image views and external applications.
    virtual QString localFileFor(const QString& address) const = 0;
    virtual bool isDownloadAddress(const QString& url) const = 0;

    // The path itself when it stays inside the store, else throws "invalid-argument".
    static QString checkedPath(const QString& path);

  protected:
    // Throws "invalid-argument" unless the host word is letters, digits, '.' or '-'.
    static void checkHostWord(const QString& hostWord);
    // The parts of one of our addresses: the checked path and the token ("" when it has none). Throws
    // "invalid-argument" when the address is not one of `hostWord`'s or names no valid path.
    struct AddressParts {
        QString path;
        QString token;
    };
    static AddressParts parseDownloadAddress(const QString& hostWord, const QString& address);
    static QString formatDownloadAddress(const QString& hostWord, const QString& checked,
                                         const QString& token);
    // Compares without stopping at the first difference, so the time taken says nothing about the token.
    static bool sameToken(const QString& a, const QString& b);

    // For putStream(): the size of the regular file `sourceFd` ("invalid-argument" for anything else), the
    // next bytes read from where it stands into `chunk` (at most kCopyChunkBytes, fewer only at its end; 0
    // at its end; "internal-error" when it cannot be read), and the refusal of a source past `maxBytes`.
    static qint64 sourceSize(int sourceFd, const QString& checked);
    static qint64 readSourceChunk(int sourceFd, QByteArray& chunk, const QString& checked);
    [[noreturn]] static void failTooLarge(qint64 maxBytes);
};

}  // namespace platform::cloud
