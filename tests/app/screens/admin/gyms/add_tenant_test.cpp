#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <set>

#include "app/screens/admin/add_tenant_screen.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/responsive_layout.h"
#include "platform/toolkit/dialogs.h"
#include "platform/toolkit/theme.h"
#include "tests/app/screens/admin/gyms/admin_gyms_fixture.h"

using torvel::AddTenantScreen;
using torvel::models::TenantModel;

namespace {

// ----- rules without a window ------------------------------------------------------------------------

struct ValidationCase {
    const char* name;
    bool edit;
    torvel::TenantFormTexts texts;
    torvel::TenantFormErrors expected;
};

const torvel::TenantFormTexts kFilled{"Iron", "Owner", "a@b.c", "secret", "0770"};

torvel::TenantFormTexts with(void (*change)(torvel::TenantFormTexts&)) {
    torvel::TenantFormTexts texts = kFilled;
    change(texts);
    return texts;
}

class FormValidationTest : public ::testing::TestWithParam<ValidationCase> {};

TEST_P(FormValidationTest, AnswersTheFixedFieldMessages) {
    const auto errors = torvel::validateTenantForm(GetParam().texts, GetParam().edit);
    EXPECT_EQ(errors.brandName, GetParam().expected.brandName);
    EXPECT_EQ(errors.ownerName, GetParam().expected.ownerName);
    EXPECT_EQ(errors.email, GetParam().expected.email);
    EXPECT_EQ(errors.password, GetParam().expected.password);
    EXPECT_EQ(errors.phone, GetParam().expected.phone);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, FormValidationTest,
    ::testing::Values(
        ValidationCase{"allFilled", false, kFilled, {}},
        ValidationCase{"everythingEmpty",
                       false,
                       {},
                       {"Required", "Required", "Invalid Email", "Min 6 chars", "Required"}},
        ValidationCase{"emailWithoutAt",
                       false,
                       with([](auto& t) { t.email = "owner.gym"; }),
                       {"", "", "Invalid Email", "", ""}},
        ValidationCase{"shortPasswordCreate",
                       false,
                       with([](auto& t) { t.password = "12345"; }),
                       {"", "", "", "Min 6 chars", ""}},
        ValidationCase{"spacesArePaddingCreate",
                       false,
                       with([](auto& t) { t.password = "      "; }),
                       {"", "", "", "Min 6 chars", ""}},
        ValidationCase{"paddedShortPasswordCreate",
                       false,
                       with([](auto& t) { t.password = " 12345 "; }),
                       {"", "", "", "Min 6 chars", ""}},
        ValidationCase{"emptyPasswordEdit", true, with([](auto& t) { t.password = ""; }), {}},
        ValidationCase{"shortPasswordEdit",
                       true,
                       with([](auto& t) { t.password = "abc"; }),
                       {"", "", "", "Min 6 chars", ""}},
        ValidationCase{"spacesOnlyEdit", true, with([](auto& t) { t.password = "      "; }), {}},
        ValidationCase{"sixCharactersEdit", true, with([](auto& t) { t.password = "abcdef"; }), {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct FileNameCase {
    const char* name;
    const char* picked;
    const char* expected;
};

class FileNameTest : public ::testing::TestWithParam<FileNameCase> {};

TEST_P(FileNameTest, PickedNameIsSafeInAStoragePath) {
    EXPECT_EQ(torvel::sanitizeStorageFileName(QString::fromUtf8(GetParam().picked)),
              QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Names, FileNameTest,
    ::testing::Values(FileNameCase{"plain", "logo.png", "logo.png"},
                      FileNameCase{"folderDropped", "/home/me/pics/brand.jpg", "brand.jpg"},
                      FileNameCase{"climbingUp", "../../etc/passwd", "passwd"},
                      FileNameCase{"spacesAndSymbols", "my logo (1)#?.png", "my_logo__1___.png"},
                      FileNameCase{"arabicName", "شعار.png", "logo.png"},
                      FileNameCase{"hiddenFile", ".secret.png", "secret.png"},
                      FileNameCase{"onlySymbols", "%%%", "logo"},
                      FileNameCase{"tooLong",
                                   "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
                                   "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.png",
                                   "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
                                   "aaaaaaaaaaaaaaaaaaaaaaa.png"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CrmCoverageTest, FollowsSwitchAndChoice) {
    const QStringList chosen{QStringLiteral("North")};
    EXPECT_EQ(torvel::crmCoverage(false, true, chosen), QStringList());
    EXPECT_EQ(torvel::crmCoverage(true, true, chosen), QStringList{QStringLiteral("All")});
    EXPECT_EQ(torvel::crmCoverage(true, false, chosen), chosen);
    EXPECT_EQ(torvel::crmCoverage(true, false, {}), QStringList());
}

// ----- the screen ------------------------------------------------------------------------------------

class AddTenantTest : public AdminGymsFixture {
  protected:
    void TearDown() override {
        AddTenantScreen::setImagePicker(nullptr);
        AdminGymsFixture::TearDown();
    }

    // The form is pushed above the home, so that it can close itself.
    AddTenantScreen* open(std::optional<TenantModel> edit = std::nullopt) {
        if (m_navigator->routeCount() == 0)
            m_navigator->push(new QWidget());
        auto* screen = new AddTenantScreen(std::move(edit));
        m_navigator->push(screen);
        return screen;
    }

    template <typename T = QLineEdit>
    static T* child(QWidget* screen, const char* name) {
        return screen->findChild<T*>(QString::fromLatin1(name));
    }

    static void fillCreate(AddTenantScreen* screen, const QString& email) {
        child(screen, "brandNameField")->setText(QStringLiteral("Iron House"));
        child(screen, "ownerNameField")->setText(QStringLiteral("Owner"));
        child(screen, "emailField")->setText(QStringLiteral("  ") + email + QStringLiteral(" "));
        child(screen, "passwordField")->setText(QStringLiteral("secret9"));
        child(screen, "phoneField")->setText(QStringLiteral("0770"));
        child(screen, "newBranchField")->setText(QStringLiteral("Main"));
        QTest::mouseClick(child<QWidget>(screen, "addBranchButton"), Qt::LeftButton);
    }

    // Presses save and waits until the screen closed or went idle again.
    void save(QPointer<AddTenantScreen> screen) {
        QTest::mouseClick(child<QPushButton>(screen, "saveButton"), Qt::LeftButton);
        QTest::qWaitFor([&] { return !screen || !screen->isBusy(); }, 20000);
        m_navigator->finishTransitions();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    bool closed(const QPointer<AddTenantScreen>& screen) {
        return !screen || !m_navigator->routes().contains(screen.data());
    }

    std::vector<TenantModel> storedGyms() {
        std::vector<TenantModel> gyms;
        for (const auto& doc : await(cloud::Store::instance().collection("tenants").get()).documents)
            gyms.push_back(TenantModel::fromMap(doc.data, QString::fromStdString(doc.id)));
        return gyms;
    }

    TenantModel stored(const QString& id) { return TenantModel::fromMap(gymDocument(id).data, id); }
};

TEST_F(AddTenantTest, NewGymWithUntouchedSwitchesAndTheOwnerCanSignIn) {
    QPointer<AddTenantScreen> screen = open();
    fillCreate(screen, QStringLiteral("owner@gym.test"));
    child(screen, "maxDietsField")->setText(QStringLiteral("abc"));
    child(screen, "maxSupplementsField")->setText(QStringLiteral("-4"));
    save(screen);
    EXPECT_EQ(messageText(), platform::toolkit::tr(QStringLiteral("created_success")));
    ASSERT_EQ(tenantCount(), 1u);
    const TenantModel gym = storedGyms().front();
    EXPECT_EQ(gym.email, QStringLiteral("owner@gym.test"));
    EXPECT_TRUE(gym.canSendMessages && gym.hasWorkouts && gym.hasDiets && gym.hasSupplements);
    EXPECT_EQ(gym.allowedCrmBranches, QStringList{QStringLiteral("All")});
    EXPECT_EQ(std::tuple(gym.maxWorkouts, gym.maxDiets, gym.maxSupplements), std::tuple(100, 100, -4));
    EXPECT_EQ(std::tuple(gym.usedWorkouts, gym.usedDiets, gym.usedSupplements), std::tuple(0, 0, 0));
    EXPECT_EQ(gym.primaryColor, QStringLiteral("0xff2196f3"));
    EXPECT_EQ(gym.branches, QStringList{QStringLiteral("Main")});
    EXPECT_TRUE(gym.isActive);
    EXPECT_TRUE(canSignIn(QStringLiteral("owner@gym.test"), QStringLiteral("secret9")));
    EXPECT_EQ(await(cloud::Auth::instance().fetchCurrentUser())->email, kSuperAdmin);
}

TEST_F(AddTenantTest, LogoIsUploadedUnderASanitisedName) {
    const QString picked = m_dir.filePath(QStringLiteral("my logo (final).png"));
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(picked));
    AddTenantScreen::setImagePicker([picked](QWidget*) { return picked; });
    QPointer<AddTenantScreen> screen = open();
    fillCreate(screen, QStringLiteral("logo@gym.test"));
    QTest::mouseClick(child<QWidget>(screen, "logoPicker"), Qt::LeftButton);
    QTest::qWait(100);
    save(screen);
    ASSERT_EQ(tenantCount(), 1u);
    const TenantModel gym = storedGyms().front();
    ASSERT_TRUE(gym.logoUrl.has_value());
    const auto reference = await(cloud::Storage::instance().refFromUrl(*gym.logoUrl));
    EXPECT_TRUE(reference.path().startsWith(QStringLiteral("gym_logos/")));
    EXPECT_TRUE(reference.path().endsWith(QStringLiteral("_my_logo__final_.png")))
        << reference.path().toStdString();
}

TEST_F(AddTenantTest, AccountIsRemovedWhenTheGymCannotBeStored) {
    AddTenantScreen::setImagePicker(
        [this](QWidget*) { return m_dir.filePath(QStringLiteral("missing.png")); });
    QPointer<AddTenantScreen> screen = open();
    fillCreate(screen, QStringLiteral("retry@gym.test"));
    QTest::mouseClick(child<QWidget>(screen, "logoPicker"), Qt::LeftButton);
    QTest::qWait(100);
    save(screen);
    ASSERT_FALSE(closed(screen));
    EXPECT_TRUE(messageText().startsWith(QStringLiteral("Error: ")));
    EXPECT_EQ(tenantCount(), 0u);
    EXPECT_FALSE(canSignIn(QStringLiteral("retry@gym.test"), QStringLiteral("secret9")));
    EXPECT_EQ(child(screen, "brandNameField")->text(), QStringLiteral("Iron House"));

    // The same e-mail goes through on the next attempt.
    AddTenantScreen::setImagePicker(nullptr);
    QPointer<AddTenantScreen> again = open();
    fillCreate(again, QStringLiteral("retry@gym.test"));
    save(again);
    EXPECT_EQ(tenantCount(), 1u);
    EXPECT_TRUE(canSignIn(QStringLiteral("retry@gym.test"), QStringLiteral("secret9")));
}

TEST_F(AddTenantTest, ExistingEmailWritesNothing) {
    addAccount(QStringLiteral("taken@gym.test"));
    await(cloud::Auth::instance().signIn(kSuperAdmin, kPassword));
    platform::toolkit::DialogScript script;
    QPointer<AddTenantScreen> screen = open();
    fillCreate(screen, QStringLiteral("taken@gym.test"));
    save(screen);
    ASSERT_EQ(script.asked().size(), 1);
    EXPECT_EQ(script.asked().front().title, QStringLiteral("⚠️"));
    EXPECT_EQ(tenantCount(), 0u);
    EXPECT_FALSE(screen->isBusy());
}

TEST_F(AddTenantTest, EmailInUseNoticeShowsOnlyItsOkButton) {
    addAccount(QStringLiteral("taken@gym.test"));
    await(cloud::Auth::instance().signIn(kSuperAdmin, kPassword));
    QPointer<AddTenantScreen> screen = open();
    fillCreate(screen, QStringLiteral("taken@gym.test"));
    QTest::mouseClick(child<QPushButton>(screen, "saveButton"), Qt::LeftButton);
    QPointer<platform::toolkit::ConfirmDialog> notice;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            notice = m_navigator->findChild<platform::toolkit::ConfirmDialog*>();
            return notice && notice->isVisible();
        },
        20000));
    EXPECT_EQ(notice->findChild<QLabel*>(QStringLiteral("dialogMessage"))->text(),
              platform::toolkit::tr(QStringLiteral("email_in_use_warning")));
    EXPECT_EQ(notice->findChild<QPushButton*>(QStringLiteral("dialogCancelButton")), nullptr);
    const auto buttons = notice->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons.front()->text(), platform::toolkit::tr(QStringLiteral("OK")));
    EXPECT_TRUE(buttons.front()->isVisible());

    QTest::mouseClick(buttons.front(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !notice || !notice->isVisible(); }, 5000));
    EXPECT_FALSE(closed(screen));
    EXPECT_EQ(tenantCount(), 0u);
}

// Texts written in one language (the coverage section in Arabic, the field errors in English) read in the
// user's language, the written ones exactly as written; nothing of the other language remains on the form.
TEST_F(AddTenantTest, WrittenTextsReadInTheUsersLanguage) {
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
    auto hasArabic = [](const QString& text) {
        return std::any_of(text.begin(), text.end(),
                           [](QChar c) { return c.unicode() >= 0x0600 && c.unicode() <= 0x06FF; });
    };
    for (const Case& c : cases) {
        m_localization->setLocale(QString::fromLatin1(c.locale));
        QPointer<AddTenantScreen> screen = open();
        child<QRadioButton>(screen, "coverChosenRadio")->click();
        save(screen);
        EXPECT_EQ(child<QLabel>(screen, "coverageLabel")->text(), QString::fromUtf8(c.coverage)) << c.locale;
        EXPECT_EQ(child<QRadioButton>(screen, "coverAllRadio")->text(), QString::fromUtf8(c.all)) << c.locale;
        EXPECT_EQ(child<QLabel>(screen, "noChosenBranchesText")->text(), QString::fromUtf8(c.noBranches))
            << c.locale;
        EXPECT_EQ(child<QLabel>(screen, "brandNameFieldError")->text(), QString::fromUtf8(c.required))
            << c.locale;
        EXPECT_EQ(child<QLabel>(screen, "emailFieldError")->text(), QString::fromUtf8(c.email)) << c.locale;
        if (QString::fromLatin1(c.locale) == QLatin1String("en")) {
            for (auto* label : screen->findChildren<QLabel*>())
                EXPECT_FALSE(label->isVisibleTo(screen) && hasArabic(label->text()))
                    << label->objectName().toStdString() << " " << label->text().toStdString();
            for (auto* button : screen->findChildren<QAbstractButton*>())
                EXPECT_FALSE(button->isVisibleTo(screen) && hasArabic(button->text()))
                    << button->objectName().toStdString();
        }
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
    for (const QSize size : {QSize(800, 600), QSize(1600, 1000), QSize(500, 700)}) {
        m_navigator->resize(size);
        const double scale = torvel::ScaleContext::forWidth(size.width()).scale;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return heading->font().pixelSize() ==
                       platform::toolkit::Theme::titleMedium(scale).pixelSize();
            },
            5000))
            << size.width();
        EXPECT_EQ(logo->width(), torvel::kit::px(110, scale)) << size.width();
        EXPECT_EQ(addBranch->width(), torvel::kit::px(44, scale)) << size.width();
        seen.insert(logo->width());
    }
    EXPECT_EQ(seen.size(), 3u);
}

TEST_F(AddTenantTest, EditIsBlockedUntilTheStoredGymIsRead) {
    TenantModel preview;
    preview.id = QStringLiteral("notYetStored");
    preview.brandName = QStringLiteral("Preview");
    preview.email = QStringLiteral("p@gym.test");
    preview.ownerName = QStringLiteral("P");
    preview.phone = QStringLiteral("1");
    preview.branches = {QStringLiteral("Main")};
    QPointer<AddTenantScreen> screen = open(preview);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->storedState() == AddTenantScreen::StoredState::Failed; },
                                10000));
    EXPECT_TRUE(child<QPushButton>(screen, "retryReadButton")->isVisible());
    QTest::mouseClick(child<QPushButton>(screen, "saveButton"), Qt::LeftButton);
    QTest::qWait(200);
    EXPECT_EQ(messageText(), platform::toolkit::tr(QStringLiteral("msg_save_blocked_until_loaded")));
    EXPECT_FALSE(closed(screen));
    EXPECT_FALSE(gymDocument(preview.id).exists);

    // Once the gym is there, the retry reads it and saving goes through.
    TenantModel storedGym = preview;
    storedGym.createdAt = QDateTime(QDate(2024, 1, 2), QTime(10, 0));
    storedGym.hasDiets = false;
    setDocument("tenants/notYetStored", storedGym.toMap());
    QTest::mouseClick(child<QPushButton>(screen, "retryReadButton"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->storedState() == AddTenantScreen::StoredState::Loaded; },
                                10000));
    EXPECT_FALSE(child<QCheckBox>(screen, "dietsSwitch")->isChecked());
    save(screen);
    EXPECT_TRUE(closed(screen));
    EXPECT_FALSE(stored(preview.id).hasDiets);
}

TEST_F(AddTenantTest, StoredGymFillsOnlyWhatTheUserHasNotTouched) {
    const QString id = addGym(QStringLiteral("owner@gym.test"));
    TenantModel preview;
    preview.id = id;
    preview.brandName = QStringLiteral("Preview name");
    QPointer<AddTenantScreen> screen = open(preview);
    // Typed before the stored gym arrives.
    auto* brand = child(screen, "brandNameField");
    brand->setFocus();
    brand->selectAll();
    QTest::keyClicks(brand, QStringLiteral("Typed"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->storedState() == AddTenantScreen::StoredState::Loaded; },
                                10000));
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->storedState() == AddTenantScreen::StoredState::Loaded; },
                                10000));
    const std::pair<const char*, bool> wanted[3] = {{"workoutsSwitch", GetParam().workouts},
                                                    {"dietsSwitch", GetParam().diets},
                                                    {"supplementsSwitch", GetParam().supplements}};
    for (const auto& [name, on] : wanted) {
        auto* toggle = child<QCheckBox>(screen, name);
        if (toggle->isChecked() != on)
            QTest::mouseClick(toggle, Qt::LeftButton);
    }
    child(screen, "phoneField")->setText(QStringLiteral("0999"));
    save(screen);
    ASSERT_TRUE(closed(screen));
    EXPECT_EQ(messageText(), platform::toolkit::tr(QStringLiteral("saved_success")));
    const TenantModel gym = stored(id);
    EXPECT_EQ(gym.phone, QStringLiteral("0999"));
    EXPECT_EQ(gym.createdAt, QDateTime(QDate(2024, 1, 2), QTime(10, 0)));
    EXPECT_EQ(std::tuple(gym.maxWorkouts, gym.usedWorkouts, gym.maxDiets, gym.usedDiets, gym.maxSupplements,
                         gym.usedSupplements),
              std::tuple(7, 3, 8, 4, 9, 5));
    for (const auto& coach : usersOf(id)) {
        EXPECT_EQ(coach.get("canManageWorkouts"), cloud::EncodableValue(GetParam().workouts));
        EXPECT_EQ(coach.get("canManageDiets"), cloud::EncodableValue(GetParam().diets));
        EXPECT_EQ(coach.get("canManageSupplements"), cloud::EncodableValue(GetParam().supplements));
    }
}

INSTANTIATE_TEST_SUITE_P(Switches, AddTenantEditTest,
                         ::testing::Values(EditCase{"allOn", true, true, true},
                                           EditCase{"workoutsOnly", true, false, false},
                                           EditCase{"allOff", false, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
