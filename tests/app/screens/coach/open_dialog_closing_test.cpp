// A screen closed while one of its dialogs is open (the coach signed out, a tab was rebuilt): the dialog
// goes with the screen, the step that awaited the dialog ends (no awaiting task is left behind, none goes
// on with the freed screen), and the screen under it stays. Each dialog is opened through the buttons a
// coach presses, from the player's profile where the path starts there.

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialog>
#include <QImage>
#include <QPointer>

#include "app/screens/admin/manage_ads_screen.h"
#include "app/screens/coach/add_player_screen.h"
#include "app/screens/coach/player_profile_screen.h"
#include "app/screens/training/select_exercise_sheet.h"
#include "app/utils/dialog_answer.h"
#include "app/utils/image_picker.h"
#include "platform/plugins/preferences/preferences.h"
#include "tests/app/screens/coach/player_fixture.h"

namespace {

// Declared ahead because DialogCase's functions take the fixture by reference before its class is
// defined.
class ClosingWithADialogOpen;

// One row of the table: open pushes the screen that will be closed, press drives it until the
// dialog named by dialog shows.
struct DialogCase {
    const char* name;
    // Opens the screen that will be closed (pushed on the navigator) and answers it.
    std::function<QWidget*(ClosingWithADialogOpen&)> open;
    // Presses what opens the dialog.
    std::function<void(ClosingWithADialogOpen&, QWidget* screen)> press;
    // The object name of the dialog that must then be open.
    const char* dialog;
};

// gtest calls this to name a failing case, so only the name is printed and not the raw bytes of
// the std::function members.
void PrintTo(const DialogCase& c, std::ostream* out) {
    *out << c.name;
}

// Fills the new player's form with the address `email` and saves it.
void savePlayerForm(QWidget* screen, const QString& email) {
    // Every field gets a valid value, so only the email differs between the two cases that save
    // this form: the coach's own address, which CoachFixture already made an account for, or a
    // fresh one.
    const std::vector<std::pair<const char*, QString>> typed{{"emailField", email},
                                                             {"passwordField", QStringLiteral("secret9")},
                                                             {"nameField", QStringLiteral("Sami")},
                                                             {"phoneField", QStringLiteral("0770")},
                                                             {"ageField", QStringLiteral("30")},
                                                             {"weightField", QStringLiteral("80")},
                                                             {"heightField", QStringLiteral("180")}};
    // Fields are found by object name; a name the form lacks would give findChild a null pointer
    // here.
    for (const auto& [name, text] : typed)
        screen->findChild<QLineEdit*>(QString::fromLatin1(name))->setText(text);
    screen->findChild<QPushButton*>(QStringLiteral("saveButton"))->click();
}

// The using-declarations make the fixture's protected helpers public, because the lambdas in
// dialogCases are outside the class and reach the fixture only through a reference.
class ClosingWithADialogOpen : public CoachFixture, public ::testing::WithParamInterface<DialogCase> {
  public:
    using CoachFixture::setDocument;
    using CoachFixture::visibleDialog;
    using CoachFixture::waitFor;

    void SetUp() override {
        CoachFixture::SetUp();
        // After a fatal failure in the base setup there is no signed-in coach to seed for, so
        // seeding stops.
        if (HasFatalFailure())
            return;
        m_player = seedPlayer("p1");
        // Two exercises owned by this coach: exactly the two rows addExercises waits for in the
        // picker sheet.
        for (const char* name : {"Bench", "Fly"})
            setDocument(std::string("exercises/") + name, {{"name", name},
                                                           {"coachId", m_coachId.toStdString()},
                                                           {"targetMuscle", "chest"},
                                                           {"videoUrl", ""}});
        // A program of p1, for the screens reached from the profile that list his programs.
        setDocument("programs/pr1", {{"playerId", "p1"},
                                     {"title", "Strength"},
                                     {"startDate", "2024-03-01T10:00:00.000"},
                                     {"duration", std::int64_t{30}}});
        // A small picture is saved in the fixture's folder, and the image picker is set to answer
        // its path, so any step that asks for a picture gets this file without a system dialog.
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        const QString file = m_dir.filePath(QStringLiteral("picked.png"));
        ASSERT_TRUE(picture.save(file));
        torvel::setImagePickerForTesting([file](QWidget*) { return file; });
    }

    void TearDown() override {
        // The picker is reset before the base teardown, so no later test is handed a path in this
        // test's folder.
        torvel::setImagePickerForTesting({});
        CoachFixture::TearDown();
    }

    // It answers the screen it was given, so an open function can push and return it in one
    // expression.
    QWidget* push(QWidget* screen) {
        m_navigator->push(screen);
        current();
        return screen;
    }

    QWidget* openProfile() {
        // An editable profile with workouts, diets and supplements all shown, the same arguments
        // ProfileScreenTest's openProfile takes as readOnly, workouts, diets and supplements.
        return push(new torvel::PlayerProfileScreen(m_player, false, true, true, true));
    }

    // Presses `button` on the profile and answers the screen it opens.
    QWidget* throughProfile(const char* button) {
        QWidget* profile = openProfile();
        QAbstractButton* door = nullptr;
        // EXPECT and not ASSERT, since a function that returns a value cannot use ASSERT; a
        // missing button makes it answer nullptr, which the test's ASSERT_NE on the screen
        // catches.
        EXPECT_TRUE(waitFor([&] {
            door = profile->findChild<QAbstractButton*>(QString::fromLatin1(button));
            return door != nullptr;
        })) << button;
        if (door == nullptr)
            return nullptr;
        door->click();
        // The button is taken to have worked once the navigator's top is no longer the profile;
        // the new top is the screen answered.
        EXPECT_TRUE(waitFor([&] { return current() != profile; })) << button;
        return current();
    }

    // Polls until a child of that name is visible and answers it. On a timeout it answers the last
    // one found, visible or not, or nullptr. QAbstractButton is the default type so callers can
    // click the result.
    template <typename T = QAbstractButton>
    T* waitForChild(QWidget* root, const QString& name) {
        T* found = nullptr;
        waitFor([&] {
            found = root->findChild<T*>(name);
            return found != nullptr && found->isVisible();
        });
        return found;
    }

    // Adds the library's exercises to the builder's first day through its picker sheet.
    void addExercises(QWidget* builder) {
        waitForChild(builder, QStringLiteral("addExercisesButton"))->click();
        // The sheet is searched under the window and not under the builder.
        torvel::training::SelectExerciseSheet* sheet = nullptr;
        ASSERT_TRUE(waitFor([&] {
            sheet = m_navigator->window()->findChild<torvel::training::SelectExerciseSheet*>();
            // The sheet counts as ready only once it lists both seeded exercises.
            return sheet != nullptr && sheet->shownIds().size() == 2;
        }));
        sheet->tapRow(QStringLiteral("Bench"));
        sheet->tapRow(QStringLiteral("Fly"));
        sheet->findChild<QPushButton*>(QStringLiteral("addSelectedButton"))->click();
        // A second entry's edit button showing is the sign that both exercises reached the day.
        ASSERT_NE(waitForChild(builder, QStringLiteral("editButton2")), nullptr);
    }

    torvel::models::PlayerModel m_player;
};

// A function-local static, so the table is built once, on first use, when ValuesIn reads it.
const std::vector<DialogCase>& dialogCases() {
    static const std::vector<DialogCase> cases{
        {"ProfileFigure", [](ClosingWithADialogOpen& t) { return t.openProfile(); },
         [](ClosingWithADialogOpen& t, QWidget* screen) {
             t.waitForChild(screen, QStringLiteral("weightBadge"))->click();
         },
         "editFigureDialog"},
        {"ProfileNotes", [](ClosingWithADialogOpen& t) { return t.openProfile(); },
         [](ClosingWithADialogOpen& t, QWidget* screen) {
             t.waitForChild(screen, QStringLiteral("editNotesButton"))->click();
         },
         "editNotesDialog"},
        {"ProgressReportNote", [](ClosingWithADialogOpen& t) { return t.throughProfile("photosButton"); },
         [](ClosingWithADialogOpen& t, QWidget* screen) {
             t.waitForChild(screen, QStringLiteral("newReportButton"))->click();
         },
         "noteDialog"},
        {"ProgramCopySheet",
         [](ClosingWithADialogOpen& t) { return t.throughProfile("programArchiveButton"); },
         [](ClosingWithADialogOpen& t, QWidget* screen) {
             t.waitForChild(screen, QStringLiteral("copyProgramButton"))->click();
         },
         "copyProgramSheet"},
        {"BuilderExercisePicker",
         [](ClosingWithADialogOpen& t) { return t.throughProfile("newCourseButton"); },
         [](ClosingWithADialogOpen& t, QWidget* screen) {
             t.waitForChild(screen, QStringLiteral("addExercisesButton"))->click();
         },
         "exercisePickerDialog"},
        {"BuilderExerciseSets", [](ClosingWithADialogOpen& t) { return t.throughProfile("newCourseButton"); },
         [](ClosingWithADialogOpen& t, QWidget* screen) {
             // The builder needs entries before an entry's sets can be edited, so both exercises
             // are added first and the first one's edit button is pressed.
             t.addExercises(screen);
             t.waitForChild(screen, QStringLiteral("editButton1"))->click();
         },
         "exerciseSetDialog"},
        {"BuilderLinkType", [](ClosingWithADialogOpen& t) { return t.throughProfile("newCourseButton"); },
         [](ClosingWithADialogOpen& t, QWidget* screen) {
             t.addExercises(screen);
             // Selection mode, two entries ticked, then the link is confirmed: linking is what
             // asks for the group type.
             t.waitForChild(screen, QStringLiteral("selectionToggle"))->click();
             t.waitForChild<QCheckBox>(screen, QStringLiteral("entryTick1"))->setChecked(true);
             t.waitForChild<QCheckBox>(screen, QStringLiteral("entryTick2"))->setChecked(true);
             t.waitForChild(screen, QStringLiteral("confirmLinkButton"))->click();
         },
         "groupTypeDialog"},
        {"BuilderDraftQuestion",
         [](ClosingWithADialogOpen& t) {
             // A draft that cannot be read is still offered, for discarding.
             platform::plugins::Preferences::instance().setString(QStringLiteral("workout_draft_p1"),
                                                                  QStringLiteral("{"));
             // A draft is stored before the builder opens, so its question comes up as the screen
             // opens and the press step has nothing to do.
             return t.throughProfile("newCourseButton");
         },
         [](ClosingWithADialogOpen&, QWidget*) {}, "draftDialog"},
        {"DietDraftQuestion",
         [](ClosingWithADialogOpen& t) {
             // A well-formed diet draft is stored before the diet screen opens; as with the
             // builder, the question shows on arrival.
             platform::plugins::Preferences::instance().setString(
                 QStringLiteral("diet_draft_p1"),
                 QStringLiteral(R"({"duration":"12","notes":"n","meals":["A"]})"));
             return t.throughProfile("assignDietButton");
         },
         [](ClosingWithADialogOpen&, QWidget*) {}, "draftDialog"},
        {"NewPlayerEmailTaken",
         [](ClosingWithADialogOpen& t) { return t.push(new torvel::AddPlayerScreen()); },
         [](ClosingWithADialogOpen&, QWidget* screen) {
             // The coach's own address already has an account, so saving with it leads to the
             // email-taken dialog.
             savePlayerForm(screen, QString::fromLatin1(kCoachEmail));
         },
         "emailTakenDialog"},
        {"NewPlayerCredentials",
         [](ClosingWithADialogOpen& t) { return t.push(new torvel::AddPlayerScreen()); },
         [](ClosingWithADialogOpen&, QWidget* screen) {
             // A fresh address leads to the credential dialog instead.
             savePlayerForm(screen, QStringLiteral("sami@torvel.test"));
         },
         "credentialDialog"},
        {"AdEditor", [](ClosingWithADialogOpen& t) { return t.push(new torvel::ManageAdsScreen()); },
         [](ClosingWithADialogOpen& t, QWidget* screen) {
             // This screen is pushed directly, not reached through the profile.
             t.waitForChild(screen, QStringLiteral("addAdButton"))->click();
         },
         "adEditorDialog"},
    };
    return cases;
}

TEST_P(ClosingWithADialogOpen, TheDialogGoesAndItsAwaitEnds) {
    const DialogCase& c = GetParam();
    // A named screen under the one to be closed; it must still be on top once everything above it
    // is popped.
    auto* base = new QWidget;
    base->setObjectName(QStringLiteral("screenUnder"));
    push(base);
    // QPointer turns null when the screen is deleted, so the checks after the pops read null and
    // not a freed screen.
    QPointer<QWidget> screen = c.open(*this);
    ASSERT_NE(screen, nullptr);
    c.press(*this, screen);
    // An ASSERT inside a helper such as addExercises returns only from that helper, so its fatal
    // failure is checked here before the test goes on.
    ASSERT_FALSE(HasFatalFailure());
    QPointer<QDialog> dialog = visibleDialog(c.dialog);
    ASSERT_NE(dialog, nullptr) << "the dialog never opened";

    // Everything above the screen under goes, as when the coach signs out or the tab is rebuilt.
    while (current() != base) {
        // Each pop is followed by finishing transitions, so current() already reports the new top
        // when the loop checks it again.
        m_navigator->pop();
        m_navigator->finishTransitions();
    }
    ASSERT_TRUE(waitFor([&] { return screen.isNull(); }));
    EXPECT_TRUE(waitFor([&] { return dialog.isNull(); })) << "the dialog outlived its screen";
    // Closing the dialog alone is not enough: the count of steps awaiting a dialog's answer must
    // also come back to zero.
    EXPECT_TRUE(waitFor([] { return torvel::awaitedDialogCount() == 0; }))
        << "a step still awaits the closed dialog";
    // A short wait lets any late queued work run before checking that the screen under is still on
    // top.
    QTest::qWait(50);
    EXPECT_EQ(current(), base) << "a screen under the closed one was closed";
    // Every dialog left under the window must be hidden, not only the one this case opened.
    for (auto* left : m_navigator->window()->findChildren<QDialog*>())
        EXPECT_FALSE(left->isVisible()) << left->objectName().toStdString() << " stayed open";
}

// Cases are named by their name field, so a failure shows which screen and dialog broke.
INSTANTIATE_TEST_SUITE_P(Screens, ClosingWithADialogOpen, ::testing::ValuesIn(dialogCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
