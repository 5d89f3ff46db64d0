/*
 * Exercises the cloud storage, cloud core and file selector plug-ins together on an embedded
 * backend: uploads by path and from local files, download addresses that survive a restart, which
 * local files an upload may read, streamed large uploads with progress, and the errors raised by
 * app start-up and push messaging. `StorageAndCoreTest` registers all three plug-ins on each
 * backend open. Its file selector answers with `m_dialogAnswer`, so a test "picks" a file by
 * setting that field before `FileSelector::openFile`. `PlatformFolders` and the remembered picks
 * are static, so `TearDown` resets them before each next test.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include "platform/plugins/cloud_core/client/cloud_app.h"
#include "platform/plugins/cloud_core/cloud_core_plugin.h"
#include "platform/plugins/cloud_storage/client/storage.h"
#include "platform/plugins/cloud_storage/cloud_storage_plugin.h"
#include "platform/plugins/file_selector/client/file_selector.h"
#include "platform/plugins/file_selector/file_selector_plugin.h"
#include "platform/plugins/file_selector/readable_files.h"
#include "platform/plugins/platform_folders/platform_folders.h"
#include "tests/platform/plugins/cloud_fixture.h"

using namespace cloud;

namespace {

// Shared base for every suite here; subclasses and parameterised suites inherit its plug-ins,
// helpers and teardown.
class StorageAndCoreTest : public CloudFixture {
  protected:
    // All three plug-ins are built on the current `m_backend`, so a test that swaps the backend
    // must clear `m_plugins` and call this again.
    void addPlugins() override {
        m_plugins.push_back(std::make_unique<platform::plugins::CloudStoragePlugin>(hostSide(), m_backend));
        m_plugins.push_back(std::make_unique<platform::plugins::CloudCorePlugin>(hostSide(), m_backend));
        // The user "picks" whatever m_dialogAnswer names.
        m_plugins.push_back(std::make_unique<platform::plugins::FileSelectorPlugin>(
            hostSide(), [this](const QString&, const QString&) { return m_dialogAnswer; }));
    }

    // The folder overrides and picked files are process-wide, so without this reset they would
    // carry over into later tests.
    void TearDown() override {
        platform::plugins::PlatformFolders::reset();
        platform::plugins::ReadableFiles::forgetPicks();
        CloudFixture::TearDown();
    }

    // Writes `content` under the fixture's temporary folder, creating parent folders as needed. A
    // failed open is recorded as a test failure, but the path is still returned.
    QString makeFile(const QString& relative, const QByteArray& content) {
        const QString path = m_dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    // Empty means the dialog was cancelled.
    QString m_dialogAnswer;

    // Catches `PlatformError` rather than the auth exception, since storage, core and file
    // selector calls report their failures through it.
    template <typename T>
    std::string codeOf(QCoro::Task<T>&& task) {
        try {
            await(std::move(task));
            return "";
        } catch (const platform::engine::PlatformError& e) {
            return e.code();
        }
    }
};

}  // namespace

// The address must stay the same after a restart, map back to its object path, and open locally
// with the stored bytes.
TEST_F(StorageAndCoreTest, UploadedFileHasAStableDownloadAddressThatOpensLocally) {
    StorageReference logo = Storage::instance().ref("gym_logos/1712_logo.png");
    // The length is given explicitly, so exactly 10 bytes are stored whatever the literal
    // contains.
    await(logo.putData(QByteArray("\x89PNG-bytes", 10), "image/png"));
    QString address = await(logo.downloadUrl());
    // Initialisation comes before `isDownloadAddress`, which must tell the store's own address
    // apart from any other URL.
    await(Storage::instance().initialize());
    EXPECT_TRUE(Storage::instance().isDownloadAddress(address));
    EXPECT_FALSE(Storage::instance().isDownloadAddress("https://videos.example.com/clip.mp4"));

    openBackend();  // a restart
    EXPECT_EQ(await(Storage::instance().ref("gym_logos/1712_logo.png").downloadUrl()), address);
    EXPECT_EQ(await(Storage::instance().refFromUrl(address)).path(), "gym_logos/1712_logo.png");
    QFile local(await(Storage::instance().localFileFor(address)));
    ASSERT_TRUE(local.open(QIODevice::ReadOnly));
    EXPECT_EQ(local.readAll(), QByteArray("\x89PNG-bytes", 10));
}

struct PathCase {
    const char* name;
    const char* path;
    const char* code;
};

class StoragePaths : public StorageAndCoreTest, public ::testing::WithParamInterface<PathCase> {};

// Paths are checked before storing: parent segments, an absolute path and a control character are
// each refused with "invalid-argument".
TEST_P(StoragePaths, NeverLeaveTheStore) {
    EXPECT_EQ(codeOf(Storage::instance().ref(GetParam().path).putData("x", "text/plain")), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(Uploads, StoragePaths,
                         ::testing::Values(PathCase{"Plain", "ads/1_a.png", ""},
                                           PathCase{"ParentSegment", "ads/../../etc/passwd",
                                                    "invalid-argument"},
                                           PathCase{"Absolute", "/etc/passwd", "invalid-argument"},
                                           PathCase{"ControlCharacter", "ads/a\nb.png", "invalid-argument"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StorageAndCoreTest, MissingObjectsAreReportedAsSuch) {
    EXPECT_EQ(codeOf(Storage::instance().ref("ads/none.png").remove()), "object-not-found");
    EXPECT_EQ(codeOf(Storage::instance().ref("ads/none.png").downloadUrl()), "object-not-found");
}

// Opens a second data folder with these settings. A plain setting reaches the module's options,
// while the messaging credential path comes back empty.
TEST_F(StorageAndCoreTest, OptionsCarryPublicSettingsOnly) {
    auto settings = *platform::InstallationSettings::load(QString(), QString(), nullptr);
    settings.setValue("superAdminEmail", "admin@example.com");
    settings.setValue("messaging.credentialPath", "/secret/key.json");
    // The old plug-ins are dropped first, so none keeps using the backend that is about to be
    // replaced.
    m_plugins.clear();
    m_backend = platform::cloud::EmbeddedBackend::openAt(m_dir.filePath("data2"), settings);
    addPlugins();
    await(CloudApp::instance().initializeApp());
    EXPECT_EQ(CloudApp::instance().option("superAdminEmail"), "admin@example.com");
    EXPECT_EQ(CloudApp::instance().option("messaging.credentialPath"), "")
        << "the credential stays with the relay";
}

// A zero-byte `torvel.db` must make `initializeApp` fail with "unavailable". The message names the
// file and says it is empty, and the file is left untouched.
TEST_F(StorageAndCoreTest, EmptyDatabaseStopsTheStartUpWithTheReason) {
    m_plugins.clear();
    const QString folder = m_dir.filePath("broken");
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile empty(folder + "/torvel.db");
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    m_backend = platform::cloud::EmbeddedBackend::openAt(
        folder, *platform::InstallationSettings::load(QString(), QString(), nullptr));
    addPlugins();

    // The module's start-up awaits this first and shows its error page with what it throws.
    try {
        await(CloudApp::instance().initializeApp());
        FAIL() << "the start-up went on over an empty database";
    } catch (const platform::engine::PlatformError& e) {
        EXPECT_EQ(e.code(), "unavailable");
        const std::string message = e.what();
        EXPECT_NE(message.find((folder + "/torvel.db").toStdString()), std::string::npos) << message;
        EXPECT_NE(message.find("the file is empty"), std::string::npos) << message;
    }
    EXPECT_EQ(QFileInfo(folder + "/torvel.db").size(), 0) << "the file is kept for its owner to restore";
}

// With no messaging settings in the installation, a send fails with "failed-precondition" instead
// of trying to reach a service.
TEST_F(StorageAndCoreTest, UnconfiguredPushMessagesFailClearly) {
    EXPECT_EQ(codeOf(Messaging::send({"device"}, R"({"message":{}})")), "failed-precondition");
}

// The installation's own sender refuses a credential it cannot read: its code comes back as it is.
TEST_F(StorageAndCoreTest, ConfiguredPushMessagesAnswerTheSendersErrors) {
    // The credential path names a file that does not exist, so the installation's own sender fails
    // with "not-found" and that code reaches the caller.
    auto settings = *platform::InstallationSettings::load(QString(), QString(), nullptr);
    settings.setValue("messaging.credentialPath", m_dir.filePath("no-such-credential.json"));
    settings.setValue("messaging.baseAddress", "http://127.0.0.1:9");
    settings.setValue("messaging.projectId", "gyms");
    m_plugins.clear();
    m_backend = platform::cloud::EmbeddedBackend::openAt(m_dir.filePath("data2"), settings);
    addPlugins();
    EXPECT_EQ(codeOf(Messaging::send({"device"}, R"({"message":{}})")), "not-found");
}

// --- which local files an upload may read ---------------------------------------------------------------

enum class FileSource {
    // Where `file` comes from in `LocalFileUploads`; each value maps to one branch of the switch.
    Elsewhere,
    BackendDatabase,
    LinkInTemporaryFolder,
    Picked,
    TemporaryFolder,
    AppDataFolder,
    SystemTemporaryFolder,
    ProgramTemporaryFolder
};

// `PrintTo` prints only the case name, so gtest's failure output names the case instead of dumping
// the struct.
struct LocalFileCase {
    const char* name;
    FileSource source;
    const char* code;
    friend void PrintTo(const LocalFileCase& local, std::ostream* out) { *out << local.name; }
};

class LocalFileUploads : public StorageAndCoreTest, public ::testing::WithParamInterface<LocalFileCase> {};

// An upload may read a file the user picked, or one inside the program's app-data or temporary
// folder. Anything else is refused with "unauthorized" and nothing is stored.
TEST_P(LocalFileUploads, ReadOnlyWhatTheUserPickedOrTheProgramKeeps) {
    using platform::plugins::PlatformFolders;
    PlatformFolders::setAppDataFolder(m_dir.filePath("appdata"));
    PlatformFolders::setTemporaryFolder(m_dir.filePath("tmp"));
    // The credential sits under "home", outside both folders set just above, so reading it must
    // need a pick.
    const QString credential = makeFile("home/service-account.json", R"({"private_key": "..."})");
    QString file;
    switch (GetParam().source) {
        case FileSource::Elsewhere:
            file = credential;
            break;
        // Points the app-data folder at the backend's own folder, so the database file lies inside
        // it; it is still refused.
        case FileSource::BackendDatabase:
            // By default the program's data folder is the backend's.
            PlatformFolders::setAppDataFolder(m_backend->folder());
            file = m_backend->databasePath();
            break;
        // The link's own path is inside the temporary folder but its target is not, so it is
        // refused; the check follows the link.
        case FileSource::LinkInTemporaryFolder:
            QDir().mkpath(m_dir.filePath("tmp"));
            file = m_dir.filePath("tmp/photo.png");
            ASSERT_TRUE(QFile::link(credential, file));
            break;
        case FileSource::Picked:
            m_dialogAnswer = makeFile("home/Pictures/logo.png", "picked logo");
            file = await(platform::plugins::FileSelector::openFile("Logo", "Images (*.png)"));
            EXPECT_EQ(file, m_dialogAnswer);
            break;
        case FileSource::TemporaryFolder:
            file = makeFile("tmp/resized.png", "resized");
            break;
        case FileSource::AppDataFolder:
            file = makeFile("appdata/export.pdf", "%PDF");
            break;
        // With no override the program uses its default temporary folder. The assertion makes sure
        // the credential really lies inside the system temp folder, which is what makes this
        // refusal meaningful.
        case FileSource::SystemTemporaryFolder:
            // Another program's file in the system's temporary folder, which the program's own lies inside.
            PlatformFolders::setTemporaryFolder(QString());
            ASSERT_TRUE(QFileInfo(credential)
                            .canonicalFilePath()
                            .startsWith(QFileInfo(QDir::tempPath()).canonicalFilePath() + u'/'));
            file = credential;
            break;
        // Also uses the default temporary folder, but writes inside the program's own folder,
        // which is allowed.
        case FileSource::ProgramTemporaryFolder:
            PlatformFolders::setTemporaryFolder(QString());
            file = PlatformFolders::temporaryFolder() + QStringLiteral("/resized.png");
            {
                QFile resized(file);
                ASSERT_TRUE(resized.open(QIODevice::WriteOnly));
                resized.write("resized");
            }
            break;
    }

    StorageReference upload = Storage::instance().ref("uploads/file");
    EXPECT_EQ(codeOf(upload.putFile(file, "application/octet-stream")), GetParam().code);
    // On success the stored bytes must equal the source file's; on refusal the path must have no
    // object at all.
    if (std::string(GetParam().code).empty()) {
        QFile source(file);
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        EXPECT_EQ(await(upload.getData()), source.readAll());
    } else {
        EXPECT_EQ(codeOf(upload.downloadUrl()), "object-not-found") << "nothing was stored";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Uploads, LocalFileUploads,
    ::testing::Values(LocalFileCase{"NamedByTheModuleOnly", FileSource::Elsewhere, "unauthorized"},
                      LocalFileCase{"BackendDatabase", FileSource::BackendDatabase, "unauthorized"},
                      LocalFileCase{"LinkInTemporaryFolder", FileSource::LinkInTemporaryFolder, "unauthorized"},
                      LocalFileCase{"PickedByTheUser", FileSource::Picked, ""},
                      LocalFileCase{"InTemporaryFolder", FileSource::TemporaryFolder, ""},
                      LocalFileCase{"InAppDataFolder", FileSource::AppDataFolder, ""},
                      LocalFileCase{"ElsewhereInTheSystemTemporaryFolder", FileSource::SystemTemporaryFolder,
                                    "unauthorized"},
                      LocalFileCase{"InTheProgramsOwnTemporaryFolder", FileSource::ProgramTemporaryFolder, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A cancelled dialog returns an empty path instead of throwing.
TEST_F(StorageAndCoreTest, CancelledSelectionPicksNothing) {
    m_dialogAnswer.clear();
    EXPECT_EQ(await(platform::plugins::FileSelector::openFile("Logo", "Images (*.png)")), "");
}

// --- large files: streamed, limited, with progress --------------------------------------------------------

class StreamedUploads : public StorageAndCoreTest {
  protected:
    // Places both program folders under the fixture's folder, apart from "home", so only picked
    // files are readable from there.
    void SetUp() override {
        StorageAndCoreTest::SetUp();
        // The program's own folders lie beside the user's files, not around them.
        platform::plugins::PlatformFolders::setAppDataFolder(m_dir.filePath("appdata"));
        platform::plugins::PlatformFolders::setTemporaryFolder(m_dir.filePath("tmp"));
    }

    // A file the user picks through the file selector; `sparseSize` makes it that long without writing it.
    QString pick(const QString& relative, const QByteArray& content, qint64 sparseSize = -1) {
        m_dialogAnswer = makeFile(relative, content);
        if (sparseSize >= 0)
            EXPECT_TRUE(QFile::resize(m_dialogAnswer, sparseSize));
        return await(platform::plugins::FileSelector::openFile("Video", "Videos (*.mp4)"));
    }

    // Each (sent, total) pair passed to the progress callback, in call order.
    std::vector<std::pair<qint64, qint64>> m_events;
    UploadProgress recorder() {
        return [this](qint64 sent, qint64 total) { m_events.emplace_back(sent, total); };
    }

    // Every file under the store's objects, temporary ones included.
    QStringList storedObjects() const {
        QStringList files;
        QDirIterator found(m_backend->embeddedFiles().folder() + "/objects", QDir::Files | QDir::Hidden,
                           QDirIterator::Subdirectories);
        while (found.hasNext())
            files << found.next();
        return files;
    }
};

// Uploads a 6 MiB + 777 byte file with a varying byte pattern and a sparse 80 MiB + 3 byte file.
// Progress must start at (0, size), grow strictly, keep the same total, end at (size, size) and
// stay within the step budget.
TEST_F(StreamedUploads, PickedVideoArrivesWholeWithProgressEndingAtItsSize) {
    constexpr qint64 kMiB = 1024 * 1024;
    QByteArray bytes(6 * kMiB + 777, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 31 + i / kMiB) & 0xff);
    // A long file is told in steps of a few percent, not chunk by chunk.
    struct Case {
        QString name;
        QByteArray content;
        qint64 sparseSize;
    };
    for (const Case& c : {Case{"clip.mp4", bytes, -1}, Case{"long.mp4", {}, 80 * kMiB + 3}}) {
        m_events.clear();
        const QString file = pick("home/Videos/" + c.name, c.content, c.sparseSize);
        const qint64 size = QFileInfo(file).size();
        StorageReference video = Storage::instance().ref("videos/" + c.name);
        await(video.putFile(file, "video/mp4", recorder()));

        ASSERT_FALSE(m_events.empty()) << c.name.toStdString();
        EXPECT_EQ(m_events.front(), std::make_pair(qint64{0}, size));
        EXPECT_EQ(m_events.back(), std::make_pair(size, size));
        for (size_t i = 1; i < m_events.size(); ++i) {
            EXPECT_GT(m_events[i].first, m_events[i - 1].first) << c.name.toStdString() << " event " << i;
            EXPECT_EQ(m_events[i].second, size);
        }
        // One event per progress step plus the first and last; were the step 5 percent, that
        // allows 100 / 5 + 2 = 22 events.
        const size_t mostEvents = 100 / platform::plugins::cloud_storage_protocol::kProgressStepPercent + 2;
        EXPECT_LE(m_events.size(), mostEvents) << c.name.toStdString();
        QFile stored(await(Storage::instance().localFileFor(await(video.downloadUrl()))));
        ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
        EXPECT_EQ(stored.size(), size);
        // The sparse file has no written content to compare, so only its size is checked.
        if (!c.content.isEmpty())
            EXPECT_EQ(stored.readAll(), c.content);
    }
}

struct RefusedUploadCase {
    const char* name;
    bool picked;
    qint64 size;
    const char* code;
    friend void PrintTo(const RefusedUploadCase& refused, std::ostream* out) { *out << refused.name; }
};

class RefusedUploads : public StreamedUploads, public ::testing::WithParamInterface<RefusedUploadCase> {};

// A file the user did not pick is refused with "unauthorized", and a picked file one byte or more
// over `kMaxUploadFileBytes` with "file-too-large". In both cases there must be no progress event
// and nothing under the store's objects, temporary files included.
TEST_P(RefusedUploads, StoreNothingAndReportNoProgress) {
    QString file;
    if (GetParam().picked) {
        file = pick("home/Videos/clip.mp4", {}, GetParam().size);
    } else {
        file = makeFile("home/Videos/clip.mp4", {});
        ASSERT_TRUE(QFile::resize(file, GetParam().size));
    }
    StorageReference video = Storage::instance().ref("videos/clip.mp4");
    EXPECT_EQ(codeOf(video.putFile(file, "video/mp4", recorder())), GetParam().code);
    EXPECT_TRUE(m_events.empty());
    EXPECT_EQ(codeOf(video.downloadUrl()), "object-not-found");
    EXPECT_TRUE(storedObjects().isEmpty()) << storedObjects().join(", ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Uploads, RefusedUploads,
    ::testing::Values(RefusedUploadCase{"NotPickedByTheUser", false, 1024, "unauthorized"},
                      RefusedUploadCase{"OverTheSizeLimit", true, kMaxUploadFileBytes + 1, "file-too-large"},
                      RefusedUploadCase{"FarOverTheSizeLimit", true, 50 * kMaxUploadFileBytes,
                                        "file-too-large"}),
    [](const auto& info) { return std::string(info.param.name); });
