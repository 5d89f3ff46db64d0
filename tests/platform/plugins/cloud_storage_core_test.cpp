#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/plugins/cloud_core/client/cloud_app.h"
#include "platform/plugins/cloud_core/cloud_core_plugin.h"
#include "platform/plugins/cloud_storage/client/storage.h"
#include "platform/plugins/cloud_storage/cloud_storage_plugin.h"
#include "tests/platform/plugins/cloud_fixture.h"

using namespace cloud;

namespace {

class StorageAndCoreTest : public CloudFixture {
  protected:
    void addPlugins() override {
        m_plugins.push_back(std::make_unique<platform::plugins::CloudStoragePlugin>(hostSide(), m_backend));
        m_plugins.push_back(std::make_unique<platform::plugins::CloudCorePlugin>(hostSide(), m_backend));
    }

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
