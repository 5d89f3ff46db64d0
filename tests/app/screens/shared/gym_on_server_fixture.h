#pragma once
// A gym on the network's server as its people's screens make it, for the tests where this machine reaches a
// real server process through a relay the test cuts (the other machines reach it straight): the
// administrator, the owner, two coaches (Karim and Nadia, each with his staff record) and their players
// (Sara, "players/p1", Karim's; Mona, "players/p2", Nadia's), the gym "gymA" with its program quota of 3, and
// Karim signed in on this machine. Another machine does one thing as someone (the shared peer), and the
// server's database can be read straight.

#include <QProcess>
#include <string>
#include <tuple>

#include "platform/cloud/server/db/pg_connection.h"
#include "tests/app/screens/app_fixture.h"
#include "tests/support/gym_people.h"
#include "tests/support/pg_test_server.h"
#include "tests/support/tcp_proxy.h"
#include "tests/support/torvel_server_process.h"
#include "tests/support/wait_for.h"

namespace gym_on_server {

inline const QString kSuper = QStringLiteral("super@torvel.test");
inline const QString kOwner = QStringLiteral("owner@torvel.test");
inline const QString kCoach = QStringLiteral("coach@torvel.test");
inline const QString kOtherCoach = QStringLiteral("coach2@torvel.test");
inline const QString kPlayer = QStringLiteral("player@torvel.test");

class GymOnServerFixture : public AppFixture {
  protected:
    void configureSettings(platform::InstallationSettings& settings) override {
        m_server.configureDesktop(settings);
        // The other machines reach the server straight; this one through the relay the test cuts.
        QString error;
        ASSERT_TRUE(settings.save(peerSettings(), &error)) << error.toStdString();
        settings.setValue(QStringLiteral("backend.port"), QString::number(m_proxy.port()));
    }

    void SetUp() override {
        AppFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(m_backend->isShared());
        const auto people = testsupport::makeGymPeople(
            {kSuper, kPassword, QStringLiteral("gymA"), kOwner, kCoach, kPlayer, kOtherCoach});
        m_coachUid = people.coachUid;
        m_playerUid = people.playerUid;
        m_otherCoachUid = people.secondCoachUid;

        // The gym's quota and its coaches' records, as the administrator and the owner write them; each
        // coach's player, as the coach writes him.
        ASSERT_NO_FATAL_FAILURE(signInAs(kSuper));
        await(cloud::Store::instance()
                  .doc("tenants/gymA")
                  .set({{"brandName", "Iron"}, {"usedWorkouts", usedWorkoutsAtStart()}, {"maxWorkouts", 3}},
                       true));
        for (const auto& [uid, name, email] :
             {std::tuple{m_coachUid, "Karim", kCoach}, std::tuple{m_otherCoachUid, "Nadia", kOtherCoach}}) {
            setDocument("users/" + uid.toStdString(), {{"tenantId", "gymA"},
                                                       {"role", "coach"},
                                                       {"name", name},
                                                       {"email", email.toStdString()},
                                                       {"isActive", true}});
        }
        ASSERT_NO_FATAL_FAILURE(signInAs(kOtherCoach));
        setDocument("players/p2", {{"tenantId", "gymA"},
                                   {"coachId", m_otherCoachUid.toStdString()},
                                   {"name", "Mona"},
                                   {"email", "player2@torvel.test"},
                                   {"isActive", true}});
        ASSERT_NO_FATAL_FAILURE(signInAs(kCoach));
        setDocument("players/p1", {{"tenantId", "gymA"},
                                   {"coachId", m_coachUid.toStdString()},
                                   {"name", "Sara"},
                                   {"email", kPlayer.toStdString()},
                                   {"isActive", true}});
    }

    // The programs the gym has used of its 3 as the test starts.
    virtual int usedWorkoutsAtStart() const { return 0; }

    // Signs whoever is signed in out, once what he saved reached the server, and `email` in.
    void signInAs(const QString& email) {
        if (signedIn())
            ASSERT_NO_FATAL_FAILURE(signOutOnceSaved());
        await(cloud::Auth::instance().signIn(email, kPassword));
    }

    // Another machine, signed in as `email`, does one thing; answers its exit code.
    int peer(const QString& email, const QStringList& what) {
        QProcess process;
        process.start(
            QStringLiteral(SHARED_PEER_PATH),
            QStringList{peerSettings(), m_dir.filePath(QStringLiteral("peer")), email, kPassword} + what);
        EXPECT_TRUE(process.waitForStarted(10000));
        if (!testsupport::waitFor([&] { return process.state() == QProcess::NotRunning; })) {
            process.kill();
            process.waitForFinished(5000);
            ADD_FAILURE() << "the other machine did not finish";
            return -1;
        }
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return process.exitCode();
    }

    // One value read straight from the server's database; empty when the query answers no single value.
    std::string onServer(const std::string& sql) {
        auto admin = platform::cloud::PgConnection::connect(m_project.superuser());
        auto result = admin->exec(sql);
        return result.rows() == 1 && result.value(0, 0) ? std::string(result.text(0, 0)) : std::string();
    }

    QString peerSettings() const { return m_dir.filePath(QStringLiteral("peer-settings.json")); }

    testsupport::ScratchProject m_project;
    testsupport::TorvelServerProcess m_server{m_project, kSuper.toStdString(), kPassword.toStdString()};
    testsupport::TcpProxy m_proxy{m_server.port()};
    QString m_coachUid;
    QString m_otherCoachUid;
    QString m_playerUid;
};

}  // namespace gym_on_server
