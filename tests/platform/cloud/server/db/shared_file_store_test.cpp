// The file store's behaviour on both backends: the embedded folder, and the network's server (its Files
// service, through the desktop's client). Every case of the table runs on each; what only the server has
// (chunks, the token it draws, the reading cache) follows, with the database's own rules on the file rows
// tried as an uploader's call runs them on the server's connections.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <tuple>

#include "platform/cloud/files/file_store.h"
#include "platform/cloud/remote/remote_file_store.h"
#include "platform/cloud/server/connection_pool.h"
#include "platform/cloud/server/db/schema_migrations.h"
#include "platform/cloud/server/db/shared_file_rows.h"
#include "tests/platform/cloud/server/in_process_server.h"

namespace {

using namespace platform::cloud;

// The one path most object tests use; it is a nested path, so both backends must handle a folder
// level.
const QString kLogoPath = QStringLiteral("gym_logos/1712_logo.png");
// The explicit length keeps all 16 bytes of the literal, including those after a zero byte, which
// the C-string constructor would drop.
const QByteArray kLogoBytes("\x89PNG\r\n\x1a\n\0\xff logo", 16);
// Copies advance and report progress in steps of this size. The chunk test further down shows it
// as 1048576 bytes, the length of each stored chunk row.
constexpr qint64 kChunk = FileBackend::kCopyChunkBytes;

// Turns an action's StorageError into its code string, so a case can compare the outcome with
// EXPECT_EQ. Any other exception type still escapes and fails the test.
std::string codeOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const StorageError& error) {
        return error.code();
    }
    // Reached only when the action returned normally; the limit cases compare against this exact
    // text.
    return "no error";
}

// Bytes that differ from chunk to chunk, so a chunk written twice, skipped or swapped shows.
QByteArray patterned(qint64 size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / kChunk) & 0xff);
    return bytes;
}

// The network's server, with one signed-in user who uploads (the administrator, as above).
struct NetworkServer {
    servertest::InProcessServer server;
    // Members initialise in declaration order, so the server runs before the session is signed in
    // and before the pool takes its login.
    const std::string session = server.signedIn(servertest::InProcessServer::kAdmin, "super");
    // The server's connections, for running statements as the server runs the uploader's calls.
    server::ConnectionPool pool{server.serverLogin()};

    // Builds the Caller the server would act for, read from the administrator's own account row
    // over a fresh superuser connection.
    server::Caller uploader() {
        auto admin = PgConnection::connect(server.project().superuser());
        // coalesce makes a null tenant an empty string, since each of the five columns is copied
        // into a string field.
        auto account = admin->exec(
            "SELECT role_name, uid, kind, coalesce(tenant_id, ''), email FROM public.app_users WHERE email = "
            "$1",
            {std::string(servertest::InProcessServer::kAdmin)});
        // The column order of the SELECT is the order of Caller's fields.
        return server::Caller{std::string(account.text(0, 0)), std::string(account.text(0, 1)),
                              std::string(account.text(0, 2)), std::string(account.text(0, 3)),
                              std::string(account.text(0, 4))};
    }
};

NetworkServer& networkServer() {
    // One server per test process, started on first use; every ThroughServer store shares it,
    // which is why each store empties the files table first.
    static NetworkServer instance;
    return instance;
}

enum class Backend { Embedded, ThroughServer };

std::string nameOf(Backend backend) {
    switch (backend) {
        case Backend::Embedded:
            return "Embedded";
        case Backend::ThroughServer:
            return "ThroughServer";
    }
    // Reached only for a value outside the enum; it also keeps compilers from warning about a
    // missing return.
    return {};
}

// A store of the given backend, empty, in a temporary folder of its own.
class StoreUnderTest {
  public:
    // m_dir is declared before m_embedded and m_remote, so the temporary folder exists before
    // either store uses a path in it.
    explicit StoreUnderTest(Backend backend) : m_backend(backend) {
        if (backend == Backend::Embedded) {
            // The embedded store keeps everything under "files", which contents() walks again.
            m_embedded.open(m_dir.filePath(QStringLiteral("files")));
            return;
        }
        NetworkServer& network = networkServer();
        m_admin = PgConnection::connect(network.server.project().superuser());
        // Clears rows left by earlier tests on the shared server; CASCADE also empties tables
        // whose foreign keys point at files. It must run before the store is built, so contents()
        // starts empty.
        m_admin->exec("TRUNCATE files CASCADE");
        // The session lambda captures the static server by reference, so it stays valid for the
        // store's whole life. It reads the token on each call rather than once.
        m_remote = std::make_unique<remote::RemoteFileStore>(
            network.server.channel(), [&network] { return network.session; },
            m_dir.filePath(QStringLiteral("cache")));
    }

    // The remote store is set only for ThroughServer, so its presence picks the backend. For the
    // server backend, m_embedded stays constructed but unopened.
    FileBackend& operator*() { return m_remote ? static_cast<FileBackend&>(*m_remote) : m_embedded; }
    FileBackend* operator->() { return &**this; }
    QString tempPath(const QString& name) const { return m_dir.filePath(name); }
    PgConnection* admin() { return m_admin.get(); }
    // Valid only for ThroughServer stores; the embedded case leaves m_remote null.
    remote::RemoteFileStore& remote() { return *m_remote; }

    // Everything the store holds: its files (temporary ones included) or its rows, with the bytes each
    // row's chunks add up to.
    QStringList contents() {
        QStringList found;
        if (m_backend == Backend::Embedded) {
            const QString root = m_dir.filePath(QStringLiteral("files"));
            // Hidden files are listed too, so a leftover temporary file from an unfinished write
            // would show up and fail a comparison.
            QDirIterator files(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (files.hasNext())
                found << QDir(root).relativeFilePath(files.next());
        } else {
            // The FULL JOIN shows orphans both ways. Chunks with no file row show as "(no object)
            // path N", and a file with no chunks shows as "path 0". One 8-byte object gives
            // "gym_logos/1712_logo.png 8".
            auto rows = m_admin->exec(
                "SELECT coalesce(f.path, '(no object) ' || c.path) || ' ' || coalesce(sum(length(c.data)), "
                "0) "
                "FROM files f FULL JOIN file_chunks c ON c.path = f.path GROUP BY f.path, c.path");
            for (int row = 0; row < rows.rows(); ++row)
                found << QString::fromStdString(std::string(rows.text(row, 0)));
        }
        // Sorted so the list compares equal to only() and to empty lists whatever order the
        // directory or query returns.
        found.sort();
        return found;
    }
    // What contents() shows for exactly one object of `size` bytes at `path`.
    QStringList only(const QString& path, qint64 size) const {
        if (m_backend == Backend::Embedded)
            return {"meta/" + path + ".json", "objects/" + path};
        return {path + u' ' + QString::number(size)};
    }

  private:
    Backend m_backend;
    QTemporaryDir m_dir;
    FileStore m_embedded;
    std::unique_ptr<PgConnection> m_admin;
    std::unique_ptr<remote::RemoteFileStore> m_remote;
};

// Returns the path so a caller can write and open in one expression. A failed open is recorded as
// a test failure, and the test carries on.
QString writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    return path;
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

template <typename Case>
class OnEveryBackend : public ::testing::TestWithParam<std::tuple<Backend, Case>> {
  protected:
    const Case& the() const { return std::get<1>(this->GetParam()); }
    // Built in the fixture's constructor from the tuple's backend, so every test case gets a
    // fresh, empty store before SetUp runs.
    StoreUnderTest m_store{std::get<0>(this->GetParam())};
};

template <typename Case>
std::string caseName(const ::testing::TestParamInfo<std::tuple<Backend, Case>>& info) {
    // Gives names such as "Embedded_Nested"; case names must stay letters, digits and underscores
    // to be valid test names.
    return nameOf(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
}

const auto kEveryBackend = ::testing::Values(Backend::Embedded, Backend::ThroughServer);

// --- paths ------------------------------------------------------------------------------------------------

struct PathCase {
    const char* name;
    QString path;
};

using AcceptedPaths = OnEveryBackend<PathCase>;

TEST_P(AcceptedPaths, RoundTripThroughTheirAddress) {
    const QString path = the().path;
    const auto stored = m_store->putBytes(path, kLogoBytes, QStringLiteral("image/png"));
    EXPECT_EQ(stored.size, kLogoBytes.size());
    const QString address = m_store->downloadAddress(path);

    EXPECT_TRUE(m_store->isDownloadAddress(address));
    EXPECT_EQ(m_store->referenceFromDownloadAddress(address), path);
    EXPECT_EQ(m_store->getBytes(path), kLogoBytes);
    EXPECT_EQ(m_store->metadata(path).contentType, QStringLiteral("image/png"));
    EXPECT_EQ(m_store->metadata(path).size, kLogoBytes.size());
    EXPECT_EQ(readFile(m_store->localFileFor(address)), kLogoBytes);
}

// "logos/" plus 250 characters is accepted here, while 251 is refused in the rejected list, and a
// 255-character folder passes. 250 plus the five characters of ".json" in the embedded meta file
// comes to 255.
INSTANTIATE_TEST_SUITE_P(
    Files, AcceptedPaths,
    ::testing::Combine(kEveryBackend,
                       ::testing::Values(PathCase{"Nested", "gym_logos/1712_logo.png"},
                                         PathCase{"TopLevel", "logo.png"}, PathCase{"Deep", "a/b/c/d.txt"},
                                         PathCase{"Spaces", "profile pictures/my photo.jpg"},
                                         PathCase{"Arabic", QStringLiteral("صور/شعار النادي.png")},
                                         PathCase{"QueryCharacters", "reports/a?b&token=x#y%2F.pdf"},
                                         PathCase{"DotsInsideName", "a..b/..hidden"},
                                         PathCase{"LongestName", "logos/" + QString(250, u'a')},
                                         PathCase{"LongestFolderName", QString(255, u'f') + "/a.png"})),
    caseName<PathCase>);

using RejectedPaths = OnEveryBackend<PathCase>;

// Every operation must refuse the path the same way before touching storage; the empty contents
// prove nothing was written, not even a temporary file.
TEST_P(RejectedPaths, AreInvalidForEveryOperationAndStoreNothing) {
    const QString path = the().path;
    EXPECT_EQ(codeOf([&] { m_store->putBytes(path, kLogoBytes, "image/png"); }), "invalid-argument");
    EXPECT_EQ(codeOf([&] { m_store->getBytes(path); }), "invalid-argument");
    EXPECT_EQ(codeOf([&] { m_store->metadata(path); }), "invalid-argument");
    EXPECT_EQ(codeOf([&] { m_store->downloadAddress(path); }), "invalid-argument");
    EXPECT_EQ(codeOf([&] { m_store->remove(path); }), "invalid-argument");
    EXPECT_EQ(m_store.contents(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    Files, RejectedPaths,
    ::testing::Combine(kEveryBackend,
                       ::testing::Values(PathCase{"Empty", ""}, PathCase{"Absolute", "/etc/passwd"},
                                         PathCase{"DriveLetter", "C:/logo.png"},
                                         PathCase{"ParentFirst", "../outside.png"},
                                         PathCase{"ParentInside", "gym_logos/../../x.png"},
                                         PathCase{"DotSegment", "gym_logos/./logo.png"},
                                         PathCase{"DoubleSlash", "gym_logos//logo.png"},
                                         PathCase{"Backslash", "gym_logos\\logo.png"},
                                         PathCase{"Newline", "gym_logos/lo\ngo.png"},
                                         PathCase{"NameTooLong", "logos/" + QString(251, u'a')})),
    caseName<PathCase>);

// --- objects ----------------------------------------------------------------------------------------------

class Objects : public ::testing::TestWithParam<Backend> {
  protected:
    StoreUnderTest m_store{GetParam()};
};

std::string backendName(const ::testing::TestParamInfo<Backend>& info) {
    return nameOf(info.param);
}

INSTANTIATE_TEST_SUITE_P(Files, Objects, kEveryBackend, backendName);

TEST_P(Objects, ReuploadReplacesContentAndKeepsTheAddress) {
    m_store->putBytes(kLogoPath, kLogoBytes, QStringLiteral("image/png"));
    const QString address = m_store->downloadAddress(kLogoPath);
    EXPECT_EQ(readFile(m_store->localFileFor(address)), kLogoBytes);

    m_store->putBytes(kLogoPath, QByteArray("jpeg now"), QStringLiteral("image/jpeg"));
    // The address stays the same across re-uploads, so links handed out earlier keep working.
    EXPECT_EQ(m_store->downloadAddress(kLogoPath), address);
    EXPECT_EQ(m_store->getBytes(kLogoPath), QByteArray("jpeg now"));
    EXPECT_EQ(m_store->metadata(kLogoPath).contentType, QStringLiteral("image/jpeg"));
    EXPECT_EQ(readFile(m_store->localFileFor(address)), QByteArray("jpeg now"))
        << "the local file follows the new upload";
    // "jpeg now" is 8 bytes; one entry of that size shows the old content was replaced rather than
    // kept alongside.
    EXPECT_EQ(m_store.contents(), m_store.only(kLogoPath, 8));
}

TEST_P(Objects, TokensAreTheObjectsOwn) {
    m_store->putBytes(QStringLiteral("a.png"), kLogoBytes, QStringLiteral("image/png"));
    m_store->putBytes(QStringLiteral("b.png"), kLogoBytes, QStringLiteral("image/png"));
    const QString addressOfA = m_store->downloadAddress(QStringLiteral("a.png"));
    const QString addressOfB = m_store->downloadAddress(QStringLiteral("b.png"));
    // The token is whatever follows the last '=' in the address.
    const QString tokenOfA = addressOfA.section(u'=', -1);
    ASSERT_GE(tokenOfA.size(), 32) << "a token long enough not to be guessed";
    EXPECT_NE(addressOfB.section(u'=', -1), tokenOfA);

    // Four altered versions of B's address: B with A's token, with an empty token, with the query
    // cut off, and with the token's last character dropped. Each keeps a valid path, so the token
    // check alone must refuse it.
    for (const QString& forged :
         {addressOfB.section(u'=', 0, -2) + u'=' + tokenOfA, addressOfB.section(u'=', 0, -2) + u'=',
          addressOfB.section(u'?', 0, 0), addressOfB.left(addressOfB.size() - 1)}) {
        EXPECT_EQ(codeOf([&] { m_store->referenceFromDownloadAddress(forged); }), "unauthorized")
            << forged.toStdString();
        EXPECT_EQ(codeOf([&] { m_store->localFileFor(forged); }), "unauthorized") << forged.toStdString();
    }
}

// Each operation reports a missing object the same way, both before any upload and after a
// removal.
TEST_P(Objects, MissingObjectsAreNotFound) {
    EXPECT_EQ(codeOf([&] { m_store->getBytes(kLogoPath); }), "object-not-found");
    EXPECT_EQ(codeOf([&] { m_store->metadata(kLogoPath); }), "object-not-found");
    EXPECT_EQ(codeOf([&] { m_store->downloadAddress(kLogoPath); }), "object-not-found");
    EXPECT_EQ(codeOf([&] { m_store->remove(kLogoPath); }), "object-not-found");

    m_store->putBytes(kLogoPath, kLogoBytes, QStringLiteral("image/png"));
    const QString address = m_store->downloadAddress(kLogoPath);
    m_store->remove(kLogoPath);
    EXPECT_EQ(codeOf([&] { m_store->getBytes(kLogoPath); }), "object-not-found");
    // After a removal, an address handed out earlier gives object-not-found rather than
    // unauthorized.
    EXPECT_EQ(codeOf([&] { m_store->referenceFromDownloadAddress(address); }), "object-not-found");
    EXPECT_EQ(codeOf([&] { m_store->localFileFor(address); }), "object-not-found");
    EXPECT_EQ(codeOf([&] { m_store->remove(kLogoPath); }), "object-not-found");
    // On the server this also checks the chunk rows, through the FULL JOIN in contents().
    EXPECT_EQ(m_store.contents(), QStringList()) << "the chunks went with the object";
}

TEST_P(Objects, FilesUploadWithTheirContentType) {
    const QString local = writeFile(m_store.tempPath(QStringLiteral("report.pdf")), "%PDF-1.7 body");
    m_store->putFile(QStringLiteral("reports/r1.pdf"), local, QStringLiteral("application/pdf"));
    EXPECT_EQ(m_store->getBytes(QStringLiteral("reports/r1.pdf")), QByteArray("%PDF-1.7 body"));
    EXPECT_EQ(m_store->metadata(QStringLiteral("reports/r1.pdf")).contentType,
              QStringLiteral("application/pdf"));
    // A local source file that does not exist counts as a bad argument, not a missing object.
    EXPECT_EQ(codeOf([&] {
                  m_store->putFile("reports/r2.pdf", m_store.tempPath("missing.pdf"), "application/pdf");
              }),
              "invalid-argument");
}

// --- addresses that are not ours --------------------------------------------------------------------------

struct AddressCase {
    const char* name;
    QString address;
    const char* code;
};

class ForeignAddresses : public OnEveryBackend<AddressCase> {
  protected:
    // Storing the logo first lets the cases tell a missing object, at another path, apart from a
    // wrong token on a real one.
    void SetUp() override { m_store->putBytes(kLogoPath, kLogoBytes, QStringLiteral("image/png")); }
};

TEST_P(ForeignAddresses, AreRefused) {
    // Both entry points must give the same code for each address.
    EXPECT_EQ(codeOf([&] { m_store->referenceFromDownloadAddress(the().address); }), the().code);
    EXPECT_EQ(codeOf([&] { m_store->localFileFor(the().address); }), the().code);
}

// The expected codes show the order of the checks. The address's form comes first, then whether
// the object exists (MissingObject has a token and still gets object-not-found), and the token
// last.
INSTANTIATE_TEST_SUITE_P(
    Files, ForeignAddresses,
    ::testing::Combine(
        kEveryBackend,
        ::testing::Values(
            AddressCase{"WebAddress", "https://example.com/gym_logos%2F1712_logo.png", "invalid-argument"},
            AddressCase{"LocalFile", "file:///etc/passwd", "invalid-argument"},
            AddressCase{"OtherHostWord", "torvel-files://otherstorage/gym_logos%2F1712_logo.png?token=x",
                        "invalid-argument"},
            AddressCase{"HostWordAsPrefix",
                        "torvel-files://torvelstorage.evil/gym_logos%2F1712_logo.png?token=x",
                        "invalid-argument"},
            AddressCase{"UnencodedSlash", "torvel-files://torvelstorage/gym_logos/1712_logo.png?token=x",
                        "invalid-argument"},
            AddressCase{"NoPath", "torvel-files://torvelstorage/?token=x", "invalid-argument"},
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
                        "torvel-files://torvelstorage/gym_logos%2F1712_logo.png?token=", "unauthorized"},
            AddressCase{"SqlInToken",
                        "torvel-files://torvelstorage/gym_logos%2F1712_logo.png?token=x'%20OR%20'1'='1",
                        "unauthorized"})),
    caseName<AddressCase>);

// --- streamed uploads -------------------------------------------------------------------------------------

class StreamedUploads : public Objects {
  protected:
    // The defaulted == (C++20) lets the whole vector of reports be compared at once.
    struct Report {
        qint64 copied;
        qint64 total;
        bool operator==(const Report&) const = default;
    };
    std::vector<Report> m_reports;
    // Captures the fixture, which lives for the whole test, so each progress call lands in
    // m_reports.
    FileBackend::CopyProgress recorder() {
        return [this](qint64 copied, qint64 total) { m_reports.push_back({copied, total}); };
    }
};

INSTANTIATE_TEST_SUITE_P(Files, StreamedUploads, kEveryBackend, backendName);

TEST_P(StreamedUploads, CopyEveryChunkAndReportEachOnTheWay) {
    const QString video = QStringLiteral("videos/squat_1.mp4");
    // Three full chunks and a partial one, so the last report is not a multiple of kChunk.
    const QByteArray bytes = patterned(3 * kChunk + 12345);
    QFile source(writeFile(m_store.tempPath(QStringLiteral("source.mp4")), bytes));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    // The limit passed is exactly the source's size, which must be allowed.
    const auto stored = m_store->putStream(video, source.handle(), "video/mp4", bytes.size(), recorder());

    EXPECT_EQ(stored.size, bytes.size());
    EXPECT_EQ(m_store->getBytes(video), bytes);
    const qint64 total = bytes.size();
    // There is one report at the start, one after each full chunk and one at the end. With kChunk
    // 1048576 and total 3158073, the reports are 0, 1048576, 2097152, 3145728 and 3158073, five in
    // all.
    EXPECT_EQ(m_reports,
              (std::vector<Report>{
                  {0, total}, {kChunk, total}, {2 * kChunk, total}, {3 * kChunk, total}, {total, total}}));
    // On the server, this single line with the total size shows the chunks add up with none
    // missing or doubled.
    EXPECT_EQ(m_store.contents(), m_store.only(video, total));
}

TEST_P(StreamedUploads, AFailingSourceLeavesTheOldObject) {
    const QString video = QStringLiteral("videos/old.mp4");
    m_store->putBytes(video, QByteArray("the old video"), QStringLiteral("video/mp4"));
    const QString address = m_store->downloadAddress(video);
    QFile source(writeFile(m_store.tempPath(QStringLiteral("source.mp4")), patterned(3 * kChunk)));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    // A copy of the handle that goes away after the first chunk: the next read fails as a broken disk would.
    const int failing = ::dup(source.handle());
    // Runs after the first full chunk is reported, so the read of the second chunk fails mid-copy.
    auto breakAfterFirstChunk = [&](qint64 copied, qint64) {
        if (copied == kChunk)
            ::close(failing);
    };

    // The limit of 10 chunks is far above the source's 3, so only the read failure can stop this
    // copy.
    EXPECT_EQ(
        codeOf([&] { m_store->putStream(video, failing, "video/mp4", 10 * kChunk, breakAfterFirstChunk); }),
        "internal-error");
    EXPECT_EQ(m_store->getBytes(video), QByteArray("the old video"));
    EXPECT_EQ(m_store->metadata(video).contentType, QStringLiteral("video/mp4"));
    EXPECT_EQ(m_store->downloadAddress(video), address);
    // "the old video" is 13 bytes; the object keeps its old bytes, type and address, with no
    // partial chunks or temporary files beside it.
    EXPECT_EQ(m_store.contents(), m_store.only(video, 13)) << "nothing of the failed copy is left";
}

struct LimitCase {
    const char* name;
    qint64 size;    // of the source when the copy starts
    qint64 growth;  // bytes added to it after the first chunk is copied
    const char* code;
};

using UploadLimits = OnEveryBackend<LimitCase>;
// Three chunks, so a source can pass or exceed the limit after the first chunk has been copied.
constexpr qint64 kLimit = 3 * kChunk;

TEST_P(UploadLimits, RefuseLargerFilesAndKeepWhatWasStored) {
    const QString video = QStringLiteral("videos/old.mp4");
    m_store->putBytes(video, QByteArray("the old video"), QStringLiteral("video/mp4"));
    const QString address = m_store->downloadAddress(video);
    const QString path = writeFile(m_store.tempPath(QStringLiteral("source.mp4")), {});
    // Resizing an empty file makes it sparse, which keeps even the FarOver case of 3000 chunks
    // cheap to create.
    ASSERT_TRUE(QFile::resize(path, the().size));  // sparse: reads as zeros, costs no disk
    QFile source(path);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    std::vector<qint64> reported;
    // Records each progress report, and after the first chunk grows the source so a file that
    // grows during the copy is tested too.
    auto grow = [&](qint64 copied, qint64) {
        reported.push_back(copied);
        if (copied == kChunk && the().growth > 0)
            QFile::resize(path, the().size + the().growth);
    };

    // kLimit is passed as the limit while the file may be smaller, larger or still growing.
    // GrowsToTheLimit ends at exactly kLimit and is stored, while GrowsPastTheLimit ends one byte
    // over and is refused.
    EXPECT_EQ(codeOf([&] { m_store->putStream(video, source.handle(), "video/mp4", kLimit, grow); }),
              the().code);
    const bool stored = std::string(the().code) == "no error";
    // A stored case holds its final size, kLimit for both the AtTheLimit and GrowsToTheLimit
    // cases; a refused one must still hold the old 13 bytes.
    const qint64 expected = stored ? the().size + the().growth : 13;
    EXPECT_EQ(m_store->getBytes(video).size(), expected);
    EXPECT_EQ(m_store->downloadAddress(video), address);
    EXPECT_EQ(m_store.contents(), m_store.only(video, expected));
    // A source already over the limit must be refused before the first report, even the one at 0;
    // the growth cases do report, because they pass the first check.
    if (the().size > kLimit) {
        EXPECT_TRUE(reported.empty()) << "refused before anything was copied";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, UploadLimits,
    ::testing::Combine(kEveryBackend,
                       ::testing::Values(LimitCase{"AtTheLimit", kLimit, 0, "no error"},
                                         LimitCase{"OneByteOver", kLimit + 1, 0, "file-too-large"},
                                         LimitCase{"FarOver", 1000 * kLimit, 0, "file-too-large"},
                                         LimitCase{"GrowsToTheLimit", kLimit - 1000, 1000, "no error"},
                                         LimitCase{"GrowsPastTheLimit", kLimit - 1000, 1001,
                                                   "file-too-large"})),
    caseName<LimitCase>);

// --- what only the server has -----------------------------------------------------------------------------

class ServerOnly : public ::testing::Test {
  protected:
    StoreUnderTest m_store{Backend::ThroughServer};
    remote::RemoteFileStore& remote() { return m_store.remote(); }
    // Runs `work` in a transaction of the server's acting for the uploader, as his calls run.
    template <typename Work>
    auto asUploader(Work&& work) {
        NetworkServer& network = networkServer();
        return network.pool.asUser(network.uploader(), std::forward<Work>(work));
    }
};

TEST_F(ServerOnly, A64MiBObjectRoundTripsInChunks) {
    const QString video = QStringLiteral("videos/long_session.mp4");
    const QByteArray bytes = patterned(64 * kChunk);
    QFile source(writeFile(m_store.tempPath(QStringLiteral("long.mp4")), bytes));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    // Far above the source's size, so only the chunking is under test.
    const qint64 limit = 200 * kChunk;
    m_store->putStream(video, source.handle(), "video/mp4", limit);

    // Counts the stored chunk rows and their sizes straight from the table, bypassing the store.
    auto chunks = m_store.admin()->exec(
        "SELECT count(*), min(length(data)), max(length(data)), max(n) FROM file_chunks WHERE path = $1",
        {video.toStdString()});
    // There are 64 rows, numbered 0 through 63, each exactly 1048576 bytes, since the source is a
    // whole number of chunks.
    EXPECT_EQ(chunks.text(0, 0), "64");
    EXPECT_EQ(chunks.text(0, 1), "1048576");
    EXPECT_EQ(chunks.text(0, 2), "1048576");
    EXPECT_EQ(chunks.text(0, 3), "63");
    // EXPECT_TRUE rather than EXPECT_EQ, so a mismatch does not print 64 chunks' worth of bytes.
    EXPECT_TRUE(m_store->getBytes(video) == bytes);
    EXPECT_TRUE(readFile(m_store->localFileFor(m_store->downloadAddress(video))) == bytes);
}

TEST_F(ServerOnly, LocalCopiesArePrivateAndFollowTheObject) {
    m_store->putBytes(kLogoPath, kLogoBytes, QStringLiteral("image/png"));
    const QString address = m_store->downloadAddress(kLogoPath);
    const QString first = m_store->localFileFor(address);
    // The local copy lives directly in the store's cache folder.
    EXPECT_EQ(QFileInfo(first).absolutePath(), remote().cacheFolder());
    EXPECT_TRUE(first.endsWith(QStringLiteral(".png"))) << "viewers may go by the suffix";
    // Zero-initialised, and reused for both stat calls.
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(remote().cacheFolder()).constData(), &info), 0);
    // The mask drops the file-type bits, leaving only the permission bits: the folder is for the
    // owner only (0700), and the copy is readable and writable only by the owner (0600).
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(QFile::encodeName(first).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // A second request for the same unchanged object returns the same path.
    EXPECT_EQ(m_store->localFileFor(address), first) << "an unchanged object is not fetched again";

    m_store->putBytes(kLogoPath, QByteArray("a new logo"), QStringLiteral("image/png"));
    // The same address after a re-upload yields a copy with the new bytes.
    const QString second = m_store->localFileFor(address);
    EXPECT_EQ(readFile(second), QByteArray("a new logo"));
    // The folder ends up holding one file, the new copy.
    EXPECT_EQ(QDir(remote().cacheFolder()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QFileInfo(second).fileName()})
        << "the copy of the earlier upload is gone";
}

// What lets a download read its chunks in transactions of their own (as the network's server does) without
// mixing two uploads: a chunk is read only for the upload it belongs to.
TEST_F(ServerOnly, AChunkIsReadOnlyForTheUploadItBelongsTo) {
    m_store->putBytes(kLogoPath, kLogoBytes, QStringLiteral("image/png"));
    // Reads the row's token and version as the uploader sees them.
    const auto first = asUploader([](PgConnection& user) { return SharedFileRows::info(user, kLogoPath); });
    // The empty token and the object's real token give the same result in each read below.
    for (const SharedFileRows::Token& token : {SharedFileRows::Token(), SharedFileRows::Token(first.token)}) {
        EXPECT_EQ(asUploader([&](PgConnection& user) {
                      return SharedFileRows::chunk(user, kLogoPath, token, first.version, 0);
                  }),
                  kLogoBytes);
    }

    m_store->putBytes(kLogoPath, QByteArray("a new logo"), QStringLiteral("image/png"));
    const auto second = asUploader([](PgConnection& user) { return SharedFileRows::info(user, kLogoPath); });
    // A re-upload must give the row a new version, or the reads below could not tell the uploads
    // apart.
    EXPECT_NE(second.version, first.version);
    for (const SharedFileRows::Token& token : {SharedFileRows::Token(), SharedFileRows::Token(first.token)}) {
        asUploader([&](PgConnection& user) {
            // The first upload's version now reads nothing, even though the path still exists,
            // while the new version reads the new bytes.
            EXPECT_EQ(SharedFileRows::chunk(user, kLogoPath, token, first.version, 0), std::nullopt);
            EXPECT_EQ(SharedFileRows::chunk(user, kLogoPath, token, second.version, 0),
                      QByteArray("a new logo"));
        });
    }
}

TEST_F(ServerOnly, UploadersCannotChooseTokensOrRewriteThem) {
    m_store->putBytes(kLogoPath, kLogoBytes, QStringLiteral("image/png"));
    // Each statement tries to set a token, path or uploader itself, acting as the uploader on the
    // server's connections.
    for (const char* statement :
         {"INSERT INTO files (path, size, token) VALUES ('chosen.png', 0, 'known')",
          "UPDATE files SET token = 'known'", "UPDATE files SET path = 'elsewhere.png'",
          "UPDATE files SET uploaded_by = current_user"}) {
        try {
            asUploader([&](PgConnection& user) { user.exec(statement); });
            // Reached only if the statement ran without error.
            ADD_FAILURE() << statement << " was allowed";
        } catch (const PgError& error) {
            // 42501 is PostgreSQL's insufficient_privilege state, so the refusal must come from
            // permissions, not from some other error.
            EXPECT_EQ(error.sqlState(), "42501") << statement << ": " << error.what();
        }
    }
    // The row is unchanged, the same object and size, so none of the statements took effect.
    EXPECT_EQ(m_store.contents(), m_store.only(kLogoPath, kLogoBytes.size()));
}

}  // namespace
