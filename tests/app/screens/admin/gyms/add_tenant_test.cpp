// Adding a gym: the stored gym and its owner's account, the logo, an e-mail address already in use, and a
// field left empty.

#include <QScrollArea>
#include <QScrollBar>
#include <string>

#include "platform/plugins/file_selector/readable_files.h"
#include "tests/app/screens/admin/gyms/add_tenant_fixture.h"

#include "platform/plugins/cloud_store/cloud_store_plugin.h"
#include "tests/app/screens/coach/held_calls.h"
#include "tests/support/wait_for.h"

using torvel::AddTenantScreen;
using torvel::models::TenantModel;

namespace {

// The maximum fields get "abc" and "-4". The stored gym shows that a non-numeric entry falls back
// to 100, like the untouched workouts field, while "-4" is kept as typed.
TEST_F(AddTenantTest, NewGymWithUntouchedSwitchesAndTheOwnerCanSignIn) {
    QPointer<AddTenantScreen> screen = open();
    fillNewGym(screen, QStringLiteral("owner@gym.test"));
    child(screen, "maxDietsField")->setText(QStringLiteral("abc"));
    child(screen, "maxSupplementsField")->setText(QStringLiteral("-4"));
    save(screen);
    // The success message is compared through `tr`, so the test holds in any locale.
    EXPECT_EQ(messageText(), platform::toolkit::tr(QStringLiteral("created_success")));
    ASSERT_EQ(tenantCount(), 1u);
    const TenantModel gym = storedGyms().front();
    EXPECT_EQ(gym.email, QStringLiteral("owner@gym.test"));
    EXPECT_TRUE(gym.canSendMessages && gym.hasWorkouts && gym.hasDiets && gym.hasSupplements);
    EXPECT_EQ(gym.allowedCrmBranches, QStringList{QStringLiteral("All")});
    // maxWorkouts is untouched, maxDiets holds "abc" and falls back to 100, and maxSupplements
    // keeps -4.
    EXPECT_EQ(std::tuple(gym.maxWorkouts, gym.maxDiets, gym.maxSupplements), std::tuple(100, 100, -4));
    EXPECT_EQ(std::tuple(gym.usedWorkouts, gym.usedDiets, gym.usedSupplements), std::tuple(0, 0, 0));
    EXPECT_EQ(gym.primaryColor, QStringLiteral("0xff2196f3"));
    EXPECT_EQ(gym.branches, QStringList{QStringLiteral("Main")});
    EXPECT_TRUE(gym.isActive);
    // The owner's account is real: it signs in with the form's password.
    EXPECT_TRUE(canSignIn(QStringLiteral("owner@gym.test"), kNewGymPassword));
    // Making the owner's account must not leave the session signed in as the owner.
    EXPECT_EQ(await(cloud::Auth::instance().fetchCurrentUser())->email, kSuperAdmin);
}

// The upload renames the file. "my logo (final).png" becomes "my_logo__final_.png", because each
// space and parenthesis turns into an underscore, and the name is joined to the prefix before it
// by another underscore.
TEST_F(AddTenantTest, LogoIsUploadedUnderASanitisedName) {
    const QString picked = m_dir.filePath(QStringLiteral("my logo (final).png"));
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::red);
    // The image is written to disk so the upload has real bytes to read.
    ASSERT_TRUE(image.save(picked));
    // The file dialog's native half lets the upload read what the user picked.
    platform::plugins::ReadableFiles::recordPicked(picked);
    QPointer<AddTenantScreen> screen = open();
    fillNewGym(screen, QStringLiteral("logo@gym.test"));
    pickLogo(screen, picked);
    save(screen);
    ASSERT_EQ(tenantCount(), 1u);
    const TenantModel gym = storedGyms().front();
    ASSERT_TRUE(gym.logoUrl.has_value());
    const auto reference = await(cloud::Storage::instance().refFromUrl(*gym.logoUrl));
    EXPECT_TRUE(reference.path().startsWith(QStringLiteral("gym_logos/")));
    EXPECT_TRUE(reference.path().endsWith(QStringLiteral("_my_logo__final_.png")))
        << reference.path().toStdString();
}

// The picked file does not exist, so the logo upload fails after the owner's account was made. The
// account must then be removed, and the form must stay open with its input kept.
TEST_F(AddTenantTest, AccountIsRemovedWhenTheGymCannotBeStored) {
    QPointer<AddTenantScreen> screen = open();
    fillNewGym(screen, QStringLiteral("retry@gym.test"));
    pickLogo(screen, m_dir.filePath(QStringLiteral("missing.png")));
    save(screen);
    ASSERT_FALSE(closed(screen));
    // Said in the user's language, never with the file store's own words.
    EXPECT_EQ(messageText(), platform::toolkit::tr(QStringLiteral("error_prefix")) +
                                 platform::toolkit::tr(QStringLiteral("refusal_invalid")));
    EXPECT_EQ(tenantCount(), 0u);
    EXPECT_FALSE(canSignIn(QStringLiteral("retry@gym.test"), kNewGymPassword));
    EXPECT_EQ(child(screen, "brandNameField")->text(), kNewGymName);

    // The same e-mail goes through on the next attempt.
    AddTenantScreen::setImagePicker(nullptr);
    // A second form with the same e-mail and no logo succeeds, which shows the failed attempt
    // freed the address.
    QPointer<AddTenantScreen> again = open();
    fillNewGym(again, QStringLiteral("retry@gym.test"));
    save(again);
    EXPECT_EQ(tenantCount(), 1u);
    EXPECT_TRUE(canSignIn(QStringLiteral("retry@gym.test"), kNewGymPassword));
}

TEST_F(AddTenantTest, ExistingEmailWritesNothing) {
    // The extra account is added and the super administrator signed in again, in the same order
    // SetUp uses.
    addAccount(QStringLiteral("taken@gym.test"));
    await(cloud::Auth::instance().signIn(kSuperAdmin, kPassword));
    // With no answer given, the script still records the dialogs shown.
    platform::toolkit::DialogScript script;
    QPointer<AddTenantScreen> screen = open();
    fillNewGym(screen, QStringLiteral("taken@gym.test"));
    save(screen);
    ASSERT_EQ(script.asked().size(), 1);
    EXPECT_EQ(script.asked().front().title, QStringLiteral("⚠️"));
    EXPECT_EQ(tenantCount(), 0u);
    // The form must leave its busy state once the warning is shown.
    EXPECT_FALSE(screen->isBusy());
}

// Without a DialogScript the real ConfirmDialog is shown, so its buttons can be inspected and
// clicked.
TEST_F(AddTenantTest, EmailInUseNoticeShowsOnlyItsOkButton) {
    addAccount(QStringLiteral("taken@gym.test"));
    await(cloud::Auth::instance().signIn(kSuperAdmin, kPassword));
    QPointer<AddTenantScreen> screen = open();
    fillNewGym(screen, QStringLiteral("taken@gym.test"));
    QTest::mouseClick(child<QPushButton>(screen, "saveButton"), Qt::LeftButton);
    // A QPointer is used because the dialog may be destroyed when it closes, which is why the
    // later wait accepts either null or hidden.
    QPointer<platform::toolkit::ConfirmDialog> notice;
    ASSERT_TRUE(testsupport::waitFor([&] {
        notice = m_navigator->findChild<platform::toolkit::ConfirmDialog*>();
        return notice && notice->isVisible();
    }));
    EXPECT_EQ(notice->findChild<QLabel*>(QStringLiteral("dialogMessage"))->text(),
              platform::toolkit::tr(QStringLiteral("email_in_use_warning")));
    // A notice has no cancel button: exactly one visible OK button.
    EXPECT_EQ(notice->findChild<QPushButton*>(QStringLiteral("dialogCancelButton")), nullptr);
    const auto buttons = notice->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons.front()->text(), platform::toolkit::tr(QStringLiteral("OK")));
    EXPECT_TRUE(buttons.front()->isVisible());

    QTest::mouseClick(buttons.front(), Qt::LeftButton);
    EXPECT_TRUE(testsupport::waitFor([&] { return !notice || !notice->isVisible(); }));
    // Dismissing the notice leaves the form open and writes no gym.
    EXPECT_FALSE(closed(screen));
    EXPECT_EQ(tenantCount(), 0u);
}

// The form closed while the gym's document waits on the store, its owner's account already made. The
// save still ends as it must: answered, the gym is stored and its owner keeps his account; failed, the
// account is removed again. Nothing is shown for the closed form, and the screen under it stays.
TEST_F(AddTenantTest, ClosedWhileSavingEndsTheSaveAndShowsNothing) {
    const struct {
        bool answered;
        const char* email;
    } cases[] = {{true, "kept@gym.test"}, {false, "dropped@gym.test"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.email);
        QPointer<AddTenantScreen> screen = open();
        // This is the route just below the form: the home that `open()` pushes onto an empty
        // stack, which the form closes back to.
        QWidget* under = m_navigator->routes().at(m_navigator->routeCount() - 2);
        fillNewGym(screen, QString::fromLatin1(c.email));
        HeldCalls held(*m_messenger, platform::plugins::kCloudStoreChannel, [this] {
            std::erase_if(m_plugins, [](const auto& plugin) {
                return dynamic_cast<platform::plugins::CloudStorePlugin*>(plugin.get()) != nullptr;
            });
            m_plugins.push_back(
                std::make_unique<platform::plugins::CloudStorePlugin>(&m_messenger->hostSide(), m_backend));
        });
        QTest::mouseClick(child<QPushButton>(screen, "saveButton"), Qt::LeftButton);
        // Ensures the save is held at the store, with the owner's account already made, before the
        // form is closed.
        ASSERT_TRUE(testsupport::waitFor([&] { return held.count() > 0; })) << "the save never waited";

        m_navigator->pop();
        m_navigator->finishTransitions();
        ASSERT_TRUE(testsupport::waitFor([&] { return screen.isNull(); }));
        if (c.answered)
            held.answer();
        else
            held.fail();
        // A fixed pause lets the released call and the account clean-up it may trigger finish.
        QTest::qWait(500);

        EXPECT_EQ(current(), under);
        EXPECT_EQ(messageText(), QString());
        bool stored = false;
        for (const TenantModel& gym : storedGyms())
            stored = stored || gym.email == QString::fromLatin1(c.email);
        EXPECT_EQ(stored, c.answered);
        // The owner's account survives only when the gym's document was stored.
        EXPECT_EQ(canSignIn(QString::fromLatin1(c.email), kNewGymPassword), c.answered);
        EXPECT_EQ(await(cloud::Auth::instance().fetchCurrentUser())->email, kSuperAdmin);
    }
}

struct MissingFieldCase {
    // `name` becomes the generated test name; `emptied` is the object name of the field that is
    // cleared.
    const char* name;
    const char* emptied;
    // Where the page stands when save is pressed: its top or its bottom.
    bool scrolledDown;
};

class AddTenantMissingField : public AddTenantTest, public ::testing::WithParamInterface<MissingFieldCase> {};

// A failed check shows the first field in error with its note, wherever the page stood, and focuses it.
TEST_P(AddTenantMissingField, ScrollsToTheFirstFieldInErrorAndFocusesIt) {
    QPointer<AddTenantScreen> screen = open();
    fillNewGym(screen, QStringLiteral("owner@gym.test"));
    QLineEdit* emptied = child(screen, GetParam().emptied);
    emptied->clear();
    auto* scroll = child<QScrollArea>(screen, "formScroll");
    ASSERT_NE(scroll, nullptr);
    QCoreApplication::processEvents();
    auto* bar = scroll->verticalScrollBar();
    // The test is meaningful only if the form is taller than its viewport; `processEvents`
    // beforehand lets the scroll range be computed.
    ASSERT_GT(bar->maximum(), 0) << "the form fits the window: nothing to scroll to";
    bar->setValue(GetParam().scrolledDown ? bar->maximum() : bar->minimum());
    save(screen);
    ASSERT_FALSE(closed(screen));
    QCoreApplication::processEvents();
    // Focus must move to the emptied field itself.
    EXPECT_EQ(QApplication::focusWidget(), emptied);
    QWidget* viewport = scroll->viewport();
    for (QWidget* part : {static_cast<QWidget*>(emptied),
                          child<QWidget>(screen, (std::string(GetParam().emptied) + "Error").c_str())}) {
        ASSERT_TRUE(part->isVisible()) << part->objectName().toStdString();
        // The part's origin is mapped into viewport coordinates, so its rectangle can be compared
        // with what the viewport shows.
        const QRect shown(part->mapTo(viewport, QPoint(0, 0)), part->size());
        EXPECT_TRUE(viewport->rect().contains(shown))
            << part->objectName().toStdString() << " at " << shown.y() << " of " << viewport->height();
    }
    EXPECT_EQ(tenantCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Fields, AddTenantMissingField,
                         ::testing::Values(MissingFieldCase{"BrandNameFromTheBottom", "brandNameField", true},
                                           MissingFieldCase{"PhoneFromTheTop", "phoneField", false},
                                           MissingFieldCase{"PhoneFromTheBottom", "phoneField", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A short password is told once under its field, by its error (its help steps aside meanwhile); editing the
// field takes the error away and brings the help back. Every field's error goes as it is edited.
TEST_F(AddTenantTest, APasswordRuleIsToldOnceAndErrorsGoAsTheFieldIsEdited) {
    QPointer<AddTenantScreen> screen = open();
    fillNewGym(screen, QStringLiteral("owner@gym.test"));
    QLineEdit* password = child(screen, "passwordField");
    // "abc" breaks the password rule, and the brand name is cleared as well. The save therefore
    // fails with two errors, whose removal is checked below.
    password->setText(QStringLiteral("abc"));
    child(screen, "brandNameField")->clear();
    save(screen);
    ASSERT_FALSE(closed(screen));
    auto* error = child<QLabel>(screen, "passwordFieldError");
    ASSERT_NE(error, nullptr);
    ASSERT_TRUE(error->isVisible());
    int sayingTheRule = 0;
    // Counts the visible labels that show either the password help or the password error. Exactly
    // one must be visible, so the help is hidden while the error is shown.
    for (auto* label : screen->findChildren<QLabel*>())
        if (label->isVisible() &&
            (label->text() == platform::toolkit::tr(QStringLiteral("password_hint_new")) ||
             label->text() == error->text()))
            ++sayingTheRule;
    EXPECT_EQ(sayingTheRule, 1) << "the password's rule is shown more than once";

    for (const char* name : {"passwordField", "brandNameField"}) {
        auto* field = child(screen, name);
        auto* shown = child<QLabel>(screen, (std::string(name) + "Error").c_str());
        ASSERT_TRUE(shown->isVisible()) << name;
        // Typing a single character into the field must hide that field's error at once, with no
        // second save.
        QTest::keyClicks(field, QStringLiteral("x"));
        EXPECT_FALSE(shown->isVisible()) << name << ": the error stays after the field was edited";
    }
    bool helpShown = false;
    for (auto* label : screen->findChildren<QLabel*>())
        helpShown |=
            label->isVisible() && label->text() == platform::toolkit::tr(QStringLiteral("password_hint_new"));
    // With the password error gone, its help text is visible again.
    EXPECT_TRUE(helpShown);
}

}  // namespace
