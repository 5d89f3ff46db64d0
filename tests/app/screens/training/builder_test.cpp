// The program builder on a real backend: its start values and quota page, the draft offered back after a
// restart byte for byte, a corrupt draft, copies that fail without touching the builder, and grouping
// across day switches and deletions.

#include "tests/app/screens/training/training_fixture.h"

#include <QPlainTextEdit>

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <algorithm>

#include "app/screens/training/add_exercise_screen.h"
#include "app/screens/training/create_workout_screen.h"
#include "app/screens/training/exercises_list_screen.h"
#include "app/screens/training/program_preview_screen.h"
#include "app/screens/training/select_exercise_sheet.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/responsive_layout.h"
#include "app/utils/shown_text.h"
#include "platform/toolkit/clock.h"
#include "platform/toolkit/dialogs.h"
#include "tests/app/screens/picture_characters.h"
#include "tests/support/wait_for.h"

namespace torvel::training {
namespace {

namespace toolkit = platform::toolkit;
using platform::plugins::Preferences;

// Every test here gets a tenant with 0 of 10 workouts used and the four seeded chest exercises.
// Its helpers all work on player "p1": `open` builds and settles a builder, `addThroughSheet`
// fills the current day through the picker, `dayNames` reads a day back as text, and `draft` reads
// that player's stored draft.
class Builder : public TrainingFixture {
  protected:
    void SetUp() override {
        TrainingFixture::SetUp();
        // A fatal failure in the base set-up ends the seeding here, since the backend it would
        // write to cannot be relied on.
        if (HasFatalFailure())
            return;
        // 0 used of a maximum of 10 leaves room, so a builder opened with these values is not
        // quota-blocked. QuotaTable passes other pairs through the same call.
        setTenant(0, 10);
        // The ids equal the names, so a test can tick "Bench" or look for "exerciseCard_Bench"
        // directly. `addThroughSheet` and the picker tests wait for exactly four shown rows, so
        // adding or removing one here changes what they wait for.
        for (const char* name : {"Bench", "Fly", "Dips", "Pushup"}) {
            setDocument(std::string("exercises/") + name,
                        {{cloud::EncodableValue("name"), cloud::EncodableValue(name)},
                         {cloud::EncodableValue("coachId"), text(m_coachId)},
                         {cloud::EncodableValue("targetMuscle"), cloud::EncodableValue("chest")},
                         {cloud::EncodableValue("videoUrl"), cloud::EncodableValue("")}});
        }
    }

    // The builder is pushed for player "p1". A `source` names a program to copy from, as in
    // open("bad") and open("old"). The wait covers both the quota check and any loading, so a test
    // starts from a settled screen. A failed wait is only an EXPECT, so the screen is still
    // returned.
    CreateWorkoutScreen* open(std::optional<QString> source = std::nullopt) {
        auto* screen = new CreateWorkoutScreen("p1", source);
        m_navigator->push(screen);
        EXPECT_TRUE(testsupport::waitFor([&] { return !screen->isCheckingQuota() && !screen->isLoading(); }));
        return screen;
    }

    // Adds exercises through the picker sheet, ticking them in the order given.
    void addThroughSheet(CreateWorkoutScreen* screen, const QStringList& ids) {
        // The sheet opens from whichever add button the screen shows. A builder with an empty day
        // shows "addExercisesButton", as the first test checks.
        auto* add = screen->findChild<QPushButton*>("addExercisesButton");
        if (add->isVisible())
            QTest::mouseClick(add, Qt::LeftButton);
        else
            QTest::mouseClick(screen->findChild<QPushButton*>("addAnotherExerciseButton"), Qt::LeftButton);
        SelectExerciseSheet* sheet = nullptr;
        ASSERT_TRUE(testsupport::waitFor([&] {
            // The sheet is looked up from the navigator's window, not from the builder. The wait
            // also requires all four seeded rows, so `tapRow` below can find every id.
            sheet = m_navigator->window()->findChild<SelectExerciseSheet*>();
            return sheet != nullptr && sheet->shownIds().size() == 4;
        }));
        // Rows are ticked in the order given, and that order is the order they land in. For
        // example, {"Dips","Bench","Fly"} reads back as "Dips,Bench,Fly,".
        for (const auto& id : ids)
            sheet->tapRow(id);
        auto* confirm = sheet->findChild<QPushButton*>("addSelectedButton");
        // Visibility is taken relative to the sheet, so the check does not hang on whether the
        // sheet's own window is shown yet.
        ASSERT_TRUE(confirm->isVisibleTo(sheet));
        // This counts the rows the current day already has, 0 when the day has no list yet. A day
        // with 2 rows plus {"Fly"} is then awaited at 3 rows, so the helper returns only after the
        // confirm has added exactly the ticked rows.
        const int before =
            screen->days().find(screen->currentDay()) ? screen->days().find(screen->currentDay())->size() : 0;
        confirm->click();
        ASSERT_TRUE(testsupport::waitFor([&] {
            const auto* day = screen->days().find(screen->currentDay());
            return day != nullptr && day->size() == before + ids.size();
        }));
    }

    // Each exercise name is followed by a comma, e.g. "Bench,Dips,". A day with no list yields an
    // empty string, so comparisons can also show a day as empty.
    QString dayNames(CreateWorkoutScreen* screen, int day) {
        QString out;
        if (const auto* list = screen->days().find(day))
            for (const auto& entry : *list)
                out += entry.exercise.exerciseName + ",";
        return out;
    }

    // nullopt means no draft is stored under "workout_draft_p1", and the tests read it as "the
    // draft was removed".
    std::optional<QString> draft() { return Preferences::instance().getString("workout_draft_p1"); }
};

// The clock is pinned to 1 March 2026, so the default duration of 30 days gives 31 March as the
// end date shown.
TEST_F(Builder, StartsWithTheDefaultsAndTheEndDate) {
    toolkit::ManualClock clock(QDateTime(QDate(2026, 3, 1), QTime(9, 0)));
    auto* screen = open();
    EXPECT_EQ(screen->findChild<QLineEdit*>("durationField")->text(), "30");
    EXPECT_EQ(screen->findChild<QLineEdit*>("trainingDaysField")->text(), "3");
    EXPECT_EQ(screen->findChild<QLineEdit*>("restDaysField")->text(), "1");
    // Three default training days give exactly the tabs dayTab1 to dayTab3.
    for (int i = 1; i <= 3; ++i)
        EXPECT_NE(screen->findChild<QPushButton*>(QString("dayTab%1").arg(i)), nullptr);
    EXPECT_EQ(screen->findChild<QPushButton*>("dayTab4"), nullptr);
    EXPECT_TRUE(screen->findChild<QLabel*>("endDateText")->text().endsWith(isolated("2026-03-31")));
    EXPECT_TRUE(screen->findChild<QPushButton*>("addExercisesButton")->isVisible());
    // Letters in the training days give one tab, and so one day for the preview too.
    screen->findChild<QLineEdit*>("trainingDaysField")->setText("abc");
    // Text that is not a number still counts as one training day rather than zero.
    EXPECT_EQ(screen->numbers().trainingDays, 1);
    EXPECT_EQ(screen->findChild<QPushButton*>("dayTab2"), nullptr);
    auto* capped = screen->findChild<QLabel*>("trainingDaysCappedNote");
    EXPECT_FALSE(capped->isVisible());
    screen->findChild<QLineEdit*>("trainingDaysField")->setText("500");
    // "500" is cut down to kMaxTrainingDays, and the note naming that maximum appears. Going back
    // to "30" hides it again, so 30 must stay within the cap.
    EXPECT_EQ(screen->numbers().trainingDays, kMaxTrainingDays);
    EXPECT_TRUE(capped->isVisible());
    EXPECT_EQ(capped->text(), toolkit::tr("msg_training_days_capped", {{"max", kMaxTrainingDays}}));
    screen->findChild<QLineEdit*>("trainingDaysField")->setText("30");
    EXPECT_FALSE(capped->isVisible());
    // On a wide window the editor keeps a form's width, centred.
    m_navigator->resize(1600, 1000);
    // The short wait lets the resize reach the layout before the geometry is read.
    QTest::qWait(50);
    auto* editor = screen->findChild<QWidget*>("builderEditor");
    // The editor's width is bounded by kFormWidth scaled for a 1600-pixel window, and its centre
    // must lie within 2 pixels of the screen's centre.
    EXPECT_LE(editor->width(), kit::px(CreateWorkoutScreen::kFormWidth, ScaleContext::forWidth(1600).scale));
    EXPECT_NEAR(editor->geometry().center().x(), screen->width() / 2, 2);
}

// A coach whose library is empty is not stuck in the picker: it closes, and it leads to a new exercise's
// form.
TEST_F(Builder, AnEmptyPickerClosesOrLeadsToANewExercise) {
    // Removing the seeded exercises leaves the coach's library empty, so the picker shows its
    // "noExercisesText" state.
    for (const char* name : {"Bench", "Fly", "Dips", "Pushup"})
        await(cloud::Store::instance().doc(std::string("exercises/") + name).remove());
    auto* screen = open();
    struct Case {
        const char* button;
        bool opensForm;
    };
    // Both cases run on one builder in turn. The new-exercise case can only start because the
    // close case left the builder as the current screen.
    for (const Case& c : {Case{"pickerCloseButton", false}, Case{"pickerNewExerciseButton", true}}) {
        QTest::mouseClick(screen->findChild<QPushButton*>("addExercisesButton"), Qt::LeftButton);
        // A QPointer is used because closing may delete the dialog. The wait further down accepts
        // either a deleted or a hidden picker.
        QPointer<QDialog> picker;
        QLabel* empty = nullptr;
        ASSERT_TRUE(testsupport::waitFor([&] {
            picker = m_navigator->window()->findChild<QDialog*>("exercisePickerDialog");
            empty = picker ? picker->findChild<QLabel*>("noExercisesText") : nullptr;
            return empty != nullptr && empty->isVisible();
        })) << c.button;
        auto* button = picker->findChild<QPushButton*>(QString::fromLatin1(c.button));
        ASSERT_NE(button, nullptr) << c.button;
        ASSERT_TRUE(button->isVisible()) << c.button;
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(testsupport::waitFor([&] { return picker.isNull() || !picker->isVisible(); }))
            << c.button;
        if (c.opensForm) {
            EXPECT_TRUE(testsupport::waitFor(
                [&] { return qobject_cast<AddExerciseScreen*>(m_navigator->currentScreen()) != nullptr; }));
        } else {
            // After the close case, transitions are finished so that any screen pushed by mistake
            // would now be current and fail the check.
            QTest::qWait(50);
            m_navigator->finishTransitions();
            EXPECT_EQ(m_navigator->currentScreen(), screen);
        }
    }
}

TEST_F(Builder, QuotaTable) {
    struct Case {
        std::optional<qint64> used, max;
        bool blocked;
    };
    // Cases: no numbers is not blocked; 9 of 10 is not blocked; 10 of 10 is blocked; 100 used with
    // no maximum is blocked. The last case's message names 100 as the maximum, through
    // value_or(100).
    for (const auto& c : {Case{std::nullopt, std::nullopt, false}, Case{9, 10, false}, Case{10, 10, true},
                          Case{100, std::nullopt, true}}) {
        setTenant(c.used, c.max);
        auto* screen = open();
        EXPECT_EQ(screen->isQuotaBlocked(), c.blocked);
        if (c.blocked)
            EXPECT_EQ(screen->findChild<QLabel*>("quotaMessage")->text(),
                      toolkit::tr("err_quota_exceeded", {{"max", QString::number(c.max.value_or(100))}}));
        // Each builder is popped so the next case opens a fresh one against the new tenant values.
        m_navigator->pop();
    }
    // The coach's user document is rewritten with only a name. The builder is then blocked with
    // err_no_club_data instead of a quota message.
    setDocument("users/" + m_coachId.toStdString(),
                {{cloud::EncodableValue("name"), cloud::EncodableValue("C")}});
    auto* screen = open();
    EXPECT_TRUE(screen->isQuotaBlocked());
    EXPECT_EQ(screen->findChild<QLabel*>("quotaMessage")->text(), toolkit::tr("err_no_club_data"));
}

TEST_F(Builder, DraftComesBackAfterARestartByteForByte) {
    // The script records every question the builder asks and answers each one with the value set
    // beforehand.
    toolkit::DialogScript script;
    auto* screen = open();
    addThroughSheet(screen, {"Dips", "Bench", "Fly"});
    EXPECT_EQ(dayNames(screen, 0), "Dips,Bench,Fly,");
    screen->findChild<QLineEdit*>("durationField")->setText("45");
    QTest::keyClicks(screen->findChild<QLineEdit*>("dayTitleField"), "Chest");
    // This enters selection mode and ticks the first and third rows, Dips and Fly, as one tri-set.
    // The stored prefix below shows Dips carrying that type.
    screen->toggleSelection();
    screen->setTicked(screen->days().find(0)->at(0).uid, true);
    screen->setTicked(screen->days().find(0)->at(2).uid, true);
    screen->groupSelection("tri_set");
    const auto stored = draft();
    ASSERT_TRUE(stored.has_value());
    // The draft is compared only up to "superSetId", whose value the test does not fix. This pins
    // the field order and the default reps.
    EXPECT_TRUE(stored->startsWith(
        R"({"duration":"45","trainingDays":"3","restDays":"1","dayTitles":{"0":"Chest"},"daysData":{"0":[{"exerciseName":"Dips","exerciseId":"Dips","repsPerSet":["15","12","10","8"],"notes":"","type":"tri_set","superSetId":)"))
        << stored->toStdString();
    // The days are kept to compare the restored rows against after the restart.
    const auto before = screen->days();
    m_navigator->pop();
    // Flushing deferred deletes makes sure the first builder is gone before the preferences are
    // read again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // A restart: the preferences are read again from their file.
    Preferences::instance().reload();
    // The next question is accepted, so the draft is restored.
    script.answer(true);
    auto* again = open();
    ASSERT_TRUE(testsupport::waitFor([&] { return !again->days().isEmpty(); }));
    // Exactly one question is asked, the draft offer.
    ASSERT_EQ(script.asked().size(), 1);
    EXPECT_EQ(script.asked()[0].message, toolkit::tr("draft_workout_desc"));
    EXPECT_EQ(exercisesOf(again->days().entries()[0].second), exercisesOf(before.entries()[0].second));
    EXPECT_EQ(again->findChild<QLineEdit*>("durationField")->text(), "45");
    EXPECT_EQ(again->findChild<QLineEdit*>("dayTitleField")->text(), "Chest");
    // Restoring stores the draft again unchanged, the same string as before.
    EXPECT_EQ(draft(), stored);

    // Discarding removes it: the next builder asks nothing.
    m_navigator->pop();
    // The draft offer is refused this time. The count of asked questions becomes 2, and the third
    // builder asks nothing because the draft is gone.
    script.answer(false);
    open();
    QTest::qWait(50);
    EXPECT_FALSE(draft().has_value());
    m_navigator->pop();
    open();
    QTest::qWait(50);
    EXPECT_EQ(script.asked().size(), 2);
}

// A draft whose only row holds a text "superSetId" cannot be restored. The builder offers only to
// discard it and keeps its defaults.
TEST_F(Builder, CorruptDraftIsOfferedForDiscardingOnly) {
    toolkit::DialogScript script;
    // The value is written directly to the preference, without going through a builder.
    Preferences::instance().setString("workout_draft_p1",
                                      R"({"duration":"40","daysData":{"0":[{"superSetId":"x"}]}})");
    script.answer(false);
    auto* screen = open();
    // After the question appears, 20 ms pass so the discard can take effect before the checks.
    ASSERT_TRUE(testsupport::waitFor([&] { return !script.asked().isEmpty(); }));
    QTest::qWait(20);
    EXPECT_EQ(script.asked()[0].message, toolkit::tr("draft_corrupt_desc"));
    EXPECT_TRUE(screen->days().isEmpty());
    EXPECT_EQ(screen->findChild<QLineEdit*>("durationField")->text(), "30");
    EXPECT_FALSE(draft().has_value());
}

// The copy must fail as a whole: the builder keeps its own row and its duration of 30, not the
// program's 60, and stops loading.
TEST_F(Builder, FailedCopyLeavesTheBuilderAsItWas) {
    // The player's last program has a day the builder cannot read.
    setDocument("programs/bad",
                {{cloud::EncodableValue("playerId"), cloud::EncodableValue("p1")},
                 {cloud::EncodableValue("duration"), cloud::EncodableValue(std::int64_t{60})},
                 {cloud::EncodableValue("createdAt"), cloud::EncodableValue(cloud::Timestamp{5, 0})}});
    setDocument("programs/bad/daily_workouts/d1",
                {{cloud::EncodableValue("dayIndex"), cloud::EncodableValue(std::int64_t{1})},
                 {cloud::EncodableValue("exercises"), cloud::EncodableList{}}});
    // This day's "dayIndex" is text instead of a number, which makes the program unreadable for
    // the builder.
    setDocument("programs/bad/daily_workouts/d2",
                {{cloud::EncodableValue("dayIndex"), cloud::EncodableValue("two")}});
    auto* screen = open();
    // One row is added first, so an unchanged builder can be told apart from an empty one.
    addThroughSheet(screen, {"Bench"});
    const auto before = screen->days();
    QTest::mouseClick(screen->findChild<QPushButton*>("copyLastProgramButton"), Qt::LeftButton);
    // The fixture's shown message is polled until the copy failure text appears.
    ASSERT_TRUE(testsupport::waitFor([&] { return messageText() == toolkit::tr("err_copy_failed"); }));
    EXPECT_EQ(screen->days(), before);
    EXPECT_EQ(screen->findChild<QLineEdit*>("durationField")->text(), "30");
    EXPECT_FALSE(screen->isLoading());

    // Opened to copy that program for this player: nothing of it arrives.
    m_navigator->pop();
    // Opening with "bad" as the source gives a builder with no days and the default duration.
    auto* copy = open(QString("bad"));
    EXPECT_TRUE(copy->days().isEmpty());
    EXPECT_EQ(copy->findChild<QLineEdit*>("durationField")->text(), "30");
}

// A program with only a "playerId", here another player's, still lends its days. Duration,
// training days and rest days fall back to 30, 3 and 1.
TEST_F(Builder, CopyOfAProgramWithoutNumbersTakesTheDefaults) {
    setDocument("programs/old", {{cloud::EncodableValue("playerId"), cloud::EncodableValue("p9")}});
    setDocument("programs/old/daily_workouts/d1",
                {{cloud::EncodableValue("dayIndex"), cloud::EncodableValue(std::int64_t{2})},
                 {cloud::EncodableValue("title"), cloud::EncodableValue("Legs")},
                 {cloud::EncodableValue("exercises"),
                  cloud::EncodableList{cloud::EncodableValue(
                      WorkoutExercise("Squat", "e", {"5"}, "", "super_set", 3).toMap())}}});
    // The stored "dayIndex" 2 shows up as builder day 1, with its title "Legs". Copying also
    // writes a draft at once.
    auto* screen = open(QString("old"));
    EXPECT_EQ(screen->findChild<QLineEdit*>("durationField")->text(), "30");
    EXPECT_EQ(screen->findChild<QLineEdit*>("trainingDaysField")->text(), "3");
    EXPECT_EQ(screen->findChild<QLineEdit*>("restDaysField")->text(), "1");
    EXPECT_EQ(dayNames(screen, 1), "Squat,");
    EXPECT_EQ(screen->dayTitles().value(1), "Legs");
    EXPECT_TRUE(draft().has_value());
}

// The builder's rows, its buttons, the preview and the library draw line icons: no picture character
// stands in for one, and every button that shows only an icon still names itself.
TEST_F(Builder, ScreensDrawLineIconsInsteadOfPictureCharacters) {
    auto* screen = open();
    // A single training day keeps all three rows on one tab.
    screen->findChild<QLineEdit*>("trainingDaysField")->setText("1");
    addThroughSheet(screen, {"Bench", "Fly", "Dips"});
    // A note on the first row, through its edit button and the set dialog.
    QTest::mouseClick(screen->findChild<QToolButton*>("editButton1"), Qt::LeftButton);
    QDialog* sets = nullptr;
    ASSERT_TRUE(testsupport::waitFor([&] {
        sets = m_navigator->window()->findChild<QDialog*>("exerciseSetDialog");
        return sets != nullptr && sets->isVisible();
    }));
    sets->findChild<QPlainTextEdit*>("setNotesField")->setPlainText("Slow on the way down");
    sets->findChild<QPushButton*>("setDialogSave")->click();
    ASSERT_TRUE(
        testsupport::waitFor([&] { return !screen->days().find(0)->front().exercise.notes.isEmpty(); }));
    // Grouping the first two rows makes the first row show "unlinkButton1". The loop below then
    // covers an unlink, a replace, an edit and a delete button.
    screen->toggleSelection();
    screen->findChild<QCheckBox*>("entryTick1")->setChecked(true);
    screen->findChild<QCheckBox*>("entryTick2")->setChecked(true);
    screen->groupSelection("super_set");
    ASSERT_NE(screen->findChild<QToolButton*>("unlinkButton1"), nullptr);
    // An empty string means no picture character was found anywhere in the screen.
    EXPECT_EQ(torvel::testing::pictureTextsIn(screen), std::string());
    for (const char* name : {"unlinkButton1", "replaceButton1", "editButton1", "deleteButton3"}) {
        auto* tool = screen->findChild<QToolButton*>(name);
        ASSERT_NE(tool, nullptr) << name;
        EXPECT_FALSE(tool->icon().isNull()) << name;
        EXPECT_TRUE(tool->text().isEmpty()) << name;
        EXPECT_FALSE(tool->accessibleName().isEmpty()) << name;
        // An icon-only button's tooltip equals its accessible name, so the two cannot drift apart.
        EXPECT_EQ(tool->toolTip(), tool->accessibleName()) << name;
    }
    for (const char* name : {"addAnotherExerciseButton", "selectionToggle"})
        EXPECT_FALSE(screen->findChild<QPushButton*>(name)->icon().isNull()) << name;

    QTest::mouseClick(screen->findChild<QPushButton*>("previewProgramButton"), Qt::LeftButton);
    ASSERT_TRUE(waitForScreen<ProgramPreviewScreen>());
    auto* preview = m_navigator->currentScreen();
    EXPECT_EQ(torvel::testing::pictureTextsIn(preview), std::string());
    for (const char* name : {"editProgramButton", "confirmSaveButton"})
        EXPECT_FALSE(preview->findChild<QPushButton*>(name)->icon().isNull()) << name;
    m_navigator->pop();
    // Finishing the transition makes the builder the current screen again before the picker opens.
    m_navigator->finishTransitions();

    // The picker sheet, with a row ticked.
    QTest::mouseClick(screen->findChild<QPushButton*>("addAnotherExerciseButton"), Qt::LeftButton);
    SelectExerciseSheet* sheet = nullptr;
    ASSERT_TRUE(testsupport::waitFor([&] {
        sheet = m_navigator->window()->findChild<SelectExerciseSheet*>();
        return sheet != nullptr && sheet->shownIds().size() == 4;
    }));
    sheet->tapRow("Pushup");
    EXPECT_EQ(torvel::testing::pictureTextsIn(sheet), std::string());
    EXPECT_FALSE(sheet->findChild<QPushButton*>("addSelectedButton")->icon().isNull());
    // The sheet's window is the picker dialog. Rejecting it closes the picker without adding
    // Pushup.
    auto* picker = qobject_cast<QDialog*>(sheet->window());
    ASSERT_NE(picker, nullptr);
    picker->reject();

    // Bench is rewritten with notes and a video link, so its library card shows "videoBadge".
    setDocument("exercises/Bench",
                {{cloud::EncodableValue("name"), cloud::EncodableValue("Bench")},
                 {cloud::EncodableValue("coachId"), text(m_coachId)},
                 {cloud::EncodableValue("targetMuscle"), cloud::EncodableValue("chest")},
                 {cloud::EncodableValue("notes"), cloud::EncodableValue("Elbows in")},
                 {cloud::EncodableValue("videoUrl"), cloud::EncodableValue("https://v.example/1")}});
    // The library is opened with no first argument and "All", and the test waits until Bench's
    // card is built.
    auto* library = new ExercisesListScreen(std::nullopt, "All");
    m_navigator->push(library);
    ASSERT_TRUE(
        testsupport::waitFor([&] { return library->findChild<QWidget*>("exerciseCard_Bench") != nullptr; }));
    EXPECT_EQ(torvel::testing::pictureTextsIn(library), std::string());
    for (const char* name : {"editExerciseButton", "deleteExerciseButton"}) {
        auto* tool = library->findChild<QToolButton*>(name);
        EXPECT_FALSE(tool->icon().isNull()) << name;
        EXPECT_FALSE(tool->accessibleName().isEmpty()) << name;
    }
    EXPECT_FALSE(library->findChild<QLabel*>("videoBadge")->pixmap().isNull());

    // The exercise form, through the library's add button: a picked muscle and an entered link.
    QTest::mouseClick(library->findChild<QPushButton*>("addExerciseFab"), Qt::LeftButton);
    // The form's page is taken as the current screen, so the transition is finished first. It must
    // differ from the library.
    m_navigator->finishTransitions();
    QWidget* form = m_navigator->currentScreen();
    ASSERT_NE(form, library);
    auto* chest = form->findChild<QPushButton*>("muscleChip_chest");
    ASSERT_NE(chest, nullptr);
    QTest::mouseClick(chest, Qt::LeftButton);
    form->findChild<QLineEdit*>("videoLinkField")->setText("https://v.example/2");
    EXPECT_EQ(torvel::testing::pictureTextsIn(form), std::string());
    EXPECT_FALSE(chest->icon().isNull());
    EXPECT_FALSE(form->findChild<QPushButton*>("previewVideoButton")->icon().isNull());
}

TEST_F(Builder, TicksClearOnDaySwitchAndDeletionAndUngroupingSavesTheDraft) {
    auto* screen = open();
    addThroughSheet(screen, {"Bench", "Fly", "Dips", "Pushup"});
    struct Step {
        const char* name;
        std::function<void()> interrupt;
    };
    // The two interruptions are switching to day 2 and back, and deleting a row. Each must drop
    // the two ticks made just before it.
    const Step steps[] = {{"DaySwitch",
                           [&] {
                               screen->selectDay(1);
                               screen->selectDay(0);
                           }},
                          {"Deletion", [&] { screen->deleteExercise(3); }}};
    for (const auto& step : steps) {
        screen->toggleSelection();
        auto* tick1 = screen->findChild<QCheckBox*>("entryTick1");
        ASSERT_NE(tick1, nullptr) << step.name;
        tick1->setChecked(true);
        screen->findChild<QCheckBox*>("entryTick2")->setChecked(true);
        EXPECT_EQ(screen->selectedUids().size(), 2) << step.name;
        step.interrupt();
        EXPECT_TRUE(screen->selectedUids().isEmpty()) << step.name;
        // Grouping with no ticks must leave every row of the first day without a "superSetId".
        screen->groupSelection("circuit");
        for (const auto& entry : *screen->days().find(0))
            EXPECT_FALSE(entry.exercise.superSetId.has_value()) << step.name;
        // Selection mode is left at the end of each step, so the next step's toggle turns it on
        // again.
        screen->toggleSelection();
    }
    // Group two, then unlink through the row's button: the draft follows at once.
    screen->toggleSelection();
    screen->findChild<QCheckBox*>("entryTick1")->setChecked(true);
    screen->findChild<QCheckBox*>("entryTick3")->setChecked(true);
    // Ticking rows 1 and 3 moves the third row up beside the first. The names read
    // "Bench,Dips,Fly,", and the draft records the super-set at once.
    screen->groupSelection("super_set");
    EXPECT_EQ(dayNames(screen, 0), "Bench,Dips,Fly,");
    EXPECT_TRUE(draft()->contains(R"("type":"super_set")"));
    auto* unlink = screen->findChild<QToolButton*>("unlinkButton1");
    ASSERT_NE(unlink, nullptr);
    QTest::mouseClick(unlink, Qt::LeftButton);
    // 20 ms pass so the unlink reaches the draft. Both the type and the group id must be gone.
    QTest::qWait(20);
    EXPECT_FALSE(draft()->contains(R"("type":"super_set")"));
    EXPECT_FALSE(draft()->contains(R"("superSetId":1)"));
}

TEST_F(Builder, PreviewNeedsEveryDayAndItsClosingRemovesTheDraft) {
    auto* screen = open();
    addThroughSheet(screen, {"Bench"});
    // Two training days with only the first filled stop the preview with err_empty_day for day 2,
    // and the builder stays current.
    screen->findChild<QLineEdit*>("trainingDaysField")->setText("2");
    QTest::mouseClick(screen->findChild<QPushButton*>("previewProgramButton"), Qt::LeftButton);
    EXPECT_EQ(messageText(), toolkit::tr("err_empty_day", {{"day", 2}}));
    EXPECT_EQ(m_navigator->currentScreen(), screen);
    // Going back to one day makes the preview possible. The draft must exist before it opens, so
    // its removal afterwards is meaningful.
    screen->findChild<QLineEdit*>("trainingDaysField")->setText("1");
    ASSERT_TRUE(draft().has_value());
    QTest::mouseClick(screen->findChild<QPushButton*>("previewProgramButton"), Qt::LeftButton);
    ASSERT_TRUE(waitForScreen<ProgramPreviewScreen>());
    auto* preview = qobject_cast<ProgramPreviewScreen*>(m_navigator->currentScreen());
    QTest::mouseClick(preview->findChild<QPushButton*>("editProgramButton"), Qt::LeftButton);
    // "Edit" in the preview returns to this same builder. By then the draft has been removed while
    // the day's rows are kept.
    ASSERT_TRUE(testsupport::waitFor([&] { return current() == screen && !screen->isLoading(); }));
    EXPECT_FALSE(draft().has_value());
    EXPECT_EQ(dayNames(screen, 0), "Bench,");
}

TEST_F(Builder, SavingThroughThePreviewStoresTheProgramAndClosesBoth) {
    toolkit::ManualClock clock(QDateTime(QDate(2026, 3, 1), QTime(9, 0)));
    // The plain widget stands beneath the builder, so `routes` counts the stack the save must
    // return to.
    m_navigator->push(new QWidget);  // the player's profile under the builder
    const int routes = m_navigator->routeCount();
    auto* screen = open();
    // The day title "Push" is typed while the first day is current. The second day gets no title,
    // so it is stored under default_workout_title.
    screen->findChild<QLineEdit*>("trainingDaysField")->setText("2");
    QTest::keyClicks(screen->findChild<QLineEdit*>("dayTitleField"), "Push");
    addThroughSheet(screen, {"Bench", "Dips"});
    QTest::mouseClick(screen->findChild<QPushButton*>("dayTab2"), Qt::LeftButton);
    ASSERT_EQ(screen->currentDay(), 1);
    addThroughSheet(screen, {"Fly"});
    ASSERT_TRUE(draft().has_value());

    auto* toPreview = screen->findChild<QPushButton*>("previewProgramButton");
    QTest::mouseClick(toPreview, Qt::LeftButton);
    // Busy buttons show their ring in place of the label.
    EXPECT_TRUE(toPreview->text().isEmpty());
    EXPECT_TRUE(toPreview->findChild<QWidget*>("busyRing")->isVisible());
    ASSERT_TRUE(waitForScreen<ProgramPreviewScreen>());
    auto* preview = qobject_cast<ProgramPreviewScreen*>(m_navigator->currentScreen());
    // The banner counts the days in the language's plural (the Arabic dual here) from the reading start.
    ASSERT_EQ(m_localization->locale(), "ar");
    auto* banner = preview->findChild<QLabel*>("previewBanner");
    EXPECT_TRUE(banner->text().endsWith(QString::fromUtf8("أنت تراجع يومَي تدريب.")))
        << banner->text().toStdString();
    // The banner is aligned right in absolute terms, so its alignment is not mirrored back by the
    // right-to-left layout.
    EXPECT_EQ(banner->alignment() & (Qt::AlignRight | Qt::AlignAbsolute), Qt::AlignRight | Qt::AlignAbsolute);
    // The text opens with U+200F, the right-to-left mark.
    EXPECT_EQ(banner->text().front(), QChar(0x200F));
    // The QPointer turns null once the builder is deleted, which the wait below requires together
    // with the original route count.
    QPointer<CreateWorkoutScreen> builder(screen);
    auto* confirm = preview->findChild<QPushButton*>("confirmSaveButton");
    QTest::mouseClick(confirm, Qt::LeftButton);
    EXPECT_TRUE(confirm->text().isEmpty());
    EXPECT_TRUE(confirm->findChild<QWidget*>("busyRing")->isVisible());
    ASSERT_TRUE(testsupport::waitFor([&] { return m_navigator->routeCount() == routes && !builder; }))
        << messageText().toStdString();
    // Whatever the builder left to do after the preview closed has run.
    QTest::qWait(50);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(messageText(), toolkit::tr("msg_program_saved_success"));
    EXPECT_FALSE(draft().has_value());
    EXPECT_FALSE(Preferences::instance().getString("workout_draft_p1").has_value());

    // Exactly one program is stored for "p1".
    const auto programs = await(cloud::Store::instance()
                                    .collection("programs")
                                    .where("playerId", cloud::Op::Equal, cloud::EncodableValue("p1"))
                                    .get());
    ASSERT_EQ(programs.size(), 1u);
    const auto& program = programs.documents.front();
    EXPECT_EQ(program.get("coachId"), text(m_coachId));
    // The stored training days (2) and the untouched default duration (30) are integers, not the
    // text of the fields.
    EXPECT_EQ(program.get("trainingDays"), cloud::EncodableValue(std::int64_t{2}));
    EXPECT_EQ(program.get("duration"), cloud::EncodableValue(std::int64_t{30}));
    const auto days = await(
        cloud::Store::instance().doc(program.path).collection("daily_workouts").orderBy("dayIndex").get());
    ASSERT_EQ(days.size(), 2u);
    QStringList shown;
    for (const auto& day : days.documents) {
        const auto* title = day.data.at(cloud::EncodableValue("title")).getIf<std::string>();
        // A day without a "title" contributes an empty prefix before the colon.
        QString line = QString::fromStdString(title ? *title : std::string()) + ":";
        for (const auto& item :
             *day.data.at(cloud::EncodableValue("exercises")).getIf<cloud::EncodableList>())
            line += WorkoutExercise::fromMap(*item.getIf<cloud::EncodableMap>()).exerciseName + ",";
        shown << line;
    }
    EXPECT_EQ(shown, QStringList({"Push:Bench,Dips,", toolkit::tr("default_workout_title") + ":Fly,"}));
    // "usedWorkouts" goes from the 0 set in SetUp to 1 after a single save.
    EXPECT_EQ(document("tenants/gym1").get("usedWorkouts"), cloud::EncodableValue(std::int64_t{1}));
}

// Port 9 on the loopback address refuses at once, so Bench has a video that never loads. Fly keeps
// its empty link.
TEST_F(Builder, PickerCheckBoxTicksLikeItsRowInBothDirections) {
    // Bench has a video behind an address that refuses at once; Fly has none.
    setDocument("exercises/Bench",
                {{cloud::EncodableValue("name"), cloud::EncodableValue("Bench")},
                 {cloud::EncodableValue("coachId"), text(m_coachId)},
                 {cloud::EncodableValue("targetMuscle"), cloud::EncodableValue("chest")},
                 {cloud::EncodableValue("videoUrl"), cloud::EncodableValue("http://127.0.0.1:9/bench.mp4")}});
    m_navigator->push(new QWidget);  // the player's profile under the builder
    // Each locale gets its own builder, and the check box is expected at the row's trailing edge
    // for that language.
    for (const char* locale : {"en", "ar"}) {
        m_localization->setLocale(locale);
        const bool rtl = QString(locale) == "ar";
        // A QPointer lets the end of the loop confirm the builder was deleted.
        QPointer<CreateWorkoutScreen> screen(open());
        QTest::mouseClick(screen->findChild<QPushButton*>("addExercisesButton"), Qt::LeftButton);
        SelectExerciseSheet* sheet = nullptr;
        ASSERT_TRUE(testsupport::waitFor([&] {
            sheet = m_navigator->window()->findChild<SelectExerciseSheet*>();
            return sheet != nullptr && sheet->shownIds().size() == 4;
        }));
        auto* list = sheet->findChild<QListWidget*>("exerciseList");
        ASSERT_TRUE(testsupport::waitFor([&] { return list->isVisible(); }));
        // The routes are counted with the sheet already open, so a video page opening would raise
        // the count by one.
        const int routes = m_navigator->routeCount();
        // `rowOf` maps an id to its row rectangle through the sheet's shown order. It is read
        // again each time because the list can scroll.
        auto rowOf = [&](const QString& id) {
            return list->visualItemRect(list->item(sheet->shownIds().indexOf(id)));
        };
        for (const QString id : {"Bench", "Fly"}) {
            for (const bool ticked : {true, false}) {
                // Where the box stands now: the bottom button coming and going moves the list's scroll bar.
                QTest::qWait(30);
                const QRect row = rowOf(id);
                const QRect box = sheet->checkBoxRect(id);
                ASSERT_FALSE(box.isEmpty()) << locale;
                // The box stands at the row's end: the right in English, the left in Arabic.
                if (rtl)
                    EXPECT_LT(box.right(), row.left() + row.width() / 4) << locale;
                else
                    EXPECT_GT(box.left(), row.right() - row.width() / 4) << locale;
                // The box centre is already in viewport coordinates, so the click lands on the box
                // itself.
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.center());
                const bool chosen =
                    std::any_of(sheet->selectedExercises().begin(), sheet->selectedExercises().end(),
                                [&](const PickedExercise& e) { return e.id == id; });
                EXPECT_EQ(chosen, ticked) << locale << " " << id.toStdString();
                EXPECT_EQ(sheet->isTickedShown(id), ticked) << locale << " " << id.toStdString();
                // Clicking the box never opens a video, not even Bench's.
                EXPECT_EQ(m_navigator->routeCount(), routes) << "no video opens from the box";
                // The box is drawn where it is clicked: filled blue when ticked.
                QTest::qWait(30);
                const QRect now = sheet->checkBoxRect(id);
                const QImage shot = sheet->grab().toImage();
                const QColor drawn = shot.pixelColor(list->viewport()->mapTo(
                    sheet, QPoint(now.center().x(), now.top() + now.height() / 5 + 1)));
                EXPECT_EQ(drawn == kit::blue(700), ticked) << locale << " " << id.toStdString();
            }
        }
        // The leading circle: without a video it is part of the row; with one it plays the video.
        const int lead = list->iconSize().width() / 2 + 4;
        auto circleOf = [&](const QString& id) {
            const QRect row = rowOf(id);
            return QPoint(rtl ? row.right() - lead : row.left() + lead, row.center().y());
        };
        QTest::qWait(30);
        // Fly was left unticked by the loop, and clicking its circle ticks it, because without a
        // video the circle counts as part of the row.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, circleOf("Fly"));
        EXPECT_TRUE(sheet->isTickedShown("Fly")) << locale;
        QTest::qWait(30);
        // Bench's circle plays its video instead of ticking: Bench stays unticked and one route is
        // added.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, circleOf("Bench"));
        EXPECT_FALSE(sheet->isTickedShown("Bench")) << locale;
        EXPECT_EQ(m_navigator->routeCount(), routes + 1) << locale;
        m_navigator->pop();  // the video page
        QPointer<SelectExerciseSheet> open(sheet);
        // Popping the builder while its sheet is open must delete both the builder and the sheet.
        m_navigator->pop();  // the builder, with its sheet open: the sheet goes with it
        ASSERT_TRUE(testsupport::waitFor([&] { return screen.isNull() && open.isNull(); })) << locale;
    }
}

TEST_F(Builder, ClosingTheBuilderWhileItWaitsLeavesEverythingAsItWas) {
    // Closed at once, while its quota check is on its way; then while its picker sheet waits, and while its
    // copy of the last program does. None of them shows or stores anything afterwards.
    m_navigator->push(new QWidget);  // the player's profile under the builder
    const int routes = m_navigator->routeCount();
    // The builder is constructed directly rather than through `open`, so its quota check is still
    // pending when it is closed.
    QPointer<CreateWorkoutScreen> first(new CreateWorkoutScreen("p1"));
    m_navigator->push(first);
    ASSERT_TRUE(first->isCheckingQuota());
    m_navigator->pop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    // 200 ms give the pending quota answer time to arrive after the builder is gone.
    QTest::qWait(200);
    QPointer<CreateWorkoutScreen> second(open());
    QTest::mouseClick(second->findChild<QPushButton*>("addExercisesButton"), Qt::LeftButton);
    QPointer<SelectExerciseSheet> sheet;
    ASSERT_TRUE(testsupport::waitFor(
        [&] { return (sheet = m_navigator->window()->findChild<SelectExerciseSheet*>()) != nullptr; }));
    m_navigator->pop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(second.isNull());
    // The sheet may close later than its builder, so it is waited for rather than checked at once.
    EXPECT_TRUE(testsupport::waitFor([&] { return sheet.isNull(); })) << "the sheet closes with its builder";
    QPointer<CreateWorkoutScreen> third(open());
    QTest::mouseClick(third->findChild<QPushButton*>("copyLastProgramButton"), Qt::LeftButton);
    // The copy is still loading when the builder is popped.
    EXPECT_TRUE(third->isLoading());
    m_navigator->pop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(third.isNull());
    QTest::qWait(200);
    // After the copy's answer has had time to arrive, the stack is back at the profile, with no
    // message and no draft.
    EXPECT_EQ(m_navigator->routeCount(), routes);
    EXPECT_EQ(messageText(), QString());
    EXPECT_FALSE(draft().has_value());
}

TEST_F(Builder, TwoGroupsInOneMillisecondKeepApart) {
    // With the clock pinned, both groups are made at the same instant, yet their ids must still
    // differ.
    toolkit::ManualClock clock(QDateTime(QDate(2026, 3, 1), QTime(9, 0)));
    auto* screen = open();
    addThroughSheet(screen, {"Bench", "Fly", "Dips", "Pushup"});
    // With `first` at 1 and then 3, rows 1 with 2 and rows 3 with 4 become two separate
    // super-sets. `exerciseBlocks` must then count two blocks, not one.
    for (int first : {1, 3}) {
        screen->toggleSelection();
        screen->findChild<QCheckBox*>(QString("entryTick%1").arg(first))->setChecked(true);
        screen->findChild<QCheckBox*>(QString("entryTick%1").arg(first + 1))->setChecked(true);
        screen->groupSelection("super_set");
    }
    const auto& day = *screen->days().find(0);
    EXPECT_EQ(day[0].exercise.superSetId, day[1].exercise.superSetId);
    EXPECT_EQ(day[2].exercise.superSetId, day[3].exercise.superSetId);
    EXPECT_NE(day[1].exercise.superSetId, day[2].exercise.superSetId);
    EXPECT_EQ(exerciseBlocks(exercisesOf(day)).size(), 2);
}

}  // namespace
}  // namespace torvel::training
