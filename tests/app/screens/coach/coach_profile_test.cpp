/*
 * Exercises the coach profile screen end to end on the fixture's embedded backend. Each test
 * writes the coach's users/<uid> document, pushes a CoachProfileScreen and waits for its Profile
 * page. It then either calls one of the screen's actions and awaits it, or clicks widgets found by
 * object name. Results are read from the shown messages (readMessage takes them in the order
 * shown, messageText gives the latest), from dialogs found under the navigator, and from the
 * stored record re-read on each check. Some tests force a failure, with a URL opener that refuses,
 * a removed document or a store channel with no handler, and put the normal path back before they
 * end.
 */
#include <QDialog>
#include <QImage>
#include <QLineEdit>

#include "app/screens/coach/coach_profile_screen.h"
#include "app/utils/image_picker.h"
#include "platform/plugins/cloud_core/client/cloud_app.h"
#include "platform/plugins/cloud_store/cloud_store_plugin.h"
#include "platform/plugins/url_launcher_client/url_launcher.h"
#include "platform/toolkit/clock.h"
#include "platform/toolkit/localization.h"
#include "tests/app/screens/coach/coach_fixture.h"
#include "tests/app/screens/support_call.h"

using torvel::CoachProfileScreen;
namespace toolkit = platform::toolkit;

namespace {

class CoachProfileTest : public CoachFixture {
  protected:
    void TearDown() override {
        // The picker hook is process-wide; clearing it keeps one test's picker from reaching the
        // next.
        torvel::setImagePickerForTesting({});
        CoachFixture::TearDown();
    }

    CoachProfileScreen* openProfile() {
        auto* screen = new CoachProfileScreen();
        m_navigator->push(screen);
        // An EXPECT, so the screen is returned even if it never reaches its Profile page.
        EXPECT_TRUE(waitFor([&] { return screen->page() == CoachProfileScreen::Page::Profile; }));
        return screen;
    }

    // Fetches the document anew on every call, which lets waitFor conditions poll it.
    cloud::DocumentSnapshot record() { return await(cloud::Store::instance().doc("users/" + uid()).get()); }

    QString tr(const char* key) { return toolkit::tr(QString::fromLatin1(key)); }
};

TEST_F(CoachProfileTest, NobodySignedInShowsOnlyTheLoginError) {
    // After signing out, the page is decided as soon as the screen is pushed, so no wait is needed
    // before checking it.
    await(cloud::Auth::instance().signOut());
    auto* screen = new CoachProfileScreen();
    m_navigator->push(screen);
    EXPECT_EQ(screen->page(), CoachProfileScreen::Page::NotSignedIn);
    EXPECT_EQ(find<QLabel>(screen, "notSignedInText")->text(), tr("err_login_error"));
}

TEST_F(CoachProfileTest, TheTitleIsTheNameOrTheDefaultWhenTheKeyIsMissing) {
    // The record has no name key at all; the default title is for that case only, and an
    // explicitly empty name later shows as empty.
    setDocument("users/" + uid(), {{"email", kCoachEmail}});
    auto* screen = openProfile();
    EXPECT_EQ(find<QLabel>(screen, "profileName")->text(), tr("default_coach_name"));
    await(cloud::Store::instance().doc("users/" + uid()).update({{"name", ""}}));
    // The title follows the stored record, so the test waits for the update to reach the screen.
    ASSERT_TRUE(waitFor([&] { return find<QLabel>(screen, "profileName")->text().isEmpty(); }));
}

struct PasswordCase {
    const char* name;
    QString current;
    QString fresh;
    QString repeated;
    // The expected result is the translation key exactly as returned, not its translated text; an
    // empty one means the input is accepted.
    const char* problem;
};

class PasswordChecks : public CoachProfileTest, public ::testing::WithParamInterface<PasswordCase> {};

TEST_P(PasswordChecks, RefuseBeforeAnythingIsSent) {
    setDocument("users/" + uid(), {{"name", "Karim"}});
    auto* screen = openProfile();
    // Only the check is called, so a refusal here happens before anything is sent.
    EXPECT_EQ(screen->checkPasswordChange(GetParam().current, GetParam().fresh, GetParam().repeated),
              QString::fromLatin1(GetParam().problem));
}

// Six blanks pass, so length is counted without trimming; five characters fail on length, a
// different last character fails as a mismatch, and an empty current password is refused even when
// the new ones match.
INSTANTIATE_TEST_SUITE_P(Cases, PasswordChecks,
                         ::testing::Values(PasswordCase{"SixCharacters", kPassword, QStringLiteral("abcdef"),
                                                        QStringLiteral("abcdef"), ""},
                                           PasswordCase{"SixBlanks", kPassword, QStringLiteral("      "),
                                                        QStringLiteral("      "), ""},
                                           PasswordCase{"FiveCharacters", kPassword, QStringLiteral("abcde"),
                                                        QStringLiteral("abcde"), "err_password_length"},
                                           PasswordCase{"Mismatch", kPassword, QStringLiteral("abcdef"),
                                                        QStringLiteral("abcdeg"), "err_password_mismatch"},
                                           PasswordCase{"NoCurrentPassword", QString(),
                                                        QStringLiteral("abcdef"), QStringLiteral("abcdef"),
                                                        "err_current_password_required"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CoachProfileTest, ThePasswordChangeSignsInAgainWithTheCurrentPasswordFirst) {
    platform::toolkit::ManualClock clock(QDateTime::currentDateTime());
    setDocument("users/" + uid(), {{"name", "Karim"}});
    auto* screen = openProfile();
    // A wrong current password makes the sign-in that comes first fail; the failure is reported
    // and the busy flag is off again.
    await(screen->changePassword(QStringLiteral("wrong-one"), QStringLiteral("newpass1")));
    EXPECT_EQ(messageText(), tr("err_wrong_current_password"));
    EXPECT_FALSE(screen->isChangingPassword());

    // The failure is still there to read when the next attempt succeeds: its word waits behind it.
    await(screen->changePassword(kPassword, QStringLiteral("newpass1")));
    EXPECT_EQ(readMessage(), tr("err_wrong_current_password"));
    EXPECT_EQ(messageText(), tr("msg_password_changed"));
    // Signing out and back in with the new password proves the change reached the account; await
    // throws on a failed sign-in.
    await(cloud::Auth::instance().signOut());
    EXPECT_NO_THROW(
        await(cloud::Auth::instance().signIn(QString::fromLatin1(kCoachEmail), QStringLiteral("newpass1"))));
}

TEST_F(CoachProfileTest, TheDialogAsksForTheNewPasswordTwice) {
    setDocument("users/" + uid(), {{"name", "Karim"}});
    auto* screen = openProfile();
    QTest::mouseClick(find<QWidget>(screen, "changePasswordTile"), Qt::LeftButton);
    QWidget* dialog = nullptr;
    // The dialog is found under the navigator, not under the screen.
    ASSERT_TRUE(waitFor(
        [&] { return (dialog = find<QWidget>(m_navigator.get(), "changePasswordDialog")) != nullptr; }));
    find<QLineEdit>(dialog, "currentPasswordField")->setText(kPassword);
    find<QLineEdit>(dialog, "newPasswordField")->setText(QStringLiteral("abcdef"));
    find<QLineEdit>(dialog, "repeatPasswordField")->setText(QStringLiteral("abcdeX"));
    // The repeated field differs from the new one in its last character, so the click must be
    // refused.
    find<QPushButton>(dialog, "changeButton")->click();
    EXPECT_EQ(messageText(), tr("err_password_mismatch"));
    EXPECT_NE(find<QWidget>(m_navigator.get(), "changePasswordDialog"),
              nullptr);  // still open with its texts
}

TEST_F(CoachProfileTest, SavingTheEditDialogStoresNameAndPhoneAsTyped) {
    setDocument("users/" + uid(), {{"name", "Karim"}, {"phone", "0770"}});
    auto* screen = openProfile();
    // Empty inputs are stored as empty strings, neither left as they were nor removed, as the
    // reads below show.
    await(screen->saveProfile(QString(), QString()));
    EXPECT_EQ(messageText(), tr("msg_changes_saved"));
    const auto stored = record();
    EXPECT_EQ(stored.get("name").as<std::string>(), "");
    EXPECT_EQ(stored.get("phone").as<std::string>(), "");
    EXPECT_FALSE(screen->isSavingProfile());
}

TEST_F(CoachProfileTest, TheHelpRequestSwitchFollowsTheRecord) {
    setDocument("users/" + uid(), {{"name", "Karim"}});
    auto* screen = openProfile();
    // The record has no isAcceptingHelpRequests key, and the switch reads a missing key as on.
    EXPECT_TRUE(find<QCheckBox>(screen, "helpRequestSwitch")->isChecked());
    EXPECT_EQ(find<QLabel>(screen, "helpRequestStatus")->text(), tr("status_active_in_gym"));
    find<QCheckBox>(screen, "helpRequestSwitch")->click();
    // The key is absent until the click is saved, so the test first waits for it to appear as a
    // bool.
    ASSERT_TRUE(waitFor([&] { return record().get("isAcceptingHelpRequests").is<bool>(); }));
    EXPECT_FALSE(record().get("isAcceptingHelpRequests").as<bool>());
    ASSERT_TRUE(waitFor([&] {
        return find<QLabel>(screen, "helpRequestStatus")->text() == tr("status_disabled_out_of_gym");
    }));
}

TEST_F(CoachProfileTest, WithoutAGymTheDeleteAccountContactSaysSo) {
    // An empty tenantId counts as having no gym: the error is shown and no dialog opens.
    setDocument("users/" + uid(), {{"name", "Karim"}, {"tenantId", ""}});
    auto* screen = openProfile();
    await(screen->showDeleteAccountContactDialog(QString()));
    EXPECT_EQ(messageText(), tr("err_no_gym"));
    EXPECT_EQ(find<QWidget>(m_navigator.get(), "deleteAccountDialog"), nullptr);
}

TEST_F(CoachProfileTest, TheDeleteAccountContactNamesTheGymAndItsPhone) {
    // seedCoach gives the gym the brand name Iron; the phone is added through gymExtra.
    seedCoach({}, {{"phone", "07700000000"}});
    auto* screen = openProfile();
    await(screen->showDeleteAccountContactDialog(QString::fromLatin1(kGym)));
    QWidget* dialog = nullptr;
    ASSERT_TRUE(waitFor(
        [&] { return (dialog = find<QWidget>(m_navigator.get(), "deleteAccountDialog")) != nullptr; }));
    EXPECT_TRUE(find<QLabel>(dialog, "deleteAccountText")->text().contains(QStringLiteral("Iron")));
    EXPECT_EQ(find<QLabel>(dialog, "gymPhone")->text(), QStringLiteral("07700000000"));
}

TEST_F(CoachProfileTest, APickedPictureIsStoredAsTheCoachsOneJpegAndCanBeRemoved) {
    platform::toolkit::ManualClock clock(QDateTime::currentDateTime());
    setDocument("users/" + uid(), {{"name", "Karim"}});
    auto* screen = openProfile();
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const QString png = m_dir.filePath(QStringLiteral("me.png"));
    ASSERT_TRUE(picture.save(png));
    // Both uploads write the same object, so the second replaces the first, and each one reports
    // success.
    for (int upload = 0; upload < 2; ++upload) {
        await(screen->uploadProfilePicture(png));
        EXPECT_EQ(readMessage(), tr("msg_photo_updated")) << upload;
    }
    const auto reference =
        cloud::Storage::instance().ref(QStringLiteral("user_profiles/") + m_uid + QStringLiteral(".jpg"));
    const QByteArray bytes = await(reference.getData());
    EXPECT_TRUE(bytes.startsWith(QByteArray("\xFF\xD8")));  // a JPEG, whatever was picked
    const QString url = QString::fromStdString(record().get("profileUrl").as<std::string>());
    // The record stores that object's download URL as profileUrl.
    EXPECT_EQ(url, await(reference.downloadUrl()));
    EXPECT_FALSE(screen->isPhotoBusy());

    // Removal deletes both the field and the stored object, so reading the object afterwards
    // throws.
    await(screen->deleteProfileImage(url));
    EXPECT_EQ(messageText(), tr("msg_photo_deleted"));
    EXPECT_FALSE(record().has("profileUrl"));
    EXPECT_ANY_THROW(await(reference.getData()));
}

TEST_F(CoachProfileTest, AnOutsideAddressIsOnlyRemovedFromTheRecord) {
    setDocument("users/" + uid(), {{"name", "Karim"}, {"profileUrl", "https://example.org/me.jpg"}});
    auto* screen = openProfile();
    // An address outside the storage has no object to delete; only the field is removed, and the
    // removal still reports success.
    await(screen->deleteProfileImage(QStringLiteral("https://example.org/me.jpg")));
    EXPECT_EQ(messageText(), tr("msg_photo_deleted"));
    EXPECT_FALSE(record().has("profileUrl"));
}

TEST_F(CoachProfileTest, AFailedPhotoRemovalIsReported) {
    setDocument("users/" + uid(), {{"name", "Karim"}});
    auto* screen = openProfile();
    // With the document gone, removing the field fails and the screen reports the failure.
    await(cloud::Store::instance().doc("users/" + uid()).remove());
    await(screen->deleteProfileImage(QStringLiteral("https://example.org/me.jpg")));
    // The error text has a placeholder for the failure, so only its part before the first brace is
    // compared.
    EXPECT_TRUE(messageText().startsWith(tr("err_photo_delete").section(QLatin1Char('{'), 0, 0)));
}

}  // namespace

namespace {

TEST_F(CoachProfileTest, APrivacyPageThatDoesNotOpenIsReported) {
    setDocument("users/" + uid(), {{"name", "Karim"}});
    QList<QUrl> opened;
    // Records each address and returns false, so the launcher sees the page as not opened.
    platform::plugins::UrlLauncher::setOpener([&opened](const QUrl& url) {
        opened << url;
        return false;
    });
    auto* screen = openProfile();
    QTest::mouseClick(find<QWidget>(screen, "privacyTile"), Qt::LeftButton);
    // The address travels over the launcher's channel and is opened on a later turn.
    const bool reached = waitFor([&] { return opened.size() == 1 && !messageText().isEmpty(); });
    // Reset before the asserts so that a failing assert cannot leave this opener installed for
    // later tests.
    platform::plugins::UrlLauncher::setOpener({});
    ASSERT_TRUE(reached);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.front(), QUrl(QStringLiteral("https://torvel.example/privacy.html")));
    EXPECT_EQ(messageText(), tr("err_open_link"));
}

TEST_F(CoachProfileTest, TheLanguageSheetSwitchesTheLanguageAndMarksTheCurrentOne) {
    setDocument("users/" + uid(), {{"name", "Karim"}});
    auto* screen = openProfile();
    const QString before = toolkit::Localization::instance()->locale();
    const QImage chevronBefore =
        find<QLabel>(find<QWidget>(screen, "accountInfoTile"), "tileChevron")->pixmap().toImage();
    // If the chevron looked the same when mirrored, the final comparison would pass without any
    // turn.
    ASSERT_NE(chevronBefore, chevronBefore.mirrored(true, false)) << "the glyph shows no direction";
    QTest::mouseClick(find<QWidget>(screen, "languageTile"), Qt::LeftButton);
    QWidget* sheet = nullptr;
    ASSERT_TRUE(
        waitFor([&] { return (sheet = find<QWidget>(m_navigator.get(), "languageSheet")) != nullptr; }));
    // Which row carries the mark depends on the locale the test starts in, so both rows are chosen
    // from it.
    const char* currentRow = before == QLatin1String("ar") ? "arabicRow" : "englishRow";
    const char* otherRow = before == QLatin1String("ar") ? "englishRow" : "arabicRow";
    EXPECT_NE(find<QWidget>(find<QWidget>(sheet, currentRow), "currentLanguageMark"), nullptr);
    EXPECT_EQ(find<QWidget>(find<QWidget>(sheet, otherRow), "currentLanguageMark"), nullptr);
    // Clicking the other row switches the locale; the wait below allows for the change arriving
    // later.
    QTest::mouseClick(find<QWidget>(sheet, otherRow), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return toolkit::Localization::instance()->locale() != before; }));
    // The page is shown again in the new language.
    ASSERT_TRUE(waitFor([&] {
        // Looked up again on each poll because the page is rebuilt in the new language and the old
        // widgets may be gone.
        auto* title = find<QWidget>(screen, "languageTile");
        return title != nullptr &&
               find<QLabel>(title, "tileSubtitle")->text() ==
                   (before == QLatin1String("ar") ? QStringLiteral("English") : QStringLiteral("العربية"));
    }));
    // Each card's chevron turns to the reading end of the new language.
    QImage turned;
    EXPECT_TRUE(waitFor([&] {
        auto* tile = find<QWidget>(screen, "accountInfoTile");
        // A lookup may find nothing while the page is rebuilt, so missing widgets give an empty
        // image instead of a null dereference.
        auto* chevron = tile != nullptr ? find<QLabel>(tile, "tileChevron") : nullptr;
        turned = chevron != nullptr ? chevron->pixmap().toImage() : QImage();
        return turned == chevronBefore.mirrored(true, false);
    })) << "the chevron kept the direction of the language before";
}

TEST_F(CoachProfileTest, SigningOutLeavesTheSignInScreenAsTheOnlyRoute) {
    setDocument("users/" + uid(), {{"name", "Karim"}});
    auto* screen = openProfile();
    QTest::mouseClick(find<QWidget>(screen, "logoutRow"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return current()->objectName() == QStringLiteral("loginScreen"); }));
    // Transitions are finished before routes are counted, so screens still leaving are not
    // counted.
    m_navigator->finishTransitions();
    EXPECT_EQ(m_navigator->routeCount(), 1);
    EXPECT_FALSE(signedIn());
}

}  // namespace

namespace {

// A failure reads "Error: " and the error, with one blank between them in either language.
TEST_F(CoachProfileTest, AFailedSaveSaysErrorWithOneBlank) {
    platform::toolkit::ManualClock clock(QDateTime::currentDateTime());
    setDocument("users/" + uid(), {{"name", "Karim"}});
    // Each locale gets its own screen; the store plug-in is cut off for the save and rebuilt
    // before the next round.
    for (const char* locale : {"en", "ar"}) {
        m_localization->setLocale(QString::fromLatin1(locale));
        auto* screen = openProfile();
        // With no handler on the store channel, the save cannot reach the backend and fails.
        m_messenger->hostSide().setMessageHandler(platform::plugins::kCloudStoreChannel, nullptr);
        await(screen->saveProfile(QStringLiteral("Karim"), QString()));
        const QString shown = readMessage();
        // The prefix is trimmed so that a trailing blank in its translation does not count; the
        // checks then require exactly one blank after it.
        const QString prefix = tr("error_prefix").trimmed();
        EXPECT_TRUE(shown.startsWith(prefix + QLatin1Char(' '))) << shown.toStdString();
        EXPECT_FALSE(shown.startsWith(prefix + QStringLiteral("  "))) << shown.toStdString();
        EXPECT_GT(shown.size(), prefix.size() + 1) << "the error itself is missing";
        // The old store plug-in is dropped and a new one is built on the host side, so the next
        // round's screen can load the record again.
        std::erase_if(m_plugins, [](const auto& plugin) {
            return dynamic_cast<platform::plugins::CloudStorePlugin*>(plugin.get()) != nullptr;
        });
        m_plugins.push_back(
            std::make_unique<platform::plugins::CloudStorePlugin>(&m_messenger->hostSide(), m_backend));
        // The screen is popped and its transition finished, so the next round's screen is the one
        // on top.
        m_navigator->pop();
        m_navigator->finishTransitions();
    }
}

}  // namespace

namespace {

// The developer's call button dials "tel:+" and the support number's digits, as the player's does.
TEST_F(CoachProfileTest, TheDeveloperCallDialsThePlusAndTheNumber) {
    setDocument("users/" + uid(), {{"name", "Karim"}});
    auto* screen = openProfile();
    QDialog* dialog = nullptr;
    // The first function opens the developer dialog and returns its call button, or null when the
    // dialog never shows; the second closes the dialog afterwards.
    torvel::testing::expectSupportCalls(
        [&]() -> QWidget* {
            QTest::mouseClick(find<QWidget>(screen, "developerTile"), Qt::LeftButton);
            if (!waitFor([&] {
                    // Searched from the window, and the dialog must be visible, not just created.
                    dialog = m_navigator->window()->findChild<QDialog*>(QStringLiteral("developerDialog"));
                    return dialog != nullptr && dialog->isVisible();
                }))
                return nullptr;
            return dialog->findChild<QWidget*>(QStringLiteral("callButton"));
        },
        [&] { dialog->close(); });
}

}  // namespace
