// The cloud plug-ins on the gym network's server (backend.kind "shared"): a server that cannot be reached
// stops the start-up with the reason (unless the user signed in here has his offline cache), documents and
// files follow whoever is signed in, and a server lost in the middle of a session (a relay between the
// program and the server is cut; the server itself keeps running) leaves the program working from its cache.
// A server reached again hands its network settings anew, and ends the sessions signed out while it was away.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTest>

#include <mutex>

#include "platform/cloud/remote/remote_accounts.h"
#include "platform/cloud/server/db/pg_connection.h"
#include "platform/plugins/cloud_auth/client/auth.h"
#include "platform/plugins/cloud_auth/cloud_auth_plugin.h"
#include "platform/plugins/cloud_core/client/cloud_app.h"
#include "platform/plugins/cloud_core/cloud_core_plugin.h"
#include "platform/plugins/cloud_storage/client/storage.h"
#include "platform/plugins/cloud_storage/cloud_storage_plugin.h"
#include "platform/plugins/cloud_store/client/document_store.h"
#include "platform/plugins/cloud_store/cloud_store_plugin.h"
#include "tests/platform/cloud/server/server_client.h"
#include "tests/platform/plugins/cloud_fixture.h"
#include "tests/support/gym_people.h"
#include "tests/support/pg_test_server.h"
#include "tests/support/spin_until.h"
#include "tests/support/tcp_proxy.h"
#include "tests/support/torvel_server_process.h"
#include "tests/support/wait_for.h"

namespace {

using platform::cloud::PgConnection;

const QString kPassword = QStringLiteral("staff-pass-1");
const QString kSuper = QStringLiteral("super@torvel.test");

class SharedBackendTest : public CloudFixture {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_messenger = std::make_unique<platform::engine::Messenger>();
        platform::plugins::setModuleMessenger(&m_messenger->moduleSide());
    }

    void addPlugins() override {
        m_plugins.push_back(std::make_unique<platform::plugins::CloudCorePlugin>(hostSide(), m_backend));
        m_plugins.push_back(std::make_unique<platform::plugins::CloudAuthPlugin>(hostSide(), m_backend));
        m_plugins.push_back(std::make_unique<platform::plugins::CloudStorePlugin>(hostSide(), m_backend));
        m_plugins.push_back(std::make_unique<platform::plugins::CloudStoragePlugin>(hostSide(), m_backend));
    }

    // The settings of a program pointed at this test's server, `change` applied last.
    platform::InstallationSettings settings(
        const std::function<void(platform::InstallationSettings&)>& change = {}) {
        auto settings = *platform::InstallationSettings::load(QString(), QString(), nullptr);
        m_server.configureDesktop(settings);
        if (change)
            change(settings);
        return settings;
    }

    void open(const platform::InstallationSettings& settings,
              const QString& folder = QStringLiteral("data")) {
        m_plugins.clear();
        m_backend = platform::cloud::EmbeddedBackend::openAt(m_dir.filePath(folder), settings);
        addPlugins();
    }

    // A coach and a player of one gym, made in the program as the administrator, the owner and the coach
    // make them, on the operator's own machine.
    void makeAccounts() {
        open(settings(), QStringLiteral("office"));
        await(cloud::CloudApp::instance().initializeApp());
        testsupport::makeGymPeople({kSuper, kPassword, QStringLiteral("gymA"),
                                    QStringLiteral("owner@torvel.test"), QStringLiteral("coach@torvel.test"),
                                    QStringLiteral("player@torvel.test")});
        m_plugins.clear();
        m_backend.reset();
    }

    int serverPort() { return m_server.port(); }

    // The settings of a program that reaches the server through `proxy`.
    platform::InstallationSettings settingsVia(const testsupport::TcpProxy& proxy) {
        return settings([&](auto& s) { s.setValue("backend.port", QString::number(proxy.port())); });
    }

    std::int64_t onServer(const std::string& sql) {
        auto admin = PgConnection::connect(m_project.superuser());
        return std::stoll(std::string(admin->exec(sql).text(0, 0)));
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

    testsupport::ScratchProject m_project;
    testsupport::TorvelServerProcess m_server{m_project, kSuper.toStdString(), kPassword.toStdString()};
};

quint16 closedPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

}  // namespace

// The module's start-up awaits the core plug-in first and shows its error page with what it throws.
TEST_F(SharedBackendTest, AServerOutOfReachStopsTheStartUpWithTheReason) {
    const QString port = QString::number(closedPort());
    struct Case {
        const char* name;
        std::function<void(platform::InstallationSettings&)> change;
        std::vector<std::string> reasons;
    } cases[] = {
        {"nothing listens",
         [&](auto& s) { s.setValue("backend.port", port); },
         {"cannot be reached", "127.0.0.1:" + port.toStdString()}},
        {"the certificate authority is missing",
         [&](auto& s) { s.setValue("backend.caFile", m_dir.filePath("none.crt")); },
         {"none.crt"}},
        {"no host is named", [](auto& s) { s.setValue("backend.host", ""); }, {"not usable"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(settings(c.change));
        try {
            await(cloud::CloudApp::instance().initializeApp());
            ADD_FAILURE() << "the start-up went on";
        } catch (const platform::engine::PlatformError& e) {
            EXPECT_EQ(e.code(), "unavailable");
            for (const auto& reason : c.reasons)
                EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
        }
    }
    // The same settings on a server that answers start up, before anyone signs in.
    open(settings());
    await(cloud::CloudApp::instance().initializeApp());
    await(cloud::Storage::instance().initialize());
    EXPECT_FALSE(await(cloud::Auth::instance().fetchCurrentUser()).has_value());
}

// A program given the network's servers as a list starts up, signs in and works on the one that answers.
TEST_F(SharedBackendTest, AProgramGivenSeveralServersWorksOnTheOneThatAnswers) {
    makeAccounts();
    const QString away = QStringLiteral("127.0.0.1:%1").arg(closedPort());
    open(settings([&](auto& s) {
        s.setValue("backend.host", QStringLiteral("%1, 127.0.0.1:%2").arg(away).arg(serverPort()));
    }));
    await(cloud::CloudApp::instance().initializeApp());
    await(cloud::Auth::instance().signIn("coach@torvel.test", kPassword));
    auto& store = cloud::Store::instance();
    const std::string coachId = cloud::Auth::instance().currentUser()->uid.toStdString();
    await(
        store.doc("exercises/listed").set({{"title", "Listed"}, {"tenantId", "gymA"}, {"coachId", coachId}}));
    EXPECT_EQ(onServer("SELECT count(*) FROM docs WHERE path = 'exercises/listed'"), 1);
    auto read = await(store.doc("exercises/listed").get(cloud::Source::Server));
    ASSERT_TRUE(read.exists);
    EXPECT_EQ(read.get("title"), cloud::EncodableValue(std::string("Listed")));
}

TEST_F(SharedBackendTest, DocumentsAndFilesFollowTheSignedInUser) {
    makeAccounts();
    open(settings());
    await(cloud::CloudApp::instance().initializeApp());
    await(cloud::Storage::instance().initialize());
    auto& store = cloud::Store::instance();
    auto& files = cloud::Storage::instance();

    EXPECT_EQ(codeOf(store.doc("notes/a").get()), "unauthenticated");
    EXPECT_EQ(codeOf(store.doc("notes/a").set({{"by", "nobody"}})), "unauthenticated");
    EXPECT_EQ(codeOf(files.ref("notes/a.txt").putData("x", "text/plain")), "unauthenticated");

    await(cloud::Auth::instance().signIn("coach@torvel.test", kPassword));
    // An exercise of the coach's library, which his gym's players read.
    const std::string coachId = cloud::Auth::instance().currentUser()->uid.toStdString();
    await(store.doc("exercises/a").set({{"by", "coach"}, {"tenantId", "gymA"}, {"coachId", coachId}}));
    // The video of an exercise of his, in his own name.
    const QString video = QString::fromStdString("videos/" + coachId + "_a.mp4");
    await(files.ref(video).putData("from the coach", "video/mp4"));
    const QString address = await(files.ref(video).downloadUrl());

    await(cloud::Auth::instance().signOut());
    EXPECT_EQ(codeOf(store.doc("exercises/a").get()), "unauthenticated") << "the coach's store outlived him";
    EXPECT_EQ(codeOf(files.ref(video).getData()), "unauthenticated");

    // Another user on the same program reads through a store of his own.
    await(cloud::Auth::instance().signIn("player@torvel.test", kPassword));
    auto note = await(store.doc("exercises/a").get());
    ASSERT_TRUE(note.exists);
    EXPECT_EQ(note.get("by"), cloud::EncodableValue(std::string("coach")));
    // Downloads land in the data folder's private cache.
    const QString local = await(files.localFileFor(address));
    EXPECT_TRUE(local.startsWith(m_dir.filePath("data/"))) << local.toStdString();
    QFile copy(local);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("from the coach"));
    // Each user works through an offline cache of his own, readable by the folder's owner alone.
    const QDir caches(m_dir.filePath("data/offline-cache"));
    const QStringList cacheFiles = caches.entryList({"*.db"}, QDir::Files);
    EXPECT_EQ(cacheFiles.size(), 2) << cacheFiles.join(' ').toStdString();
    for (const QString& file : cacheFiles) {
        EXPECT_EQ(
            QFile::permissions(caches.filePath(file)) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
            QFileDevice::Permissions())
            << file.toStdString();
    }
}

namespace {

QCoro::Task<> commit(cloud::WriteBatch batch) {
    co_await batch.commit();
}

template <typename T>
QCoro::Task<> discard(QCoro::Task<T> task) {
    co_await std::move(task);
}

// The titles of a query snapshot's documents, in order.
std::vector<std::string> titles(const std::vector<cloud::DocumentSnapshot>& documents) {
    std::vector<std::string> out;
    for (const auto& document : documents) {
        const auto& title = document.get("title");
        out.push_back(title.is<std::string>() ? title.as<std::string>() : std::string("?"));
    }
    return out;
}

// What a store's listener on another machine heard last, from its own thread.
struct LastHeard {
    std::mutex mutex;
    std::vector<std::string> titles;
    void take(const platform::cloud::QuerySnapshot& snapshot) {
        std::vector<std::string> now;
        for (const auto& document : snapshot.documents) {
            const auto* title = document.field("title");
            now.push_back(title && title->is<std::string>() ? title->as<std::string>() : "?");
        }
        std::lock_guard lock(mutex);
        titles = std::move(now);
    }
    std::vector<std::string> get() {
        std::lock_guard lock(mutex);
        return titles;
    }
};

}  // namespace

TEST_F(SharedBackendTest, WritesMadeWhileTheServerIsAwayShowAtOnceAndLandOnceWhenItReturns) {
    makeAccounts();
    const std::int64_t batchesBefore = onServer("SELECT count(*) FROM doc_applied_batches");
    testsupport::TcpProxy proxy(serverPort());
    open(settingsVia(proxy));
    await(cloud::CloudApp::instance().initializeApp());
    await(cloud::Auth::instance().signIn("coach@torvel.test", kPassword));
    auto& store = cloud::Store::instance();
    // Exercises of the coach's library, written with his gym and himself as his form writes them; his
    // gym's players read them.
    const std::string coachId = cloud::Auth::instance().currentUser()->uid.toStdString();
    const auto exercise = [&](const char* title) {
        return cloud::EncodableMap{{"title", title}, {"tenantId", "gymA"}, {"coachId", coachId}};
    };
    auto withField = [](cloud::EncodableMap map, const char* key, cloud::EncodableValue value) {
        map[cloud::EncodableValue(key)] = std::move(value);
        return map;
    };
    await(store.doc("exercises/a").set(withField(exercise("Warm-up"), "sets", std::int64_t{0})));

    // The coach's notes as his screen follows them, and the player's, on his own machine with his own
    // copy of the program (another data folder, straight to the server).
    QObject screen;
    std::vector<cloud::QuerySnapshot> coachHeard;
    auto coachList =
        store.collection("exercises")
            .orderBy("title")
            .listen(&screen, [&](const cloud::QuerySnapshot& snapshot) { coachHeard.push_back(snapshot); });
    ASSERT_TRUE(testsupport::waitFor([&] { return !coachHeard.empty(); }));
    auto player = platform::cloud::EmbeddedBackend::openAt(m_dir.filePath("player-data"), settings());
    ASSERT_TRUE(player->isOpen()) << player->openError().toStdString();
    player->accounts().signIn("player@torvel.test", kPassword);
    LastHeard playerHeard;
    auto playerList = player->documents().listenQuery(
        platform::cloud::Query::collection("exercises").orderBy("title"),
        [&](const platform::cloud::QuerySnapshot& snapshot) { playerHeard.take(snapshot); });
    ASSERT_TRUE(playerList.ok());
    ASSERT_TRUE(
        testsupport::waitFor([&] { return playerHeard.get() == std::vector<std::string>{"Warm-up"}; }));

    proxy.cut();
    // Each write as a screen makes it, and what the coach's list shows right after.
    struct Step {
        const char* what;
        std::function<QCoro::Task<>()> write;
        std::vector<std::string> shown;
    };
    const std::vector<Step> steps{
        Step{"a set through the reference",
             [&] {
                 return store.doc("exercises/b")
                     .set(withField(exercise("Squats"), "at", cloud::FieldValue::serverTimestamp()));
             },
             {"Squats", "Warm-up"}},
        Step{"an increment",
             [&] {
                 return store.doc("exercises/a")
                     .update({{"sets", cloud::FieldValue::increment(std::int64_t{1})}});
             },
             {"Squats", "Warm-up"}},
        Step{"a document added to the collection",
             [&] { return discard(store.collection("exercises").add(exercise("Lunges"))); },
             {"Lunges", "Squats", "Warm-up"}},
        Step{"a batch",
             [&] {
                 auto batch = store.batch();
                 batch.update(store.doc("exercises/a"),
                              {{"sets", cloud::FieldValue::increment(std::int64_t{1})}});
                 batch.set(store.doc("exercises/c"), exercise("Rows"));
                 return commit(std::move(batch));
             },
             {"Lunges", "Rows", "Squats", "Warm-up"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        await(step.write());
        ASSERT_TRUE(testsupport::waitFor([&] {
            const auto& last = coachHeard.back();
            return titles(last.documents) == step.shown && last.metadata.hasPendingWrites;
        })) << "the coach's list did not show the write as pending";
    }
    auto noteA = await(store.doc("exercises/a").get());
    EXPECT_EQ(noteA.get("sets"), cloud::EncodableValue(std::int64_t{2}));
    auto noteB = await(store.doc("exercises/b").get());
    EXPECT_TRUE(noteB.has("at") && noteB.get("at").is<cloud::Timestamp>())
        << "a time the server has not given yet reads as the time it was saved here";
    EXPECT_EQ(onServer("SELECT count(*) FROM docs WHERE path LIKE 'exercises/%'"), 1) << "sent while cut";

    proxy.restore();
    ASSERT_TRUE(testsupport::waitFor(
        [&] { return onServer("SELECT count(*) FROM docs WHERE path LIKE 'exercises/%'") == 4; }));
    // Each write once: the increments count twice, not more, and every batch was applied once.
    EXPECT_EQ(onServer("SELECT (data->'sets')::bigint FROM docs WHERE path = 'exercises/a'"), 2);
    EXPECT_EQ(onServer("SELECT count(*) FROM docs WHERE path = 'exercises/b' AND data ? 'at'"), 1);
    EXPECT_EQ(onServer("SELECT count(*) FROM doc_applied_batches"), batchesBefore + 5);  // with the first set
    ASSERT_TRUE(testsupport::waitFor([&] {
        const auto& last = coachHeard.back();
        return titles(last.documents) == steps.back().shown && !last.metadata.hasPendingWrites &&
               !last.metadata.isFromCache;
    })) << "the coach's list still shows pending writes";
    ASSERT_TRUE(testsupport::waitFor([&] { return playerHeard.get() == steps.back().shown; }))
        << "the player's live list did not show the coach's writes";
}

TEST_F(SharedBackendTest, AProgramStartedWithoutItsServerWorksFromTheSignedInUsersCache) {
    makeAccounts();
    testsupport::TcpProxy proxy(serverPort());
    // An earlier run: the coach signed in, stayed signed in, and his notes were read.
    open(settingsVia(proxy));
    await(cloud::CloudApp::instance().initializeApp());
    await(cloud::Auth::instance().signIn("coach@torvel.test", kPassword));
    auto& store = cloud::Store::instance();
    const std::string coachId = cloud::Auth::instance().currentUser()->uid.toStdString();
    const auto exercise = [&](const char* title) {
        return cloud::EncodableMap{{"title", title}, {"tenantId", "gymA"}, {"coachId", coachId}};
    };
    await(store.doc("exercises/a").set(exercise("Warm-up")));
    ASSERT_EQ(await(store.collection("exercises").get()).size(), 1u);
    m_plugins.clear();
    m_backend.reset();

    // This run starts while the server is out of reach.
    proxy.cut();
    open(settingsVia(proxy));
    await(cloud::CloudApp::instance().initializeApp());
    auto user = await(cloud::Auth::instance().fetchCurrentUser());
    ASSERT_TRUE(user.has_value());
    EXPECT_EQ(user->email, QStringLiteral("coach@torvel.test"));
    QObject screen;
    std::vector<cloud::QuerySnapshot> heard;
    auto list =
        store.collection("exercises")
            .orderBy("title")
            .listen(&screen, [&](const cloud::QuerySnapshot& snapshot) { heard.push_back(snapshot); });
    ASSERT_TRUE(testsupport::waitFor([&] { return !heard.empty(); }));
    EXPECT_EQ(titles(heard.back().documents), std::vector<std::string>{"Warm-up"});
    EXPECT_TRUE(heard.back().metadata.isFromCache);
    await(store.doc("exercises/b").set(exercise("Squats")));
    ASSERT_TRUE(testsupport::waitFor([&] {
        return titles(heard.back().documents) == std::vector<std::string>{"Squats", "Warm-up"};
    }));

    // The channel tries again after a back-off of up to 30 s, which the wait outlasts.
    proxy.restore();
    ASSERT_TRUE(testsupport::waitFor([&] { return !heard.back().metadata.isFromCache; }));
    EXPECT_EQ(onServer("SELECT count(*) FROM docs WHERE path = 'exercises/b'"), 1);

    // The same sign-in without its cache: the start-up stops with the reason, as before.
    m_plugins.clear();
    m_backend.reset();
    proxy.cut();
    ASSERT_TRUE(QDir(m_dir.filePath("data/offline-cache")).removeRecursively());
    open(settingsVia(proxy));
    EXPECT_EQ(codeOf(cloud::CloudApp::instance().initializeApp()), "unavailable");
}

// The operator changes a network setting while desktops cannot reach the server: one that started from its
// offline cache meanwhile, and one that lost its connection, each take it once the server is back.
TEST_F(SharedBackendTest, NetworkSettingsChangedWhileTheServerWasAwayApplyOnceItReturns) {
    makeAccounts();
    // An earlier run: the coach signed in, stayed signed in, and read his exercises.
    open(settings());
    await(cloud::CloudApp::instance().initializeApp());
    await(cloud::Auth::instance().signIn("coach@torvel.test", kPassword));
    await(cloud::Store::instance().collection("exercises").get());
    m_plugins.clear();
    m_backend.reset();

    const auto supportPhone = [] {
        return cloud::CloudApp::instance().option(QStringLiteral("supportPhone"));
    };
    ASSERT_EQ(m_server.terminate(), 0);
    m_server.setSettings({{"supportPhone", "+20 100 111"}});
    open(settings());
    await(cloud::CloudApp::instance().initializeApp());
    EXPECT_EQ(supportPhone(), QString()) << "started from the cache, with the settings last given";
    m_server.start();
    EXPECT_TRUE(testsupport::spinUntil([&] { return supportPhone() == QStringLiteral("+20 100 111"); }))
        << "after a start from the cache: " << supportPhone().toStdString();

    ASSERT_EQ(m_server.terminate(), 0);
    m_server.setSettings({{"supportPhone", "+20 100 222"}});
    m_server.start();
    EXPECT_TRUE(testsupport::spinUntil([&] { return supportPhone() == QStringLiteral("+20 100 222"); }))
        << "after a reconnection: " << supportPhone().toStdString();
    EXPECT_EQ(m_backend->setting(QStringLiteral("supportPhone")).toStdString(), "+20 100 222");
}

// A sign-out while the server is away ends the session on the server once it is back, in this run or a
// later one, and never holds up signing in again.
TEST_F(SharedBackendTest, ASignOutWhileTheServerIsAwayEndsTheSessionOnceItIsBack) {
    makeAccounts();
    servertest::ServerClient client(m_server.address());
    for (const bool restartedMeanwhile : {false, true}) {
        SCOPED_TRACE(restartedMeanwhile ? "the program restarted meanwhile" : "in the same run");
        open(settings());
        await(cloud::CloudApp::instance().initializeApp());
        await(cloud::Auth::instance().signIn("coach@torvel.test", kPassword));
        const std::string token = m_backend->remoteAccounts().sessionToken().value_or("");
        ASSERT_EQ(servertest::ServerClient::codeOf(client.currentAccount(token)), "ok");

        ASSERT_EQ(m_server.terminate(), 0);
        await(cloud::Auth::instance().signOut());
        EXPECT_FALSE(cloud::Auth::instance().currentUser().has_value());
        const QString kept = m_dir.filePath("data/server_sign_outs.json");
        struct stat info {};
        EXPECT_EQ(::stat(kept.toUtf8().constData(), &info), 0) << "kept for a later run";
        EXPECT_EQ(info.st_mode & 0777, 0600u) << "readable by its owner only, as the session was";
        if (restartedMeanwhile) {
            m_plugins.clear();
            m_backend.reset();
            open(settings());
        }

        m_server.start();
        EXPECT_TRUE(testsupport::eventually([&] {
            return servertest::ServerClient::codeOf(client.currentAccount(token)) == "unauthenticated";
        })) << "the session signed out offline ended on the server";
        EXPECT_TRUE(testsupport::eventually([&] { return !QFile::exists(kept); }))
            << "forgotten once the server ended it";
        await(cloud::CloudApp::instance().initializeApp());
        await(cloud::Auth::instance().signIn("coach@torvel.test", kPassword));
        const std::string again = m_backend->remoteAccounts().sessionToken().value_or("");
        EXPECT_NE(again, token);
        EXPECT_EQ(servertest::ServerClient::codeOf(client.currentAccount(again)), "ok");
        await(cloud::Auth::instance().signOut());
        EXPECT_EQ(servertest::ServerClient::codeOf(client.currentAccount(again)), "unauthenticated")
            << "a sign-out the server hears ends at once";
        m_plugins.clear();
        m_backend.reset();
    }
}
