#include <gtest/gtest.h>

#include <QDir>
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

class StorageAndCoreTest : public CloudFixture {
  protected:
    void addPlugins() override {
        m_plugins.push_back(std::make_unique<platform::plugins::CloudStoragePlugin>(hostSide(), m_backend));
        m_plugins.push_back(std::make_unique<platform::plugins::CloudCorePlugin>(hostSide(), m_backend));
        // The user "picks" whatever m_dialogAnswer names.
        m_plugins.push_back(std::make_unique<platform::plugins::FileSelectorPlugin>(
            hostSide(), [this](const QString&, const QString&) { return m_dialogAnswer; }));
    }

    void TearDown() override {
        platform::plugins::PlatformFolders::reset();
        platform::plugins::ReadableFiles::forgetPicks();
        CloudFixture::TearDown();
    }

    QString makeFile(const QString& relative, const QByteArray& content) {
        const QString path = m_dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    QString m_dialogAnswer;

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

TEST_F(StorageAndCoreTest, UploadedFileHasAStableDownloadAddressThatOpensLocally) {
    StorageReference logo = Storage::instance().ref("gym_logos/1712_logo.png");
    await(logo.putData(QByteArray("\x89PNG-bytes", 10), "image/png"));
    QString address = await(logo.downloadUrl());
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

TEST_F(StorageAndCoreTest, OptionsCarryPublicSettingsOnly) {
    auto settings = *platform::InstallationSettings::load(QString(), QString(), nullptr);
    settings.setValue("superAdminEmail", "admin@example.com");
    settings.setValue("messaging.credentialPath", "/secret/key.json");
    m_plugins.clear();
    m_backend = platform::cloud::EmbeddedBackend::openAt(m_dir.filePath("data2"), settings);
    addPlugins();
    await(CloudApp::instance().initializeApp());
    EXPECT_EQ(CloudApp::instance().option("superAdminEmail"), "admin@example.com");
    EXPECT_EQ(CloudApp::instance().option("messaging.credentialPath"), "")
        << "the credential stays with the relay";
}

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

TEST_F(StorageAndCoreTest, UnconfiguredPushMessagesFailClearly) {
    EXPECT_EQ(codeOf(Messaging::send({"device"}, R"({"message":{}})")), "failed-precondition");
}

// The relay is a library of its own, loaded with the first message: its own answers come back as they are.
TEST_F(StorageAndCoreTest, ConfiguredPushMessagesGoThroughTheRelay) {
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

enum class Source {
    Elsewhere,
    BackendDatabase,
    LinkInTemporaryFolder,
    Picked,
    TemporaryFolder,
    AppDataFolder
};

struct LocalFileCase {
    const char* name;
    Source source;
    const char* code;
    friend void PrintTo(const LocalFileCase& local, std::ostream* out) { *out << local.name; }
};

class LocalFileUploads : public StorageAndCoreTest, public ::testing::WithParamInterface<LocalFileCase> {};

TEST_P(LocalFileUploads, ReadOnlyWhatTheUserPickedOrTheProgramKeeps) {
    using platform::plugins::PlatformFolders;
    PlatformFolders::setAppDataFolder(m_dir.filePath("appdata"));
    PlatformFolders::setTemporaryFolder(m_dir.filePath("tmp"));
    const QString credential = makeFile("home/service-account.json", R"({"private_key": "..."})");
    QString file;
    switch (GetParam().source) {
        case Source::Elsewhere:
            file = credential;
            break;
        case Source::BackendDatabase:
            // By default the program's data folder is the backend's.
            PlatformFolders::setAppDataFolder(m_backend->folder());
            file = m_backend->databasePath();
            break;
        case Source::LinkInTemporaryFolder:
            QDir().mkpath(m_dir.filePath("tmp"));
            file = m_dir.filePath("tmp/photo.png");
            ASSERT_TRUE(QFile::link(credential, file));
            break;
        case Source::Picked:
            m_dialogAnswer = makeFile("home/Pictures/logo.png", "picked logo");
            file = await(platform::plugins::FileSelector::openFile("Logo", "Images (*.png)"));
            EXPECT_EQ(file, m_dialogAnswer);
            break;
        case Source::TemporaryFolder:
            file = makeFile("tmp/resized.png", "resized");
            break;
        case Source::AppDataFolder:
            file = makeFile("appdata/export.pdf", "%PDF");
            break;
    }

    StorageReference upload = Storage::instance().ref("uploads/file");
    EXPECT_EQ(codeOf(upload.putFile(file, "application/octet-stream")), GetParam().code);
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
    ::testing::Values(LocalFileCase{"NamedByTheModuleOnly", Source::Elsewhere, "unauthorized"},
                      LocalFileCase{"BackendDatabase", Source::BackendDatabase, "unauthorized"},
                      LocalFileCase{"LinkInTemporaryFolder", Source::LinkInTemporaryFolder, "unauthorized"},
                      LocalFileCase{"PickedByTheUser", Source::Picked, ""},
                      LocalFileCase{"InTemporaryFolder", Source::TemporaryFolder, ""},
                      LocalFileCase{"InAppDataFolder", Source::AppDataFolder, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StorageAndCoreTest, CancelledSelectionPicksNothing) {
    m_dialogAnswer.clear();
    EXPECT_EQ(await(platform::plugins::FileSelector::openFile("Logo", "Images (*.png)")), "");
}
