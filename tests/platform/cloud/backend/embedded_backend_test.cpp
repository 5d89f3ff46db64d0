// Opening the installation's backend: its data folder and database files are for their owner only, and a
// database that is not sound keeps the backend closed with the reason instead of being replaced.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <condition_variable>
#include <mutex>

#include "platform/cloud/backend/embedded_backend.h"

namespace platform::cloud {
namespace {

mode_t modeOf(const QString& path) {
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 0777;
}

class BackendOpening : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    std::shared_ptr<EmbeddedBackend> openAt(const QString& folder) {
        return EmbeddedBackend::openAt(folder, *InstallationSettings::load(QString(), QString(), nullptr));
    }

    QTemporaryDir m_dir;
};

struct PrivacyCase {
    const char* name;
    bool earlierInstallation;  // the folder and files exist already, readable by everyone
};

class PrivateFiles : public BackendOpening, public ::testing::WithParamInterface<PrivacyCase> {};

TEST_P(PrivateFiles, AreTheOwnersOnly) {
    const QString folder = m_dir.filePath("data");
    const QString database = folder + "/torvel.db";
    const mode_t previous = ::umask(022);
    // Another process of an earlier version, still holding the database (and so its log files) open.
    std::unique_ptr<DocumentStore> holder;
    if (GetParam().earlierInstallation) {
        auto earlier = openAt(folder);
        ASSERT_TRUE(earlier->isOpen()) << earlier->openError().toStdString();
        ASSERT_TRUE(earlier->documents().set("t/a", EncodableMap{{EncodableValue("v"), 1}}).ok());
        auto held = DocumentStore::open(database.toStdString());
        ASSERT_TRUE(held.ok());
        holder = std::move(held).value();
        earlier.reset();
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
        for (const char* suffix : {"", "-wal", "-shm"})
            ASSERT_EQ(::chmod(QFile::encodeName(database + suffix).constData(), 0644), 0) << suffix;
    }
    auto backend = openAt(folder);
    ::umask(previous);
    ASSERT_TRUE(backend->isOpen()) << backend->openError().toStdString();
    ASSERT_TRUE(backend->documents().set("t/b", EncodableMap{{EncodableValue("v"), 2}}).ok());

    EXPECT_EQ(modeOf(folder), 0700u);
    for (const char* suffix : {"", "-wal", "-shm"})
        EXPECT_EQ(modeOf(database + suffix), 0600u) << "torvel.db" << suffix;
}

INSTANTIATE_TEST_SUITE_P(Installations, PrivateFiles,
                         ::testing::Values(PrivacyCase{"New", false}, PrivacyCase{"Earlier", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BackendOpening, FolderThatCannotBeMadePrivateKeepsTheBackendClosed) {
    // A folder whose permissions no one may change, not even its owner or the superuser.
    const QString folder = QStringLiteral("/proc/self");
    auto backend = openAt(folder);
    ASSERT_FALSE(backend->isOpen());
    EXPECT_TRUE(backend->openError().contains("the data folder /proc/self cannot be made private"))
        << backend->openError().toStdString();
}

TEST_F(BackendOpening, EmptyDatabaseKeepsTheBackendClosedAndIsLeftAsItWas) {
    const QString folder = m_dir.filePath("data");
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile empty(folder + "/torvel.db");
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();

    auto backend = openAt(folder);
    ASSERT_FALSE(backend->isOpen());
    EXPECT_TRUE(backend->openError().contains(folder + "/torvel.db")) << backend->openError().toStdString();
    EXPECT_TRUE(backend->openError().contains("the file is empty")) << backend->openError().toStdString();
    EXPECT_EQ(QFileInfo(folder + "/torvel.db").size(), 0);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"torvel.db"});
}

// The plug-ins take the shared backend while the program starts, before its window shows: nothing is
// created or opened until the first cloud call, which then finds the backend as an eager open would.
TEST_F(BackendOpening, SharedBackendOpensOnFirstUse) {
    const QString assets = m_dir.filePath("assets");
    const QString folder = m_dir.filePath("data");
    ASSERT_TRUE(QDir().mkpath(assets));
    QFile defaults(assets + "/settings.defaults.json");
    ASSERT_TRUE(defaults.open(QIODevice::WriteOnly));
    defaults.write(QStringLiteral(R"({"backend": {"dataFolder": "%1"}})").arg(folder).toUtf8());
    defaults.close();
    // The user's settings file is looked for under the scratch folder, never the real one.
    const QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath("config")));

    auto backend = EmbeddedBackend::shared(assets);
    EXPECT_EQ(backend->settings().value("backend.dataFolder"), folder);
    EXPECT_FALSE(QFileInfo::exists(folder));

    ASSERT_TRUE(backend->isOpen()) << backend->openError().toStdString();
    EXPECT_EQ(backend->folder(), folder);
    EXPECT_EQ(modeOf(folder), 0700u);
    ASSERT_TRUE(backend->documents().set("t/a", EncodableMap{{EncodableValue("v"), 1}}).ok());
    EXPECT_TRUE(QFileInfo::exists(folder + "/torvel.db"));
    EXPECT_EQ(EmbeddedBackend::shared(assets), backend);

    if (configHome.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", configHome);
}

// Another process on the same folder comes, writes and goes, three times over: the backend's live query
// hears every write, also after the first of those processes has closed the database.
TEST_F(BackendOpening, LiveQueriesKeepHearingProcessesThatComeAndGo) {
    const QString folder = m_dir.filePath("data");
    auto backend = openAt(folder);
    ASSERT_TRUE(backend->isOpen()) << backend->openError().toStdString();
    std::mutex mutex;
    std::condition_variable heard;
    std::size_t seen = 0;
    auto listening =
        backend->documents().listenQuery(Query::collection("shared"), [&](const QuerySnapshot& result) {
            std::lock_guard lock(mutex);
            seen = result.documents.size();
            heard.notify_all();
        });
    ASSERT_TRUE(listening.ok());
    for (int i = 1; i <= 3; ++i) {
        QProcess peer;
        peer.start(QStringLiteral(STORE_PEER_PATH),
                   {"write", folder + "/torvel.db", QStringLiteral("shared/fromPeer%1").arg(i), "n", "1"});
        ASSERT_TRUE(peer.waitForFinished(20000));
        ASSERT_EQ(peer.exitCode(), 0) << peer.readAllStandardError().toStdString();
        std::unique_lock lock(mutex);
        EXPECT_TRUE(heard.wait_for(lock, std::chrono::seconds(5),
                                   [&] { return seen == static_cast<std::size_t>(i); }))
            << "write " << i << " of another process went unheard";
    }
}

}  // namespace
}  // namespace platform::cloud
