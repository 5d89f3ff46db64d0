/*
 * Tests the coach's add-and-edit-player flow at three levels: the pure form rules (validation,
 * e-mail domain completion, assembling an edited player), the helpers that share credentials or
 * copy them to the clipboard, and saving through the embedded backend. Saving is tested both by
 * calling createPlayer and updatePlayer directly and by driving AddPlayerScreen's widgets in the
 * fixture's navigator. PlayerSaveTest builds on CoachFixture and uses helpers such as seedPlayer,
 * query, document and find. A save is judged by querying the players collection by e-mail and by
 * trying to sign in as the new player with the form's password.
 */
#include "app/screens/coach/add_player_screen.h"

#include <QtTest/qtestspontaneevent.h>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrlQuery>
#include <QWheelEvent>

#include "app/screens/coach/player_account.h"
#include "platform/plugins/cloud_storage/client/storage.h"
#include "tests/app/screens/coach/player_fixture.h"
#include "tests/support/wait_for.h"

namespace {

namespace coach = torvel::coach;
using cloud::EncodableValue;

// A form that passes every check in create mode, and each case changes one field of it. The e-mail
// has spaces around it, which the edit test expects to be trimmed. The goal is the third entry of
// playerGoals(), so that list must hold at least three.
coach::PlayerFormInput validInput() {
    coach::PlayerFormInput input;
    input.name = QStringLiteral("Sami");
    input.email = QStringLiteral(" sami@torvel.test ");
    input.password = QStringLiteral("secret9");
    input.phone = QStringLiteral("0770 123 4567");
    input.age = QStringLiteral("30");
    input.weight = QStringLiteral("80.0");
    input.height = QStringLiteral("180");
    input.goal = coach::playerGoals().at(2);
    input.notes = QStringLiteral("knee");
    return input;
}

// ---------------------------------------------------------------------------------------------------------

struct FormCase {
    // Becomes the gtest case name through the instantiation's name generator, so it must be a
    // unique identifier.
    const char* name;
    // Alters the valid input so that only the field under test differs.
    std::function<void(coach::PlayerFormInput&)> change;
    // True validates as for a new player; false validates as an edit, where an empty password is
    // expected to pass (editIgnoresPassword).
    bool createMode;
    // The exact map validatePlayerForm must return, from field name to translation key; an empty
    // map means the form passes.
    QMap<QString, QString> errors;
};

class PlayerFormRules : public ::testing::TestWithParam<FormCase> {};

// The whole map is compared, so a case also fails if some other field reports an error.
TEST_P(PlayerFormRules, ValidateEveryFieldBeforeAnyAccountExists) {
    coach::PlayerFormInput input = validInput();
    GetParam().change(input);
    EXPECT_EQ(coach::validatePlayerForm(input, GetParam().createMode), GetParam().errors);
}

// Builds the one-entry map a case expects: error("age", "val_required") gives {"age":
// "val_required"}.
QMap<QString, QString> error(const char* field, const char* key) {
    return {{QString::fromLatin1(field), QString::fromLatin1(key)}};
}

// The cases pin the boundaries. A password of five characters is refused and one of six accepted.
// Age 25.5 and weight 80,5 are not numbers. Height 0 and age 250 are out of range. A name of
// spaces passes.
INSTANTIATE_TEST_SUITE_P(
    Fields, PlayerFormRules,
    ::testing::Values(
        FormCase{"allValid", [](auto&) {}, true, {}},
        FormCase{"blankNamePasses", [](auto& i) { i.name = QStringLiteral("   "); }, true, {}},
        FormCase{"emptyPhone", [](auto& i) { i.phone.clear(); }, true, error("phone", "val_required")},
        FormCase{"emailWithoutAt", [](auto& i) { i.email = QStringLiteral("sami"); }, true,
                 error("email", "val_invalid_email")},
        FormCase{"passwordOfFive", [](auto& i) { i.password = QStringLiteral("12345"); }, true,
                 error("password", "val_password_length")},
        FormCase{"passwordOfSix", [](auto& i) { i.password = QStringLiteral("123456"); }, true, {}},
        FormCase{"editIgnoresPassword", [](auto& i) { i.password.clear(); }, false, {}},
        FormCase{"ageNotWhole", [](auto& i) { i.age = QStringLiteral("25.5"); }, true,
                 error("age", "val_not_number")},
        FormCase{"weightWithComma", [](auto& i) { i.weight = QStringLiteral("80,5"); }, true,
                 error("weight", "val_not_number")},
        FormCase{"heightOutOfRange", [](auto& i) { i.height = QStringLiteral("0"); }, true,
                 error("height", "val_out_of_range")},
        FormCase{"ageOutOfRange", [](auto& i) { i.age = QStringLiteral("250"); }, true,
                 error("age", "val_out_of_range")},
        FormCase{"emptyAge", [](auto& i) { i.age.clear(); }, true, error("age", "val_required")}),
    [](const auto& info) { return std::string(info.param.name); });

// Expected behaviour: the input is trimmed and the coach's domain is appended only when the input
// has no @. An empty input stays empty, an address with its own domain is kept, and a coach e-mail
// without a domain adds nothing.
TEST(PlayerFormRules, EmailDomainCompletion) {
    const QString coachEmail = QStringLiteral("karim@pulse.gym");
    EXPECT_EQ(coach::completeEmailDomain(QStringLiteral(" sami "), coachEmail),
              QStringLiteral("sami@pulse.gym"));
    EXPECT_EQ(coach::completeEmailDomain(QString(), coachEmail), QString());
    EXPECT_EQ(coach::completeEmailDomain(QStringLiteral("sami@x.y"), coachEmail), QStringLiteral("sami@x.y"));
    EXPECT_EQ(coach::completeEmailDomain(QStringLiteral("sami"), QStringLiteral("karim")),
              QStringLiteral("sami"));
}

// With an existing player, assemblePlayer must take the id, coach, tenant, join time, pictures and
// inactive flag from that player, not from the "other" and "otherGym" passed in. The form's own
// fields still come from the input: the e-mail trimmed and weight 80.0 parsed.
TEST(PlayerFormRules, EditingAFrozenPlayerKeepsHimFrozenAndHisOwnKeys) {
    torvel::models::PlayerModel frozen;
    frozen.id = QStringLiteral("p1");
    frozen.isActive = false;
    frozen.coachId = QStringLiteral("c1");
    frozen.tenantId = QStringLiteral("g1");
    frozen.progressImages = {QStringLiteral("a")};
    frozen.joinedAt = QDateTime(QDate(2024, 1, 1), QTime(9, 0));
    const auto edited = coach::assemblePlayer(validInput(), &frozen, std::nullopt, QStringLiteral("other"),
                                              QStringLiteral("otherGym"));
    EXPECT_FALSE(edited.isActive);
    EXPECT_EQ(edited.id, frozen.id);
    EXPECT_EQ(edited.coachId, frozen.coachId);
    EXPECT_EQ(edited.tenantId, frozen.tenantId);
    EXPECT_EQ(edited.joinedAt, frozen.joinedAt);
    EXPECT_EQ(edited.progressImages, frozen.progressImages);
    EXPECT_EQ(edited.email, QStringLiteral("sami@torvel.test"));
    EXPECT_DOUBLE_EQ(edited.weight, 80.0);
}

// ---------------------------------------------------------------------------------------------------------
// Credentials leave the dialog without the password.

TEST_F(CoachFixture, SharedCredentialTextsNeverCarryThePassword) {
    // A password that must never appear in any shared text or link.
    const QString password = QStringLiteral("Xy9!secret");
    // shareMessage is given no password at all; the checks prove the e-mail is in the text and the
    // password is not.
    const QString shared = coach::shareMessage(QStringLiteral("Sami"), QStringLiteral("sami@torvel.test"));
    EXPECT_TRUE(shared.contains(QStringLiteral("sami@torvel.test")));
    EXPECT_FALSE(shared.contains(password));
    // The SMS path keeps only the digits and the leading plus: "+964 770-123 4567" becomes
    // "+9647701234567".
    const QUrl sms = coach::credentialSmsLink(QStringLiteral("+964 770-123 4567"), shared);
    EXPECT_EQ(sms.scheme(), QStringLiteral("sms"));
    EXPECT_EQ(sms.path(), QStringLiteral("+9647701234567"));
    EXPECT_FALSE(sms.toString().contains(password));
    // The body item, once percent-decoded, must equal the shared text exactly.
    EXPECT_EQ(QUrl::fromPercentEncoding(QUrlQuery(sms).queryItemValue(QStringLiteral("body")).toUtf8()),
              shared);
    // A number with no digits yields an empty link.
    EXPECT_TRUE(coach::credentialSmsLink(QStringLiteral("--"), shared).isEmpty());
    // The chat link appends the number to the base, "0770 123 4567" expected as "9647701234567",
    // with the leading 0 replaced by 964.
    const QUrl chat = coach::credentialChatLink(QStringLiteral("https://chat.example/"),
                                                QStringLiteral("0770 123 4567"), shared);
    EXPECT_TRUE(chat.toString().startsWith(QStringLiteral("https://chat.example/9647701234567")));
    EXPECT_FALSE(chat.toString().contains(password));
    // The copy holds the whole welcome text, the password included.
    EXPECT_TRUE(
        coach::welcomeMessage(QStringLiteral("Sami"), QStringLiteral("s@t"), password).contains(password));
}

// copySecretToClipboard must place the text and clear it after the given 50 ms, and waitFor polls
// until it is gone. The second half checks that the clear only removes its own text: something
// else copied meanwhile is still there 150 ms later.
TEST(PlayerCredentials, TheCopiedTextLeavesTheClipboardAfterItsTime) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    coach::copySecretToClipboard(QStringLiteral("secret text"), 50);
    EXPECT_EQ(clipboard->text(), QStringLiteral("secret text"));
    EXPECT_TRUE(testsupport::waitFor([&] { return clipboard->text().isEmpty(); }));
    // Something copied meanwhile stays.
    coach::copySecretToClipboard(QStringLiteral("secret text"), 50);
    clipboard->setText(QStringLiteral("other"));
    QTest::qWait(150);
    EXPECT_EQ(clipboard->text(), QStringLiteral("other"));
}

// ---------------------------------------------------------------------------------------------------------
// Saving against the embedded backend.

class PlayerSaveTest : public CoachFixture {
  protected:
    // Writes a 40x30 filled picture of the given format into the fixture's temporary folder and
    // answers its path; a failed save fails the test.
    QString writePicture(const QString& name, const char* format) {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(image.save(path, format));
        return path;
    }

    // All stored players with exactly this e-mail; the tests count them to prove that exactly one
    // player, or none, was written.
    std::vector<cloud::DocumentSnapshot> playersWithEmail(const std::string& email) {
        return query(cloud::Store::instance().collection("players").where("email", cloud::Op::Equal, email));
    }

    // True when the auth instance named coach::kPlayerAuthApp has no current user, which every
    // save path here must leave behind.
    bool instanceReleased() {
        return !cloud::Auth::instance(QString::fromLatin1(coach::kPlayerAuthApp)).currentUser().has_value();
    }

    // Tries validInput's password on the default auth instance, and any exception counts as a
    // refusal. A success leaves that player signed in on the default instance, so each test calls
    // it only as its last step.
    bool playerCanSignIn(const QString& email) {
        try {
            await(cloud::Auth::instance().signIn(email, QStringLiteral("secret9")));
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }
};

// The default instance must still hold the coach afterwards, so creating the player left the
// coach's session alone.
TEST_F(PlayerSaveTest, CreatesTheAccountAndTheDocumentAndReleasesTheInstance) {
    torvel::models::PlayerModel written;
    const QString photo = writePicture(QStringLiteral("my photo (1).png"), "PNG");
    const auto outcome = await(coach::createPlayer(validInput(), photo, {}, &written));
    EXPECT_EQ(outcome, coach::SaveOutcome::Saved);
    EXPECT_TRUE(instanceReleased());
    EXPECT_EQ(cloud::Auth::instance().currentUser()->email, QString::fromLatin1(kCoachEmail));
    const auto stored = playersWithEmail("sami@torvel.test");
    ASSERT_EQ(stored.size(), 1u);
    // Exactly 14 fields; a field added to or dropped from the stored player changes this count.
    EXPECT_EQ(stored[0].data.size(), 14u);
    EXPECT_EQ(stored[0].get("tenantId"), EncodableValue(kCoachGym));
    EXPECT_EQ(stored[0].get("coachId"), EncodableValue(m_coachId.toStdString()));
    EXPECT_EQ(stored[0].get("isActive"), EncodableValue(true));
    EXPECT_EQ(stored[0].get("weight"), EncodableValue(80.0));
    // The photo is stored as the JPEG its path and type claim, under a safe name.
    const auto* url = stored[0].get("profileUrl").getIf<std::string>();
    ASSERT_NE(url, nullptr);
    // Turns the stored download URL back into a storage reference so that its path and bytes can
    // be checked.
    const auto reference = await(cloud::Storage::instance().refFromUrl(QString::fromStdString(*url)));
    EXPECT_TRUE(reference.path().startsWith(QStringLiteral("players_profiles/")));
    // The name is made safe by replacing spaces and brackets with underscores: "my photo (1).png"
    // ends as "_my_photo__1_.jpg".
    EXPECT_TRUE(reference.path().endsWith(QStringLiteral("_my_photo__1_.jpg")))
        << reference.path().toStdString();
    // The stored bytes are read back so that their start can be checked as well as the name.
    const QByteArray bytes = await(reference.getData());
    EXPECT_TRUE(bytes.startsWith("\xFF\xD8\xFF"));
    EXPECT_TRUE(playerCanSignIn(QStringLiteral("sami@torvel.test")));
}

// addAccount signs out after creating the account, so the coach signs in again here. The injected
// dialog only counts its calls. createPlayer must call it exactly once, answer Stopped instead of
// throwing, write no document and still release the player instance.
TEST_F(PlayerSaveTest, ATakenEmailStopsQuietlyAfterItsDialog) {
    addAccount(QStringLiteral("sami@torvel.test"));
    await(cloud::Auth::instance().signIn(QString::fromLatin1(kCoachEmail), kPassword));
    int shown = 0;
    coach::AccountDialogs dialogs;
    dialogs.showEmailTaken = [&shown]() -> QCoro::Task<> {
        ++shown;
        co_return;
    };
    EXPECT_EQ(await(coach::createPlayer(validInput(), QString(), dialogs)), coach::SaveOutcome::Stopped);
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(playersWithEmail("sami@torvel.test").empty());
    EXPECT_TRUE(instanceReleased());
}

// A failure after the account exists must propagate, yet leave the instance released and no
// document or file behind. A second save with the same e-mail then has to succeed, which a
// leftover account would prevent.
TEST_F(PlayerSaveTest, AFailureAfterTheAccountExistsDeletesItAgain) {
    // A picked file that is no picture fails after the account was made.
    const QString notAPicture = m_dir.filePath(QStringLiteral("notes.jpg"));
    QFile file(notAPicture);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Text content under a .jpg name, so the file is accepted by name and the failure only comes
    // later.
    file.write("plain text");
    file.close();
    EXPECT_THROW(await(coach::createPlayer(validInput(), notAPicture, {})), std::exception);
    EXPECT_TRUE(instanceReleased());
    EXPECT_TRUE(playersWithEmail("sami@torvel.test").empty());
    EXPECT_TRUE(filesInFolder().isEmpty());
    // The same e-mail can be used at once: no orphan account is left.
    EXPECT_EQ(await(coach::createPlayer(validInput(), QString(), {})), coach::SaveOutcome::Saved);
    EXPECT_EQ(playersWithEmail("sami@torvel.test").size(), 1u);
}

// p1 is seeded frozen with a targetCalories value the form input is never given. The update must
// keep both and change only the weight, to 82.5.
TEST_F(PlayerSaveTest, SavingAFrozenPlayerKeepsHimFrozen) {
    auto player = seedPlayer("p1", {{"isActive", false}, {"targetCalories", std::int64_t{2000}}});
    coach::PlayerFormInput input = validInput();
    input.weight = QStringLiteral("82.5");
    await(coach::updatePlayer(input, QString(), player));
    const auto stored = document("players/p1");
    EXPECT_EQ(stored.get("isActive"), EncodableValue(false));
    EXPECT_EQ(stored.get("weight"), EncodableValue(82.5));
    EXPECT_EQ(stored.get("targetCalories"), EncodableValue(std::int64_t{2000}));
}

TEST_F(PlayerSaveTest, TheFormCreatesAPlayerAndShowsHisCredentialsOnce) {
    // A blank screen goes under the form, so closing the form leaves something to show; current()
    // then waits for the push's fade to end.
    m_navigator->push(new QWidget);
    auto* screen = new torvel::AddPlayerScreen();
    m_navigator->push(screen);
    current();
    const std::vector<std::pair<const char*, QString>> typed{
        {"emailField", QStringLiteral("sami")}, {"passwordField", QStringLiteral("secret9")},
        {"nameField", QStringLiteral("Sami")},  {"phoneField", QStringLiteral("0770 123 4567")},
        {"ageField", QStringLiteral("30")},     {"weightField", QStringLiteral("80")},
        {"heightField", QStringLiteral("180")}};
    // The e-mail is typed without a domain so that leaving the field can complete it.
    for (const auto& [name, text] : typed)
        find<QLineEdit>(screen, name)->setText(text);
    // Leaving the e-mail field completes the coach's domain.
    auto* email = find<QLineEdit>(screen, "emailField");
    email->setFocus();
    find<QLineEdit>(screen, "nameField")->setFocus();
    // Focus events are not delivered while the window is inactive, so the focus-out is sent by
    // hand. After it, the field must hold the coach's domain appended.
    QFocusEvent focusOut(QEvent::FocusOut);
    QApplication::sendEvent(email, &focusOut);
    EXPECT_EQ(email->text(), QStringLiteral("sami@torvel.test"));

    // The QPointer becomes null if the screen is deleted, so the final check holds whether the
    // form is hidden or destroyed.
    QPointer<QWidget> guard(screen);
    find<QPushButton>(screen, "saveButton")->click();
    QDialog* dialog = nullptr;
    // The save runs asynchronously against the backend, so the dialog is looked for on the whole
    // window for up to 20 seconds.
    ASSERT_TRUE(waitFor(
        [&] {
            dialog = m_navigator->window()->findChild<QDialog*>(QStringLiteral("credentialDialog"));
            return dialog != nullptr && dialog->isVisible();
        },
        20000));
    // The dialog is the one place the password is shown, in clear.
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("credentialPassword"))->text(),
              QStringLiteral("secret9"));
    EXPECT_EQ(playersWithEmail("sami@torvel.test").size(), 1u);
    dialog->findChild<QPushButton*>(QStringLiteral("doneButton"))->click();
    // Done must close the form once the dialog is dismissed.
    EXPECT_TRUE(waitFor([&] { return current() != guard.data(); }));
}

// Age 25.5 must stop the save at validation: the age error shows, and no document or account
// exists, which a failed sign-in proves. The 300 ms wait gives a wrongly started save time to
// arrive.
TEST_F(PlayerSaveTest, TheFormRefusesANonNumberAgeBeforeCreatingAnything) {
    m_navigator->push(new QWidget);
    auto* screen = new torvel::AddPlayerScreen();
    m_navigator->push(screen);
    current();
    for (const auto& [name, text] :
         std::vector<std::pair<const char*, QString>>{{"emailField", QStringLiteral("sami@torvel.test")},
                                                      {"passwordField", QStringLiteral("secret9")},
                                                      {"nameField", QStringLiteral("Sami")},
                                                      {"phoneField", QStringLiteral("1")},
                                                      {"ageField", QStringLiteral("25.5")},
                                                      {"weightField", QStringLiteral("80")},
                                                      {"heightField", QStringLiteral("180")}})
        find<QLineEdit>(screen, name)->setText(text);
    find<QPushButton>(screen, "saveButton")->click();
    QTest::qWait(300);
    EXPECT_TRUE(find<QLabel>(screen, "ageError")->isVisible());
    EXPECT_TRUE(playersWithEmail("sami@torvel.test").empty());
    EXPECT_FALSE(playerCanSignIn(QStringLiteral("sami@torvel.test")));
}

// A turn of the wheel over the middle of `widget`, delivered as the window system delivers it: to the
// innermost widget there, handed up to its parents while nobody takes it.
void turnWheel(QWidget* widget, int notches) {
    const QPoint middle = widget->rect().center();
    // The innermost child under the centre receives the wheel, falling back to the widget itself.
    QWidget* target = widget->childAt(middle) != nullptr ? widget->childAt(middle) : widget;
    const QPointF local = target->mapFrom(widget, QPointF(middle));
    // One notch is 120 units of angle delta, and a positive y turns the wheel up.
    QWheelEvent wheel(local, target->mapToGlobal(local), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // Marked spontaneous and delivered through notify, so the application treats it as
    // window-system input and offers an unaccepted event to the parents.
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    qApp->notify(target, &wheel);
}

// Scrolling the form with the wheel over the goal's drop-down scrolls the page and leaves the goal as it
// was; once the coach picked the drop-down, the wheel changes it.
TEST_F(PlayerSaveTest, TheWheelScrollsTheFormPastTheGoalUntilTheGoalIsPicked) {
    // 360 pixels is meant to make the form taller than its view; the assertion below fails with
    // its message if the form fits anyway.
    m_navigator->resize(800, 360);
    m_navigator->push(new QWidget);
    auto* screen = new torvel::AddPlayerScreen();
    m_navigator->push(screen);
    current();
    auto* goal = find<QComboBox>(screen, "goalField");
    auto* scroll = screen->findChild<QScrollArea*>();
    ASSERT_NE(goal, nullptr);
    ASSERT_NE(scroll, nullptr);
    QScrollBar* bar = scroll->verticalScrollBar();
    ASSERT_TRUE(waitFor([&] { return bar->maximum() > 0; })) << "the form fits: nothing to scroll";
    // Index 1, so a wheel step up would visibly move it to 0. Focus then goes to the name field,
    // leaving the drop-down unpicked.
    goal->setCurrentIndex(1);
    find<QLineEdit>(screen, "nameField")->setFocus();
    // Scrolls the goal into view; it must lie below the top so that the page has room to scroll
    // up.
    scroll->ensureWidgetVisible(goal);
    const int shown = bar->value();
    ASSERT_GT(shown, 0);

    turnWheel(goal, 1);  // up, towards the form's top
    EXPECT_EQ(goal->currentIndex(), 1) << "an unpicked drop-down keeps its value";
    EXPECT_FALSE(goal->hasFocus()) << "the wheel gives no focus";
    EXPECT_LT(bar->value(), shown) << "the page scrolled instead";

    scroll->ensureWidgetVisible(goal);
    // Tab focus counts as picking the drop-down, so the same wheel step must now change the goal
    // from 1 to 0 and leave the page where it was.
    goal->setFocus(Qt::TabFocusReason);  // picked by Tab
    ASSERT_TRUE(waitFor([&] { return goal->hasFocus(); }));
    const int scrolled = bar->value();
    turnWheel(goal, 1);
    EXPECT_EQ(goal->currentIndex(), 0) << "a picked drop-down takes the wheel";
    EXPECT_EQ(bar->value(), scrolled);
}

// Enter in a one-line field saves as the button does: the same checks run, and a valid form is saved.
TEST_F(PlayerSaveTest, EnterInAFieldSavesTheForm) {
    m_navigator->push(new QWidget);
    auto* screen = new torvel::AddPlayerScreen();
    m_navigator->push(screen);
    current();
    for (const auto& [name, text] :
         std::vector<std::pair<const char*, QString>>{{"emailField", QStringLiteral("sami@torvel.test")},
                                                      {"passwordField", QStringLiteral("secret9")},
                                                      {"nameField", QStringLiteral("Sami")},
                                                      {"phoneField", QStringLiteral("1")},
                                                      {"ageField", QStringLiteral("old")},
                                                      {"weightField", QStringLiteral("80")},
                                                      {"heightField", QStringLiteral("180")}})
        find<QLineEdit>(screen, name)->setText(text);
    auto* height = find<QLineEdit>(screen, "heightField");
    height->setFocus();
    QTest::keyClick(height, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return find<QLabel>(screen, "ageError")->isVisible(); }));

    find<QLineEdit>(screen, "ageField")->setText(QStringLiteral("30"));
    auto* name = find<QLineEdit>(screen, "nameField");
    name->setFocus();
    QTest::keyClick(name, Qt::Key_Enter);
    QDialog* dialog = nullptr;
    ASSERT_TRUE(waitFor(
        [&] {
            dialog = m_navigator->window()->findChild<QDialog*>(QStringLiteral("credentialDialog"));
            return dialog != nullptr && dialog->isVisible();
        },
        20000));
    EXPECT_EQ(playersWithEmail("sami@torvel.test").size(), 1u);
    QPointer<QWidget> form(screen);
    dialog->findChild<QPushButton*>(QStringLiteral("doneButton"))->click();
    EXPECT_TRUE(waitFor([&] { return current() != form.data(); })) << "the form closes after its dialog";
}

}  // namespace
