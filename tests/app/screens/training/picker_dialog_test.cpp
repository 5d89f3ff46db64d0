// The set dialog's fields and answer, and the exercise picker's filters, labels and choices.

#include "tests/app/screens/training/training_fixture.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/screens/training/exercise_rules.h"
#include "app/screens/training/exercise_set_dialog.h"
#include "app/screens/training/select_exercise_sheet.h"
#include "tests/support/wait_for.h"

namespace torvel::training {
namespace {

namespace toolkit = platform::toolkit;
using cloud::EncodableValue;

// The fixture is used as it is; its navigator hosts the dialogs, and messageText reads back
// whatever message the code last showed.
class SetDialog : public TrainingFixture {};

TEST_F(SetDialog, TheSetsFieldBringsTheRepFieldsAlong) {
    ExerciseSetDialog dialog(m_navigator.get(), "Bench", "normal");
    auto* sets = dialog.findChild<QLineEdit*>("setsField");
    struct Step {
        const char* text;
        int fields;
    };
    // "25" yields 20 fields, so the count is capped at twenty; "-1", "x" and "" yield none, and
    // the typed text is never rewritten.
    for (const auto& step : {Step{"3", 3}, Step{"5", 5}, Step{"2", 2}, Step{"25", 20}, Step{"-1", 0},
                             Step{"x", 0}, Step{"", 0}, Step{"4", 4}}) {
        sets->setText(step.text);
        EXPECT_EQ(dialog.repFieldCount(), step.fields) << step.text;
        EXPECT_EQ(sets->text(), step.text);
    }
    // Fields that stay keep their text; fields that come back are empty.
    dialog.findChild<QLineEdit*>("repField1")->setText("12");
    dialog.findChild<QLineEdit*>("repField4")->setText("6");
    // Going down to two sets drops fields 3 and 4, and going back up to four rebuilds them empty,
    // while field 1 keeps "12".
    sets->setText("2");
    sets->setText("4");
    EXPECT_EQ(dialog.findChild<QLineEdit*>("repField1")->text(), "12");
    EXPECT_EQ(dialog.findChild<QLineEdit*>("repField4")->text(), "");
}

TEST_F(SetDialog, SavesTheFilledRepsOrRefuses) {
    struct Case {
        QStringList reps;
        QStringList answer;  // empty: refused
    };
    // A blank field is skipped, but only an exactly empty one: " " counts as filled; all blank
    // fields, or no sets at all, are refused.
    for (const auto& c : {Case{{"12", "", "10"}, {"12", "10"}}, Case{{"", ""}, {}}, Case{{}, {}},
                          Case{{" ", "8"}, {" ", "8"}}}) {
        ExerciseSetDialog dialog(m_navigator.get(), "Bench", "custom_type");
        // The set count is typed first so that the rep fields exist before they are filled.
        dialog.findChild<QLineEdit*>("setsField")->setText(QString::number(c.reps.size()));
        for (int i = 0; i < c.reps.size(); ++i)
            dialog.findChild<QLineEdit*>(QString("repField%1").arg(i + 1))->setText(c.reps[i]);
        dialog.findChild<QPushButton*>("setDialogSave")->click();
        if (c.answer.isEmpty()) {
            EXPECT_FALSE(dialog.answer().has_value());
            EXPECT_EQ(messageText(), toolkit::tr("err_fill_reps"));
        } else {
            ASSERT_TRUE(dialog.answer().has_value());
            EXPECT_EQ(dialog.answer()->repsPerSet, c.answer);
            // The type given at construction is returned as it is, even if it is not one of the
            // known types; notes were never typed, so they stay empty.
            EXPECT_EQ(dialog.answer()->type, "custom_type");
            EXPECT_EQ(dialog.answer()->notes, "");
        }
    }
    // Opening with reps shows them all, even beyond twenty.
    QStringList many;
    for (int i = 0; i < 22; ++i)
        many << QString::number(i);
    // Reps given at construction bypass the twenty-field cap that applies when the count is typed.
    ExerciseSetDialog full(m_navigator.get(), "Bench", "drop_set", many, "slow");
    EXPECT_EQ(full.repFieldCount(), 22);
    EXPECT_EQ(full.findChild<QLineEdit*>("setsField")->text(), "22");
    EXPECT_EQ(full.findChild<QPlainTextEdit*>("setNotesField")->toPlainText(), "slow");
}

TEST(PickerLabels, FollowTheMuscleTable) {
    struct Case {
        const char* stored;
        QString shown;
    };
    // Stored values are trimmed, and case and plural are ignored before the muscle table is
    // consulted; biceps and triceps get fixed English labels, and an unknown value, empty
    // included, is shown as it is.
    for (const auto& c :
         {Case{"chest", toolkit::tr("muscle_chest")}, Case{" Legs ", toolkit::tr("muscle_leg")},
          Case{"ARMS", toolkit::tr("muscle_arm")}, Case{"abdominal", toolkit::tr("muscle_abs")},
          Case{"biceps", "Biceps"}, Case{"Tricep", "Triceps"}, Case{"butt", "butt"}, Case{"", ""}}) {
        EXPECT_EQ(pickerMuscleLabel(c.stored), c.shown) << c.stored;
    }
    EXPECT_EQ(libraryMuscleLabel("neck"), toolkit::tr("muscle_neck"));
    // The library table is separate: "legs" has no entry there and comes back unchanged.
    EXPECT_EQ(libraryMuscleLabel("legs"), "legs");
    // No muscle gives the key "other"; a present one is trimmed and lower-cased.
    EXPECT_EQ(tileMuscleKey(std::nullopt), "other");
    EXPECT_EQ(tileMuscleKey(QString(" Chest ")), "chest");
}

class Picker : public TrainingFixture {
  protected:
    // Each added exercise belongs to the fixture's coach, so the sheet should list it.
    void add(const char* id, const char* name, const char* muscle) {
        setDocument(std::string("exercises/") + id,
                    {{EncodableValue("name"), EncodableValue(name)},
                     {EncodableValue("coachId"), text(m_coachId)},
                     {EncodableValue("targetMuscle"), EncodableValue(muscle)}});
    }
};

TEST_F(Picker, FiltersByNameAndChipAndKeepsTicksInOrder) {
    add("a", "Back Squat", " Leg ");
    add("b", "leg press", "legs");
    add("c", "Bench", "chest");
    // This exercise belongs to another coach, so the sheet must show only the three others.
    setDocument("exercises/other", {{EncodableValue("name"), EncodableValue("Squat")},
                                    {EncodableValue("coachId"), EncodableValue("someoneElse")},
                                    {EncodableValue("targetMuscle"), EncodableValue("leg")}});
    SelectExerciseSheet sheet(true, m_navigator.get());
    // Rows load asynchronously, so the test waits until all three are shown.
    ASSERT_TRUE(testsupport::waitFor([&] { return sheet.shownIds().size() == 3; }));
    auto* search = sheet.findChild<QLineEdit*>("exerciseSearchField");
    struct Case {
        const char* search;
        std::optional<QString> muscle;
        QStringList ids;
    };
    // The search is a case-insensitive substring match and is not trimmed, so "squat " finds
    // nothing; the "leg" chip catches " Leg " but not "legs", so the chip does not use the label
    // table.
    for (const auto& c : {Case{"SQU", std::nullopt, {"a"}}, Case{"", QString("leg"), {"a"}},
                          Case{"e", QString("chest"), {"c"}}, Case{"squat ", std::nullopt, {}},
                          Case{"", std::nullopt, {"a", "b", "c"}}}) {
        search->setText(c.search);
        sheet.setMuscle(c.muscle);
        auto ids = sheet.shownIds();
        // Sorting the ids leaves the display order out of the comparison.
        ids.sort();
        EXPECT_EQ(ids, c.ids) << c.search;
    }
    QList<PickedExercise> chosen;
    QObject::connect(&sheet, &SelectExerciseSheet::chosen,
                     [&](const QList<PickedExercise>& list) { chosen = list; });
    // The emitted list follows the order of ticking, C before A, not the order of the rows.
    sheet.tapRow("c");
    sheet.tapRow("a");
    search->setText("zzz");  // hidden ticks stay ticked
    EXPECT_TRUE(sheet.findChild<QPushButton*>("addSelectedButton")->isVisibleTo(&sheet));
    sheet.findChild<QPushButton*>("addSelectedButton")->click();
    EXPECT_EQ(chosen, (QList<PickedExercise>{{"Bench", "c"}, {"Back Squat", "a"}}));
    // Tapping a ticked row unticks it; with no ticks left, the add button hides.
    sheet.tapRow("c");
    sheet.tapRow("a");
    EXPECT_FALSE(sheet.findChild<QPushButton*>("addSelectedButton")->isVisibleTo(&sheet));

    // With false, the sheet emits a single choice as soon as a row is tapped, without the add
    // button.
    SelectExerciseSheet single(false, m_navigator.get());
    ASSERT_TRUE(testsupport::waitFor([&] { return single.shownIds().size() == 3; }));
    QObject::connect(&single, &SelectExerciseSheet::chosen,
                     [&](const QList<PickedExercise>& list) { chosen = list; });
    single.tapRow("b");
    EXPECT_EQ(chosen, (QList<PickedExercise>{{"leg press", "b"}}));
}

}  // namespace
}  // namespace torvel::training
