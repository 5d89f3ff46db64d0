// The gym form in the user's language and at the window's scale, and editing a stored gym: what it fills,
// what it keeps and how the coaches follow the switches.

#include "tests/app/screens/admin/gyms/add_tenant_fixture.h"
#include "tests/support/wait_for.h"

using torvel::AddTenantScreen;
using torvel::models::TenantModel;

namespace {

// Texts written in one language (the coverage section in Arabic, the field errors in English) read in the
// user's language, the written ones exactly as written; nothing of the other language remains on the form.
TEST_F(AddTenantTest, WrittenTextsReadInTheUsersLanguage) {
    // The expected texts for one locale, compared exactly with what the form shows.
    struct Case {
        const char* locale;
        const char* coverage;
        const char* all;
        const char* noBranches;
        const char* required;
        const char* email;
    };
    const Case cases[] = {
        {"ar", "تغطية الـ CRM:", "كل الفروع (الحالية والمستقبلية)",
         "لا توجد فروع مضافة حالياً.\nأضف الفروع من الأسفل أولاً.", "مطلوب", "بريد إلكتروني غير صالح"},
        {"en", "CRM coverage:", "All branches (current and future)",
         "No branches added yet.\nAdd the branches below first.", "Required", "Invalid Email"},
    };
    // True when any character falls in the Unicode Arabic block, U+0600 to U+06FF.
    auto hasArabic = [](const QString& text) {
        return std::any_of(text.begin(), text.end(),
                           [](QChar c) { return c.unicode() >= 0x0600 && c.unicode() <= 0x06FF; });
    };
    for (const Case& c : cases) {
        // The locale is set before the screen opens, so each pass builds its form in that
        // language.
        m_localization->setLocale(QString::fromLatin1(c.locale));
        QPointer<AddTenantScreen> screen = open();
        // Choosing chosen-branches coverage with no branches brings up the empty-branches text,
        // and saving the empty form brings up the required and e-mail errors, so every checked
        // text is on screen.
        child<QRadioButton>(screen, "coverChosenRadio")->click();
        save(screen);
        EXPECT_EQ(child<QLabel>(screen, "coverageLabel")->text(), QString::fromUtf8(c.coverage)) << c.locale;
        EXPECT_EQ(child<QRadioButton>(screen, "coverAllRadio")->text(), QString::fromUtf8(c.all)) << c.locale;
        EXPECT_EQ(child<QLabel>(screen, "noChosenBranchesText")->text(), QString::fromUtf8(c.noBranches))
            << c.locale;
        EXPECT_EQ(child<QLabel>(screen, "brandNameFieldError")->text(), QString::fromUtf8(c.required))
            << c.locale;
        EXPECT_EQ(child<QLabel>(screen, "emailFieldError")->text(), QString::fromUtf8(c.email)) << c.locale;
        // Only the English pass scans for leftovers: any label or button visible within the screen
        // that still holds Arabic fails, named by its object name.
        if (QString::fromLatin1(c.locale) == QLatin1String("en")) {
            for (auto* label : screen->findChildren<QLabel*>())
                EXPECT_FALSE(label->isVisibleTo(screen) && hasArabic(label->text()))
                    << label->objectName().toStdString() << " " << label->text().toStdString();
            for (auto* button : screen->findChildren<QAbstractButton*>())
                EXPECT_FALSE(button->isVisibleTo(screen) && hasArabic(button->text()))
                    << button->objectName().toStdString();
        }
        // Closing the screen before the next locale makes each pass read a freshly built form.
        m_navigator->pop();
        m_navigator->finishTransitions();
    }
}

TEST_F(AddTenantTest, FormFollowsTheWindowScale) {
    QPointer<AddTenantScreen> screen = open();
    auto* heading = child<QLabel>(screen, "tenant_infoHeading");
    auto* logo = child<QWidget>(screen, "logoPicker");
    auto* addBranch = child<QWidget>(screen, "addBranchButton");
    std::set<int> seen;
    // Three widths that each give a different scale; the logo and add-branch widths must equal the
    // kit's px of their base sizes at that scale.
    for (const QSize size : {QSize(800, 600), QSize(1600, 1000), QSize(500, 700)}) {
        m_navigator->resize(size);
        const double scale = torvel::ScaleContext::forWidth(size.width()).scale;
        // The heading font is polled until it matches titleMedium at the new scale, and a timeout
        // is reported with the width.
        EXPECT_TRUE(testsupport::waitFor([&] {
            return heading->font().pixelSize() == platform::toolkit::Theme::titleMedium(scale).pixelSize();
        })) << size.width();
        EXPECT_EQ(logo->width(), torvel::kit::px(110, scale)) << size.width();
        EXPECT_EQ(addBranch->width(), torvel::kit::px(44, scale)) << size.width();
        seen.insert(logo->width());
    }
    // Three distinct logo widths show that each resize changed the size rather than leaving one
    // size in place.
    EXPECT_EQ(seen.size(), 3u);
}

// The preview names a gym that is not in the store, so reading it fails; saving must then be
// refused with a message, keep the screen open and create no document.
TEST_F(AddTenantTest, EditIsBlockedUntilTheStoredGymIsRead) {
    TenantModel preview;
    preview.id = QStringLiteral("notYetStored");
    preview.brandName = QStringLiteral("Preview");
    preview.email = QStringLiteral("p@gym.test");
    preview.ownerName = QStringLiteral("P");
    preview.phone = QStringLiteral("1");
    preview.branches = {QStringLiteral("Main")};
    QPointer<AddTenantScreen> screen = open(preview);
    ASSERT_TRUE(
        testsupport::waitFor([&] { return screen->storedState() == AddTenantScreen::StoredState::Failed; }));
    EXPECT_TRUE(child<QPushButton>(screen, "retryReadButton")->isVisible());
    QTest::mouseClick(child<QPushButton>(screen, "saveButton"), Qt::LeftButton);
    QTest::qWait(200);
    EXPECT_EQ(messageText(), platform::toolkit::tr(QStringLiteral("msg_save_blocked_until_loaded")));
    EXPECT_FALSE(closed(screen));
    EXPECT_FALSE(gymDocument(preview.id).exists);

    // Once the gym is there, the retry reads it and saving goes through.
    TenantModel storedGym = preview;
    // The stored copy differs from the preview in diets, so the switch shows whether the form took
    // its values from the store after the retry.
    storedGym.createdAt = QDateTime(QDate(2024, 1, 2), QTime(10, 0));
    storedGym.hasDiets = false;
    setDocument("tenants/notYetStored", storedGym.toMap());
    QTest::mouseClick(child<QPushButton>(screen, "retryReadButton"), Qt::LeftButton);
    ASSERT_TRUE(
        testsupport::waitFor([&] { return screen->storedState() == AddTenantScreen::StoredState::Loaded; }));
    EXPECT_FALSE(child<QCheckBox>(screen, "dietsSwitch")->isChecked());
    // After a successful read, saving closes the screen and writes the stored gym's diets setting.
    save(screen);
    EXPECT_TRUE(closed(screen));
    EXPECT_FALSE(stored(preview.id).hasDiets);
}

// Text typed into the brand field before the stored gym arrives survives the load, while untouched
// fields take the e-mail and phone that addGym stored.
TEST_F(AddTenantTest, StoredGymFillsOnlyWhatTheUserHasNotTouched) {
    const QString id = addGym(QStringLiteral("owner@gym.test"));
    TenantModel preview;
    preview.id = id;
    preview.brandName = QStringLiteral("Preview name");
    QPointer<AddTenantScreen> screen = open(preview);
    // Typed before the stored gym arrives.
    auto* brand = child(screen, "brandNameField");
    brand->setFocus();
    // Selecting all first makes the typed text replace the preview name.
    brand->selectAll();
    QTest::keyClicks(brand, QStringLiteral("Typed"));
    ASSERT_TRUE(
        testsupport::waitFor([&] { return screen->storedState() == AddTenantScreen::StoredState::Loaded; }));
    EXPECT_EQ(brand->text(), QStringLiteral("Typed"));
    EXPECT_EQ(child(screen, "emailField")->text(), QStringLiteral("owner@gym.test"));
    EXPECT_EQ(child(screen, "phoneField")->text(), QStringLiteral("0770"));
}

struct EditCase {
    const char* name;
    bool workouts;
    bool diets;
    bool supplements;
};

class AddTenantEditTest : public AddTenantTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(AddTenantEditTest, CoachesFollowTheSwitchesAndQuotasStay) {
    const QString id = addGym(QStringLiteral("owner@gym.test"));
    addCoaches(id, 3);
    TenantModel preview;
    preview.id = id;
    QPointer<AddTenantScreen> screen = open(preview);
    ASSERT_TRUE(
        testsupport::waitFor([&] { return screen->storedState() == AddTenantScreen::StoredState::Loaded; }));
    // Each switch is clicked only when its state differs from the wanted one, so the test works
    // whatever the stored gym had on.
    const std::pair<const char*, bool> wanted[3] = {{"workoutsSwitch", GetParam().workouts},
                                                    {"dietsSwitch", GetParam().diets},
                                                    {"supplementsSwitch", GetParam().supplements}};
    for (const auto& [name, on] : wanted) {
        auto* toggle = child<QCheckBox>(screen, name);
        if (toggle->isChecked() != on)
            QTest::mouseClick(toggle, Qt::LeftButton);
    }
    // Changing the phone alongside the switches shows that the form's fields are saved in the same
    // edit.
    child(screen, "phoneField")->setText(QStringLiteral("0999"));
    save(screen);
    ASSERT_TRUE(closed(screen));
    EXPECT_EQ(messageText(), platform::toolkit::tr(QStringLiteral("saved_success")));
    const TenantModel gym = stored(id);
    EXPECT_EQ(gym.phone, QStringLiteral("0999"));
    // The creation time and every quota maximum and counter must come from the stored gym, not
    // from the form.
    EXPECT_EQ(gym.createdAt, QDateTime(QDate(2024, 1, 2), QTime(10, 0)));
    EXPECT_EQ(std::tuple(gym.maxWorkouts, gym.usedWorkouts, gym.maxDiets, gym.usedDiets, gym.maxSupplements,
                         gym.usedSupplements),
              std::tuple(7, 3, 8, 4, 9, 5));
    // Every user added here is a coach, so each must carry exactly the three switch states.
    for (const auto& coach : usersOf(id)) {
        EXPECT_EQ(coach.get("canManageWorkouts"), cloud::EncodableValue(GetParam().workouts));
        EXPECT_EQ(coach.get("canManageDiets"), cloud::EncodableValue(GetParam().diets));
        EXPECT_EQ(coach.get("canManageSupplements"), cloud::EncodableValue(GetParam().supplements));
    }
}

// All on, one on and all off together cover both directions of every permission.
INSTANTIATE_TEST_SUITE_P(Switches, AddTenantEditTest,
                         ::testing::Values(EditCase{"allOn", true, true, true},
                                           EditCase{"workoutsOnly", true, false, false},
                                           EditCase{"allOff", false, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
