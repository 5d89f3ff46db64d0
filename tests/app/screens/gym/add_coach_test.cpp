/*
 * Tests the coach form used to create or edit a branch coach. Field rules are checked directly on
 * the validators through a table. The other tests open the form over a plain page in the
 * GymFixture navigator, seed gym and coach documents, fill the fields and save. They then read the
 * results back from the store and the auth service. They cover the permissions load and its retry,
 * copying branch exercises to a new coach, Enter as save, error labels, closing while busy,
 * removing an account whose record failed to write, field alignment and edit mode.
 */
#include <QLineEdit>

#include "app/screens/gym/add_coach_screen.h"
#include "app/screens/gym/coach_account.h"
#include "platform/plugins/cloud_store/cloud_store_plugin.h"
#include "tests/app/screens/gym/gym_fixture.h"
#include "tests/support/wait_for.h"

namespace {

using torvel::AddCoachScreen;

struct FieldCase {
    const char* what;
    QString name;
    QString email;
    QString password;
    bool accepted;
};

// No fixture: the validators are plain functions, so no store or screen is needed.
class CoachFields : public ::testing::TestWithParam<FieldCase> {};

// A case is accepted only when all three validators return an empty string, which stands for no
// error.
TEST_P(CoachFields, AreJudgedAsTheyAreSent) {
    const FieldCase& c = GetParam();
    const bool accepted = torvel::gym::validateCoachName(c.name).isEmpty() &&
                          torvel::gym::validateCoachEmail(c.email).isEmpty() &&
                          torvel::gym::validateCoachPassword(c.password).isEmpty();
    EXPECT_EQ(accepted, c.accepted) << c.what;
}

// The password rows show that length is counted after trimming. " 12345 " has seven characters but
// five after trimming and is refused, while " 123456 " trims to six and passes. A name of only
// blanks fails like an empty one.
INSTANTIATE_TEST_SUITE_P(
    Table, CoachFields,
    ::testing::Values(FieldCase{"valid", "Sami", "s@x.test", "123456", true},
                      FieldCase{"name of spaces", "   ", "s@x.test", "123456", false},
                      FieldCase{"empty name", "", "s@x.test", "123456", false},
                      FieldCase{"no at sign", "Sami", "sx.test", "123456", false},
                      FieldCase{"five characters", "Sami", "s@x.test", "12345", false},
                      FieldCase{"six only with the blanks", "Sami", "s@x.test", " 12345 ", false},
                      FieldCase{"six after trimming", "Sami", "s@x.test", " 123456 ", true}));

class AddCoachTest : public GymFixture {
  protected:
    // A plain page is pushed first so the form has somewhere to return to. The form is pushed next
    // and awaited until it stops loading. Passing a coach id and its data opens the form in edit
    // mode.
    AddCoachScreen* open(std::optional<QString> coachId = std::nullopt, cloud::EncodableMap data = {}) {
        m_navigator->push(new QWidget);  // the branch page the form returns to
        auto* screen = new AddCoachScreen(QStringLiteral("North"), QString::fromLatin1(kGym), coachId, data);
        m_navigator->push(screen);
        EXPECT_TRUE(waitFor([&] { return !screen->isLoading(); }));
        return screen;
    }
    // Sets the whole text at once with setText, unlike the key-by-key typing used where an edit
    // has to be noticed.
    void type(QWidget* screen, const char* field, const QString& text) {
        find<QLineEdit>(screen, field)->setText(text);
    }
    // Signs in on a separate auth instance named Probe and then removes it, so the owner's session
    // stays. Any exception, including one from deleteApp, yields false.
    bool canSignIn(const QString& email) {
        try {
            await(cloud::Auth::instance(QStringLiteral("Probe")).signIn(email, kPassword));
            await(cloud::Auth::instance(QStringLiteral("Probe")).deleteApp());
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }
};

// Without a gym document the permissions stay unknown, saving is blocked and a notice is shown.
// The gym is seeded only afterwards, so only the retry button can pick it up. With hasDiets false
// the permissions then read {true, false, true}.
TEST_F(AddCoachTest, AnUnreadableGymNeverGrantsPermissions) {
    auto* screen = open();  // no gym document
    EXPECT_FALSE(screen->permissions().has_value());
    EXPECT_FALSE(find<QPushButton>(screen, "saveCoachButton")->isEnabled());
    EXPECT_TRUE(find<QLabel>(screen, "permissionsUnknownText")->isVisibleTo(screen));

    seedGym({{"hasDiets", false}});
    QTest::mouseClick(find<QPushButton>(screen, "retryPermissionsButton"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return screen->permissions().has_value(); }));
    EXPECT_EQ(*screen->permissions(), (torvel::gym::CoachPermissions{true, false, true}));
    EXPECT_TRUE(find<QPushButton>(screen, "saveCoachButton")->isEnabled());
}

// c1 and c2 in North both have a Squat and South has a Row. The new North coach must get exactly
// one Squat copy, and the Row is left out.
TEST_F(AddCoachTest, CreatesACoachWhoseAccountSignsInAndCopiesTheBranchExercises) {
    seedGym({{"hasDiets", false}});
    seedCoach("c1", "North");
    seedCoach("c2", "North");
    seedCoach("s1", "South");
    addDocument("exercises", {{"tenantId", kGym}, {"coachId", "c1"}, {"name", "Squat"}, {"videoUrl", "v1"}});
    addDocument("exercises", {{"tenantId", kGym}, {"coachId", "c2"}, {"name", "Squat"}, {"videoUrl", "v2"}});
    addDocument("exercises", {{"tenantId", kGym}, {"coachId", "s1"}, {"name", "Row"}});
    auto* screen = open();
    // Blanks around the name are kept in the record, while the e-mail is stored trimmed and the
    // padded password still signs in with kPassword.
    type(screen, "nameField", QStringLiteral(" Sami "));
    type(screen, "emailField", QStringLiteral("  sami@torvel.test "));
    type(screen, "passwordField", QStringLiteral(" ") + kPassword + QStringLiteral(" "));
    type(screen, "phoneField", QStringLiteral("07 123"));
    QTest::mouseClick(find<QPushButton>(screen, "saveCoachButton"), Qt::LeftButton);
    // Leaving the form marks success; on timeout the message bar text is printed to explain why.
    ASSERT_TRUE(waitFor([&] { return m_navigator->currentScreen() != screen; }, 20000))
        << messageText().toStdString();

    const auto records = query(
        cloud::Store::instance().collection("users").where("email", cloud::Op::Equal, "sami@torvel.test"));
    ASSERT_EQ(records.size(), 1u);
    const auto& record = records.front();
    EXPECT_EQ(record.get("name").as<std::string>(), " Sami ");
    EXPECT_EQ(record.get("phone").as<std::string>(), "07 123");
    EXPECT_EQ(record.get("branch").as<std::string>(), "North");
    // hasDiets false on the gym turns off diet management for the new coach.
    EXPECT_FALSE(record.get("canManageDiets").as<bool>());
    EXPECT_TRUE(record.get("canManageWorkouts").as<bool>());
    const auto copies =
        query(cloud::Store::instance().collection("exercises").where("coachId", cloud::Op::Equal, record.id));
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies.front().get("name").as<std::string>(), "Squat");
    // The owner's session survives creating an account for someone else, and the new account signs
    // in on its own.
    EXPECT_TRUE(signedIn());  // the owner stays signed in
    EXPECT_TRUE(canSignIn(QStringLiteral("sami@torvel.test")));
}

// Enter in any field of the form saves it, as the save button does.
class EnterSaves : public AddCoachTest, public ::testing::WithParamInterface<const char*> {};

// Return is pressed in each field in turn with every field filled, and must save just as the
// button does.
TEST_P(EnterSaves, TheNewCoach) {
    seedGym();
    auto* screen = open();
    type(screen, "nameField", QStringLiteral("Sami"));
    type(screen, "emailField", QStringLiteral("sami@torvel.test"));
    type(screen, "passwordField", kPassword);
    type(screen, "phoneField", QStringLiteral("0770"));
    auto* field = find<QLineEdit>(screen, GetParam());
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return m_navigator->currentScreen() != screen; }, 20000))
        << messageText().toStdString();
    EXPECT_EQ(query(cloud::Store::instance().collection("users").where("email", cloud::Op::Equal,
                                                                       "sami@torvel.test"))
                  .size(),
              1u);
}

INSTANTIATE_TEST_SUITE_P(Fields, EnterSaves,
                         ::testing::Values("nameField", "emailField", "passwordField", "phoneField"));

// Key_Enter from the keypad on a form with only the name filled fails validation. The 200 ms wait
// gives a wrongful save time to start before the test checks that nothing was saved.
TEST_F(AddCoachTest, EnterOnAFormWithErrorsShowsThemAndSavesNothing) {
    seedGym();
    auto* screen = open();
    type(screen, "nameField", QStringLiteral("Sami"));
    auto* field = find<QLineEdit>(screen, "nameField");
    QTest::keyClick(field, Qt::Key_Enter);
    QTest::qWait(200);
    EXPECT_EQ(m_navigator->currentScreen(), screen);
    EXPECT_FALSE(screen->isSaving());
    EXPECT_TRUE(
        query(cloud::Store::instance().collection("users").where("role", cloud::Op::Equal, "coach")).empty());
}

// An error under a field goes as soon as the field is edited.
TEST_F(AddCoachTest, AnErrorGoesOnceItsFieldIsEdited) {
    seedGym();
    auto* screen = open();
    // Enter on an empty form shows the name, e-mail and password errors together.
    QTest::keyClick(find<QLineEdit>(screen, "nameField"), Qt::Key_Enter);
    for (const char* name : {"name", "email", "password"}) {
        auto* error = find<QLabel>(screen, (std::string(name) + "Error").c_str());
        ASSERT_TRUE(testsupport::waitFor([&] { return error->isVisible(); })) << name;
        // One real keystroke counts as an edit, and its error must be gone at once, with no wait.
        QTest::keyClicks(find<QLineEdit>(screen, (std::string(name) + "Field").c_str()), QStringLiteral("a"));
        EXPECT_FALSE(error->isVisible()) << name << ": the error stays after the field was edited";
    }
}

// The form closed while it waits: for the gym's switches, and while the coach is being saved. What was
// started finishes; the page under the form stays where it is.
TEST_F(AddCoachTest, ClosedWhileItWaitsTheFormLeavesThePageBelowAlone) {
    // First part: the form is closed while it still loads the gym's switches. 300 ms later the
    // page below must still be current, so a late load does not navigate.
    seedGym();
    auto* below = new QWidget;
    m_navigator->push(below);
    auto* loading = new AddCoachScreen(QStringLiteral("North"), QString::fromLatin1(kGym));
    m_navigator->push(loading);
    ASSERT_TRUE(loading->isLoading());
    m_navigator->pop();
    QTest::qWait(300);
    EXPECT_EQ(current(), below);

    auto* screen = new AddCoachScreen(QStringLiteral("North"), QString::fromLatin1(kGym));
    m_navigator->push(screen);
    ASSERT_TRUE(waitFor([&] { return !screen->isLoading(); }));
    type(screen, "nameField", QStringLiteral("Sami"));
    type(screen, "emailField", QStringLiteral("sami@torvel.test"));
    type(screen, "passwordField", kPassword);
    QTest::mouseClick(find<QPushButton>(screen, "saveCoachButton"), Qt::LeftButton);
    // Saving has begun by the time the click returns, so the pop below lands in the middle of the
    // save.
    ASSERT_TRUE(screen->isSaving());
    m_navigator->pop();
    // The save still completes after the form is closed.
    ASSERT_TRUE(waitFor([&] {
        return query(cloud::Store::instance().collection("users").where("email", cloud::Op::Equal,
                                                                        "sami@torvel.test"))
                   .size() == 1u;
    }));
    QTest::qWait(300);
    EXPECT_EQ(current(), below) << "the closed form popped another page";
}

// The store channel's handler is removed after the gym was read, so the account is created but its
// record cannot be written. The form must report this, stay open and delete the account again.
// That is why a second save with the same e-mail later succeeds.
TEST_F(AddCoachTest, AFailedRecordWriteRemovesTheCreatedAccount) {
    seedGym();
    auto* screen = open();
    type(screen, "nameField", QStringLiteral("Sami"));
    type(screen, "emailField", QStringLiteral("sami@torvel.test"));
    type(screen, "passwordField", kPassword);
    // The store drops away after the form has read the gym: the account is made, the record is not.
    m_messenger->hostSide().setMessageHandler(platform::plugins::kCloudStoreChannel, nullptr);
    QTest::mouseClick(find<QPushButton>(screen, "saveCoachButton"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !messageText().isEmpty() && !screen->isSaving(); }, 20000));
    EXPECT_EQ(m_navigator->currentScreen(), screen);
    EXPECT_FALSE(canSignIn(QStringLiteral("sami@torvel.test")));
    // Every CloudStorePlugin is dropped and a new one is added on the same host side and backend,
    // so store calls are answered again.
    std::erase_if(m_plugins, [](const auto& plugin) {
        return dynamic_cast<platform::plugins::CloudStorePlugin*>(plugin.get()) != nullptr;
    });
    m_plugins.push_back(
        std::make_unique<platform::plugins::CloudStorePlugin>(&m_messenger->hostSide(), m_backend));

    // A second attempt with the same e-mail now succeeds.
    QTest::mouseClick(find<QPushButton>(screen, "saveCoachButton"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return m_navigator->currentScreen() != screen; }, 20000));
    EXPECT_TRUE(canSignIn(QStringLiteral("sami@torvel.test")));
}

// Alignment is compared with AlignAbsolute included, so AlignRight means the right edge in both
// directions.
TEST_F(AddCoachTest, FieldsSitOnThePageReadingSideAndAddressesReadLeftToRight) {
    seedGym();
    struct Case {
        Qt::LayoutDirection page;
        Qt::Alignment side;
    };
    auto* screen = open();
    for (const Case& c : {Case{Qt::RightToLeft, Qt::AlignRight}, Case{Qt::LeftToRight, Qt::AlignLeft}}) {
        screen->setLayoutDirection(c.page);
        for (const char* name : {"nameField", "emailField", "passwordField", "phoneField"}) {
            auto* edit = find<QLineEdit>(screen, name);
            // Absolute: a right alignment in a right-to-left field would otherwise mean its left edge.
            EXPECT_EQ(edit->alignment() & (Qt::AlignHorizontal_Mask | Qt::AlignAbsolute),
                      c.side | Qt::AlignAbsolute)
                << name << " in " << (c.page == Qt::RightToLeft ? "Arabic" : "English");
        }
        // Only the name follows the page direction; e-mail, password and phone stay left to right
        // even on a right-to-left page.
        EXPECT_EQ(find<QLineEdit>(screen, "nameField")->layoutDirection(), c.page);
        for (const char* name : {"emailField", "passwordField", "phoneField"})
            EXPECT_EQ(find<QLineEdit>(screen, name)->layoutDirection(), Qt::LeftToRight) << name;
    }
}

// Edit mode has no password field and a read-only e-mail. Saving keeps the e-mail and takes the
// new name. It also clears canManageSupplements, seeded true, because the gym has hasSupplements
// false.
TEST_F(AddCoachTest, EditKeepsTheEmailAndReappliesTheGymSwitches) {
    seedGym({{"hasSupplements", false}});
    seedCoach("c1", "North", {{"email", "c1@x.test"}, {"canManageSupplements", true}});
    auto* screen = open(QStringLiteral("c1"), {{"name", "c1"}, {"email", "c1@x.test"}});
    EXPECT_EQ(find<QLineEdit>(screen, "passwordField"), nullptr);
    EXPECT_TRUE(find<QLineEdit>(screen, "emailField")->isReadOnly());
    type(screen, "nameField", QStringLiteral("Coach One"));
    QTest::mouseClick(find<QPushButton>(screen, "saveCoachButton"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return m_navigator->currentScreen() != screen; }));
    const auto record = await(cloud::Store::instance().doc("users/c1").get());
    EXPECT_EQ(record.get("name").as<std::string>(), "Coach One");
    EXPECT_EQ(record.get("email").as<std::string>(), "c1@x.test");
    EXPECT_FALSE(record.get("canManageSupplements").as<bool>());
}

}  // namespace
