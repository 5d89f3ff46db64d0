#pragma once
// Files the app uploads (gym logos, profile pictures, attachments), kept under one folder per installation:
// the embedded backend's file store. localFileFor() returns the stored file itself.

#include <QByteArray>
#include <QString>

#include "platform/cloud/files/file_backend.h"

namespace platform::cloud {

class FileStore : public FileBackend {
  public:
    // Uses (and creates) `folder`. The host word is what isDownloadAddress() looks for in an address.
    void open(const QString& folder, const QString& hostWord = kDefaultHostWord);
    QString folder() const { return m_folder; }
    QString hostWord() const override { return m_hostWord; }

    StoredObject putBytes(const QString& path, const QByteArray& bytes, const QString& contentType) override;
    StoredObject putFile(const QString& path, const QString& localFile, const QString& contentType) override;
    StoredObject putStream(const QString& path, int sourceFd, const QString& contentType, qint64 maxBytes,
                           const CopyProgress& progress = {}) override;
    QByteArray getBytes(const QString& path) const override;
    StoredObject metadata(const QString& path) const override;
    void remove(const QString& path) override;

    QString downloadAddress(const QString& path) const override;
    QString referenceFromDownloadAddress(const QString& address) const override;
    QString localFileFor(const QString& address) const override;
    bool isDownloadAddress(const QString& url) const override;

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
