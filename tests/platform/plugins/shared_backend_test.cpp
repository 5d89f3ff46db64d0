// The cloud plug-ins on the gym network's server (backend.kind "shared"): a server that cannot be reached
// stops the start-up with the reason, and documents and files follow whoever is signed in.

#include <gtest/gtest.h>

#include <QFile>
#include <QTcpServer>

#include "platform/cloud/shared/shared_accounts.h"
#include "platform/plugins/cloud_auth/client/auth.h"
#include "platform/plugins/cloud_auth/cloud_auth_plugin.h"
#include "platform/plugins/cloud_core/client/cloud_app.h"
#include "platform/plugins/cloud_core/cloud_core_plugin.h"
#include "platform/plugins/cloud_storage/client/storage.h"
#include "platform/plugins/cloud_storage/cloud_storage_plugin.h"
#include "platform/plugins/cloud_store/client/document_store.h"
#include "platform/plugins/cloud_store/cloud_store_plugin.h"
#include "tests/platform/plugins/cloud_fixture.h"
#include "tests/support/pg_test_server.h"

namespace {

using platform::cloud::PgConnection;
using platform::cloud::PgParameters;
using platform::cloud::SharedAccounts;

const QString kPassword = QStringLiteral("staff-pass-1");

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

    // The settings of a program pointed at this test's project, `change` applied last.
    platform::InstallationSettings settings(
        const std::function<void(platform::InstallationSettings&)>& change = {}) {
        auto settings = *platform::InstallationSettings::load(QString(), QString(), nullptr);
        settings.setValue("backend.kind", "shared");
        settings.setValue("backend.database", QString::fromStdString(m_project.database()));
        for (const auto& [key, value] : m_project.superuser()) {
            const QString text = QString::fromStdString(value);
            if (key == "host")
                settings.setValue("backend.host", text);
            else if (key == "port")
                settings.setValue("backend.port", text);
            else if (key == "sslmode")
                settings.setValue("backend.sslMode", text);
            else if (key == "sslrootcert")
                settings.setValue("backend.caFile", text);
        }
        if (change)
            change(settings);
        return settings;
    }

    void open(const platform::InstallationSettings& settings) {
        m_plugins.clear();
        m_backend = platform::cloud::EmbeddedBackend::openAt(m_dir.filePath("data"), settings);
        addPlugins();
    }

    // A coach and a player of one gym, made as the operator and the coach would make them.
    void makeAccounts() {
        auto admin = PgConnection::connect(m_project.superuser());
        const QString super = QStringLiteral("super@torvel.test");
        const std::string role = SharedAccounts::userRoleFor(m_project.database(), super);
        admin->exec("SELECT public.create_super_account($1, $2, $3)",
                    {super.toStdString(), role, admin->scramVerifier(kPassword.toStdString(), role)});
        PgParameters server = m_project.superuser();
        std::erase_if(server, [](const auto& p) { return p.first == "user" || p.first == "password"; });
        SharedAccounts office(server, m_dir.filePath("office"));
        auto make = [&](const QString& maker, const QString& email, const QString& gym) {
            office.signIn(maker, kPassword);
            office.createAccount(email, kPassword, "SecondaryApp", gym);
            office.deleteInstance("SecondaryApp");
            office.signOut();
        };
        make(super, "owner@torvel.test", "gymA");
        make("owner@torvel.test", "coach@torvel.test", "");
        make("coach@torvel.test", "player@torvel.test", "");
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
    await(files.ref("notes/a.txt").putData("from the coach", "text/plain"));
    const QString address = await(files.ref("notes/a.txt").downloadUrl());

    await(cloud::Auth::instance().signOut());
    EXPECT_EQ(codeOf(store.doc("exercises/a").get()), "unauthenticated") << "the coach's store outlived him";
    EXPECT_EQ(codeOf(files.ref("notes/a.txt").getData()), "unauthenticated");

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
}
