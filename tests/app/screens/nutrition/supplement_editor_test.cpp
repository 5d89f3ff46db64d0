/*
 * Tests the supplement-plan editor through its widgets. Each test seeds the gym document, opens
 * AssignSupplementsScreen for player p1 with open(), and drives fields and buttons found by object
 * name. It then checks the stored plans, the gym's usedSupplements counter, the message bar and
 * the draft kept under supp_draft_p1. Row fields are named by a prefix plus the row's index, so
 * the helpers address rows by position.
 */
#include "tests/app/screens/nutrition/nutrition_fixture.h"

#include "app/models/supplement_model.h"
#include "app/screens/nutrition/assign_supplements_screen.h"
#include "app/screens/nutrition/nutrition_rules.h"
#include "platform/toolkit/clock.h"
#include "platform/toolkit/dialogs.h"
#include "platform/toolkit/message_bar.h"
#include "tests/app/screens/picture_characters.h"

namespace {

using torvel::nutrition::AssignSupplementsScreen;

class SupplementEditorTest : public NutritionFixture {
  protected:
    // source is the id of an existing plan to copy from, as the last test does with "s1". A plain
    // widget is pushed first, so each test that reuses the navigator pops twice to undo one
    // open(). Waiting for the quota check and busy state to clear keeps tests from typing into a
    // screen that is still loading.
    AssignSupplementsScreen* open(std::optional<QString> source = std::nullopt) {
        m_navigator->push(new QWidget);
        auto* screen = new AssignSupplementsScreen(QStringLiteral("p1"), QStringLiteral("Sami"), source);
        m_navigator->push(screen);
        EXPECT_TRUE(waitFor([&] { return !screen->isQuotaChecking() && !screen->isBusy(); }));
        return screen;
    }
    // Builds names such as "supplementDose2" from the prefix and the row index.
    QLineEdit* field(QWidget* screen, const char* name, int i) {
        return find<QLineEdit>(screen, QStringLiteral("%1%2").arg(QString::fromLatin1(name)).arg(i));
    }
    void fill(QWidget* screen, int i, const QString& name, const QString& dose, const QString& timing) {
        field(screen, "supplementName", i)->setText(name);
        field(screen, "supplementDose", i)->setText(dose);
        field(screen, "supplementTiming", i)->setText(timing);
    }
    void add(QWidget* screen) {
        QTest::mouseClick(find<QPushButton>(screen, "addSupplementButton"), Qt::LeftButton);
    }
    void save(QWidget* screen) {
        QTest::mouseClick(find<QPushButton>(screen, "savePlanButton"), Qt::LeftButton);
    }
    // Answers an empty string when no draft is stored, so "no draft" and "empty draft" read the
    // same.
    QString draft() { return preferences().getString("supp_draft_p1").value_or(QString()); }
};

// Of four rows, two have blank or whitespace-only names and are dropped, leaving Whey and Zinc.
// Zinc, with empty dose and timing, shows that a name alone makes an item. The quota goes from 3
// to 4 used: one per saved plan, not one per item.
TEST_F(SupplementEditorTest, SavesOnlyNamedRowsWithTextUpdatedAtAndCountsTheQuota) {
    seedGym({{"maxSupplements", 10}, {"usedSupplements", 3}});
    platform::toolkit::ManualClock clock(QDateTime(QDate(2026, 3, 1), QTime(8, 0)));
    auto* screen = open();
    fill(screen, 0, "Whey", "30g", "after training");
    add(screen);
    fill(screen, 1, "   ", "5g", "morning");  // a blank name names nothing
    add(screen);
    fill(screen, 2, "", "1", "night");
    add(screen);
    fill(screen, 3, "Zinc", "", "");
    // Moving the clock between open and save tells the two stamps apart: startDate keeps the 08:00
    // of opening and updatedAt takes the 09:15 of saving.
    clock.set(QDateTime(QDate(2026, 3, 1), QTime(9, 15)));
    save(screen);
    // A successful save is seen as the editor leaving the top of the navigator.
    ASSERT_TRUE(waitFor([&] { return m_navigator->currentScreen() != screen; }));
    const auto stored = plans("supplements");
    ASSERT_EQ(stored.size(), 1u);
    const auto plan = torvel::models::SupplementModel::fromMap(stored.front().data);
    ASSERT_EQ(plan.items.size(), 2);
    EXPECT_EQ(plan.items[0].name, "Whey");
    EXPECT_EQ(plan.items[1].name, "Zinc");
    EXPECT_EQ(stored.front().get("updatedAt").as<std::string>(), "2026-03-01T09:15:00.000");
    EXPECT_EQ(stored.front().get("startDate").as<std::string>(), "2026-03-01T08:00:00.000");
    EXPECT_EQ(gym().get("usedSupplements").as<std::int64_t>(), 4);
    // A stored plan clears the draft it came from.
    EXPECT_TRUE(draft().isEmpty());
}

// A row whose name is only spaces counts as no item, so the first save asks for one supplement.
// Once a row is named, a duration of 0 is refused. Neither refusal writes a plan.
TEST_F(SupplementEditorTest, RowsOfBlankNamesAloneAreNoPlan) {
    seedGym();
    auto* screen = open();
    fill(screen, 0, "  ", "5g", "am");
    save(screen);
    EXPECT_EQ(messageText(), platform::toolkit::tr("msg_add_one_supplement"));
    fill(screen, 0, "Whey", "5g", "am");
    find<QLineEdit>(screen, "durationField")->setText("0");
    save(screen);
    EXPECT_EQ(messageText(), platform::toolkit::tr("err_duration_min"));
    EXPECT_TRUE(plans("supplements").empty());
}

// The screen opens with 1 of 2 supplements used, so its opening quota check passes. Each case
// changes the backend only afterwards, which means the failure can only come from the save itself.
// The message must be the translated sentence, never raw exception text.
TEST_F(SupplementEditorTest, FailedSavesReadAsSentences) {
    seedGym({{"maxSupplements", 2}, {"usedSupplements", 1}});
    auto* screen = open();
    // A name alone is enough for a valid row, as the first test shows, so each failure comes from
    // the case's arrange step.
    fill(screen, 0, "Whey", "", "");
    struct Case {
        const char* what;
        std::function<void()> arrange;
        QString expected;
    };
    const std::vector<Case> cases{
        {"quota used up meanwhile",
         [&] {
             // used now equals max, both 2, matching the count and the {max} value passed to
             // trCount.
             seedGym({{"maxSupplements", 2}, {"usedSupplements", 2}});
         },
         platform::toolkit::trCount("err_quota_exceeded_supplements", 2, {{"max", "2"}})},
        {"gym removed meanwhile",
         [&] { await(cloud::Store::instance().doc(std::string("tenants/") + kGymId).remove()); },
         platform::toolkit::tr("err_gym_missing")},
    };
    for (const Case& c : cases) {
        c.arrange();
        save(screen);
        // Waiting on both conditions skips the moment when the screen is idle but the bar has not
        // yet shown the message.
        ASSERT_TRUE(waitFor([&] { return !screen->isBusy() && !messageText().isEmpty(); })) << c.what;
        EXPECT_EQ(messageText(), c.expected) << c.what;
        EXPECT_FALSE(messageText().contains("Exception")) << c.what;
        // Dismissing the bar lets the next case's wait see an empty message before its own
        // appears.
        platform::toolkit::MessageBar::of(m_navigator.get())->dismiss();
    }
    EXPECT_TRUE(plans("supplements").empty());
    // The typed row stays in the draft after failed saves, so nothing is lost.
    EXPECT_FALSE(draft().isEmpty());
}

// Removing the middle card of A, B and C must renumber the remaining fields. The card now at index
// 1 must show C and C's dose 3, not B's 2.
TEST_F(SupplementEditorTest, RemovingAnItemKeepsEveryCardOnItsOwnValues) {
    seedGym();
    auto* screen = open();
    fill(screen, 0, "A", "1", "x");
    add(screen);
    fill(screen, 1, "B", "2", "y");
    add(screen);
    fill(screen, 2, "C", "3", "z");
    QTest::mouseClick(find<QToolButton>(screen, "removeSupplementButton1"), Qt::LeftButton);
    // A zero wait lets queued events run, including the rebuild after removal.
    QTest::qWait(0);
    ASSERT_EQ(screen->items().size(), 2);
    EXPECT_EQ(field(screen, "supplementName", 0)->text(), "A");
    EXPECT_EQ(field(screen, "supplementName", 1)->text(), "C");
    EXPECT_EQ(field(screen, "supplementDose", 1)->text(), "3");
}

// The plan's buttons draw line icons in both languages; a card's remove button shows only an icon and
// names itself in the language shown.
TEST_F(SupplementEditorTest, TheEditorDrawsLineIconsInsteadOfPictureCharacters) {
    seedGym();
    auto* screen = open();
    // A second card makes both removeSupplementButton0 and removeSupplementButton1 exist.
    add(screen);
    for (const char* locale : {"en", "ar"}) {
        m_localization->setLocale(QString::fromLatin1(locale));
        // The short wait gives the screen time to retranslate after the locale changes at run
        // time.
        QTest::qWait(10);
        // An empty string means no label, button text or field hint under the screen holds a
        // picture character.
        EXPECT_EQ(torvel::testing::pictureTextsIn(screen), std::string()) << locale;
        EXPECT_FALSE(find<QPushButton>(screen, "savePlanButton")->icon().isNull()) << locale;
        for (const char* name : {"removeSupplementButton0", "removeSupplementButton1"}) {
            auto* remove = find<QToolButton>(screen, name);
            EXPECT_FALSE(remove->icon().isNull()) << name;
            EXPECT_EQ(remove->accessibleName(), platform::toolkit::tr("tooltip_delete")) << locale;
        }
    }
}

// A stored draft is either offered once and restored in full, or not offered at all. An item with
// an empty name is kept, and an empty item list still leaves one blank row. A draft with any item
// that is not an object, or with a duration that is not a string, is neither asked about nor
// partly loaded.
TEST_F(SupplementEditorTest, DraftsAreOfferedWholeOrNotAtAll) {
    seedGym();
    struct Case {
        const char* what;
        QString stored;
        int asked;
        QStringList names;
    };
    const std::vector<Case> cases{
        {"whole",
         R"({"duration":"7","notes":"n","items":[{"name":"A","dose":"1","timing":"t"},{"name":""}]})",
         1,
         {"A", ""}},
        {"empty items leave one", R"({"duration":"7","notes":"n","items":[]})", 1, {""}},
        {"corrupt: an item is text", R"({"duration":"7","items":[{"name":"A"},"B"]})", 0, {""}},
        {"corrupt: duration is a number", R"({"duration":7,"items":[{"name":"A"}]})", 0, {""}},
    };
    for (const Case& c : cases) {
        preferences().setString("supp_draft_p1", c.stored);
        platform::toolkit::DialogScript script;
        // The script answers yes to every question and records what was asked, so asked().size()
        // counts the offers.
        script.answer(true);
        auto* screen = open();
        QTest::qWait(50);
        EXPECT_EQ(script.asked().size(), c.asked) << c.what;
        QStringList names;
        for (const auto& item : screen->items())
            names.append(item.name);
        EXPECT_EQ(names, c.names) << c.what;
        // Opening and restoring do not rewrite the stored text; only an edit would.
        EXPECT_EQ(preferences().getString("supp_draft_p1"), c.stored) << c.what << ": untouched until edited";
        m_navigator->pop();
        m_navigator->pop();
    }
}

// The copied plan belongs to another player, p9. Its second item has a dose but no name and still
// shows as a card; dropping unnamed items happens only on save. The numeric duration 14 appears as
// the text "14", and opening a copy already writes a draft.
TEST_F(SupplementEditorTest, ACopiedPlanKeepsUnnamedItemsUntilTheSave) {
    seedGym();
    setDocument("supplements/s1",
                {{"playerId", "p9"},
                 {"items", cloud::EncodableList{cloud::EncodableMap{{"name", "Whey"}, {"dose", "30g"}},
                                                cloud::EncodableMap{{"dose", "5g"}}}},
                 {"notes", "water"},
                 {"duration", 14},
                 {"updatedAt", "2026-01-01T10:00:00.000"}});
    auto* screen = open(QStringLiteral("s1"));
    ASSERT_EQ(screen->items().size(), 2);
    EXPECT_EQ(field(screen, "supplementName", 0)->text(), "Whey");
    EXPECT_EQ(field(screen, "supplementDose", 1)->text(), "5g");
    EXPECT_EQ(find<QLineEdit>(screen, "durationField")->text(), "14");
    EXPECT_FALSE(draft().isEmpty());
}

}  // namespace
