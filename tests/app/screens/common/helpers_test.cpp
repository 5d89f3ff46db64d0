/*
 * Checks the app's shared helpers through tables of cases: the width bands that set ScaleContext's
 * scale and tablet flag, the privacy page address built from a web host, batched cascade writes to
 * the store, the language toggle, the required-field validator, phone digits and the call, text
 * and chat links built from them, paging reset and the meal row widget. Each parameterized table
 * names its cases, so a failure points at one row. The fixture tests run against AppFixture's
 * store and localization. The launcher tests swap in an opener that records URLs into a local list
 * and clear it again before asserting.
 */
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QUrl>
#include <QtTest/QTest>

#include "app/my_app.h"
#include "app/screens/coach/coach_dashboard_screen.h"
#include "app/screens/common/login_screen.h"
#include "app/splash_screen.h"
#include "app/utils/contact_links.h"
#include "app/utils/responsive_layout.h"
#include "app/utils/shared_callbacks.h"
#include "platform/plugins/url_launcher_client/url_launcher.h"
#include "tests/app/screens/app_fixture.h"
#include "tests/support/url_launcher_channel.h"
#include "tests/support/wait_for.h"

using torvel::ScaleContext;

namespace {

// ---- ScaleContext ----

struct ScaleCase {
    double width;
    double scale;
    bool isTablet;
};

class ScaleBands : public ::testing::TestWithParam<ScaleCase> {};

// The returned context also keeps the width it was given.
TEST_P(ScaleBands, FollowTheWidth) {
    const ScaleContext context = ScaleContext::forWidth(GetParam().width);
    EXPECT_NEAR(context.scale, GetParam().scale, 1e-9);
    EXPECT_EQ(context.isTablet, GetParam().isTablet);
    EXPECT_EQ(context.width, GetParam().width);
}

// Band edges: 599.9 is still a phone width at 1.2. At 600 the tablet band starts at 0.9. At 1100
// it ends and the scale is back to 1.0. Above 1440 the scale is width / 1440, so 1600 gives about
// 1.111, but 1920 gives 1.3 rather than 1.333.
INSTANTIATE_TEST_SUITE_P(
    Widths, ScaleBands,
    ::testing::Values(ScaleCase{320, 0.85, false}, ScaleCase{400, 1.0, false}, ScaleCase{500, 1.2, false},
                      ScaleCase{599, 1.2, false}, ScaleCase{599.9, 1.2, false}, ScaleCase{600, 0.9, true},
                      ScaleCase{800, 1.0, true}, ScaleCase{1000, 1.15, true}, ScaleCase{1099, 1.15, true},
                      ScaleCase{1100, 1.0, false}, ScaleCase{1440, 1.0, false},
                      ScaleCase{1600, 1600.0 / 1440.0, false}, ScaleCase{1920, 1.3, false}));

// ScaleContext::of reads the top-level window's width, not the child's 100 pixels: 1600 gives 1600
// / 1440, and after resizing to 700 the child counts as a tablet.
TEST(ScaleContextOfWidget, ReadsTheWindowWidth) {
    QWidget window;
    window.resize(1600, 1000);
    auto* child = new QWidget(&window);
    child->resize(100, 100);
    EXPECT_NEAR(ScaleContext::of(child).scale, 1600.0 / 1440.0, 1e-9);
    window.resize(700, 500);
    EXPECT_TRUE(ScaleContext::of(child).isTablet);
}

// ---- The privacy page's address ----

struct PrivacyCase {
    const char* name;
    const char* webHost;
    const char* url;  // "" when nothing may be opened
};

class PrivacyAddress : public ::testing::TestWithParam<PrivacyCase> {};

// Only http or https pages become a URL. A bare host gets https and a trailing slash is not
// doubled. Any other scheme, an empty host or user info before the host gives an empty URL.
TEST_P(PrivacyAddress, IsOnlyEverAWebPage) {
    const QUrl url = torvel::privacyPolicyUrl(QString::fromUtf8(GetParam().webHost));
    EXPECT_EQ(url.toString().toStdString(), GetParam().url);
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, PrivacyAddress,
    ::testing::Values(PrivacyCase{"BareHost", "torvel.example", "https://torvel.example/privacy.html"},
                      PrivacyCase{"HostWithSlash", "torvel.example/", "https://torvel.example/privacy.html"},
                      PrivacyCase{"Https", "https://torvel.example", "https://torvel.example/privacy.html"},
                      PrivacyCase{"HttpKept", "http://torvel.example/site",
                                  "http://torvel.example/site/privacy.html"},
                      PrivacyCase{"Empty", "", ""}, PrivacyCase{"Javascript", "javascript:alert(1)", ""},
                      PrivacyCase{"FileScheme", "file:///etc/passwd", ""},
                      PrivacyCase{"CustomHandler", "ms-settings://privacy", ""},
                      PrivacyCase{"UserInfo", "https://evil@torvel.example", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Callbacks over the backend and the toolkit ----

class CallbacksTest : public AppFixture {};

struct BatchCase {
    const char* name;
    int operations;
    std::vector<std::size_t> batches;
};

class CascadeBatches : public AppFixture, public ::testing::WithParamInterface<BatchCase> {};

// Writes are committed in batches of at most 400, and committedBatchSizes lists the size of each
// commit.
TEST_P(CascadeBatches, NeverHoldMoreThanFourHundred) {
    torvel::CascadeBatch cascade;
    for (int i = 0; i < GetParam().operations; ++i) {
        cascade.batch().set(cloud::Store::instance().collection("cascade").doc("d" + std::to_string(i)),
                            {{"n", i}});
        cascade.counted();
        // commitIfNeeded runs after every counted write and commits once 400 are pending, so the
        // check at i == 399 already sees 400 documents stored.
        await(cascade.commitIfNeeded());
        if (i == 399) {
            // The first 400 are in the store before the 401st is queued.
            EXPECT_EQ(await(cloud::Store::instance().collection("cascade").count()), 400);
        }
    }
    await(cascade.commitRest());
    // Exactly400 records a trailing empty commit from commitRest (400 then 0); 401 writes give 400
    // then 1, and 3 writes give a single batch of 3.
    EXPECT_EQ(cascade.committedBatchSizes(), GetParam().batches);
    EXPECT_EQ(await(cloud::Store::instance().collection("cascade").count()), GetParam().operations);
}

INSTANTIATE_TEST_SUITE_P(Cascades, CascadeBatches,
                         ::testing::Values(BatchCase{"Exactly400", 400, {400, 0}},
                                           BatchCase{"Exactly401", 401, {400, 1}}, BatchCase{"Few", 3, {3}}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ToggleCase {
    const char* from;
    const char* to;
};

class ToggleLanguage : public AppFixture, public ::testing::WithParamInterface<ToggleCase> {};

// toggleLanguage flips between ar and en and sets the application's layout direction to
// right-to-left only for ar.
TEST_P(ToggleLanguage, SwitchesBetweenArabicAndEnglish) {
    m_localization->setLocale(QString::fromLatin1(GetParam().from));
    torvel::toggleLanguage();
    EXPECT_EQ(m_localization->locale(), QString::fromLatin1(GetParam().to));
    EXPECT_EQ(QApplication::layoutDirection(),
              GetParam().to == std::string("ar") ? Qt::RightToLeft : Qt::LeftToRight);
}

INSTANTIATE_TEST_SUITE_P(Locales, ToggleLanguage,
                         ::testing::Values(ToggleCase{"ar", "en"}, ToggleCase{"en", "ar"}),
                         [](const auto& info) { return std::string(info.param.from); });

// Only empty text gets the required-field message; a single space passes because the text is not
// trimmed.
TEST_F(CallbacksTest, RequiredValidatorRefusesOnlyEmptyText) {
    EXPECT_EQ(torvel::requiredValidator(QString()), QStringLiteral("هذا الحقل مطلوب"));
    EXPECT_EQ(torvel::requiredValidator(QStringLiteral(" ")), QString());
}

}  // namespace

// ---- Contact links, paging reset and the meal row ----

namespace {

struct PhoneCase {
    const char* name;
    QString phone;
    QString digits;
};

class DialDigits : public ::testing::TestWithParam<PhoneCase> {};

// Non-digits are dropped, and a local 07 number has its 0 replaced by 964 (0770 123 4567 becomes
// 9647701234567). The other prefix in "(06) 12-34" keeps its 0.
TEST_P(DialDigits, KeepDigitsAndWriteTheCountryCode) {
    EXPECT_EQ(torvel::dialDigits(GetParam().phone), GetParam().digits);
}

INSTANTIATE_TEST_SUITE_P(Phones, DialDigits,
                         ::testing::Values(PhoneCase{"Local", "0770 123 4567", "9647701234567"},
                                           PhoneCase{"AlreadyInternational", "+964 770 123 4567",
                                                     "9647701234567"},
                                           PhoneCase{"OtherPrefix", "(06) 12-34", "061234"},
                                           PhoneCase{"Empty", "", ""}, PhoneCase{"NoDigits", "n/a", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// A call link keeps a leading plus sign (an international number); everything else keeps only its digits,
// with the country code for a local "07" number. Text messages and chats take the bare digits.
struct CallCase {
    const char* name;
    QString phone;
    QString tel;
    QString sms;
};

class CallLinks : public ::testing::TestWithParam<CallCase> {};

// A plus survives only as the first non-space character (SpacesBeforeThePlus); a plus inside the
// number is dropped ("770+1" becomes 7701), and input without digits gives an empty link.
TEST_P(CallLinks, KeepALeadingPlus) {
    const CallCase& c = GetParam();
    EXPECT_EQ(torvel::telLink(c.phone).toString(QUrl::FullyEncoded), c.tel);
    EXPECT_EQ(torvel::smsLink(c.phone).toString(QUrl::FullyEncoded), c.sms);
}

INSTANTIATE_TEST_SUITE_P(
    Phones, CallLinks,
    ::testing::Values(
        CallCase{"International", "+964 770 123 4567", "tel:+9647701234567", "sms:9647701234567"},
        CallCase{"SpacesBeforeThePlus", "  +44 (20) 7946-0958", "tel:+442079460958", "sms:442079460958"},
        CallCase{"Local", "0770 123 4567", "tel:9647701234567", "sms:9647701234567"},
        CallCase{"CountryCodeWithoutPlus", "964770", "tel:964770", "sms:964770"},
        CallCase{"PlusInside", "770+1", "tel:7701", "sms:7701"}, CallCase{"OnlyAPlus", "+", "", ""},
        CallCase{"Empty", "", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ContactLinks, TheCallButtonHandsTheNumberWithItsPlus) {
    torvel::testing::UrlLauncherChannel channel;
    QList<QUrl> opened;
    platform::plugins::UrlLauncher::setOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    EXPECT_TRUE(torvel::launchTel(QStringLiteral("+") + QStringLiteral("9647701234567")));
    // Opening goes through the launcher channel, so the test waits for the recorded URL instead of
    // checking right away.
    EXPECT_TRUE(testsupport::waitFor([&] { return opened.size() == 1; }));
    // The opener is cleared before the assertions, so a failing ASSERT_EQ cannot leave it writing
    // into this test's local list.
    platform::plugins::UrlLauncher::setOpener(nullptr);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toString(QUrl::FullyEncoded), "tel:+9647701234567");
}

// The message goes into the body query percent-encoded as UTF-8, with & written as %26 so that it
// cannot start a new parameter. The chat link appends the converted digits as a path to the chat
// base address.
TEST(ContactLinks, CarryTheEncodedMessage) {
    EXPECT_EQ(torvel::smsLink("0770", "أهلاً & مرحبا").toString(QUrl::FullyEncoded).toStdString(),
              "sms:964770?body=%D8%A3%D9%87%D9%84%D8%A7%D9%8B%20%26%20%D9%85%D8%B1%D8%AD%D8%A8%D8%A7");
    EXPECT_EQ(torvel::chatLink("https://chat.example/", "0770 1", "hi").toString(QUrl::FullyEncoded),
              "https://chat.example/9647701?text=hi");
    EXPECT_EQ(torvel::telLink("0770").toString(), "tel:964770");
}

// Each launch returns false and opens nothing for an empty or all-space number, or for a chat base
// that is not a web page, so only the two valid calls reach the opener, in call order.
TEST(ContactLinks, OpenOnlyWithTheirOwnSchemesAndNeverForAnEmptyNumber) {
    torvel::testing::UrlLauncherChannel channel;
    QList<QUrl> opened;
    platform::plugins::UrlLauncher::setOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    EXPECT_FALSE(torvel::launchSms(""));
    EXPECT_FALSE(torvel::launchChat("https://chat.example/", "   "));
    EXPECT_FALSE(torvel::launchChat("javascript:alert(1)//", "0770")) << "a chat address must be a web page";
    EXPECT_TRUE(torvel::launchTel("0770"));
    EXPECT_TRUE(torvel::launchChat("https://chat.example/", "0770"));
    EXPECT_TRUE(testsupport::waitFor([&] { return opened.size() == 2; }));
    platform::plugins::UrlLauncher::setOpener(nullptr);
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0].scheme(), "tel");
    EXPECT_EQ(opened[1].host(), "chat.example");
}

// Reset clears the items and the cursor, sets hasMore back to true and stops loading, ready to
// fetch the first page again.
TEST(Paging, ResetForgetsTheOldCursor) {
    torvel::PagingState<QString> state;
    state.items = {"a", "b"};
    state.lastDocument = cloud::DocumentSnapshot{};
    state.hasMore = false;
    state.isLoading = true;
    torvel::resetPaging(state);
    EXPECT_TRUE(state.items.isEmpty());
    EXPECT_FALSE(state.lastDocument.has_value());
    EXPECT_TRUE(state.hasMore);
    EXPECT_FALSE(state.isLoading);
}

// Empty text gives a row with no labels at all; with text and scale 1.5, the meal label's font is
// 22 pixels.
TEST(MealItem, ShowsNothingForAnEmptyText) {
    std::unique_ptr<QWidget> empty(torvel::buildMealItem("الفطور", "", Qt::green, 1.0));
    EXPECT_EQ(empty->findChildren<QLabel*>().size(), 0);
    std::unique_ptr<QWidget> meal(torvel::buildMealItem("الفطور", "بيض مسلوق", Qt::green, 1.5));
    auto* label = meal->findChild<QLabel*>("mealLabel");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "الفطور");
    EXPECT_EQ(label->font().pixelSize(), 22);
    EXPECT_EQ(meal->findChild<QLabel*>("mealText")->text(), "بيض مسلوق");
}

}  // namespace
