#pragma once
// Files the app uploads (gym logos, profile pictures, attachments), kept under one folder per installation.
//
// An object is addressed by a relative path such as "gym_logos/1712_logo.png". Its download address,
//     torvel-files://<host word>/<url-encoded path>?token=<token of this object>
// stays the same across restarts and re-uploads, so it can be stored in documents; localFileFor() turns it
// into the file that image views and external applications open. Failures throw StorageError.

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

class FileStore {
  public:
    static inline const QString kScheme = QStringLiteral("torvel-files");
    static inline const QString kDefaultHostWord = QStringLiteral("torvelstorage");

    // Uses (and creates) `folder`. The host word is what isDownloadAddress() looks for in an address.
    void open(const QString& folder, const QString& hostWord = kDefaultHostWord);
    QString folder() const { return m_folder; }
    QString hostWord() const { return m_hostWord; }

    StoredObject putBytes(const QString& path, const QByteArray& bytes, const QString& contentType);
    StoredObject putFile(const QString& path, const QString& localFile, const QString& contentType);

    // Bytes copied so far and the size the copy expects (the source's size, or what was copied when the
    // source grew).
    using CopyProgress = std::function<void(qint64 copied, qint64 total)>;
    static constexpr qint64 kCopyChunkBytes = 1024 * 1024;
    // Copies the open regular file `sourceFd` (read from where it stands, left open) into the object one
    // chunk at a time, never holding more than a chunk; the object gets the whole copy or keeps what it
    // had. A source larger than `maxBytes` fails "file-too-large" before anything is written, and so does
    // one that grows past it while being copied. `progress` hears (0, total) first, then every chunk but the
    // last; the last call, with copied == total, comes once the object is in place.
    StoredObject putStream(const QString& path, int sourceFd, const QString& contentType, qint64 maxBytes,
                           const CopyProgress& progress = {});
    QByteArray getBytes(const QString& path) const;
    StoredObject metadata(const QString& path) const;
    void remove(const QString& path);

    QString downloadAddress(const QString& path) const;
    // The path an address of ours points to: "invalid-argument" for a foreign address, "object-not-found"
    // when the object is gone, "unauthorized" when the token is not the object's.
    QString referenceFromDownloadAddress(const QString& address) const;
    QString localFileFor(const QString& address) const;
    bool isDownloadAddress(const QString& url) const;

    // The path itself when it stays inside the store, else throws "invalid-argument".
    static QString checkedPath(const QString& path);

  private:
    struct Meta {
        QString contentType;
        QString token;
    };
    QString objectFile(const QString& checked) const;
    QString metaFile(const QString& checked) const;
    Meta readMeta(const QString& checked) const;
    void writeMeta(const QString& checked, int metasFd, const QString& contentType);
    void requireOpen() const;

    QString m_folder;
    QString m_hostWord;
};

}  // namespace platform::cloud
