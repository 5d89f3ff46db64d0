/*
 * Tests AssignDietScreen, the diet editor that is pushed above a placeholder screen for player p1.
 * The tests cover saving trimmed meals and counting the gym's diet quota, limits on the duration,
 * locking when the gym cannot count, the draft kept in preferences under diet_draft_p1 and offered
 * back through a scripted dialog, copying a source diet or the newest earlier one, and retitling
 * on a language switch. The helpers find widgets by object name, and each test seeds the gym
 * before opening the editor.
 */
#include "tests/app/screens/nutrition/nutrition_fixture.h"

#include "app/screens/nutrition/assign_diet_screen.h"
#include "app/screens/nutrition/nutrition_rules.h"
#include "app/utils/date_text.h"
#include "app/utils/shown_text.h"
#include "platform/toolkit/dialogs.h"
#include "tests/app/screens/picture_characters.h"

namespace {

using torvel::nutrition::AssignDietScreen;

class DietEditorTest : public NutritionFixture {
  protected:
    AssignDietScreen* open(std::optional<QString> source = std::nullopt, const QString& player = "p1") {
        // The placeholder comes first, so that saving or going back has a screen to return to.
        m_navigator->push(new QWidget);  // the profile the editor returns to
        auto* screen = new AssignDietScreen(player, QStringLiteral("Sami"), source);
        m_navigator->push(screen);
        // The wait ends once the quota check and any load are done, so each test starts from a
        // settled editor.
        EXPECT_TRUE(waitFor([&] { return !screen->isQuotaChecking() && !screen->isBusy(); }));
        return screen;
    }
    QPlainTextEdit* meal(QWidget* screen, int i) {
        return find<QPlainTextEdit>(screen, QStringLiteral("mealField%1").arg(i));
    }
    void typeDuration(QWidget* screen, const QString& text) {
        find<QLineEdit>(screen, "durationField")->setText(text);
    }
    void save(QWidget* screen) {
        QTest::mouseClick(find<QPushButton>(screen, "saveDietButton"), Qt::LeftButton);
    }
    // This gives an empty string when no draft is stored.
    QString draft() { return preferences().getString("diet_draft_p1").value_or(QString()); }
};

TEST_F(DietEditorTest, SavesTrimmedMealsCountsTheQuotaAndForgetsTheDraft) {
    // With a limit of 2 and 1 used, one save is left.
    seedGym({{"maxDiets", 2}, {"usedDiets", 1}});
    auto* screen = open();
    ASSERT_FALSE(screen->isBlocked());
    meal(screen, 0)->setPlainText("  Oats  ");
    QTest::mouseClick(find<QPushButton>(screen, "addMealButton"), Qt::LeftButton);
    // The two clicks make three meal fields. The middle one stays empty.
    QTest::mouseClick(find<QPushButton>(screen, "addMealButton"), Qt::LeftButton);
    meal(screen, 2)->setPlainText("Rice");
    typeDuration(screen, "14");
    // Typing alone has already written a draft.
    EXPECT_FALSE(draft().isEmpty());
    save(screen);
    ASSERT_TRUE(waitFor([&] { return m_navigator->currentScreen() != screen; }));
    const auto diets = plans("diets");
    ASSERT_EQ(diets.size(), 1u);
    const auto& d = diets.front();
    // The spaces around "Oats" are trimmed and the empty middle meal is dropped. breakfast and
    // lunch repeat the first two meals.
    EXPECT_EQ(d.get("meals"), cloud::EncodableValue(cloud::EncodableList{"Oats", "Rice"}));
    EXPECT_EQ(d.get("breakfast").as<std::string>(), "Oats");
    EXPECT_EQ(d.get("lunch").as<std::string>(), "Rice");
    EXPECT_EQ(d.get("duration").as<std::int64_t>(), 14);
    EXPECT_EQ(d.get("coachId").as<std::string>(), m_coachId.toStdString());
    EXPECT_EQ(d.get("tenantId").as<std::string>(), kGymId);
    EXPECT_TRUE(d.get("updatedAt").is<cloud::Timestamp>());
    // The counter went from 1 to 2.
    EXPECT_EQ(gym().get("usedDiets").as<std::int64_t>(), 2);
    EXPECT_TRUE(draft().isEmpty());
    // Opening again finds 2 of 2 used and locks.
    EXPECT_TRUE(open()->isBlocked());  // the quota is now used up
}

TEST_F(DietEditorTest, RefusesADurationOutsideOneDayToTenYearsAndBlankMeals) {
    seedGym();
    auto* screen = open();
    // With every meal blank, the save is refused before the duration is checked.
    save(screen);
    EXPECT_EQ(messageText(), platform::toolkit::tr("msg_fill_one_meal"));
    meal(screen, 0)->setPlainText("Oats");
    const QString tooLong = platform::toolkit::tr("err_duration_max", {{"max", "3650"}});
    struct Case {
        const char* days;
        QString refusal;
    };
    for (const Case& c : {Case{"0", platform::toolkit::tr("err_duration_min")},
                          Case{"-2", platform::toolkit::tr("err_duration_min")}, Case{"3651", tooLong},
                          Case{"100000000000000", tooLong}, Case{"99999999999999999999999", tooLong}}) {
        typeDuration(screen, c.days);
        save(screen);
        EXPECT_EQ(messageText(), c.refusal) << c.days;
        // No save was started for a refused value.
        EXPECT_FALSE(screen->isBusy()) << c.days;
        if (c.refusal == tooLong)  // no blank end date: the line under the field says why
            EXPECT_EQ(find<QLabel>(screen, "endDateText")->text(), tooLong) << c.days;
    }
    EXPECT_TRUE(plans("diets").empty());
    // The gym was seeded without usedDiets, and nothing added it.
    EXPECT_EQ(gym().get("usedDiets"), cloud::EncodableValue());
    typeDuration(screen, "3650");
    // 3650 days is accepted, and the end date is the start plus 3650 days.
    EXPECT_EQ(
        find<QLabel>(screen, "endDateText")->text(),
        platform::toolkit::tr(
            "msg_diet_ends_at",
            {{"date", torvel::isolated(torvel::isoDateText(screen->startDate().date().addDays(3650)))}}));
    save(screen);
    ASSERT_TRUE(waitFor([&] { return plans("diets").size() == 1; }));
    EXPECT_EQ(plans("diets").front().get("duration").as<std::int64_t>(), 3650);
}

TEST_F(DietEditorTest, OpeningLocksWithASentenceWhenTheGymCannotCount) {
    struct Case {
        const char* what;
        bool seed;
        cloud::EncodableMap counters;
        const char* key;
        const char* max;
    };
    const std::vector<Case> cases{
        {"gym document missing", false, {}, "err_gym_missing", ""},
        {"quota used up", true, {{"maxDiets", 4}, {"usedDiets", 4}}, "err_quota_exceeded_diet", "4"},
        {"limit of zero", true, {{"maxDiets", 0}}, "err_quota_exceeded_diet", "0"}};
    for (const Case& c : cases) {
        // The first case seeds no gym at all, which leaves the gym document missing.
        if (c.seed)
            seedGym(c.counters);
        auto* screen = open();
        EXPECT_TRUE(screen->isBlocked()) << c.what;
        EXPECT_EQ(find<QLabel>(screen, "lockText")->text(), screen->blockMessage()) << c.what;
        // The lock shows a translated sentence and never raw exception text.
        EXPECT_FALSE(screen->blockMessage().contains("Exception")) << c.what;
        // For the missing gym, max is empty. The quota cases give the limit.
        EXPECT_EQ(screen->blockMessage(),
                  platform::toolkit::tr(QString::fromLatin1(c.key), {{"max", QString::fromLatin1(c.max)}}))
            << c.what;
        QTest::mouseClick(find<QPushButton>(screen, "lockBackButton"), Qt::LeftButton);
        EXPECT_NE(m_navigator->currentScreen(), screen) << c.what;
    }
}

TEST_F(DietEditorTest, ASaveRefusedAtTheQuotaShowsTheQuotaSentenceAndKeepsTheDraft) {
    seedGym({{"maxDiets", 3}, {"usedDiets", 2}});
    auto* screen = open();
    meal(screen, 0)->setPlainText("Oats");
    // The counter is used up after the editor opened, so only the check made at save time can
    // catch it.
    seedGym({{"maxDiets", 3}, {"usedDiets", 3}});  // another save used the last one meanwhile
    save(screen);
    ASSERT_TRUE(waitFor([&] { return !screen->isBusy() && !messageText().isEmpty(); }));
    // The count passed is the limit, 3.
    EXPECT_EQ(messageText(), platform::toolkit::trCount("err_quota_exceeded_diet", 3, {{"max", "3"}}));
    EXPECT_EQ(m_navigator->currentScreen(), screen);
    EXPECT_TRUE(plans("diets").empty());
    // The refused save kept the draft, so the typed meals are not lost.
    EXPECT_FALSE(draft().isEmpty());
}

TEST_F(DietEditorTest, TheDraftIsOfferedBackOnceAndACorruptOneIsNoDraft) {
    seedGym();
    struct Case {
        const char* what;
        QString stored;
        bool offered;
        QStringList meals;
        QString duration;
    };
    const std::vector<Case> cases{
        {"whole draft", R"({"duration":"10","notes":"n","meals":["A","","B"]})", true, {"A", "", "B"}, "10"},
        {"empty meals leave one", R"({"duration":"10","notes":"n","meals":[]})", true, {""}, "10"},
        {"no meals keep the fields", R"({"notes":"n"})", true, {""}, "30"},
        {"corrupt: a meal is a number", R"({"duration":"9","notes":"n","meals":["A",3]})", false, {""}, "30"},
        {"corrupt: not JSON", "{dur", false, {""}, "30"},
    };
    for (const Case& c : cases) {
        preferences().setString("diet_draft_p1", c.stored);
        platform::toolkit::DialogScript script;
        // Answering true takes the offered draft.
        script.answer(true);
        auto* screen = open();
        ASSERT_TRUE(waitFor([&] { return !c.offered || !script.asked().isEmpty(); })) << c.what;
        // The short wait gives an unexpected dialog time to appear before the count is checked.
        QTest::qWait(50);
        EXPECT_EQ(script.asked().size(), c.offered ? 1 : 0) << c.what;
        EXPECT_EQ(screen->mealTexts(), c.meals) << c.what;
        EXPECT_EQ(find<QLineEdit>(screen, "durationField")->text(), c.duration) << c.what;
        if (!c.offered)
            EXPECT_EQ(preferences().getString("diet_draft_p1"), c.stored) << c.what;
        // The two pops remove the editor and its placeholder before the next case.
        m_navigator->pop();
        m_navigator->pop();
    }
}

TEST_F(DietEditorTest, DiscardingTheDraftRemovesIt) {
    seedGym();
    preferences().setString("diet_draft_p1", R"({"duration":"10","notes":"n","meals":["A"]})");
    platform::toolkit::DialogScript script;
    // Answering false discards the draft, which removes the key and leaves one blank meal.
    script.answer(false);
    auto* screen = open();
    ASSERT_TRUE(waitFor([&] { return !preferences().contains("diet_draft_p1"); }));
    EXPECT_EQ(screen->mealTexts(), QStringList{QString()});
}

TEST_F(DietEditorTest, ASourceDietIsCopiedWithoutOfferingTheDraft) {
    seedGym();
    preferences().setString("diet_draft_p1", R"({"duration":"10","notes":"n","meals":["Old"]})");
    setDocument("diets/d1", {{"playerId", "p9"},
                             {"breakfast", "Eggs"},
                             {"lunch", ""},
                             {"dinner", "Fish"},
                             {"notes", "water"},
                             {"duration", 21}});
    platform::toolkit::DialogScript script;
    auto* screen = open(QStringLiteral("d1"));
    EXPECT_TRUE(script.asked().isEmpty());
    // The empty lunch is dropped, so the copy has two meals and the dialog was never shown.
    EXPECT_EQ(screen->mealTexts(), (QStringList{"Eggs", "Fish"}));
    EXPECT_EQ(find<QLineEdit>(screen, "durationField")->text(), "21");
    const auto stored = torvel::nutrition::decodeDietDraft(draft());
    ASSERT_TRUE(stored.has_value());
    // The copied meals are written over the old draft.
    EXPECT_EQ(*stored->meals, (QStringList{"Eggs", "Fish"}));
    EXPECT_FALSE(find<QPushButton>(screen, "copyLastDietButton")->isVisibleTo(screen));
}

}  // namespace

namespace {

TEST_F(DietEditorTest, CopyingTheLastDietTakesTheNewestAndTheButtonFollowsTheMeals) {
    seedGym();
    auto* screen = open();
    auto* copyLast = find<QPushButton>(screen, "copyLastDietButton");
    EXPECT_TRUE(copyLast->isVisibleTo(screen));
    QTest::mouseClick(copyLast, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !screen->isBusy(); }));
    // No diets are seeded yet, so the first copy finds none.
    EXPECT_EQ(messageText(), platform::toolkit::tr("msg_no_prev_diet"));

    const cloud::Timestamp older{1700000000, 0};
    // The newer updatedAt decides which diet is the last one.
    const cloud::Timestamp newer{1800000000, 0};
    setDocument("diets/old",
                {{"playerId", "p1"}, {"meals", cloud::EncodableList{"Old"}}, {"updatedAt", older}});
    setDocument("diets/new", {{"playerId", "p1"},
                              {"meals", cloud::EncodableList{"New 1", "", "New 2"}},
                              {"notes", "n"},
                              {"duration", 10},
                              {"updatedAt", newer}});
    QTest::mouseClick(copyLast, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !screen->isBusy(); }));
    // The empty middle meal of the newest diet is dropped.
    EXPECT_EQ(screen->mealTexts(), (QStringList{"New 1", "New 2"}));
    EXPECT_EQ(find<QLineEdit>(screen, "durationField")->text(), "10");
    EXPECT_EQ(torvel::nutrition::decodeDietDraft(draft())->meals, (QStringList{"New 1", "New 2"}));
    // The button stays hidden while any meal field has text.
    EXPECT_FALSE(copyLast->isVisibleTo(screen));

    QTest::mouseClick(find<QToolButton>(screen, "removeMealButton1"), Qt::LeftButton);
    EXPECT_FALSE(copyLast->isVisibleTo(screen)) << "one meal with text";
    meal(screen, 0)->setPlainText(" ");
    EXPECT_FALSE(copyLast->isVisibleTo(screen)) << "a blank counts as text";
    meal(screen, 0)->clear();
    // Once the only meal is empty, the button shows again.
    EXPECT_TRUE(copyLast->isVisibleTo(screen));
    // The end date follows the copied duration of 10 days.
    EXPECT_EQ(find<QLabel>(screen, "endDateText")->text(),
              platform::toolkit::tr(
                  "msg_diet_ends_at",
                  {{"date", torvel::isolated(torvel::isoDateText(screen->startDate().date().addDays(10)))}}));
}

TEST_F(DietEditorTest, ALanguageSwitchRetitlesTheEditor) {
    seedGym();
    auto* screen = open();
    for (const char* locale : {"en", "ar"}) {
        m_localization->setLocale(QString::fromLatin1(locale));
        QTest::qWait(10);
        EXPECT_EQ(find<QLabel>(screen, "dietTitle")->text(),
                  platform::toolkit::tr("title_assign_diet",
                                        {{"name", QChar(0x2066) + QString("Sami") + QChar(0x2069)}}))
            << locale;
        EXPECT_EQ(find<QPushButton>(screen, "saveDietButton")->text(), platform::toolkit::tr("btn_save_diet"))
            << locale;
    }
}

// The editor's buttons draw line icons in both languages; the remove buttons, which show only an icon,
// still name themselves.
TEST_F(DietEditorTest, TheEditorDrawsLineIconsInsteadOfPictureCharacters) {
    seedGym();
    auto* screen = open();
    // A second meal is added, so two remove buttons exist.
    QTest::mouseClick(find<QPushButton>(screen, "addMealButton"), Qt::LeftButton);
    for (const char* locale : {"en", "ar"}) {
        m_localization->setLocale(QString::fromLatin1(locale));
        QTest::qWait(10);
        // An empty string means no picture characters were found anywhere in the screen.
        EXPECT_EQ(torvel::testing::pictureTextsIn(screen), std::string()) << locale;
        EXPECT_FALSE(find<QPushButton>(screen, "saveDietButton")->icon().isNull()) << locale;
        for (const char* name : {"removeMealButton0", "removeMealButton1"}) {
            auto* remove = find<QToolButton>(screen, name);
            EXPECT_FALSE(remove->icon().isNull()) << name;
            EXPECT_EQ(remove->accessibleName(), platform::toolkit::tr("tooltip_delete_meal")) << locale;
        }
    }
}

}  // namespace
