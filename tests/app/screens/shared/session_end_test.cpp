// Where a session and the saves waiting in it meet, through the program's real offline cache and a real
// server process, this machine reaching the server through a relay the test cuts: a session ended from
// another machine takes the user to the sign-in page with the reason, and what waited goes out once he signs
// in again; a session his copy takes as ended is asked about until the server answers, whatever it meets on
// the way; "Wait for them" tells him of the saves the server refused before he goes; and a user who signs in
// again with saves waiting sees them reach the server without saving anything more.

#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSet>

#include "app/screens/coach/coach_dashboard_screen.h"
#include "app/screens/common/login_screen.h"
#include "app/screens/player/player_main_screen.h"
#include "app/utils/kit/offline_sign.h"
#include "platform/cloud/server/db/pg_connection.h"
#include "platform/toolkit/dialogs.h"
#include "platform/toolkit/localization.h"
#include "tests/app/screens/common/login_steps.h"
#include "tests/app/screens/shared/gym_on_server_fixture.h"
#include "tests/support/gym_people.h"
#include "tests/support/pg_test_server.h"
#include "tests/support/tcp_proxy.h"
#include "tests/support/torvel_server_process.h"
#include "tests/support/wait_for.h"

namespace {

namespace toolkit = platform::toolkit;

using namespace gym_on_server;

class SessionEndTest : public GymOnServerFixture {
  protected:
    // The home of whoever is signed in, once it shows, and the sign on it.
    template <typename Home>
    torvel::kit::OfflineSign* openHome() {
        auto* home = new Home();
        m_navigator->push(home);
        m_navigator->finishTransitions();
        torvel::kit::OfflineSign* sign = nullptr;
        EXPECT_TRUE(testsupport::waitFor(
            [&] { return (sign = home->template findChild<torvel::kit::OfflineSign*>()); }));
        return sign;
    }

    // Two saves made while the server is out of reach, as the profile writes the player's figures.
    void saveTwiceOffline(torvel::kit::OfflineSign* sign) {
        // His copy holds the player, as his home read it.
        ASSERT_TRUE(await(cloud::Store::instance().doc("players/p1").get()).exists);
        m_proxy.cut();
        await(cloud::Store::instance().doc("players/p1").update({{"weight", 81}}));
        await(cloud::Store::instance().doc("players/p1").update({{"height", 181}}));
        ASSERT_TRUE(testsupport::waitFor([&] { return sign->status().waiting == 2; }))
            << sign->text().toStdString();
    }

    // The coach asks to sign out from his profile tab; answers the question it opens.
    toolkit::OverlayDialog* askToSignOut() {
        auto* coach = m_navigator->findChild<torvel::CoachDashboardScreen*>();
        EXPECT_NE(coach, nullptr);
        if (coach == nullptr)
            return nullptr;
        coach->selectTab(3);
        QWidget* logout = nullptr;
        EXPECT_TRUE(testsupport::waitFor([&] { return (logout = coach->findChild<QWidget*>("logoutRow")); }));
        if (logout == nullptr)
            return nullptr;
        QTest::mouseClick(logout, Qt::LeftButton);
        toolkit::OverlayDialog* sheet = nullptr;
        EXPECT_TRUE(testsupport::waitFor([&] {
            sheet = m_navigator->window()->findChild<toolkit::OverlayDialog*>(
                QStringLiteral("signOutWaitingSheet"));
            return sheet != nullptr && sheet->isVisible();
        }));
        return sheet;
    }

    std::string figuresOnServer() {
        return onServer(
            "SELECT coalesce(data->>'weight', '-') || '/' || coalesce(data->>'height', '-') FROM docs WHERE "
            "path = 'players/p1'");
    }
};

// The player changes his password on another machine while this one holds a save of his that has not
// reached the server: once this machine reaches the server again, it is told, in his language, on the
// sign-in page; the save stays on this machine and reaches the server once he signs in here again.
TEST_F(SessionEndTest,
       APasswordChangedElsewhereLeadsToTheSignInPageWithTheReasonAndTheWaitingSaveLandsAfter) {
    await(cloud::Auth::instance().signOut());
    await(cloud::Auth::instance().signIn(kPlayer, kPassword));
    auto* sign = openHome<torvel::PlayerMainScreen>();
    ASSERT_NE(sign, nullptr);
    ASSERT_TRUE(await(cloud::Store::instance().doc("players/p1").get()).exists);
    m_proxy.cut();
    await(cloud::Store::instance().doc("players/p1").update({{"weight", 72}}));
    const QString newPassword = QStringLiteral("secret2");
    ASSERT_EQ(peer(kPlayer, {QStringLiteral("change-password"), newPassword}), 0);
    m_localization->setLocale(QStringLiteral("en"));
    m_proxy.restore();

    ASSERT_TRUE(waitForScreen<torvel::LoginScreen>(testsupport::patienceMs()))
        << "still on his home: " << sign->text().toStdString();
    EXPECT_FALSE(signedIn());
    EXPECT_EQ(messageText(), toolkit::tr(QStringLiteral("session_ended_elsewhere")));
    // The reason follows the language he switches to while it shows.
    m_localization->setLocale(QStringLiteral("ar"));
    ASSERT_TRUE(testsupport::waitFor([&] {
        return messageText() == toolkit::tr(QStringLiteral("session_ended_elsewhere"));
    })) << messageText().toStdString();
    EXPECT_EQ(figuresOnServer(), "-/-") << "a save sent with an ended session";

    QPointer<torvel::LoginScreen> login = qobject_cast<torvel::LoginScreen*>(m_navigator->currentScreen());
    ASSERT_TRUE(signInThrough(login, *m_navigator, kPlayer, newPassword));
    ASSERT_TRUE(waitForScreen<torvel::PlayerMainScreen>()) << messageText().toStdString();
    EXPECT_TRUE(testsupport::waitFor([&] { return figuresOnServer() == "72/-"; })) << figuresOnServer();
}

// His copy takes the player's session as ended, and the question about it meets the server out of reach,
// then busy (a lock on the sessions held past the server's patience), then answering. A session that still
// lives keeps him on his home, whose sign clears as his waiting saves go out; one that is gone takes him to
// the sign-in page with the reason, and the saves go out once he signs in again. Either way nothing tells him
// of a fault while no answer comes, and the saves land once.
enum class Session { Lives, Gone };

class SessionCheck : public SessionEndTest, public ::testing::WithParamInterface<Session> {
  protected:
    // Moves the end of the player's open sessions by `shift` (an SQL interval).
    void moveSessionEnds(const std::string& shift) {
        onServer("UPDATE public.server_sessions SET expires_at = expires_at + interval '" + shift +
                 "' WHERE revoked_at IS NULL AND user_role = (SELECT role_name FROM public.app_users WHERE "
                 "email = '" +
                 kPlayer.toStdString() + "')");
    }

    // The store's own word on the player's saves, with no home open to act on it.
    cloud::SyncStatus storeStatus() {
        std::optional<cloud::SyncStatus> status;
        QObject context;
        auto listening = cloud::Store::instance().listenSyncStatus(
            &context, [&](const cloud::SyncStatus& now) { status = now; });
        EXPECT_TRUE(testsupport::waitFor([&] { return status.has_value(); }));
        return status.value_or(cloud::SyncStatus{});
    }

    // The server's calls waiting for a lock now, each as "pid@start".
    QStringList waitersOnTheLock() {
        const std::string waiting = onServer(
            "SELECT string_agg(pid || '@' || query_start, ',') FROM pg_stat_activity WHERE wait_event_type = "
            "'Lock' AND datname = current_database()");
        return QString::fromStdString(waiting).split(QLatin1Char(','), Qt::SkipEmptyParts);
    }
};

TEST_P(SessionCheck, AsksUntilTheServerAnswersAndTheWaitingSavesLandOnce) {
    await(cloud::Auth::instance().signOut());
    await(cloud::Auth::instance().signIn(kPlayer, kPassword));
    ASSERT_TRUE(await(cloud::Store::instance().doc("players/p1").get()).exists);
    const QString newPassword = QStringLiteral("secret2");
    if (GetParam() == Session::Gone) {
        ASSERT_EQ(peer(kPlayer, {QStringLiteral("change-password"), newPassword}), 0);
    } else {
        // The server takes the session as ended for a while (its end moved into the past), as it would by a
        // fault of its own.
        moveSessionEnds("-100 years");
    }
    // His copy hears it as it next asks the server.
    ASSERT_TRUE(testsupport::waitFor([&] {
        try {
            await(cloud::Store::instance().doc("players/p1").get());
        } catch (const std::exception&) {
        }
        return storeStatus().sessionEnded;
    })) << "the copy never took the session as ended";

    m_proxy.cut();
    await(cloud::Store::instance().doc("players/p1").update({{"weight", 81}}));
    await(cloud::Store::instance().doc("players/p1").update({{"height", 181}}));
    ASSERT_EQ(storeStatus().waiting, 2);
    if (GetParam() == Session::Lives) {
        moveSessionEnds("100 years");
    }

    // Out of reach: he stays, told of no fault, and it is asked again.
    auto* sign = openHome<torvel::PlayerMainScreen>();
    ASSERT_NE(sign, nullptr);
    ASSERT_TRUE(testsupport::waitFor([&] { return sign->status().sessionEnded; }));
    const int turnedAway = m_proxy.turnedAway();
    ASSERT_TRUE(testsupport::waitFor([&] { return m_proxy.turnedAway() > turnedAway; }));
    EXPECT_NE(qobject_cast<torvel::PlayerMainScreen*>(current()), nullptr);
    EXPECT_TRUE(cloud::Auth::instance().currentUser().has_value());
    EXPECT_EQ(messageText(), QString());

    // Busy: the server's look-up of the session waits for the lock until it gives up.
    auto locker = platform::cloud::PgConnection::connect(m_project.superuser());
    locker->exec("BEGIN");
    locker->exec("LOCK TABLE public.server_sessions IN ACCESS EXCLUSIVE MODE");
    m_proxy.restore();
    // Asked about more than once (by the home and by his copy), each question given up by the server.
    QSet<QString> seen;
    ASSERT_TRUE(testsupport::waitFor([&] {
        const QStringList now = waitersOnTheLock();
        for (const auto& waiter : now)
            seen.insert(waiter);
        return seen.size() >= 2 && now.isEmpty();
    })) << "the busy server was asked "
        << seen.size() << " times";
    EXPECT_NE(qobject_cast<torvel::PlayerMainScreen*>(current()), nullptr) << "left on a busy answer";
    EXPECT_TRUE(cloud::Auth::instance().currentUser().has_value()) << "forgotten on a busy answer";
    EXPECT_EQ(messageText(), QString());
    EXPECT_EQ(figuresOnServer(), "-/-");

    // The server answers.
    locker->exec("COMMIT");
    if (GetParam() == Session::Lives) {
        EXPECT_TRUE(testsupport::waitFor([&] { return figuresOnServer() == "81/181"; })) << figuresOnServer();
        EXPECT_TRUE(testsupport::waitFor([&] {
            return !sign->status().sessionEnded && sign->status().online && sign->status().waiting == 0 &&
                   !sign->isVisible();
        })) << sign->text().toStdString();
        EXPECT_NE(qobject_cast<torvel::PlayerMainScreen*>(current()), nullptr);
        EXPECT_TRUE(cloud::Auth::instance().currentUser().has_value());
        return;
    }
    ASSERT_TRUE(waitForScreen<torvel::LoginScreen>(testsupport::patienceMs()))
        << "still on his home: " << sign->text().toStdString();
    EXPECT_FALSE(cloud::Auth::instance().currentUser().has_value());
    EXPECT_EQ(messageText(), toolkit::tr(QStringLiteral("session_ended_elsewhere")));
    EXPECT_EQ(figuresOnServer(), "-/-") << "a save sent with an ended session";
    QPointer<torvel::LoginScreen> login = qobject_cast<torvel::LoginScreen*>(m_navigator->currentScreen());
    ASSERT_TRUE(signInThrough(login, *m_navigator, kPlayer, newPassword));
    ASSERT_TRUE(waitForScreen<torvel::PlayerMainScreen>()) << messageText().toStdString();
    EXPECT_TRUE(testsupport::waitFor([&] { return figuresOnServer() == "81/181"; })) << figuresOnServer();
}

INSTANTIATE_TEST_SUITE_P(Answers, SessionCheck, ::testing::Values(Session::Lives, Session::Gone),
                         [](const auto& info) {
                             return std::string(info.param == Session::Lives ? "Lives" : "Gone");
                         });

// Karim's password changes on another machine, and as his home asks the server about his session, he signs
// out here and Nadia signs in at once, on the same machine: the answer about his session, whenever it comes,
// leaves her signed in, her documents in reach.
TEST_F(SessionEndTest, AnAnswerAboutASessionLeftHereLeavesTheNextUserSignedIn) {
    QPointer<torvel::kit::OfflineSign> sign = openHome<torvel::CoachDashboardScreen>();
    ASSERT_NE(sign, nullptr);
    ASSERT_EQ(peer(kCoach, {QStringLiteral("change-password"), QStringLiteral("secret2")}), 0);
    // His home may also have been told, asked and left for the sign-in page meanwhile on a slow machine.
    ASSERT_TRUE(testsupport::waitFor([&] {
        try {
            await(cloud::Store::instance().doc("players/p1").get());
        } catch (const std::exception&) {
        }
        return !sign || sign->status().sessionEnded;
    })) << "his copy never took the session as ended";

    auto out = cloud::Auth::instance().signOut();
    auto in = cloud::Auth::instance().signIn(kOtherCoach, kPassword);
    await(std::move(out));
    await(std::move(in));
    ASSERT_TRUE(testsupport::waitFor([&] { return !m_navigator->property("sessionCheckRunning").toBool(); }));
    ASSERT_TRUE(cloud::Auth::instance().currentUser().has_value()) << "signed out by Karim's answer";
    EXPECT_EQ(cloud::Auth::instance().currentUser()->uid, m_otherCoachUid);
    EXPECT_TRUE(await(cloud::Store::instance().doc("players/p2").get()).exists);
}

// He waits for his saves, and the server refuses them for good meanwhile (the owner moved his player to
// another coach): he is told so while still signed in, and chooses to keep them or to go.
enum class Choice { Keep, GoAnyway };

class WaitForRefusedSaves : public SessionEndTest, public ::testing::WithParamInterface<Choice> {};

TEST_P(WaitForRefusedSaves, AreToldBeforeTheSignOut) {
    auto* sign = openHome<torvel::CoachDashboardScreen>();
    ASSERT_NE(sign, nullptr);
    saveTwiceOffline(sign);
    ASSERT_EQ(peer(kOwner, {QStringLiteral("move-player"), QStringLiteral("p1"), m_otherCoachUid}), 0);
    toolkit::OverlayDialog* sheet = askToSignOut();
    ASSERT_NE(sheet, nullptr);
    QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("signOutWait")), Qt::LeftButton);
    m_proxy.restore();

    auto* text = sheet->findChild<QLabel*>(QStringLiteral("signOutWaitingText"));
    ASSERT_TRUE(testsupport::waitFor([&] {
        return text->text() == toolkit::trCount(QStringLiteral("sign_out_refused_text"), 2);
    })) << text->text().toStdString();
    EXPECT_TRUE(signedIn()) << "signed out with his saves refused";
    QLabel* list = nullptr;
    ASSERT_TRUE(testsupport::waitFor(
        [&] { return (list = sheet->findChild<QLabel*>(QStringLiteral("signOutRefusedList"))); }));
    // Each refused save, with the reason the server gave.
    EXPECT_EQ(list->text().count(toolkit::tr(QStringLiteral("not_saved_reason_permission"))), 2)
        << list->text().toStdString();
    EXPECT_FALSE(sheet->findChild<QPushButton*>(QStringLiteral("signOutStay"))->isVisible());

    if (GetParam() == Choice::Keep) {
        QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("signOutKeepRefused")),
                          Qt::LeftButton);
        EXPECT_TRUE(testsupport::waitFor([&] {
            auto* notSaved =
                m_navigator->window()->findChild<toolkit::OverlayDialog*>(QStringLiteral("notSavedSheet"));
            return notSaved != nullptr && notSaved->isVisible();
        })) << "the list of saves not saved did not open";
        EXPECT_TRUE(signedIn());
        EXPECT_NE(qobject_cast<torvel::CoachDashboardScreen*>(current()), nullptr);
    } else {
        QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("signOutAnyway")), Qt::LeftButton);
        ASSERT_TRUE(waitForScreen<torvel::LoginScreen>());
        EXPECT_FALSE(signedIn());
    }
    EXPECT_EQ(figuresOnServer(), "-/-");
}

INSTANTIATE_TEST_SUITE_P(Choices, WaitForRefusedSaves, ::testing::Values(Choice::Keep, Choice::GoAnyway),
                         [](const auto& info) {
                             return std::string(info.param == Choice::Keep ? "Keep" : "GoAnyway");
                         });

// He signs out with saves waiting (through the program's sign-out itself, no screen open) and signs in again
// on this machine: they reach the server although he opens nothing and saves nothing more.
TEST_F(SessionEndTest, SavesWaitingAtSignOutGoOutWhenHeSignsInAgainWithoutAnotherSave) {
    ASSERT_TRUE(await(cloud::Store::instance().doc("players/p1").get()).exists);
    m_proxy.cut();
    await(cloud::Store::instance().doc("players/p1").update({{"weight", 81}}));
    await(cloud::Store::instance().doc("players/p1").update({{"height", 181}}));
    await(cloud::Auth::instance().signOut());
    m_proxy.restore();
    EXPECT_EQ(figuresOnServer(), "-/-") << "the saves of a signed-out user went out";

    // He signs in as soon as this machine reaches the server again.
    ASSERT_TRUE(testsupport::waitFor([&] {
        try {
            await(cloud::Auth::instance().signIn(kCoach, kPassword));
            return true;
        } catch (const cloud::AuthException&) {
            return false;
        }
    }));
    EXPECT_TRUE(testsupport::waitFor([&] { return figuresOnServer() == "81/181"; })) << figuresOnServer();
}

}  // namespace
