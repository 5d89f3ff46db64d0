#pragma once
// The module's file-storage client. Objects are addressed by paths ("gym_logos/1712_logo.png"); what the
// app stores in documents is an object's download address. Failures throw cloud::StorageException with
// codes such as "object-not-found", "invalid-argument", "unauthorized" and "file-too-large".

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QString>
#include <functional>

#include "platform/engine/async_method_call.h"
#include "platform/plugins/cloud_storage/cloud_storage_protocol.h"

namespace cloud {

using StorageException = platform::engine::PlatformError;

// The largest local file putFile uploads; a larger one fails "file-too-large" and nothing is stored.
inline constexpr qint64 kMaxUploadFileBytes = platform::plugins::cloud_storage_protocol::kMaxUploadFileBytes;

// How far a file upload is: bytes sent so far and the file's size.
using UploadProgress = std::function<void(qint64 sent, qint64 total)>;

class StorageReference {
  public:
    explicit StorageReference(QString path) : m_path(std::move(path)) {}
    const QString& path() const { return m_path; }
    QString name() const { return m_path.section(QLatin1Char('/'), -1); }

    QCoro::Task<> putData(const QByteArray& bytes, const QString& contentType) const;
    QCoro::Task<> putFile(const QString& localFile, const QString& contentType) const;
    // The same, telling `onProgress` (on the UI thread) how far it is: (0, total) first, then steps of a
    // few percent, and (total, total) once the file is stored, just before the upload ends.
    QCoro::Task<> putFile(const QString& localFile, const QString& contentType,
                          UploadProgress onProgress) const;
    QCoro::Task<QByteArray> getData() const;
    QCoro::Task<QString> downloadUrl() const;
    QCoro::Task<> remove() const;

  private:
    QString m_path;
};

class Storage {
  public:
    static Storage& instance();

    // Fetches what the storage answers synchronously later (its host word); call once at start.
    QCoro::Task<> initialize();

    StorageReference ref(const QString& path) const { return StorageReference(path); }
    QCoro::Task<StorageReference> refFromUrl(const QString& url) const;
    // The local file behind a download address, for image views and external applications.
    QCoro::Task<QString> localFileFor(const QString& url) const;

    // Whether an address is one of this store's download addresses: it carries the store's host word.
    bool isDownloadAddress(const QString& url) const;
    void setHostWord(const QString& hostWord) { m_hostWord = hostWord; }
    const QString& hostWord() const { return m_hostWord; }

  private:
    QString m_hostWord;
};

}  // namespace cloud
