// What only the embedded file store has: its folders, links inside them, reopening. The behaviour both
// backends share is tested on both in tests/platform/cloud/server/db/shared_file_store_test.cpp.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <map>

#include "platform/cloud/files/file_store.h"

using platform::cloud::FileStore;
using platform::cloud::StorageError;

namespace {

const QString kLogoPath = QStringLiteral("gym_logos/1712_logo.png");
const QByteArray kLogoBytes("\x89PNG\r\n\x1a\n\0\xff logo", 16);

std::string codeOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const StorageError& error) {
        return error.code();
    }
    return "no error";
}

class FileStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_store.open(storeFolder());
    }
    QString storeFolder() const { return m_dir.filePath(QStringLiteral("files")); }

    QTemporaryDir m_dir;
    FileStore m_store;
};

// --- paths never leave the store's folder -----------------------------------------------------------------

struct PathCase {
    const char* name;
    QString path;
    friend void PrintTo(const PathCase& path, std::ostream* out) { *out << path.name; }
};

class RejectedPaths : public FileStoreTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(RejectedPaths, AreInvalidForEveryOperation) {
    const QString path = GetParam().path;
    EXPECT_EQ(codeOf([&] { m_store.putBytes(path, kLogoBytes, "image/png"); }), "invalid-argument");
    EXPECT_EQ(codeOf([&] { m_store.getBytes(path); }), "invalid-argument");
    EXPECT_EQ(codeOf([&] { m_store.downloadAddress(path); }), "invalid-argument");
    EXPECT_EQ(codeOf([&] { m_store.remove(path); }), "invalid-argument");
    // Nothing was written anywhere, inside or beside the store.
    QDirIterator files(m_dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    EXPECT_FALSE(files.hasNext()) << files.next().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Sanitising, RejectedPaths,
    ::testing::Values(PathCase{"Empty", ""}, PathCase{"Absolute", "/etc/passwd"},
                      PathCase{"DriveLetter", "C:/logo.png"}, PathCase{"ParentOnly", ".."},
                      PathCase{"ParentFirst", "../outside.png"},
                      PathCase{"ParentInside", "gym_logos/../../x.png"}, PathCase{"DotOnly", "."},
                      PathCase{"DotSegment", "gym_logos/./logo.png"},
                      PathCase{"DoubleSlash", "gym_logos//logo.png"}, PathCase{"TrailingSlash", "gym_logos/"},
                      PathCase{"Backslash", "gym_logos\\logo.png"}, PathCase{"BackslashParent", "..\\x.png"},
                      PathCase{"Newline", "gym_logos/lo\ngo.png"}, PathCase{"Nul", QString(QChar(0)) + "x"},
                      PathCase{"Delete", QString("a") + QChar(0x7f)},
                      PathCase{"C1Control", QString(QChar(0x85))},
                      // The metadata file adds ".json": a name must leave room for it.
                      PathCase{"NameOfTheLongestFileName", QString(255, u'a')},
                      PathCase{"NameTooLongForItsMetadata", "logos/" + QString(251, u'a')},
                      PathCase{"NameTooLongInBytes", QString(126, QChar(0x0628))},
                      PathCase{"FolderNameTooLong", QString(256, u'f') + "/a.png"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- objects
// ------------------------------------------------------------------------------------------------

TEST_F(FileStoreTest, AddressSurvivesReopening) {
    m_store.putBytes(kLogoPath, kLogoBytes, QStringLiteral("image/png"));
    const QString address = m_store.downloadAddress(kLogoPath);
    EXPECT_TRUE(
        address.startsWith(QStringLiteral("torvel-files://torvelstorage/gym_logos%2F1712_logo.png?token=")))
        << address.toStdString();

    FileStore reopened;
    reopened.open(storeFolder());
    EXPECT_EQ(reopened.downloadAddress(kLogoPath), address);
    EXPECT_EQ(reopened.referenceFromDownloadAddress(address), kLogoPath);
    EXPECT_EQ(reopened.getBytes(reopened.referenceFromDownloadAddress(address)), kLogoBytes);
}

// --- files copied in chunks
// ----------------------------------------------------------------------------------

class StreamedCopy : public FileStoreTest {
  protected:
    QString writeSource(const QByteArray& bytes) {
        const QString path = m_dir.filePath(QStringLiteral("source.mp4"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }

    // Every file under the store's folder, temporary ones included.
    QStringList storedFiles() const {
        QStringList files;
        QDirIterator found(storeFolder(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (found.hasNext())
            files << QDir(storeFolder()).relativeFilePath(found.next());
        files.sort();
        return files;
    }

    struct Report {
        qint64 copied;
        qint64 total;
    };
    std::vector<Report> m_reports;
    FileStore::CopyProgress recorder() {
        return [this](qint64 copied, qint64 total) { m_reports.push_back({copied, total}); };
    }
};

constexpr qint64 kLimit = 3 * FileStore::kCopyChunkBytes;

TEST_F(StreamedCopy, ATooLargeFileWritesNothingAtAll) {
    const QString path = writeSource({});
    ASSERT_TRUE(QFile::resize(path, kLimit + 1));
    QFile source(path);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    EXPECT_EQ(codeOf([&] {
                  m_store.putStream("videos/new/clip.mp4", source.handle(), "video/mp4", kLimit, recorder());
              }),
              "file-too-large");
    EXPECT_TRUE(m_reports.empty());
    EXPECT_TRUE(storedFiles().isEmpty());
    EXPECT_FALSE(QDir(storeFolder() + "/objects/videos").exists()) << "not even its folder";
}

// --- links inside the store's folder are not followed out of it
// ---------------------------------------------

struct LinkCase {
    const char* name;
    const char* link;    // made inside the store's folder ...
    const char* target;  // ... pointing to this, beside the store
    std::function<void(FileStore&)> action;
    friend void PrintTo(const LinkCase& link, std::ostream* out) { *out << link.name; }
};

class LinksInsideTheStore : public FileStoreTest, public ::testing::WithParamInterface<LinkCase> {
  protected:
    QString outside() const { return m_dir.filePath(QStringLiteral("outside")); }

    // The files beside the store, with their contents.
    std::map<QString, QByteArray> outsideFiles() const {
        std::map<QString, QByteArray> files;
        QDirIterator found(outside(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (found.hasNext()) {
            QFile file(found.next());
            file.open(QIODevice::ReadOnly);
            files[file.fileName()] = file.readAll();
        }
        return files;
    }
};

TEST_P(LinksInsideTheStore, AreNotFollowed) {
    // A folder and a file beside the store, as the service credential and its folder would be.
    ASSERT_TRUE(QDir().mkpath(outside() + "/logos"));
    QFile secret(outside() + "/credential.json");
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("{\"private_key\": \"...\"}");
    secret.close();
    // The metadata of "logos/a.png" and "a.png" exist, so that only the object's own file is in question.
    m_store.putBytes(QStringLiteral("logos/a.png"), kLogoBytes, QStringLiteral("image/png"));
    m_store.putBytes(QStringLiteral("a.png"), kLogoBytes, QStringLiteral("image/png"));
    // The object whose path now passes through the link.
    const QString linkedAddress = m_store.downloadAddress(
        QString(GetParam().link).endsWith("a.png") ? QStringLiteral("a.png") : QStringLiteral("logos/a.png"));
    const QString link = storeFolder() + "/" + GetParam().link;
    QDir(link).removeRecursively();
    QFile::remove(link);
    ASSERT_TRUE(QFile::link(m_dir.filePath(QString("outside/") + GetParam().target), link));
    const auto before = outsideFiles();

    EXPECT_EQ(codeOf([&] { GetParam().action(m_store); }), "invalid-argument");
    EXPECT_EQ(outsideFiles(), before) << "nothing beside the store was written or removed";
    EXPECT_NE(codeOf([&] { m_store.localFileFor(linkedAddress); }), "no error");
}

INSTANTIATE_TEST_SUITE_P(
    Sanitising, LinksInsideTheStore,
    ::testing::Values(
        LinkCase{"ReadThroughAFolder", "objects/logos", "",
                 [](FileStore& s) { s.getBytes("logos/credential.json"); }},
        LinkCase{"ReadAFile", "objects/a.png", "credential.json", [](FileStore& s) { s.getBytes("a.png"); }},
        LinkCase{"SizeOfAFile", "objects/a.png", "credential.json",
                 [](FileStore& s) { s.metadata("a.png"); }},
        LinkCase{"WriteThroughAFolder", "objects/logos", "logos",
                 [](FileStore& s) { s.putBytes("logos/b.png", kLogoBytes, "image/png"); }},
        LinkCase{"WriteMetadataThroughAFolder", "meta/logos", "logos",
                 [](FileStore& s) { s.putBytes("logos/b.png", kLogoBytes, "image/png"); }},
        LinkCase{"RemoveThroughAFolder", "objects/logos", "",
                 [](FileStore& s) { s.remove("logos/credential.json"); }},
        LinkCase{"RemoveAFile", "objects/a.png", "credential.json", [](FileStore& s) { s.remove("a.png"); }}),
    [](const auto& info) { return std::string(info.param.name); });

// --- addresses that are not ours
// ----------------------------------------------------------------------------

struct HostWordCase {
    const char* name;
    QString url;
    bool ours;
};

class HostWordTest : public FileStoreTest, public ::testing::WithParamInterface<HostWordCase> {};

TEST_P(HostWordTest, TellsOurAddressesFromOthers) {
    EXPECT_EQ(m_store.isDownloadAddress(GetParam().url), GetParam().ours);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, HostWordTest,
    ::testing::Values(HostWordCase{"Ours", "torvel-files://torvelstorage/a.png?token=t", true},
                      HostWordCase{"WebImage", "https://example.com/a.png", false},
                      HostWordCase{"Empty", "", false}, HostWordCase{"AssetPath", "assets/logo.png", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileStoreTest, HostWordIsConfigurable) {
    FileStore store;
    store.open(m_dir.filePath(QStringLiteral("other")), QStringLiteral("gymfiles"));
    store.putBytes(kLogoPath, kLogoBytes, QStringLiteral("image/png"));
    const QString address = store.downloadAddress(kLogoPath);

    EXPECT_TRUE(store.isDownloadAddress(address));
    EXPECT_FALSE(m_store.isDownloadAddress(address));
    EXPECT_EQ(store.referenceFromDownloadAddress(address), kLogoPath);
    EXPECT_EQ(codeOf([&] { store.open(m_dir.path(), QStringLiteral("a/b")); }), "invalid-argument");
}

}  // namespace
