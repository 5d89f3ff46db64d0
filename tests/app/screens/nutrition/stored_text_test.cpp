// Text another user stored (a coach's meals, notes and supplements, a player's name, goal and phone) goes
// through the nutrition screens as it was typed: never read as markup, never reversing the sentence it
// sits in, and shortened on screen when it runs to megabytes (an editor's field holds at most
// kLongestFormText characters of it; the stored plan is untouched).

#include "tests/app/screens/nutrition/nutrition_fixture.h"

#include "app/screens/nutrition/assign_diet_screen.h"
#include "app/screens/nutrition/assign_supplements_screen.h"
#include "app/screens/nutrition/copy_target_sheet.h"
#include "app/screens/nutrition/diet_history_screen.h"
#include "app/screens/nutrition/nutrition_rules.h"
#include "app/screens/nutrition/supplement_history_screen.h"

namespace {

using torvel::nutrition::AssignDietScreen;
using torvel::nutrition::AssignSupplementsScreen;
using torvel::nutrition::DietHistoryScreen;
using torvel::nutrition::isolatedStoredText;
using torvel::nutrition::PlanHistoryScreen;
using torvel::nutrition::shownStoredText;
using torvel::nutrition::SupplementHistoryScreen;

struct Hostile {
    const char* what;
    QString text;
};

// Five inputs: tags, HTML entities, a link with an image, a right-to-left override, and a string
// of 2^20 characters. The labels must show each one exactly as shownStoredText or
// isolatedStoredText gives it, so any markup reading would change the text.
std::vector<Hostile> hostileTexts() {
    return {{"markup", QStringLiteral("<b>Oats</b> 50g")},
            {"entities", QStringLiteral("&lt;b&gt; 5 &amp; 6 &#60;")},
            {"links and pictures", QStringLiteral("<a href='x'>tap</a><img src='file:///etc/hostname'>")},
            {"right-to-left override", QChar(0x202E) + QStringLiteral("g05 staO")},
            {"a megabyte", QString(1 << 20, QLatin1Char('M'))}};
}

class StoredTextTest : public NutritionFixture {
  protected:
    template <typename Screen>
    Screen* open(const QString& player = QStringLiteral("p1")) {
        m_navigator->resize(800, 600);
        auto* screen = new Screen(player);
        m_navigator->push(screen);
        m_navigator->finishTransitions();
        return screen;
    }
    // Removes every plan of the collection, so each hostile text starts from exactly one plan per
    // kind.
    void clear(const char* collection) {
        for (const auto& plan : plans(collection))
            await(cloud::Store::instance().doc(plan.path).remove());
    }
    // Every label named `name` under `root` shows `text` as plain text.
    static void expectPlain(QWidget* root, const char* name, const QString& text, const char* what) {
        const auto labels = root->findChildren<QLabel*>(QString::fromLatin1(name));
        ASSERT_FALSE(labels.isEmpty()) << what << ": no " << name;
        for (const QLabel* label : labels) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << what << ": " << name;
            EXPECT_TRUE(label->text().contains(text)) << what << ": " << name;
        }
    }
};

TEST_F(StoredTextTest, TheHistoriesShowMealsNotesAndSupplementsAsTyped) {
    seedGym();
    for (const Hostile& h : hostileTexts()) {
        clear("diets");
        clear("supplements");
        const std::string typed = h.text.toStdString();
        addDocument("diets", {{"playerId", "p1"},
                              {"startDate", "2026-01-01T08:00:00.000"},
                              {"meals", cloud::EncodableList{typed, "Rice"}},
                              {"notes", typed},
                              {"duration", 30}});
        addDocument("supplements", {{"playerId", "p1"},
                                    {"startDate", "2026-01-01T08:00:00.000"},
                                    {"updatedAt", "2026-01-01T08:00:00.000"},
                                    {"items", cloud::EncodableList{cloud::EncodableMap{
                                                  {"name", typed}, {"dose", typed}, {"timing", "after"}}}},
                                    {"notes", typed},
                                    {"duration", 30}});

        auto* diets = open<DietHistoryScreen>();
        ASSERT_TRUE(waitFor([&] { return diets->shownCards() == 1; })) << h.what;
        const auto meals = diets->findChildren<QLabel*>(QStringLiteral("mealText"));
        ASSERT_EQ(meals.size(), 3) << h.what;  // two meals and the notes
        for (const QLabel* meal : meals)
            EXPECT_EQ(meal->textFormat(), Qt::PlainText) << h.what;
        // meals[0] is the hostile meal and meals[2] the notes; the middle label holds "Rice".
        EXPECT_EQ(meals[0]->text(), shownStoredText(h.text)) << h.what;
        EXPECT_LE(meals[0]->text().size(), torvel::nutrition::kShownTextLength + 1) << h.what;
        EXPECT_EQ(meals[2]->text(), shownStoredText(h.text)) << h.what;
        m_navigator->pop();

        auto* supplements = open<SupplementHistoryScreen>();
        ASSERT_TRUE(waitFor([&] { return supplements->shownCards() == 1; })) << h.what;
        expectPlain(supplements, "supplementName", shownStoredText(h.text), h.what);
        // Inside a sentence the text is isolated: an override in the dose ends before " | timing".
        expectPlain(supplements, "supplementDetail", isolatedStoredText(h.text) + QStringLiteral(" | "),
                    h.what);
        expectPlain(supplements, "planNotes", isolatedStoredText(h.text), h.what);
        m_navigator->pop();
        m_navigator->finishTransitions();
    }
}

TEST_F(StoredTextTest, TheCopySheetAndTheEditorsKeepPlayersAndPlansAsTyped) {
    seedGym();
    const std::string coach = m_coachId.toStdString();
    setDocument("players/p1", {{"coachId", coach}, {"name", "Shown"}});
    for (const Hostile& h : hostileTexts()) {
        clear("supplements");
        clear("diets");
        const std::string typed = h.text.toStdString();
        // p2 is rewritten on every pass with the hostile name and goal, while p1 keeps a plain
        // name, so only the copy target shows the text.
        setDocument("players/p2", {{"coachId", coach}, {"name", typed}, {"goal", typed}, {"phone", "0790"}});
        addDocument("diets", {{"playerId", "p1"},
                              {"startDate", "2026-01-01T08:00:00.000"},
                              {"meals", cloud::EncodableList{typed}},
                              {"notes", typed},
                              {"duration", 30}});
        addDocument("supplements", {{"playerId", "p1"},
                                    {"startDate", "2026-01-01T08:00:00.000"},
                                    {"updatedAt", "2026-01-01T08:00:00.000"},
                                    {"items", cloud::EncodableList{cloud::EncodableMap{{"name", typed}}}},
                                    {"notes", typed},
                                    {"duration", 30}});
        struct Door {
            bool diet;
        };
        for (const Door door : {Door{true}, Door{false}}) {
            PlanHistoryScreen* history = door.diet
                                             ? static_cast<PlanHistoryScreen*>(open<DietHistoryScreen>())
                                             : open<SupplementHistoryScreen>();
            ASSERT_TRUE(waitFor([&] { return history->shownCards() == 1; })) << h.what;
            history->showSelectPlayerToCopyDialog(
                QString::fromStdString(history->pager().documents().front().id));
            auto* sheet = history->copySheet();
            ASSERT_TRUE(waitFor([&] { return sheet->hasArrived(); })) << h.what;
            expectPlain(sheet, "targetName", shownStoredText(h.text), h.what);
            // The detail line begins with the goal, isolated so that an override in it ends before
            // the " | " separator.
            expectPlain(sheet, "targetDetail", isolatedStoredText(h.text) + QStringLiteral(" | "), h.what);
            sheet->choose(QStringLiteral("p2"));
            // The sheet opens the editor through the event loop, so the test waits until the
            // history is no longer on top.
            ASSERT_TRUE(waitFor([&] { return m_navigator->currentScreen() != history; })) << h.what;
            m_navigator->finishTransitions();
            auto* editor = qobject_cast<torvel::nutrition::PlanEditorScreen*>(m_navigator->currentScreen());
            ASSERT_NE(editor, nullptr) << h.what;
            ASSERT_TRUE(waitFor([&] { return !editor->isBusy() && !editor->isQuotaChecking(); })) << h.what;
            // The title names the player, isolated and shortened, as plain text.
            const char* title = door.diet ? "dietTitle" : "supplementsTitle";
            expectPlain(editor, title, isolatedStoredText(h.text), h.what);
            // The form holds the plan as stored, up to the longest text a field takes.
            const QString held = h.text.left(torvel::nutrition::kLongestFormText);
            EXPECT_EQ(editor->findChild<QPlainTextEdit*>("notesField")->toPlainText(), held) << h.what;
            if (auto* diet = qobject_cast<AssignDietScreen*>(editor)) {
                EXPECT_EQ(diet->mealTexts(), QStringList{held}) << h.what;
            } else {
                auto* plan = qobject_cast<AssignSupplementsScreen*>(editor);
                ASSERT_EQ(plan->items().size(), 1) << h.what;
                EXPECT_EQ(plan->items().front().name, held) << h.what;
            }
            // Pops the editor, then the history, before the next door.
            m_navigator->pop();
            m_navigator->pop();
            m_navigator->finishTransitions();
        }
    }
}

}  // namespace
