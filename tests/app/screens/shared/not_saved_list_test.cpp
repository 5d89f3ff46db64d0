// The list of a coach's saves the gym network's server refused, through the program's real offline cache and
// a real server process: a refusal keeps the words it was told in (the gym's maximum then, whatever the gym
// holds later), an entry taken up again as a draft leaves the list, the emptied list says so, and the sign on
// his home shows the crossed cloud only while the server is away.

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>

#include "app/screens/coach/coach_dashboard_screen.h"
#include "app/screens/training/create_workout_screen.h"
#include "app/screens/training/program_store.h"
#include "app/services/plan_quota.h"
#include "app/utils/kit/line_icons.h"
#include "app/utils/kit/offline_sign.h"
#include "app/utils/kit/state_page.h"
#include "app/utils/not_saved_dialog.h"
#include "platform/toolkit/dialogs.h"
#include "tests/app/screens/shared/gym_on_server_fixture.h"
#include "tests/support/gym_people.h"
#include "tests/support/pg_test_server.h"
#include "tests/support/tcp_proxy.h"
#include "tests/support/torvel_server_process.h"
#include "tests/support/wait_for.h"

namespace {

namespace toolkit = platform::toolkit;
using torvel::kit::LineGlyph;

using namespace gym_on_server;

class NotSavedListTest : public GymOnServerFixture {
  protected:
    // The gym has one program left.
    int usedWorkoutsAtStart() const override { return 2; }

    // Runs `work` signed in as the administrator, then signs the coach in again (when he was).
    template <typename Work>
    void asSuper(Work work) {
        const bool coach = static_cast<bool>(cloud::Auth::instance().currentUser());
        if (coach)
            await(cloud::Auth::instance().signOut());
        await(cloud::Auth::instance().signIn(kSuper, kPassword));
        work();
        await(cloud::Auth::instance().signOut());
        if (coach)
            await(cloud::Auth::instance().signIn(kCoach, kPassword));
    }

    // Sara's program "Endurance", saved offline from the coach's home while the other coach takes the gym's
    // last program: the server refuses it. Answers the sign on the home.
    torvel::kit::OfflineSign* refuseAProgram() {
        auto* dashboard = new torvel::CoachDashboardScreen();
        m_navigator->push(dashboard);
        EXPECT_TRUE(testsupport::waitFor(
            [&] { return dashboard->page() == torvel::CoachDashboardScreen::Page::Shell; }));
        auto* sign = dashboard->findChild<torvel::kit::OfflineSign*>();
        EXPECT_NE(sign, nullptr);
        EXPECT_EQ(await(torvel::checkPlanQuota(torvel::PlanKind::Workouts, m_coachUid)).outcome,
                  torvel::QuotaCheck::Outcome::Open);
        m_proxy.cut();
        EXPECT_TRUE(testsupport::waitFor([&] { return sign != nullptr && !sign->status().online; }));
        EXPECT_EQ(glyphOf(sign), LineGlyph::CloudOff) << "the server is away";
        EXPECT_EQ(
            peer({QStringLiteral("program"), QStringLiteral("p2"), m_otherCoachUid, QStringLiteral("Power")}),
            0);
        torvel::training::ProgramToSave program;
        program.title = QStringLiteral("Endurance");
        program.playerId = QStringLiteral("p1");
        program.tenantId = QStringLiteral("gymA");
        program.duration = 45;
        program.trainingDays = 1;
        program.restDays = 1;
        program.startDate = QDateTime::currentDateTime();
        program.days[0] = {torvel::models::WorkoutExercise(QStringLiteral("Dips"), QStringLiteral("dips"),
                                                           {QStringLiteral("12")}, QString(),
                                                           QStringLiteral("normal"))};
        program.defaultDayTitle = QStringLiteral("Day");
        await(torvel::training::saveProgram(program));
        m_proxy.restore();
        EXPECT_TRUE(testsupport::waitFor([&] { return sign != nullptr && sign->status().refused == 1; }));
        return sign;
    }

    static LineGlyph glyphOf(torvel::kit::OfflineSign* sign) {
        auto* icon = sign->findChild<QLabel*>(QStringLiteral("offlineSignIcon"));
        return static_cast<LineGlyph>(icon->property("glyph").toInt());
    }

    // The list, opened from the sign, once it has drawn what it holds.
    toolkit::OverlayDialog* openTheList(torvel::kit::OfflineSign* sign) {
        torvel::showNotSavedDialog(sign, 1.0);
        toolkit::OverlayDialog* sheet = nullptr;
        EXPECT_TRUE(testsupport::waitFor([&] {
            for (auto* found : m_navigator->window()->findChildren<toolkit::OverlayDialog*>(
                     QStringLiteral("notSavedSheet")))
                if (found->isVisible())
                    sheet = found;
            if (sheet == nullptr)
                return false;
            auto* page = sheet->findChild<torvel::kit::StatePage*>(QStringLiteral("notSavedEmpty"));
            // Its cards shown, or its page says the list is empty.
            return !cardTexts(sheet).isEmpty() || page->kind() != torvel::kit::StatePage::Kind::Loading;
        }));
        return sheet;
    }

    static QStringList cardTexts(toolkit::OverlayDialog* sheet) {
        QStringList texts;
        for (auto* card : sheet->findChildren<QFrame*>(QStringLiteral("notSavedCard")))
            if (card->isVisibleTo(sheet))
                texts << card->findChild<torvel::kit::GlyphLabel*>(QStringLiteral("notSavedText"))->text();
        return texts;
    }

    static bool showsEmpty(toolkit::OverlayDialog* sheet) {
        auto* page = sheet->findChild<torvel::kit::StatePage*>(QStringLiteral("notSavedEmpty"));
        auto* forgetAll = sheet->findChild<QPushButton*>(QStringLiteral("notSavedForgetAll"));
        return page->isVisibleTo(sheet) && page->kind() == torvel::kit::StatePage::Kind::Empty &&
               page->text() == toolkit::tr(QStringLiteral("not_saved_empty")) &&
               !forgetAll->isVisibleTo(sheet);
    }

    // The other coach's machine writes once; answers its exit code.
    int peer(const QStringList& write) { return GymOnServerFixture::peer(kOtherCoach, write); }
};

QString refusedAtThree() {
    return toolkit::tr(
        QStringLiteral("not_saved_named"),
        {{QStringLiteral("what"), toolkit::tr(QStringLiteral("save_kind_program"))},
         {QStringLiteral("name"), QStringLiteral("Endurance")},
         {QStringLiteral("why"), toolkit::trCount(QStringLiteral("err_quota_exceeded_programs"), 3,
                                                  {{QStringLiteral("max"), QStringLiteral("3")}})}});
}

TEST_F(NotSavedListTest, ARefusalIsToldWithTheMaximumItWasRefusedAtAfterTheGymRaisesIt) {
    auto* sign = refuseAProgram();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(testsupport::waitFor([&] { return latestMessage() == refusedAtThree(); }))
        << messageText().toStdString();
    auto* sheet = openTheList(sign);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(cardTexts(sheet), QStringList{refusedAtThree()});
    sheet->close();

    // The administrator raises the gym's maximum to 5: the refusal still says 3, in both languages.
    asSuper([&] { await(cloud::Store::instance().doc("tenants/gymA").update({{"maxWorkouts", 5}})); });
    ASSERT_TRUE(testsupport::waitFor([&] {
        const auto gym = await(cloud::Store::instance().doc("tenants/gymA").get());
        return gym.get("maxWorkouts").getIf<std::int64_t>() != nullptr &&
               *gym.get("maxWorkouts").getIf<std::int64_t>() == 5;
    }));
    for (const char* locale : {"ar", "en"}) {
        m_localization->setLocale(QString::fromLatin1(locale));
        sheet = openTheList(sign);
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(cardTexts(sheet), QStringList{refusedAtThree()}) << locale;
        sheet->close();
    }
}

TEST_F(NotSavedListTest, AnEntryTakenUpAsADraftLeavesTheListAndTheEmptiedListSaysSo) {
    auto* sign = refuseAProgram();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_NE(glyphOf(sign), LineGlyph::CloudOff) << "online, with a save refused";

    // Taken up as the builder's draft: the builder opens on it, and the list holds it no more.
    auto* sheet = openTheList(sign);
    ASSERT_NE(sheet, nullptr);
    auto* reopen = sheet->findChild<QPushButton*>(QStringLiteral("notSavedReopen"));
    ASSERT_NE(reopen, nullptr);
    toolkit::DialogScript script;
    script.answer(true);  // the builder offers the draft back: restore it
    QTest::mouseClick(reopen, Qt::LeftButton);
    ASSERT_TRUE(waitForScreen<torvel::training::CreateWorkoutScreen>());
    auto* builder = qobject_cast<torvel::training::CreateWorkoutScreen*>(current());
    ASSERT_TRUE(testsupport::waitFor([&] {
        return builder->findChild<QLineEdit*>(QStringLiteral("durationField"))->text() ==
               QStringLiteral("45");
    }));
    ASSERT_TRUE(testsupport::waitFor([&] { return sign->status().refused == 0; }));
    m_navigator->pop();
    ASSERT_TRUE(waitForScreen<torvel::CoachDashboardScreen>());
    EXPECT_FALSE(sign->isVisible()) << "nothing waits and nothing is refused";
    sheet = openTheList(sign);
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(cardTexts(sheet).isEmpty());
    EXPECT_TRUE(showsEmpty(sheet));
}

TEST_F(NotSavedListTest, TheListEmptiedByHandSaysItIsEmpty) {
    auto* sign = refuseAProgram();
    ASSERT_FALSE(HasFatalFailure());
    auto* sheet = openTheList(sign);
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(cardTexts(sheet).size(), 1);
    EXPECT_FALSE(showsEmpty(sheet));
    QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("notSavedForget")), Qt::LeftButton);
    EXPECT_TRUE(testsupport::waitFor([&] { return showsEmpty(sheet); }));
    EXPECT_TRUE(cardTexts(sheet).isEmpty());
}

}  // namespace
