/*
 * Checks the gym details screen and the quota helpers it relies on. The first part calls pure
 * functions: whole-number parsing, a quota parse with a fallback, the remaining count and bar fill
 * of a quota card, and the activity grid's column count for a width. The second part pushes
 * TenantDetailsScreen onto the fixture's navigator with a preview record, then waits until
 * storedDocumentArrived reports the stored gym. From that point renewal is enabled, the quota
 * dialog writes maxima and can reset counters, and the count cards follow live store changes. One
 * test holds the store call while the screen closes, to show that a late answer or failure shows
 * nothing.
 */
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextLayout>
#include <QToolButton>
#include <set>

#include "app/screens/admin/tenant_details_screen.h"
#include "app/services/quota_rules.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/responsive_layout.h"
#include "platform/plugins/cloud_store/cloud_store_plugin.h"
#include "tests/app/screens/admin/gyms/admin_gyms_fixture.h"
#include "tests/app/screens/coach/held_calls.h"
#include "tests/support/wait_for.h"

using torvel::TenantDetailsScreen;
using torvel::models::TenantModel;

namespace {

// ----- quota arithmetic ------------------------------------------------------------------------------

struct ParseCase {
    // The text to parse and the value expected, where nullopt means the text is rejected.
    const char* name;
    const char* text;
    std::optional<qint64> expected;
};

class WholeNumberTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(WholeNumberTest, ReadsOnlyWholeNumbers) {
    EXPECT_EQ(torvel::parseWholeNumber(QString::fromUtf8(GetParam().text)), GetParam().expected);
}

// Blanks around the number and a leading sign are accepted; a bare sign, a fraction, an inner
// blank, trailing letters, a value beyond qint64 and digits outside ASCII are all rejected.
INSTANTIATE_TEST_SUITE_P(Texts, WholeNumberTest,
                         ::testing::Values(ParseCase{"plain", "250", 250},
                                           ParseCase{"blanksAround", " 12 ", 12}, ParseCase{"zero", "0", 0},
                                           ParseCase{"negative", "-3", -3}, ParseCase{"plusSign", "+5", 5},
                                           ParseCase{"empty", "", std::nullopt},
                                           ParseCase{"onlySign", "-", std::nullopt},
                                           ParseCase{"fraction", "1.5", std::nullopt},
                                           ParseCase{"letters", "abc", std::nullopt},
                                           ParseCase{"digitsThenLetters", "12a", std::nullopt},
                                           ParseCase{"blankInside", "1 2", std::nullopt},
                                           ParseCase{"tooLarge", "99999999999999999999", std::nullopt},
                                           ParseCase{"easternArabicDigits", "١٢", std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

// A text that does not parse yields the fallback, but a readable zero stays zero rather than being
// treated as missing.
TEST(QuotaFallbackTest, UnreadableTextKeepsTheFallback) {
    EXPECT_EQ(torvel::parseQuota(QStringLiteral("x"), 100), 100);
    EXPECT_EQ(torvel::parseQuota(QStringLiteral("0"), 100), 0);
}

// Used count and maximum go in; the expected remaining count, bar fill between 0 and 1, and
// exhausted flag come out.
struct StateCase {
    const char* name;
    qint64 used;
    qint64 max;
    qint64 remaining;
    double fill;
    bool exhausted;
};

class QuotaStateTest : public ::testing::TestWithParam<StateCase> {};

TEST_P(QuotaStateTest, RemainingAndBar) {
    const auto state = torvel::quotaState(GetParam().used, GetParam().max);
    EXPECT_EQ(state.remaining, GetParam().remaining);
    EXPECT_DOUBLE_EQ(state.fill, GetParam().fill);
    EXPECT_EQ(state.exhausted, GetParam().exhausted);
}

// Remaining is the maximum minus used, never below zero: 3 of 10 leaves 7 with a 0.3 fill, and 12
// of 10 leaves 0 with a full bar. A maximum of zero or less counts as exhausted with an empty bar,
// and a negative used count leaves the whole maximum and an empty bar.
INSTANTIATE_TEST_SUITE_P(Cards, QuotaStateTest,
                         ::testing::Values(StateCase{"partlyUsed", 3, 10, 7, 0.3, false},
                                           StateCase{"unused", 0, 4, 4, 0.0, false},
                                           StateCase{"usedUp", 10, 10, 0, 1.0, true},
                                           StateCase{"overUsed", 12, 10, 0, 1.0, true},
                                           StateCase{"zeroMaximum", 5, 0, 0, 0.0, true},
                                           StateCase{"negativeMaximum", 0, -2, 0, 0.0, true},
                                           StateCase{"negativeUsed", -2, 10, 10, 0.0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ColumnsCase {
    double width;
    int columns;
};

class GridColumnsTest : public ::testing::TestWithParam<ColumnsCase> {};

TEST_P(GridColumnsTest, FollowsTheWindowWidth) {
    EXPECT_EQ(torvel::activityGridColumns(GetParam().width), GetParam().columns);
}

// The expected columns are two up to 600, three up to 1100 and four beyond, with each edge tested
// on both sides.
INSTANTIATE_TEST_SUITE_P(Widths, GridColumnsTest,
                         ::testing::Values(ColumnsCase{400, 2}, ColumnsCase{600, 2}, ColumnsCase{601, 3},
                                           ColumnsCase{1100, 3}, ColumnsCase{1101, 4}));

// ----- the screen ------------------------------------------------------------------------------------

class TenantDetailsTest : public AdminGymsFixture {
  protected:
    // What the gym list hands over: the id and names, default quotas.
    static TenantModel preview(const QString& id) {
        TenantModel gym;
        gym.id = id;
        gym.brandName = QStringLiteral("Iron House");
        return gym;
    }

    // Returns a raw pointer; tests that close the screen track it with a QPointer instead.
    TenantDetailsScreen* open(const QString& id) {
        auto* screen = new TenantDetailsScreen(preview(id));
        m_navigator->push(screen);
        return screen;
    }

    // Returns empty when the card or label is not there yet, so a waitFor on a non-empty value
    // keeps polling until the card is built.
    static QString labelText(QWidget* root, const char* card, const char* label) {
        auto* box = root->findChild<QWidget*>(QString::fromLatin1(card));
        auto* text = box ? box->findChild<QLabel*>(QString::fromLatin1(label)) : nullptr;
        // Without the invisible marks that keep numbers in reading order.
        return text ? text->text().remove(QChar(0x200E)) : QString();
    }
};

// Before the stored gym is read, the renew button is disabled and asking for the dialog opens
// none. Afterwards the dialog starts from the stored maxima 7, 8 and 9, not the preview's
// defaults, with the reset box off.
TEST_F(TenantDetailsTest, RenewalWaitsForTheStoredDocumentAndStartsFromIt) {
    const QString id = addGym(QStringLiteral("owner@gym.test"));
    auto* screen = open(id);
    auto* renew = screen->findChild<QToolButton*>(QStringLiteral("renewPackageButton"));
    ASSERT_NE(renew, nullptr);
    EXPECT_FALSE(renew->isEnabled());
    screen->showQuotaManagementDialog();
    EXPECT_EQ(screen->quotaDialog(), nullptr);

    ASSERT_TRUE(testsupport::waitFor([&] { return renew->isEnabled(); }));
    QTest::mouseClick(renew, Qt::LeftButton);
    auto* dialog = screen->quotaDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->field(0)->text(), QStringLiteral("7"));
    EXPECT_EQ(dialog->field(1)->text(), QStringLiteral("8"));
    EXPECT_EQ(dialog->field(2)->text(), QStringLiteral("9"));
    EXPECT_FALSE(dialog->resetBox()->isChecked());
}

// With no stored gym, the screen keeps the preview's default quota, shown as 0 used of 100, and
// renewal stays off.
TEST_F(TenantDetailsTest, NothingToRenewWhileTheGymIsMissing) {
    auto* screen = open(QStringLiteral("missingGym"));
    // A fixed wait is used because there is no arrival to wait for.
    QTest::qWait(300);
    EXPECT_FALSE(screen->storedDocumentArrived());
    EXPECT_FALSE(screen->findChild<QToolButton*>(QStringLiteral("renewPackageButton"))->isEnabled());
    EXPECT_EQ(labelText(screen, "coursesQuotaCard", "quotaUsage"), QStringLiteral("0 / 100"));
}

struct RenewCase {
    const char* name;
    const char* workouts;
    const char* diets;
    const char* supplements;
    bool reset;
    std::array<qint64, 6> stored;  // max/used of workouts, diets, supplements
    // The translation key of the success message the screen is expected to show.
    const char* message;
};

class RenewalTest : public TenantDetailsTest, public ::testing::WithParamInterface<RenewCase> {};

TEST_P(RenewalTest, WritesMaximaAndOptionallyResetsCounters) {
    const QString id = addGym(QStringLiteral("owner@gym.test"));
    auto* screen = open(id);
    ASSERT_TRUE(testsupport::waitFor([&] { return screen->storedDocumentArrived(); }));
    screen->showQuotaManagementDialog();
    auto* dialog = screen->quotaDialog();
    ASSERT_NE(dialog, nullptr);
    const char* typed[3] = {GetParam().workouts, GetParam().diets, GetParam().supplements};
    for (int i = 0; i < 3; ++i)
        dialog->field(i)->setText(QString::fromUtf8(typed[i]));
    dialog->resetBox()->setChecked(GetParam().reset);
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    // The dialog going away marks the end of the save, before the message and store are read.
    ASSERT_TRUE(testsupport::waitFor([&] { return screen->quotaDialog() == nullptr; }));
    EXPECT_EQ(messageText(), platform::toolkit::tr(QString::fromLatin1(GetParam().message)));

    const TenantModel stored = TenantModel::fromMap(gymDocument(id).data, id);
    EXPECT_EQ((std::array<qint64, 6>{stored.maxWorkouts, stored.usedWorkouts, stored.maxDiets,
                                     stored.usedDiets, stored.maxSupplements, stored.usedSupplements}),
              GetParam().stored);
    // Only quota fields are written; the brand name stays as addGym stored it.
    EXPECT_EQ(stored.brandName, QStringLiteral("Iron House"));
    // The shown record follows the write, so the cards reflect the new maximum without a reload.
    ASSERT_TRUE(
        testsupport::waitFor([&] { return screen->shownTenant().maxWorkouts == GetParam().stored[0]; }));
}

// Zero and negative maxima are stored as typed and the counters kept, while the reset case zeroes
// all three counters. Letters and an empty field keep the stored maximum of their kind, here 7 and
// 8, while the third field still changes.
INSTANTIATE_TEST_SUITE_P(
    Choices, RenewalTest,
    ::testing::Values(
        RenewCase{"updateOnly", "20", "0", "-1", false, {20, 3, 0, 4, -1, 5}, "msg_renew_success_update"},
        RenewCase{"withReset", "30", "31", "32", true, {30, 0, 31, 0, 32, 0}, "msg_renew_success_reset"},
        RenewCase{"lettersKeepTheMaximum",
                  "abc",
                  "",
                  "40",
                  false,
                  {7, 3, 8, 4, 40, 5},
                  "msg_renew_success_update"}),
    [](const auto& info) { return std::string(info.param.name); });

// The gym document is removed after the dialog opens, so the write fails with not-found. The
// dialog stays open with its typed value and an enabled save button, and the failed write does not
// create the document again.
TEST_F(TenantDetailsTest, FailedRenewalShowsItsFailureAndKeepsTheDialog) {
    const QString id = addGym(QStringLiteral("owner@gym.test"));
    auto* screen = open(id);
    ASSERT_TRUE(testsupport::waitFor([&] { return screen->storedDocumentArrived(); }));
    screen->showQuotaManagementDialog();
    auto* dialog = screen->quotaDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->field(0)->setText(QStringLiteral("55"));
    await(cloud::Store::instance().collection("tenants").doc(id.toStdString()).remove());
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitFor([&] { return dialog->errorLabel()->isVisible(); }));
    EXPECT_TRUE(dialog->errorLabel()->text().contains(QStringLiteral("not-found")));
    EXPECT_EQ(screen->quotaDialog(), dialog);
    EXPECT_EQ(dialog->field(0)->text(), QStringLiteral("55"));
    EXPECT_TRUE(dialog->saveButton()->isEnabled());
    EXPECT_FALSE(gymDocument(id).exists);
}

// The details closed while the renewal waits on the store, its dialog with them: an answered renewal is
// still written, a failed one writes nothing, and neither shows anything for the closed screen.
TEST_F(TenantDetailsTest, ClosedWhileRenewingShowsNothing) {
    const QString id = addGym(QStringLiteral("owner@gym.test"));
    for (const bool answered : {true, false}) {
        SCOPED_TRACE(answered ? "answered" : "failed");
        // Sets the maximum back to 7 on each pass, since the answered pass writes 55.
        await(cloud::Store::instance()
                  .collection("tenants")
                  .doc(id.toStdString())
                  .update({{cloud::EncodableValue("maxWorkouts"), cloud::EncodableValue(std::int64_t{7})}}));
        // A plain widget under the details screen, so after the screen closes the navigator shows
        // a page the test can compare against.
        auto* base = new QWidget;
        m_navigator->push(base);
        m_navigator->finishTransitions();
        QPointer<TenantDetailsScreen> screen = open(id);
        ASSERT_TRUE(testsupport::waitFor([&] { return screen->storedDocumentArrived(); }));
        screen->showQuotaManagementDialog();
        QPointer<QWidget> dialog = screen->quotaDialog();
        ASSERT_NE(dialog, nullptr);
        screen->quotaDialog()->field(0)->setText(QStringLiteral("55"));
        // Holds calls on the cloud store channel; the callback drops every CloudStorePlugin from
        // m_plugins and adds a new one on the messenger's host side with the same backend.
        HeldCalls held(*m_messenger, platform::plugins::kCloudStoreChannel, [this] {
            std::erase_if(m_plugins, [](const auto& plugin) {
                return dynamic_cast<platform::plugins::CloudStorePlugin*>(plugin.get()) != nullptr;
            });
            m_plugins.push_back(
                std::make_unique<platform::plugins::CloudStorePlugin>(&m_messenger->hostSide(), m_backend));
        });
        QTest::mouseClick(screen->quotaDialog()->saveButton(), Qt::LeftButton);
        // A held call shows that the renewal is in flight before the screen closes.
        ASSERT_TRUE(testsupport::waitFor([&] { return held.count() > 0; })) << "the renewal never waited";

        m_navigator->pop();
        m_navigator->finishTransitions();
        // Both guarded pointers being null means the screen and its dialog are destroyed before
        // the held call ends.
        ASSERT_TRUE(testsupport::waitFor([&] { return screen.isNull() && dialog.isNull(); }));
        if (answered)
            held.answer();
        else
            held.fail();
        // Gives any late handler time to run before the checks.
        QTest::qWait(300);

        // Nothing is pushed or shown for the closed screen, yet the answered write reaches the
        // store and the failed one leaves 7.
        EXPECT_EQ(current(), base);
        EXPECT_EQ(messageText(), QString());
        EXPECT_EQ(TenantModel::fromMap(gymDocument(id).data, id).maxWorkouts, answered ? 55 : 7);
        m_navigator->pop();
        m_navigator->finishTransitions();
    }
}

// Three branches, two active coaches from addCoaches, one inactive coach and one player make up
// the expected counts.
TEST_F(TenantDetailsTest, CountsQuotasAndBranchesFollowTheStore) {
    const QString id = addGym(QStringLiteral("owner@gym.test"),
                              {QStringLiteral("North"), QStringLiteral("South"), QStringLiteral("East")});
    addCoaches(id, 2);
    addDocument("users", {{text("role"), text("coach")},
                          {text("tenantId"), text(id)},
                          {text("isActive"), cloud::EncodableValue(false)}});
    addDocument("players", {{text("tenantId"), text(id)}});
    auto* screen = open(id);
    ASSERT_TRUE(
        testsupport::waitFor([&] { return !labelText(screen, "coachesCard", "statValue").isEmpty(); }));
    EXPECT_EQ(labelText(screen, "coachesCard", "statValue"), QStringLiteral("3"));
    EXPECT_TRUE(labelText(screen, "coachesCard", "frozenCount").startsWith(QStringLiteral("1 ")));
    EXPECT_TRUE(labelText(screen, "coachesCard", "activeCount").startsWith(QStringLiteral("2 ")));
    ASSERT_TRUE(testsupport::waitFor([&] { return labelText(screen, "playersCard", "statValue") == "1"; }));

    ASSERT_TRUE(testsupport::waitFor([&] { return screen->storedDocumentArrived(); }));
    // Processes pending events so the card built from the stored record is in place before its
    // usage is read.
    QCoreApplication::processEvents();
    // Used 3 of the stored maximum 7, replacing the preview's 0 / 100.
    EXPECT_EQ(labelText(screen, "coursesQuotaCard", "quotaUsage"), QStringLiteral("3 / 7"));
    // On the Arabic page the used count still reads first, at the left.
    auto* usage =
        screen->findChild<QWidget*>(QStringLiteral("coursesQuotaCard"))->findChild<QLabel*>("quotaUsage");
    // Laid out as the label paints it, in the page's direction.
    EXPECT_EQ(QApplication::layoutDirection(), Qt::RightToLeft);
    QTextLayout layout(usage->text(), usage->font());
    QTextOption option;
    option.setTextDirection(QApplication::layoutDirection());
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1000);
    layout.endLayout();
    // In right-to-left layout, an early cursor position lying left of one near the end means the
    // used number still paints on the left.
    EXPECT_LT(line.cursorToX(2), line.cursorToX(usage->text().size() - 1));
    EXPECT_EQ(labelText(screen, "branchesCard", "statValue"), QStringLiteral("3"));
    QStringList numbers;
    // One number label per branch, the last of them carrying 3.
    for (auto* label : screen->findChildren<QLabel*>(QStringLiteral("branchNumber")))
        numbers << label->text();
    EXPECT_EQ(numbers.size(), 3);
    EXPECT_TRUE(numbers.last().contains(QStringLiteral("3")));

    // A new frozen coach shows up live.
    addDocument("users", {{text("role"), text("coach")},
                          {text("tenantId"), text(id)},
                          {text("isActive"), cloud::EncodableValue(false)}});
    // The coach count card updates from the store without reopening the screen.
    ASSERT_TRUE(testsupport::waitFor([&] { return labelText(screen, "coachesCard", "statValue") == "4"; }));
}

TEST_F(TenantDetailsTest, CardsFollowTheWindowScaleLiveOnesIncluded) {
    const QString id = addGym(QStringLiteral("owner@gym.test"));
    auto* screen = open(id);
    ASSERT_TRUE(testsupport::waitFor([&] { return screen->storedDocumentArrived(); }));
    ASSERT_TRUE(
        testsupport::waitFor([&] { return !labelText(screen, "coachesCard", "statValue").isEmpty(); }));
    // The two live count cards are built once; the others are built again with every stored record.
    const char* const cards[] = {"coachesCard", "playersCard", "branchesCard", "coursesQuotaCard"};
    auto valueSize = [&](const char* card) {
        return screen->findChild<QWidget*>(QString::fromLatin1(card))
            ->findChild<QLabel*>(QStringLiteral("statValue"))
            ->font()
            .pixelSize();
    };
    auto barHeight = [&] {
        return screen->findChild<QWidget*>(QStringLiteral("coursesQuotaCard"))
            ->findChild<QWidget*>(QStringLiteral("quotaBar"))
            ->height();
    };
    std::set<int> seen;
    for (const QSize size : {QSize(800, 600), QSize(1600, 1000), QSize(500, 700)}) {
        m_navigator->resize(size);
        const double scale = torvel::ScaleContext::forWidth(size.width()).scale;
        // Each card's value font must reach px(34) at the new width's scale, and a failure reports
        // the card, the width and the size actually found.
        const int expected = torvel::kit::px(34, scale);
        for (const char* card : cards)
            EXPECT_TRUE(testsupport::waitFor([&] { return valueSize(card) == expected; }))
                << card << " at " << size.width() << ": " << valueSize(card) << " instead of " << expected;
        // The quota bar height scales from a base of 8.
        EXPECT_TRUE(testsupport::waitFor([&] { return barHeight() == torvel::kit::px(8, scale); }));
        seen.insert(expected);
    }
    // Three distinct expected sizes show that each width gave its own scale.
    EXPECT_EQ(seen.size(), 3u);
}

}  // namespace
