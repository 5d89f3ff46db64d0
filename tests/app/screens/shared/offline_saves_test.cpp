// A coach's saves made while his machine's connection to the gym network's server is cut (a relay between
// them is cut and restored; the server keeps running), through the program's real offline cache and a real
// server process: the sign on his home tells that he is offline and how many saves wait, and leaves once
// they went out; a plan saved offline counts on the quota beside another coach's, and one past the quota,
// or a change the server no longer lets him make, is told to him and kept in a list he can open again.

#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QToolButton>

#include "app/screens/admin/billing_calculator_view.h"
#include "app/screens/coach/coach_dashboard_screen.h"
#include "app/screens/common/login_screen.h"
#include "app/screens/nutrition/assign_diet_screen.h"
#include "app/screens/nutrition/assign_supplements_screen.h"
#include "app/screens/nutrition/nutrition_rules.h"
#include "app/screens/player/player_account_deletion.h"
#include "app/screens/player/player_active_workout_screen.h"
#include "app/screens/player/player_app_ui.h"
#include "app/screens/player/player_main_screen.h"
#include "app/screens/training/create_workout_screen.h"
#include "app/screens/training/program_store.h"
#include "app/services/plan_quota.h"
#include "app/utils/kit/line_icons.h"
#include "app/utils/kit/offline_sign.h"
#include "platform/cloud/backend/embedded_backend.h"
#include "platform/cloud/server/db/pg_connection.h"
#include "platform/plugins/preferences/preferences.h"
#include "platform/toolkit/dialogs.h"
#include "platform/toolkit/pickers.h"
#include "tests/app/screens/shared/gym_on_server_fixture.h"
#include "tests/support/gym_people.h"
#include "tests/support/pg_test_server.h"
#include "tests/support/tcp_proxy.h"
#include "tests/support/torvel_server_process.h"
#include "tests/support/wait_for.h"

namespace {

namespace toolkit = platform::toolkit;

using namespace gym_on_server;

class OfflineSavesTest : public GymOnServerFixture {
  protected:
    // The coach's home, once it shows his workspace, and the sign on it; none when it never does (the case
    // stops there rather than go on with a home that left).
    torvel::kit::OfflineSign* openHome() {
        QPointer<torvel::CoachDashboardScreen> dashboard = new torvel::CoachDashboardScreen();
        m_navigator->push(dashboard);
        if (!testsupport::waitFor([&] {
                return dashboard && dashboard->page() == torvel::CoachDashboardScreen::Page::Shell;
            })) {
            ADD_FAILURE() << "the coach's home never showed his workspace";
            return nullptr;
        }
        auto* sign = dashboard->findChild<torvel::kit::OfflineSign*>();
        EXPECT_NE(sign, nullptr);
        return sign;
    }

    // Sara's program "Endurance" (45 days, "Chest" with Dips and a day with Squat), saved offline from the
    // coach's home while the other coach takes the gym's last program: the server refuses it.
    void refuseAProgram(torvel::kit::OfflineSign*& sign) {
        // The gym has one program left, as this machine reads it.
        ASSERT_NO_FATAL_FAILURE(signInAs(kSuper));
        await(cloud::Store::instance().doc("tenants/gymA").update({{"usedWorkouts", 2}}));
        ASSERT_NO_FATAL_FAILURE(signInAs(kCoach));
        sign = openHome();
        ASSERT_NE(sign, nullptr);
        ASSERT_EQ(await(torvel::checkPlanQuota(torvel::PlanKind::Workouts, m_coachUid)).outcome,
                  torvel::QuotaCheck::Outcome::Open);

        // Offline he builds and saves a program while the other coach takes the last one.
        m_proxy.cut();
        ASSERT_EQ(peer(kOtherCoach, {QStringLiteral("program"), QStringLiteral("p2"), m_otherCoachUid,
                                     QStringLiteral("Power")}),
                  0);
        torvel::training::ProgramToSave program;
        program.title = QStringLiteral("Endurance");
        program.playerId = QStringLiteral("p1");
        program.tenantId = QStringLiteral("gymA");
        program.duration = 45;
        program.trainingDays = 2;
        program.restDays = 1;
        program.startDate = QDateTime::currentDateTime();
        program.days[0] = {torvel::models::WorkoutExercise(QStringLiteral("Dips"), QStringLiteral("dips"),
                                                           {QStringLiteral("12"), QStringLiteral("10")},
                                                           QString(), QStringLiteral("normal"))};
        program.days[1] = {torvel::models::WorkoutExercise(QStringLiteral("Squat"), QStringLiteral("squat"),
                                                           {QStringLiteral("8")}, QString(),
                                                           QStringLiteral("normal"))};
        program.dayTitles[0] = QStringLiteral("Chest");
        program.defaultDayTitle = QStringLiteral("Day");
        await(torvel::training::saveProgram(program));
        m_proxy.restore();
        ASSERT_TRUE(testsupport::waitFor([&] { return sign->status().refused == 1; }))
            << sign->text().toStdString();
    }

    // The list of saves not saved, opened from the sign, once its card offers "Open as draft".
    QPushButton* openTheList(torvel::kit::OfflineSign* sign) {
        QTest::mouseClick(sign->findChild<QPushButton*>(QStringLiteral("offlineSignRefused")),
                          Qt::LeftButton);
        QPushButton* reopen = nullptr;
        EXPECT_TRUE(testsupport::waitFor([&] {
            reopen = m_navigator->window()->findChild<QPushButton*>(QStringLiteral("notSavedReopen"));
            return reopen != nullptr;
        })) << "the refused save cannot be opened again";
        if (reopen != nullptr)
            EXPECT_EQ(reopen->text(), toolkit::tr(QStringLiteral("not_saved_open_draft")));
        return reopen;
    }

    // A program as the builder writes it, saved with the plan quota's counted step.
    QCoro::Task<> savePlan(QString id, QString title) {
        cloud::EncodableMap program{{"title", title.toStdString()},
                                    {"playerId", "p1"},
                                    {"coachId", m_coachUid.toStdString()},
                                    {"tenantId", "gymA"},
                                    {"duration", 30},
                                    {"isActive", true},
                                    {"createdAt", cloud::FieldValue::serverTimestamp()}};
        const auto plan = cloud::Store::instance().collection("programs").doc(id.toStdString());
        const QString gym = QStringLiteral("gymA");
        co_await torvel::commitPlanWithQuota(torvel::PlanKind::Workouts, gym, plan, std::move(program));
    }
};

TEST_F(OfflineSavesTest, TheSignShowsWhileTheServerIsAwayWithTheWaitingSavesAndLeavesWhenTheyWentOut) {
    auto* sign = openHome();
    ASSERT_NE(sign, nullptr);
    QTest::qWait(300);
    EXPECT_FALSE(sign->isVisible()) << "the sign shows while every save reaches the server";

    m_proxy.cut();
    ASSERT_TRUE(testsupport::waitFor([&] { return sign->isVisible(); })) << "the lost server went unsaid";
    EXPECT_EQ(sign->text(), toolkit::tr(QStringLiteral("offline_sign_offline")));
    // Two saves, as the player's profile writes his figures.
    await(cloud::Store::instance().doc("players/p1").update({{"weight", 80}}));
    await(cloud::Store::instance().doc("players/p1").update({{"height", 180}}));
    for (const char* locale : {"en", "ar"}) {
        m_localization->setLocale(QString::fromLatin1(locale));
        ASSERT_TRUE(testsupport::waitFor([&] {
            return sign->text() == toolkit::tr(QStringLiteral("offline_sign_waiting"),
                                               {{QStringLiteral("count"), QStringLiteral("2")}});
        })) << locale
            << ": " << sign->text().toStdString();
    }
    EXPECT_EQ(onServer("SELECT data->>'weight' FROM docs WHERE path = 'players/p1'"), "");
    // A one-shot read says, as a listener would, that it comes from the cache with writes not yet sent.
    const auto shown = await(cloud::Store::instance().doc("players/p1").get());
    EXPECT_TRUE(shown.metadata.isFromCache && shown.metadata.hasPendingWrites);
    const auto players = await(cloud::Store::instance().collection("players").get());
    EXPECT_TRUE(players.metadata.isFromCache && players.metadata.hasPendingWrites);

    m_proxy.restore();
    ASSERT_TRUE(testsupport::waitFor([&] { return !sign->isVisible(); })) << sign->text().toStdString();
    EXPECT_EQ(
        onServer("SELECT (data->>'weight') || '/' || (data->>'height') FROM docs WHERE path = 'players/p1'"),
        "80/180");
    const auto fresh = await(cloud::Store::instance().doc("players/p1").get());
    EXPECT_FALSE(fresh.metadata.isFromCache || fresh.metadata.hasPendingWrites);
    // Told when they went out.
    const QString sent =
        toolkit::tr(QStringLiteral("offline_sent_at"), {{QStringLiteral("time"), QStringLiteral("|")}});
    EXPECT_TRUE(testsupport::waitFor([&] { return messageText().startsWith(sent.left(sent.indexOf(u'|'))); }))
        << messageText().toStdString();
}

TEST_F(OfflineSavesTest, APlanSavedOfflineCountsBesideAnotherCoachsAndOnePastTheQuotaIsToldAndKept) {
    auto* sign = openHome();
    ASSERT_NE(sign, nullptr);
    // The builder opens: it reads the quota, and with it the gym.
    ASSERT_EQ(await(torvel::checkPlanQuota(torvel::PlanKind::Workouts, m_coachUid)).outcome,
              torvel::QuotaCheck::Outcome::Open);

    // One coach saves offline, the other on his own machine meanwhile: both land, both counted.
    m_proxy.cut();
    await(savePlan(QStringLiteral("a1"), QStringLiteral("Strength")));
    ASSERT_TRUE(testsupport::waitFor([&] { return sign->status().waiting == 1; }));
    ASSERT_EQ(peer(kOtherCoach, {QStringLiteral("program"), QStringLiteral("p2"), m_otherCoachUid,
                                 QStringLiteral("Speed")}),
              0);
    m_proxy.restore();
    ASSERT_TRUE(testsupport::waitFor([&] { return !sign->isVisible(); })) << sign->text().toStdString();
    EXPECT_EQ(onServer("SELECT data->>'usedWorkouts' FROM docs WHERE path = 'tenants/gymA'"), "2");
    EXPECT_EQ(
        onServer("SELECT string_agg(data->>'title', ',' ORDER BY data->>'title') FROM docs WHERE parent = "
                 "'programs'"),
        "Speed,Strength");

    // Offline again, the coach saves while the other coach takes the last program of the quota: his save
    // reaches the server past the maximum.
    m_proxy.cut();
    ASSERT_EQ(peer(kOtherCoach, {QStringLiteral("program"), QStringLiteral("p2"), m_otherCoachUid,
                                 QStringLiteral("Power")}),
              0);
    await(savePlan(QStringLiteral("a2"), QStringLiteral("Endurance")));
    m_proxy.restore();
    const QString told = toolkit::tr(
        QStringLiteral("not_saved_named"),
        {{QStringLiteral("what"), toolkit::tr(QStringLiteral("save_kind_program"))},
         {QStringLiteral("name"), QStringLiteral("Endurance")},
         {QStringLiteral("why"), toolkit::trCount(QStringLiteral("err_quota_exceeded_programs"), 3,
                                                  {{QStringLiteral("max"), QStringLiteral("3")}})}});
    ASSERT_TRUE(testsupport::waitFor([&] { return latestMessage() == told; })) << messageText().toStdString();
    EXPECT_EQ(sign->status().refused, 1);
    EXPECT_TRUE(sign->isVisible());
    EXPECT_EQ(onServer("SELECT data->>'usedWorkouts' FROM docs WHERE path = 'tenants/gymA'"), "3");
    EXPECT_EQ(onServer("SELECT count(*) FROM docs WHERE path = 'programs/a2'"), "0");
    EXPECT_FALSE(await(cloud::Store::instance().doc("programs/a2").get()).exists)
        << "the coach's copy keeps the refused plan";

    // The record he can see again, from the sign: closed while it loads, then opened and read.
    auto* open = sign->findChild<QPushButton*>(QStringLiteral("offlineSignRefused"));
    ASSERT_NE(open, nullptr);
    ASSERT_TRUE(open->isVisible());
    QTest::mouseClick(open, Qt::LeftButton);
    auto* sheet = m_navigator->window()->findChild<toolkit::OverlayDialog*>(QStringLiteral("notSavedSheet"));
    ASSERT_NE(sheet, nullptr);
    sheet->close();
    QTest::mouseClick(open, Qt::LeftButton);
    torvel::kit::GlyphLabel* text = nullptr;
    ASSERT_TRUE(testsupport::waitFor([&] {
        for (auto* found :
             m_navigator->window()->findChildren<toolkit::OverlayDialog*>(QStringLiteral("notSavedSheet")))
            if (!text)
                text = found->findChild<torvel::kit::GlyphLabel*>(QStringLiteral("notSavedText"));
        return text != nullptr;
    }));
    EXPECT_EQ(text->text(), told);
}

// Two programs saved for Sara while the server is away: "Copy the last program" in the builder fills in the
// later one while they wait (the time the server will give them shows as the time they were saved here), and
// again once they landed with the server's times.
TEST_F(OfflineSavesTest, CopyTheLastProgramTakesTheLaterOfTwoSavedOfflineBeforeAndAfterTheyLand) {
    auto* sign = openHome();
    ASSERT_NE(sign, nullptr);
    m_proxy.cut();
    for (const auto& [title, days, exercise] :
         {std::tuple{"Strength", 40, "Deadlift"}, std::tuple{"Endurance", 50, "Rowing"}}) {
        torvel::training::ProgramToSave program;
        program.title = QString::fromUtf8(title);
        program.playerId = QStringLiteral("p1");
        program.tenantId = QStringLiteral("gymA");
        program.duration = days;
        program.trainingDays = 1;
        program.restDays = 1;
        program.startDate = QDateTime::currentDateTime();
        program.days[0] = {torvel::models::WorkoutExercise(QString::fromUtf8(exercise), QStringLiteral("e"),
                                                           {QStringLiteral("10")}, QString(),
                                                           QStringLiteral("normal"))};
        program.dayTitles[0] = QString::fromUtf8(title);
        program.defaultDayTitle = QStringLiteral("Day");
        await(torvel::training::saveProgram(program));
    }
    ASSERT_TRUE(testsupport::waitFor([&] { return sign->status().waiting == 2; }))
        << sign->text().toStdString();

    // The builder for Sara, its copy of her last program asked for; answers what it filled in.
    auto copyLast = [&](bool draftLeft) -> std::string {
        toolkit::DialogScript script;
        script.answer(false);  // the draft an earlier copy left is not taken up
        QPointer<torvel::training::CreateWorkoutScreen> builder =
            new torvel::training::CreateWorkoutScreen(QStringLiteral("p1"));
        m_navigator->push(builder);
        EXPECT_TRUE(testsupport::waitFor([&] {
            return builder && !builder->isCheckingQuota() && !builder->isLoading() &&
                   script.asked().size() == (draftLeft ? 1 : 0);
        }));
        if (!builder)
            return "the builder closed";
        EXPECT_EQ(builder->findChild<QLineEdit*>(QStringLiteral("durationField"))->text(),
                  QStringLiteral("30"))
            << "the builder did not start blank";
        // What an earlier copy told is read away first.
        for (int read = 0; !messageText().isEmpty() && read < 10; ++read)
            readMessage();
        QTest::mouseClick(builder->findChild<QPushButton*>(QStringLiteral("copyLastProgramButton")),
                          Qt::LeftButton);
        const QStringList told{toolkit::tr(QStringLiteral("msg_copy_success")),
                               toolkit::tr(QStringLiteral("err_no_prev_course")),
                               toolkit::tr(QStringLiteral("err_copy_failed"))};
        EXPECT_TRUE(testsupport::waitFor(
            [&] { return builder && !builder->isLoading() && told.contains(messageText()); }));
        if (!builder)
            return "the builder closed";
        const std::string filled =
            messageText().toStdString() + " " +
            builder->findChild<QLineEdit*>(QStringLiteral("durationField"))->text().toStdString() + " " +
            builder->findChild<QLineEdit*>(QStringLiteral("dayTitleField"))->text().toStdString();
        m_navigator->pop();
        m_navigator->finishTransitions();
        return filled;
    };
    const std::string later = toolkit::tr(QStringLiteral("msg_copy_success")).toStdString() + " 50 Endurance";
    EXPECT_EQ(copyLast(false), later) << "while the saves wait";

    m_proxy.restore();
    ASSERT_TRUE(testsupport::waitFor([&] { return sign->status().waiting == 0; }))
        << sign->text().toStdString();
    // Each took the server's own time, in the order they were saved.
    EXPECT_EQ(
        onServer("SELECT string_agg(data->>'title', ',' ORDER BY create_time) FROM docs "
                 "WHERE parent = 'programs' AND data->>'playerId' = 'p1' AND data->'createdAt' IS NOT NULL"),
        "Strength,Endurance");
    EXPECT_EQ(copyLast(true), later) << "once the saves landed";
}

// A program the server refused past the quota is not lost to its coach: from the list of saves not saved he
// opens it again as the builder's draft for its player, with what he had built.
TEST_F(OfflineSavesTest, ARefusedProgramOpensAgainAsTheBuildersDraft) {
    torvel::kit::OfflineSign* sign = nullptr;
    refuseAProgram(sign);
    ASSERT_FALSE(HasFatalFailure());

    auto* open = sign->findChild<QPushButton*>(QStringLiteral("offlineSignRefused"));
    ASSERT_NE(open, nullptr);
    QTest::mouseClick(open, Qt::LeftButton);
    QPushButton* reopen = nullptr;
    ASSERT_TRUE(testsupport::waitFor([&] {
        reopen = m_navigator->window()->findChild<QPushButton*>(QStringLiteral("notSavedReopen"));
        return reopen != nullptr;
    })) << "the refused program cannot be opened again";
    EXPECT_EQ(reopen->text(), toolkit::tr(QStringLiteral("not_saved_open_draft")));
    toolkit::DialogScript script;
    script.answer(true);
    QTest::mouseClick(reopen, Qt::LeftButton);
    ASSERT_TRUE(waitForScreen<torvel::training::CreateWorkoutScreen>());
    auto* builder = qobject_cast<torvel::training::CreateWorkoutScreen*>(current());
    ASSERT_TRUE(testsupport::waitFor([&] { return builder->days().contains(1); }));
    ASSERT_EQ(script.asked().size(), 1);
    EXPECT_EQ(script.asked()[0].message, toolkit::tr(QStringLiteral("draft_workout_desc")));
    EXPECT_EQ(builder->findChild<QLineEdit*>(QStringLiteral("durationField"))->text(), QStringLiteral("45"));
    EXPECT_EQ(builder->findChild<QLineEdit*>(QStringLiteral("trainingDaysField"))->text(),
              QStringLiteral("2"));
    EXPECT_EQ(builder->findChild<QLineEdit*>(QStringLiteral("dayTitleField"))->text(),
              QStringLiteral("Chest"));
    const auto first = torvel::training::exercisesOf(*builder->days().find(0));
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(first[0].exerciseName, QStringLiteral("Dips"));
    EXPECT_EQ(first[0].repsPerSet, (QStringList{QStringLiteral("12"), QStringLiteral("10")}));
    EXPECT_EQ(torvel::training::exercisesOf(*builder->days().find(1))[0].exerciseName,
              QStringLiteral("Squat"));
}

// The program opens as the builder's draft for Sara, who has one draft only: a program he left unfinished for
// her meanwhile is replaced only once he says so.
TEST_F(OfflineSavesTest, ARefusedProgramReplacesAnUnfinishedOneOnlyWhenTheCoachSaysSo) {
    torvel::kit::OfflineSign* sign = nullptr;
    refuseAProgram(sign);
    ASSERT_FALSE(HasFatalFailure());

    // The administrator raises the gym's quota at his machine; the coach starts another program for Sara and
    // leaves it unfinished.
    ASSERT_EQ(
        peer(kSuper, {QStringLiteral("gym-limit"), QStringLiteral("maxWorkouts"), QStringLiteral("10")}), 0);
    auto* started = new torvel::training::CreateWorkoutScreen(QStringLiteral("p1"));
    m_navigator->push(started);
    ASSERT_TRUE(testsupport::waitFor([&] { return !started->isCheckingQuota(); }));
    ASSERT_FALSE(started->isQuotaBlocked());
    started->findChild<QLineEdit*>(QStringLiteral("durationField"))->setText(QStringLiteral("60"));
    const QString key = torvel::training::draftKey(QStringLiteral("p1"));
    const QString kept = platform::plugins::Preferences::instance().getString(key).value_or(QString());
    ASSERT_FALSE(kept.isEmpty()) << "the builder kept no draft";
    m_navigator->pop();
    ASSERT_TRUE(waitForScreen<torvel::CoachDashboardScreen>());

    toolkit::DialogScript script;
    for (const bool answer : {false, true, true})  // keep it; then replace it, and restore the draft
        script.answer(answer);
    auto* reopen = openTheList(sign);
    ASSERT_NE(reopen, nullptr);
    QTest::mouseClick(reopen, Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitFor([&] { return script.asked().size() == 1; }));
    EXPECT_EQ(script.asked()[0].title.toStdString(),
              toolkit::tr(QStringLiteral("refused_draft_replace_title")).toStdString());
    reopen = openTheList(sign);
    ASSERT_NE(reopen, nullptr);
    EXPECT_EQ(platform::plugins::Preferences::instance().getString(key).value_or(QString()).toStdString(),
              kept.toStdString())
        << "the unfinished program was replaced";
    EXPECT_TRUE(qobject_cast<torvel::CoachDashboardScreen*>(current()) != nullptr) << "the builder opened";

    QTest::mouseClick(reopen, Qt::LeftButton);
    ASSERT_TRUE(waitForScreen<torvel::training::CreateWorkoutScreen>());
    auto* builder = qobject_cast<torvel::training::CreateWorkoutScreen*>(current());
    ASSERT_TRUE(testsupport::waitFor([&] { return builder->days().contains(1); }));
    ASSERT_EQ(script.asked().size(), 3);
    EXPECT_EQ(script.asked()[1].title, script.asked()[0].title);
    EXPECT_EQ(script.asked()[2].message.toStdString(),
              toolkit::tr(QStringLiteral("draft_workout_desc")).toStdString());
    EXPECT_EQ(builder->findChild<QLineEdit*>(QStringLiteral("durationField"))->text(), QStringLiteral("45"));
}

// A diet or a supplement plan, each saved offline by its own editor past the gym's quota: the editor, how a
// test fills and reads its first row, and where it keeps its draft.
struct RefusedPlanCase {
    const char* name;
    const char* locale;
    const char* collection;  // as the other machine writes one of its plans
    const char* usedKey;
    const char* maxKey;
    const char* saveButton;
    const char* draftQuestion;
    QString (*draftKey)(const QString& playerId);
    torvel::nutrition::PlanEditorScreen* (*open)();
    void (*typeRow)(QWidget* editor, const QString& text);
    QString (*firstRow)(QWidget* editor);
};

class RefusedPlanTest : public OfflineSavesTest, public ::testing::WithParamInterface<RefusedPlanCase> {
  protected:
    // The plan's editor for Sara, once it has read the gym's quota.
    torvel::nutrition::PlanEditorScreen* openEditor() {
        auto* editor = GetParam().open();
        m_navigator->push(editor);
        EXPECT_TRUE(testsupport::waitFor([&] { return !editor->isQuotaChecking(); }));
        EXPECT_FALSE(editor->isBlocked()) << editor->blockMessage().toStdString();
        return editor;
    }

    QString keptDraft() const {
        const QString key = GetParam().draftKey(QStringLiteral("p1"));
        return platform::plugins::Preferences::instance().getString(key).value_or(QString());
    }
};

// A plan the server refused past the quota opens again as its editor's draft, with what the coach had
// written; a draft he kept meanwhile for that player is replaced only when he says so.
TEST_P(RefusedPlanTest, OpensAgainAsTheEditorsDraftAndAsksBeforeReplacingOneKept) {
    const RefusedPlanCase& plan = GetParam();
    m_localization->setLocale(QString::fromLatin1(plan.locale));
    // The gym has one plan of the kind left, as this machine reads it.
    ASSERT_NO_FATAL_FAILURE(signInAs(kSuper));
    await(cloud::Store::instance().doc("tenants/gymA").update({{plan.usedKey, 2}, {plan.maxKey, 3}}));
    ASSERT_NO_FATAL_FAILURE(signInAs(kCoach));
    auto* sign = openHome();
    ASSERT_NE(sign, nullptr);
    auto* editor = openEditor();

    // Offline he writes and saves the plan while the other coach takes the last one.
    m_proxy.cut();
    ASSERT_EQ(peer(kOtherCoach, {QStringLiteral("plan"), QString::fromLatin1(plan.collection),
                                 QStringLiteral("p2"), m_otherCoachUid}),
              0);
    plan.typeRow(editor, QStringLiteral("Oats"));
    editor->findChild<QLineEdit*>(QStringLiteral("durationField"))->setText(QStringLiteral("45"));
    editor->findChild<QPlainTextEdit*>(QStringLiteral("notesField"))
        ->setPlainText(QStringLiteral("Mornings"));
    QTest::mouseClick(editor->findChild<QPushButton*>(QString::fromLatin1(plan.saveButton)), Qt::LeftButton);
    ASSERT_TRUE(waitForScreen<torvel::CoachDashboardScreen>()) << "the editor did not close on its save";
    m_proxy.restore();
    ASSERT_TRUE(testsupport::waitFor([&] { return sign->status().refused == 1; }))
        << sign->text().toStdString();

    // The administrator raises the gym's quota at his machine; meanwhile the coach starts another plan for
    // Sara and leaves it unsaved.
    ASSERT_EQ(
        peer(kSuper, {QStringLiteral("gym-limit"), QString::fromLatin1(plan.maxKey), QStringLiteral("10")}),
        0);
    editor = openEditor();
    plan.typeRow(editor, QStringLiteral("Eggs"));
    const QString kept = keptDraft();
    ASSERT_TRUE(kept.contains(QStringLiteral("Eggs"))) << kept.toStdString();
    m_navigator->pop();
    ASSERT_TRUE(waitForScreen<torvel::CoachDashboardScreen>());

    // Opening the refused plan asks first, in his language; he keeps his draft, and nothing changes.
    toolkit::DialogScript script;
    script.answer(false);
    auto* reopen = openTheList(sign);
    ASSERT_NE(reopen, nullptr);
    QTest::mouseClick(reopen, Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitFor([&] { return script.asked().size() == 1; }))
        << "his draft was replaced unasked";
    const toolkit::ConfirmRequest asked = script.asked()[0];
    for (const auto& [shown, key] : {std::pair{asked.title, "refused_draft_replace_title"},
                                     {asked.message, "refused_draft_replace_text"},
                                     {asked.confirmText, "refused_draft_replace"},
                                     {asked.cancelText, "refused_draft_keep"}}) {
        EXPECT_EQ(shown.toStdString(), toolkit::tr(QString::fromLatin1(key)).toStdString()) << key;
        EXPECT_NE(shown.toStdString(), key) << key << " has no text in " << plan.locale;
    }
    reopen = openTheList(sign);
    ASSERT_NE(reopen, nullptr);
    EXPECT_EQ(keptDraft().toStdString(), kept.toStdString()) << "the draft he kept was replaced";
    EXPECT_TRUE(qobject_cast<torvel::CoachDashboardScreen*>(current()) != nullptr) << "an editor opened";

    // Asked again, he replaces it: the editor opens on the refused plan, offered back as any draft is.
    script.answer(true);
    script.answer(true);
    QTest::mouseClick(reopen, Qt::LeftButton);
    torvel::nutrition::PlanEditorScreen* reopened = nullptr;
    ASSERT_TRUE(testsupport::waitFor([&] {
        reopened = qobject_cast<torvel::nutrition::PlanEditorScreen*>(current());
        return reopened != nullptr && plan.firstRow(reopened) == QStringLiteral("Oats");
    })) << (reopened ? plan.firstRow(reopened).toStdString() : "no editor opened");
    ASSERT_EQ(script.asked().size(), 3);
    EXPECT_EQ(script.asked()[1].message.toStdString(), asked.message.toStdString());
    EXPECT_EQ(script.asked()[2].message.toStdString(),
              toolkit::tr(QString::fromLatin1(plan.draftQuestion)).toStdString());
    EXPECT_EQ(reopened->findChild<QLineEdit*>(QStringLiteral("durationField"))->text(), QStringLiteral("45"));
    EXPECT_EQ(reopened->findChild<QPlainTextEdit*>(QStringLiteral("notesField"))->toPlainText(),
              QStringLiteral("Mornings"));
}

INSTANTIATE_TEST_SUITE_P(
    PlanKinds, RefusedPlanTest,
    ::testing::Values(
        RefusedPlanCase{
            "Diet", "en", "diets", "usedDiets", "maxDiets", "saveDietButton", "draft_diet_desc",
            &torvel::nutrition::dietDraftKey,
            []() -> torvel::nutrition::PlanEditorScreen* {
                return new torvel::nutrition::AssignDietScreen(QStringLiteral("p1"), QStringLiteral("Sara"));
            },
            [](QWidget* editor, const QString& text) {
                editor->findChild<QPlainTextEdit*>(QStringLiteral("mealField0"))->setPlainText(text);
            },
            [](QWidget* editor) {
                return qobject_cast<torvel::nutrition::AssignDietScreen*>(editor)->mealTexts().value(0);
            }},
        RefusedPlanCase{"Supplements", "ar", "supplements", "usedSupplements", "maxSupplements",
                        "savePlanButton", "draft_supplement_desc", &torvel::nutrition::supplementDraftKey,
                        []() -> torvel::nutrition::PlanEditorScreen* {
                            return new torvel::nutrition::AssignSupplementsScreen(QStringLiteral("p1"),
                                                                                  QStringLiteral("Sara"));
                        },
                        [](QWidget* editor, const QString& text) {
                            editor->findChild<QLineEdit*>(QStringLiteral("supplementName0"))->setText(text);
                            editor->findChild<QLineEdit*>(QStringLiteral("supplementDose0"))
                                ->setText(QStringLiteral("5 g"));
                        },
                        [](QWidget* editor) {
                            const auto items =
                                qobject_cast<torvel::nutrition::AssignSupplementsScreen*>(editor)->items();
                            return items.isEmpty() ? QString() : items.front().name;
                        }}),
    [](const ::testing::TestParamInfo<RefusedPlanCase>& info) { return std::string(info.param.name); });

// A plan the coach saves online that the server refuses under the plan rights is told in his language, and
// why in his terms: his gym turned that kind of plans off, or the owner took his right to them; never the
// server's own words.
struct PlanRightCase {
    const char* name;
    bool gymSwitch;  // the administrator turns the gym's kind off; else the owner takes the coach's right
    const char* key;
    const char* collection;
    const char* reasonKey;
    const char* saveButton;
    torvel::nutrition::PlanEditorScreen* (*open)();
    void (*typeRow)(QWidget* editor, const QString& text);
};

class PlanRightRefusalTest : public OfflineSavesTest, public ::testing::WithParamInterface<PlanRightCase> {};

TEST_P(PlanRightRefusalTest, IsToldInTheCoachsLanguageWithItsReason) {
    const PlanRightCase& test = GetParam();
    const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    bool turnedOff = false;
    for (const char* locale : {"en", "ar"}) {
        m_localization->setLocale(QString::fromLatin1(locale));
        auto* editor = test.open();
        m_navigator->push(editor);
        ASSERT_TRUE(testsupport::waitFor([&] { return !editor->isQuotaChecking(); }));
        ASSERT_FALSE(editor->isBlocked()) << editor->blockMessage().toStdString();
        // While his builder is open, the administrator or the owner changes what he may plan, at his own
        // machine.
        if (!turnedOff) {
            const int changed = test.gymSwitch
                                    ? peer(kSuper, {QStringLiteral("gym-switch"),
                                                    QString::fromLatin1(test.key), QStringLiteral("false")})
                                    : peer(kOwner, {QStringLiteral("coach-right"), m_coachUid,
                                                    QString::fromLatin1(test.key), QStringLiteral("false")});
            ASSERT_EQ(changed, 0);
            turnedOff = true;
        }
        test.typeRow(editor, QStringLiteral("Oats"));
        editor->findChild<QLineEdit*>(QStringLiteral("durationField"))->setText(QStringLiteral("30"));
        QTest::mouseClick(editor->findChild<QPushButton*>(QString::fromLatin1(test.saveButton)),
                          Qt::LeftButton);

        const QString told =
            toolkit::tr(QStringLiteral("err_plan_save_failed"),
                        {{QStringLiteral("reason"), toolkit::tr(QString::fromLatin1(test.reasonKey))}});
        ASSERT_TRUE(testsupport::waitFor([&] { return latestMessage() == told; }))
            << locale << ": " << messageText().toStdString();
        const QString shown = messageText();
        for (const char* serverWords : {"the account may not do this", "plan-kind-off", "plan-right-removed",
                                        "the gym does not offer", "may not write plans"})
            EXPECT_FALSE(shown.contains(QLatin1String(serverWords))) << locale << ": " << shown.toStdString();
        if (QString::fromLatin1(locale) == QStringLiteral("ar")) {
            EXPECT_FALSE(latin.match(shown).hasMatch()) << shown.toStdString();
        }
        // The builder stays with what he wrote, and nothing reached the server.
        EXPECT_EQ(current(), editor);
        EXPECT_EQ(onServer("SELECT count(*) FROM docs WHERE parent = '" + std::string(test.collection) + "'"),
                  "0");
        m_navigator->pop();
        m_navigator->finishTransitions();
    }
}

torvel::nutrition::PlanEditorScreen* openDietEditor() {
    return new torvel::nutrition::AssignDietScreen(QStringLiteral("p1"), QStringLiteral("Sara"));
}

void typeMeal(QWidget* editor, const QString& text) {
    editor->findChild<QPlainTextEdit*>(QStringLiteral("mealField0"))->setPlainText(text);
}

torvel::nutrition::PlanEditorScreen* openSupplementEditor() {
    return new torvel::nutrition::AssignSupplementsScreen(QStringLiteral("p1"), QStringLiteral("Sara"));
}

void typeSupplement(QWidget* editor, const QString& text) {
    editor->findChild<QLineEdit*>(QStringLiteral("supplementName0"))->setText(text);
    editor->findChild<QLineEdit*>(QStringLiteral("supplementDose0"))->setText(QStringLiteral("5 g"));
}

INSTANTIATE_TEST_SUITE_P(Rules, PlanRightRefusalTest,
                         ::testing::Values(PlanRightCase{"GymTurnsDietsOff", true, "hasDiets", "diets",
                                                         "refusal_plan_kind_off_diets", "saveDietButton",
                                                         &openDietEditor, &typeMeal},
                                           PlanRightCase{"OwnerTakesTheDietRight", false, "canManageDiets",
                                                         "diets", "refusal_plan_right_removed_diets",
                                                         "saveDietButton", &openDietEditor, &typeMeal},
                                           PlanRightCase{
                                               "OwnerTakesTheSupplementRight", false, "canManageSupplements",
                                               "supplements", "refusal_plan_right_removed_supplements",
                                               "savePlanButton", &openSupplementEditor, &typeSupplement}),
                         [](const auto& info) { return std::string(info.param.name); });

// The player ticks his exercises on his workout page: that is where his saves are made, and where the sign
// tells him that they wait.
TEST_F(OfflineSavesTest, TheWorkoutPageShowsTheSignWhereTheTicksAreMade) {
    torvel::training::ProgramToSave program;
    program.title = QStringLiteral("Strength");
    program.playerId = QStringLiteral("p1");
    program.tenantId = QStringLiteral("gymA");
    program.trainingDays = 1;
    program.startDate = QDateTime::currentDateTime().addDays(-1);
    program.days[0] = {torvel::models::WorkoutExercise(QStringLiteral("Squat"), QStringLiteral("squat"),
                                                       {QStringLiteral("10")}, QString(),
                                                       QStringLiteral("normal"))};
    program.defaultDayTitle = QStringLiteral("Day");
    await(torvel::training::saveProgram(program));
    ASSERT_NO_FATAL_FAILURE(signInAs(kPlayer));
    auto* home = new torvel::PlayerMainScreen();
    m_navigator->push(home);
    ASSERT_TRUE(testsupport::waitFor([&] { return home->shell() != nullptr; }));
    QWidget* tab = home->shell()->tabWidget(torvel::player::Tab::Workout);
    home->shell()->selectTab(1);
    QWidget* card = nullptr;
    ASSERT_TRUE(
        testsupport::waitFor([&] { return (card = tab->findChild<QWidget*>("workoutDayCard")) != nullptr; }));
    QTest::mouseClick(card, Qt::LeftButton);
    m_navigator->finishTransitions();
    auto* day = qobject_cast<torvel::PlayerActiveWorkoutScreen*>(m_navigator->currentScreen());
    ASSERT_NE(day, nullptr);
    ASSERT_TRUE(
        testsupport::waitFor([&] { return day->findChild<QFrame*>("exerciseGroupCard") != nullptr; }));

    m_proxy.cut();
    day->toggleGroup(0);
    auto* sign = day->findChild<torvel::kit::OfflineSign*>();
    ASSERT_NE(sign, nullptr) << "the workout page shows no offline sign";
    ASSERT_TRUE(testsupport::waitFor([&] { return sign->isVisible() && sign->status().waiting > 0; }))
        << sign->text().toStdString();
    m_proxy.restore();
    EXPECT_TRUE(testsupport::waitFor([&] { return !sign->isVisible(); })) << sign->text().toStdString();
}

TEST_F(OfflineSavesTest, AChangeTheServerNoLongerLetsTheCoachMakeIsToldAndUndone) {
    auto* sign = openHome();
    ASSERT_NE(sign, nullptr);
    m_proxy.cut();
    await(cloud::Store::instance().doc("players/p1").update({{"name", "Sara K."}}));
    // Meanwhile the owner moves the player to the other coach.
    ASSERT_EQ(peer(kOwner, {QStringLiteral("move-player"), QStringLiteral("p1"), m_otherCoachUid}), 0);
    m_proxy.restore();
    const QString told =
        toolkit::tr(QStringLiteral("not_saved_named"),
                    {{QStringLiteral("what"), toolkit::tr(QStringLiteral("save_kind_player"))},
                     {QStringLiteral("name"), QStringLiteral("Sara K.")},
                     {QStringLiteral("why"), toolkit::tr(QStringLiteral("not_saved_reason_permission"))}});
    ASSERT_TRUE(testsupport::waitFor([&] { return latestMessage() == told; })) << messageText().toStdString();
    EXPECT_EQ(onServer("SELECT data->>'name' FROM docs WHERE path = 'players/p1'"), "Sara");
    // His copy holds what the server lets him read: not the refused change (nor, now, the player).
    m_proxy.cut();
    bool keepsTheChange = false;
    try {
        const auto shown = await(cloud::Store::instance().doc("players/p1").get());
        keepsTheChange = shown.exists && shown.get("name") == cloud::EncodableValue("Sara K.");
    } catch (const cloud::CloudError&) {
    }
    EXPECT_FALSE(keepsTheChange) << "the coach's copy keeps the refused change";
}

// Signing out while saves wait: he is told how many wait and that they stay on this desktop, and he stays,
// waits for them (and is signed out once they reached the server) or goes anyway (they stay in his copy).
enum class Choice { Stay, Wait, GoAnyway };

struct SignOutCase {
    const char* name;
    bool player;  // the player from his home's button, else the coach from his profile tab
    Choice choice;
};

class SignOutWithWaitingSaves : public OfflineSavesTest, public ::testing::WithParamInterface<SignOutCase> {};

TEST_P(SignOutWithWaitingSaves, TellsHowManyWaitAndLetsHimWaitForThemOrGo) {
    const SignOutCase& test = GetParam();
    QWidget* home = nullptr;
    if (test.player) {
        ASSERT_NO_FATAL_FAILURE(signInAs(kPlayer));
        home = new torvel::PlayerMainScreen();
        m_navigator->push(home);
    } else {
        auto* sign = openHome();
        ASSERT_NE(sign, nullptr);
        home = m_navigator->findChild<torvel::CoachDashboardScreen*>();
    }
    m_navigator->finishTransitions();
    // His copy holds the player, as his home read it.
    ASSERT_TRUE(await(cloud::Store::instance().doc("players/p1").get()).exists);
    m_proxy.cut();
    // Two saves, as the profile writes the player's figures.
    await(cloud::Store::instance().doc("players/p1").update({{"weight", 81}}));
    await(cloud::Store::instance().doc("players/p1").update({{"height", 181}}));

    if (auto* coach = qobject_cast<torvel::CoachDashboardScreen*>(home)) {
        coach->selectTab(3);
        QWidget* logout = nullptr;
        ASSERT_TRUE(testsupport::waitFor(
            [&] { return (logout = coach->findChild<QWidget*>("logoutRow")) != nullptr; }));
        QTest::mouseClick(logout, Qt::LeftButton);
    } else {
        QToolButton* out = nullptr;
        ASSERT_TRUE(testsupport::waitFor(
            [&] { return (out = home->findChild<QToolButton*>("signOutButton")) != nullptr; }));
        QTest::mouseClick(out, Qt::LeftButton);
    }
    toolkit::OverlayDialog* sheet = nullptr;
    ASSERT_TRUE(testsupport::waitFor([&] {
        sheet =
            m_navigator->window()->findChild<toolkit::OverlayDialog*>(QStringLiteral("signOutWaitingSheet"));
        return sheet != nullptr && sheet->isVisible();
    })) << "signed out with saves waiting, and nothing said";
    auto* text = sheet->findChild<QLabel*>(QStringLiteral("signOutWaitingText"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), toolkit::trCount(QStringLiteral("sign_out_waiting_text"), 2));
    EXPECT_TRUE(signedIn());

    const char* button = test.choice == Choice::Stay   ? "signOutStay"
                         : test.choice == Choice::Wait ? "signOutWait"
                                                       : "signOutAnyway";
    QTest::mouseClick(sheet->findChild<QPushButton*>(QString::fromLatin1(button)), Qt::LeftButton);
    switch (test.choice) {
        case Choice::Stay:
            ASSERT_TRUE(testsupport::waitFor([&] {
                return !m_navigator->window()->findChild<toolkit::OverlayDialog*>(
                    QStringLiteral("signOutWaitingSheet"));
            }));
            EXPECT_TRUE(signedIn());
            EXPECT_EQ(current(), home);
            m_proxy.restore();
            break;
        case Choice::Wait:
            ASSERT_TRUE(testsupport::waitFor([&] {
                return text->text() == toolkit::tr(QStringLiteral("sign_out_waiting_sending"),
                                                   {{QStringLiteral("count"), QStringLiteral("2")}});
            }));
            QTest::qWait(300);
            EXPECT_TRUE(signedIn()) << "signed out before his saves went out";
            m_proxy.restore();
            ASSERT_TRUE(waitForScreen<torvel::LoginScreen>(30000));
            EXPECT_FALSE(signedIn());
            EXPECT_EQ(onServer("SELECT (data->>'weight') || '/' || (data->>'height') FROM docs WHERE path = "
                               "'players/p1'"),
                      "81/181");
            break;
        case Choice::GoAnyway:
            ASSERT_TRUE(waitForScreen<torvel::LoginScreen>(30000));
            EXPECT_FALSE(signedIn());
            m_proxy.restore();
            EXPECT_EQ(onServer("SELECT data->>'weight' FROM docs WHERE path = 'players/p1'"), "")
                << "the saves of a signed-out user went out";
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Choices, SignOutWithWaitingSaves,
                         ::testing::Values(SignOutCase{"CoachStays", false, Choice::Stay},
                                           SignOutCase{"CoachWaits", false, Choice::Wait},
                                           SignOutCase{"CoachGoesAnyway", false, Choice::GoAnyway},
                                           SignOutCase{"PlayerWaits", true, Choice::Wait}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The administrator's bill is counted by the server alone: while it is out of reach, the calculation says it
// failed rather than billing from what this machine happens to hold.
TEST_F(OfflineSavesTest, TheBillIsNeverCountedFromTheCache) {
    ASSERT_NO_FATAL_FAILURE(signInAs(kSuper));
    auto* view = new torvel::AdminReportsScreen();
    m_navigator->push(view);
    auto* gyms = view->findChild<QComboBox*>(QStringLiteral("tenantBox"));
    ASSERT_TRUE(testsupport::waitFor([&] { return gyms->count() == 1; }));
    QSignalSpy coaches(view, &torvel::AdminReportsScreen::coachesLoaded);
    emit gyms->activated(0);
    ASSERT_TRUE(coaches.wait(testsupport::patienceMs()));
    toolkit::PickerScript picker;
    const QDate today = QDate::currentDate();
    picker.answerDateRange(toolkit::DateRange{today.addDays(-30), today});
    auto* range = view->findChild<QPushButton*>(QStringLiteral("rangeButton"));
    range->click();
    ASSERT_TRUE(testsupport::waitFor([&] {
        return range->text().contains(today.toString(QStringLiteral("yyyy-MM-dd")));
    })) << range->text().toStdString();
    auto* calculate = view->findChild<QPushButton*>(QStringLiteral("calculateButton"));
    QSignalSpy billed(view, &torvel::AdminReportsScreen::billCalculated);
    QTest::mouseClick(calculate, Qt::LeftButton);
    ASSERT_TRUE(billed.wait(testsupport::patienceMs()))
        << "the bill of the reachable server: " << messageText().toStdString();

    m_proxy.cut();
    QTest::mouseClick(calculate, Qt::LeftButton);
    EXPECT_TRUE(testsupport::waitFor([&] {
        return messageText() == toolkit::tr(QStringLiteral("calculation_error"));
    })) << messageText().toStdString();
    EXPECT_EQ(billed.count(), 1) << "billed from the cache";
    m_proxy.restore();
}

}  // namespace

namespace {

// A player who deletes his account from this desktop takes what it kept of him with it: his offline cache,
// and whatever still waited in it. The other users' caches stay.
TEST_F(OfflineSavesTest, AnAccountDeletedHereTakesItsOfflineCacheWithIt) {
    const std::string server = "127.0.0.1:" + std::to_string(m_proxy.port());
    const QString coachCache = platform::cloud::offlineCachePath(m_backend->folder(), server, m_coachUid);
    const QString playerCache = platform::cloud::offlineCachePath(m_backend->folder(), server, m_playerUid);
    ASSERT_NO_FATAL_FAILURE(signInAs(kPlayer));
    await(cloud::Store::instance().doc("players/p1").update({{"weight", 70}}));
    ASSERT_TRUE(QFileInfo::exists(playerCache));
    ASSERT_TRUE(QFileInfo::exists(coachCache));

    await(torvel::player::AccountDeletion::run(QStringLiteral("p1"), kPassword));
    EXPECT_FALSE(QFileInfo::exists(playerCache)) << "the deleted account's documents stay on this desktop";
    EXPECT_FALSE(QFileInfo::exists(playerCache + QStringLiteral("-wal")));
    EXPECT_TRUE(QFileInfo::exists(coachCache));
}

}  // namespace
