#pragma once
// The screens' embedded backend with the file store plug-in added, and helpers that seed documents and
// stored files quickly.

#include <QDir>
#include <QDirIterator>
#include <QStringList>
#include <string>

#include "platform/plugins/cloud_storage/client/storage.h"
#include "platform/plugins/cloud_storage/cloud_storage_plugin.h"
#include "tests/app/screens/app_fixture.h"

class AdminFixture : public AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_plugins.push_back(
            std::make_unique<platform::plugins::CloudStoragePlugin>(&m_messenger->hostSide(), m_backend));
        await(cloud::Storage::instance().initialize());
    }

    // Puts a small file into the file store and answers its download address.
    QString storeFile(const QString& path) {
        const auto reference = cloud::Storage::instance().ref(path);
        const QByteArray bytes = path.toUtf8();
        const QString type = QStringLiteral("application/octet-stream");
        await(reference.putData(bytes, type));
        return await(reference.downloadUrl());
    }

    // Whether the stored file behind a download address can still be read.
    bool fileExists(const QString& url) {
        try {
            const auto reference = await(cloud::Storage::instance().refFromUrl(url));
            await(reference.getData());
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }

    // The stored objects in the file store's folder, as their paths.
    QStringList filesInFolder() const {
        QStringList found;
        const QDir root(m_backend->embeddedFiles().folder() + QStringLiteral("/objects"));
        QDirIterator it(root.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << root.relativeFilePath(it.next());
        found.sort();
        return found;
    }

    // Writes documents in batches (path → data), far quicker than one write each.
    void setDocuments(const std::vector<std::pair<std::string, cloud::EncodableMap>>& documents) {
        auto& store = cloud::Store::instance();
        cloud::WriteBatch batch = store.batch();
        for (const auto& [path, data] : documents) {
            batch.set(store.doc(path), data);
            if (batch.size() == 450) {
                await(batch.commit());
                batch = store.batch();
            }
        }
        await(batch.commit());
    }

    std::vector<cloud::DocumentSnapshot> query(const cloud::Query& query) {
        return await(query.get()).documents;
    }

    bool exists(const std::string& path) { return await(cloud::Store::instance().doc(path).get()).exists; }
};
