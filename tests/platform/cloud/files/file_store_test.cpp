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

class AcceptedPaths : public FileStoreTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(AcceptedPaths, RoundTripThroughTheirAddress) {
    const QString path = GetParam().path;
    m_store.putBytes(path, kLogoBytes, QStringLiteral("image/png"));
    const QString address = m_store.downloadAddress(path);

    EXPECT_EQ(m_store.referenceFromDownloadAddress(address), path);
    EXPECT_EQ(m_store.getBytes(path), kLogoBytes);
    const QString local = m_store.localFileFor(address);
    EXPECT_TRUE(local.startsWith(storeFolder() + u'/')) << local.toStdString();
    QFile file(local);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), kLogoBytes);
}

INSTANTIATE_TEST_SUITE_P(Sanitising, AcceptedPaths,
                         ::testing::Values(PathCase{"Nested", "gym_logos/1712_logo.png"},
                                           PathCase{"TopLevel", "logo.png"}, PathCase{"Deep", "a/b/c/d.txt"},
                                           PathCase{"Spaces", "profile pictures/my photo.jpg"},
                                           PathCase{"Arabic", QStringLiteral("صور/شعار النادي.png")},
                                           PathCase{"QueryCharacters", "reports/a?b&token=x#y%2F.pdf"},
                                           PathCase{"DotsInsideName", "a..b/..hidden"},
                                           PathCase{"LongestName", "logos/" + QString(250, u'a')},
                                           PathCase{"LongestFolderName", QString(255, u'f') + "/a.png"}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- objects
// ------------------------------------------------------------------------------------------------

TEST_F(FileStoreTest, UploadKeepsBytesAndContentType) {
    const auto stored = m_store.putBytes(kLogoPath, kLogoBytes, QStringLiteral("image/png"));
    EXPECT_EQ(stored.size, kLogoBytes.size());

    const QString local = m_dir.filePath(QStringLiteral("report.pdf"));
    QFile source(local);
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    source.write("%PDF-1.7 body");
    source.close();
    m_store.putFile(QStringLiteral("reports/r1.pdf"), local, QStringLiteral("application/pdf"));

    EXPECT_EQ(m_store.getBytes(kLogoPath), kLogoBytes);
    EXPECT_EQ(m_store.metadata(kLogoPath).contentType, QStringLiteral("image/png"));
    EXPECT_EQ(m_store.getBytes(QStringLiteral("reports/r1.pdf")), QByteArray("%PDF-1.7 body"));
    EXPECT_EQ(m_store.metadata(QStringLiteral("reports/r1.pdf")).contentType,
              QStringLiteral("application/pdf"));
    EXPECT_EQ(
        codeOf([&] { m_store.putFile("reports/r2.pdf", m_dir.filePath("missing.pdf"), "application/pdf"); }),
        "invalid-argument");
}

TEST_F(FileStoreTest, ReuploadReplacesContentAndKeepsTheAddress) {
    m_store.putBytes(kLogoPath, kLogoBytes, QStringLiteral("image/png"));
    const QString address = m_store.downloadAddress(kLogoPath);
    m_store.putBytes(kLogoPath, QByteArray("jpeg now"), QStringLiteral("image/jpeg"));

    EXPECT_EQ(m_store.downloadAddress(kLogoPath), address);
    EXPECT_EQ(m_store.getBytes(kLogoPath), QByteArray("jpeg now"));
    EXPECT_EQ(m_store.metadata(kLogoPath).contentType, QStringLiteral("image/jpeg"));
    // Writes go through a temporary file that is renamed into place; none is left behind.
    QStringList files;
    QDirIterator found(storeFolder(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (found.hasNext())
        files << QDir(storeFolder()).relativeFilePath(found.next());
    files.sort();
    EXPECT_EQ(files, QStringList({"meta/" + kLogoPath + ".json", "objects/" + kLogoPath}));
}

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

TEST_F(FileStoreTest, ObjectsHaveTheirOwnTokens) {
    m_store.putBytes(QStringLiteral("a.png"), kLogoBytes, QStringLiteral("image/png"));
    m_store.putBytes(QStringLiteral("b.png"), kLogoBytes, QStringLiteral("image/png"));
    const QString tokenOfA = m_store.downloadAddress(QStringLiteral("a.png")).section(u'=', -1);
    const QString addressOfB = m_store.downloadAddress(QStringLiteral("b.png"));

    EXPECT_NE(addressOfB.section(u'=', -1), tokenOfA);
    const QString forged = addressOfB.section(u'=', 0, -2) + u'=' + tokenOfA;
    EXPECT_EQ(codeOf([&] { m_store.referenceFromDownloadAddress(forged); }), "unauthorized");
    EXPECT_EQ(codeOf([&] { m_store.localFileFor(forged); }), "unauthorized");
}

TEST_F(FileStoreTest, MissingObjectsAreNotFound) {
    EXPECT_EQ(codeOf([&] { m_store.getBytes(kLogoPath); }), "object-not-found");
    EXPECT_EQ(codeOf([&] { m_store.downloadAddress(kLogoPath); }), "object-not-found");
    EXPECT_EQ(codeOf([&] { m_store.remove(kLogoPath); }), "object-not-found");

    m_store.putBytes(kLogoPath, kLogoBytes, QStringLiteral("image/png"));
    const QString address = m_store.downloadAddress(kLogoPath);
    m_store.remove(kLogoPath);
    EXPECT_EQ(codeOf([&] { m_store.getBytes(kLogoPath); }), "object-not-found");
    EXPECT_EQ(codeOf([&] { m_store.referenceFromDownloadAddress(address); }), "object-not-found");
    EXPECT_EQ(codeOf([&] { m_store.remove(kLogoPath); }), "object-not-found");
}

// --- files copied in chunks
// ----------------------------------------------------------------------------------

// Bytes that differ from chunk to chunk, so a chunk written twice or skipped shows.
QByteArray patterned(qint64 size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / FileStore::kCopyChunkBytes) & 0xff);
    return bytes;
}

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

TEST_F(StreamedCopy, CopiesEveryChunkAndReportsEachOnTheWay) {
    const QString video = QStringLiteral("videos/squat_1.mp4");
    const QByteArray bytes = patterned(3 * FileStore::kCopyChunkBytes + 12345);
    QFile source(writeSource(bytes));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const auto stored = m_store.putStream(video, source.handle(), "video/mp4", bytes.size(), recorder());

    EXPECT_EQ(stored.size, bytes.size());
    EXPECT_EQ(m_store.getBytes(video), bytes);
    EXPECT_EQ(m_store.metadata(video).contentType, QStringLiteral("video/mp4"));
    const qint64 chunk = FileStore::kCopyChunkBytes;
    const std::vector<std::pair<qint64, qint64>> expected{{0, bytes.size()},
                                                          {chunk, bytes.size()},
                                                          {2 * chunk, bytes.size()},
                                                          {3 * chunk, bytes.size()},
                                                          {bytes.size(), bytes.size()}};
    std::vector<std::pair<qint64, qint64>> reports;
    for (const Report& report : m_reports)
        reports.emplace_back(report.copied, report.total);
    EXPECT_EQ(reports, expected);
    EXPECT_EQ(storedFiles(), QStringList({"meta/" + video + ".json", "objects/" + video}));
}

struct LimitCase {
    const char* name;
    qint64 size;    // of the source when the copy starts
    qint64 growth;  // bytes added to it after the first chunk is copied
    const char* code;
    friend void PrintTo(const LimitCase& limit, std::ostream* out) { *out << limit.name; }
};

class CopyLimits : public StreamedCopy, public ::testing::WithParamInterface<LimitCase> {};

constexpr qint64 kLimit = 3 * FileStore::kCopyChunkBytes;

TEST_P(CopyLimits, RefuseLargerFilesAndKeepWhatWasStored) {
    const QString video = QStringLiteral("videos/old.mp4");
    m_store.putBytes(video, QByteArray("the old video"), QStringLiteral("video/mp4"));
    const QString address = m_store.downloadAddress(video);
    // A file of the starting size without writing it: a sparse file reads as zeros.
    const QString path = writeSource({});
    ASSERT_TRUE(QFile::resize(path, GetParam().size));
    QFile source(path);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    auto grow = [&](qint64 copied, qint64) {
        if (copied == FileStore::kCopyChunkBytes && GetParam().growth > 0)
            QFile::resize(path, GetParam().size + GetParam().growth);
    };

    EXPECT_EQ(codeOf([&] { m_store.putStream(video, source.handle(), "video/mp4", kLimit, grow); }),
              GetParam().code);
    if (std::string(GetParam().code) == "no error") {
        EXPECT_EQ(m_store.getBytes(video).size(), GetParam().size + GetParam().growth);
    } else {
        EXPECT_EQ(m_store.getBytes(video), QByteArray("the old video"));
    }
    EXPECT_EQ(m_store.downloadAddress(video), address);
    EXPECT_EQ(storedFiles(), QStringList({"meta/" + video + ".json", "objects/" + video}))
        << "no temporary file is left";
}

INSTANTIATE_TEST_SUITE_P(Streams, CopyLimits,
                         ::testing::Values(LimitCase{"AtTheLimit", kLimit, 0, "no error"},
                                           LimitCase{"OneByteOver", kLimit + 1, 0, "file-too-large"},
                                           LimitCase{"FarOver", 1000 * kLimit, 0, "file-too-large"},
                                           LimitCase{"GrowsToTheLimit", kLimit - 1000, 1000, "no error"},
                                           LimitCase{"GrowsPastTheLimit", kLimit - 1000, 1001,
                                                     "file-too-large"}),
                         [](const auto& info) { return std::string(info.param.name); });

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

struct AddressCase {
    const char* name;
    QString address;
    const char* code;
};

class ForeignAddresses : public FileStoreTest, public ::testing::WithParamInterface<AddressCase> {
  protected:
    void SetUp() override {
        FileStoreTest::SetUp();
        m_store.putBytes(kLogoPath, kLogoBytes, QStringLiteral("image/png"));
    }
};

TEST_P(ForeignAddresses, AreRefused) {
    EXPECT_EQ(codeOf([&] { m_store.referenceFromDownloadAddress(GetParam().address); }), GetParam().code);
    EXPECT_EQ(codeOf([&] { m_store.localFileFor(GetParam().address); }), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, ForeignAddresses,
    ::testing::Values(
        AddressCase{"WebAddress", "https://example.com/gym_logos%2F1712_logo.png", "invalid-argument"},
        AddressCase{"LocalFile", "file:///etc/passwd", "invalid-argument"},
        AddressCase{"OtherHostWord", "torvel-files://otherstorage/gym_logos%2F1712_logo.png?token=x",
                    "invalid-argument"},
        AddressCase{"HostWordAsPrefix", "torvel-files://torvelstorage.evil/gym_logos%2F1712_logo.png?token=x",
                    "invalid-argument"},
        AddressCase{"NoPath", "torvel-files://torvelstorage/?token=x", "invalid-argument"},
        AddressCase{"UnencodedSlash", "torvel-files://torvelstorage/gym_logos/1712_logo.png?token=x",
                    "invalid-argument"},
        AddressCase{"EncodedParent", "torvel-files://torvelstorage/..%2F..%2Fetc%2Fpasswd?token=x",
                    "invalid-argument"},
        AddressCase{"EncodedAbsolute", "torvel-files://torvelstorage/%2Fetc%2Fpasswd?token=x",
                    "invalid-argument"},
        AddressCase{"MissingObject", "torvel-files://torvelstorage/gym_logos%2Fother.png?token=x",
                    "object-not-found"},
        AddressCase{"WrongToken", "torvel-files://torvelstorage/gym_logos%2F1712_logo.png?token=guess",
                    "unauthorized"},
        AddressCase{"NoToken", "torvel-files://torvelstorage/gym_logos%2F1712_logo.png", "unauthorized"},
        AddressCase{"EmptyToken",
                    "torvel-files://torvelstorage/gym_logos%2F1712_logo.png?token=", "unauthorized"}),
    [](const auto& info) { return std::string(info.param.name); });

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
