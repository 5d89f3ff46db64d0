#pragma once
// The module's file-storage client. Objects are addressed by paths ("gym_logos/1712_logo.png"); what the
// app stores in documents is an object's download address. Failures throw cloud::StorageException with
// codes such as "object-not-found", "invalid-argument" and "unauthorized".

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QString>

#include "platform/engine/async_method_call.h"

namespace cloud {

using StorageException = platform::engine::PlatformError;

class StorageReference {
  public:
    explicit StorageReference(QString path) : m_path(std::move(path)) {}
    const QString& path() const { return m_path; }
    QString name() const { return m_path.section(QLatin1Char('/'), -1); }

    QCoro::Task<> putData(const QByteArray& bytes, const QString& contentType) const;
    QCoro::Task<> putFile(const QString& localFile, const QString& contentType) const;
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
