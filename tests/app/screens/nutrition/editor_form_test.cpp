// The plan editors' form as a coach meets it: Enter saves as it signs in, the column keeps the width of a
// form on every window, and a copied plan whose stored duration is no whole count is refused whole.

#include "tests/app/screens/nutrition/nutrition_fixture.h"

#include <QPointer>
#include <QScrollArea>
#include <cmath>
#include <limits>

#include "app/screens/nutrition/assign_diet_screen.h"
#include "app/screens/nutrition/assign_supplements_screen.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/responsive_layout.h"

namespace {

using torvel::nutrition::AssignDietScreen;
using torvel::nutrition::AssignSupplementsScreen;
using torvel::nutrition::PlanEditorScreen;

class EditorFormTest : public NutritionFixture {
  protected:
    // Waits until the quota check and any loading have finished, so a test acts on a form that is
    // ready. A failed wait is reported with EXPECT because the screen still has to be returned.
    template <typename Editor>
    Editor* open(std::optional<QString> source = std::nullopt, int width = 800, int height = 600) {
        m_navigator->resize(width, height);
        // The placeholder lies under the editor, which gives a save somewhere to navigate back to.
        m_navigator->push(new QWidget);  // the profile the editor returns to
        auto* screen = new Editor(QStringLiteral("p1"), QStringLiteral("Sami"), source);
        m_navigator->push(screen);
        m_navigator->finishTransitions();
        EXPECT_TRUE(waitFor([&] { return !screen->isQuotaChecking() && !screen->isBusy(); }));
        return screen;
    }
    // Pops every screen, then flushes deferred deletes so that closed editors are gone before the
    // next case opens one.
    void close() {
        while (m_navigator->canPop())
            m_navigator->pop();
        m_navigator->finishTransitions();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Removes every plan in the collection, so the next check sees only what that case wrote.
    void clear(const char* collection) {
        for (const auto& plan : plans(collection))
            await(cloud::Store::instance().doc(plan.path).remove());
    }
};

// Each case opens a new editor, fills in the one required entry and presses Return with or without
// Ctrl in a single field. The save is seen from the editor leaving and from exactly one new plan.
TEST_F(EditorFormTest, EnterInAOneLineFieldSavesAndCtrlEnterSavesFromAnywhere) {
    seedGym();
    struct Case {
        bool diet;
        const char* field;  // where the key is pressed
        Qt::KeyboardModifiers modifiers;
    };
    int saved = 0;
    for (const Case& c :
         {Case{true, "durationField", Qt::NoModifier}, Case{true, "mealField0", Qt::ControlModifier},
          Case{true, "notesField", Qt::ControlModifier}, Case{false, "supplementName0", Qt::NoModifier},
          Case{false, "supplementTiming0", Qt::NoModifier}, Case{false, "durationField", Qt::NoModifier}}) {
        // The cast gives both branches of the conditional the common base type.
        PlanEditorScreen* screen = c.diet ? static_cast<PlanEditorScreen*>(open<AssignDietScreen>())
                                          : open<AssignSupplementsScreen>();
        // A save may pop and delete the editor, so the wait checks the QPointer before comparing
        // the current screen with it.
        QPointer<PlanEditorScreen> alive(screen);
        if (c.diet)
            find<QPlainTextEdit>(screen, "mealField0")->setPlainText("Oats");
        else
            find<QLineEdit>(screen, "supplementName0")->setText("Whey");
        auto* target = find<QWidget>(screen, QString::fromLatin1(c.field));
        ASSERT_NE(target, nullptr) << c.field;
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Return, c.modifiers);
        ++saved;
        const char* collection = c.diet ? "diets" : "supplements";
        ASSERT_TRUE(waitFor([&] { return alive.isNull() || m_navigator->currentScreen() != screen; }))
            << c.field;
        // Plans are never cleared between cases, so the total across both collections has to equal
        // the number of key presses so far. A press that saves twice, or saves nothing, breaks the
        // count.
        EXPECT_EQ(plans("diets").size() + plans("supplements").size(), static_cast<size_t>(saved)) << c.field;
        EXPECT_FALSE(plans(collection).empty()) << c.field;
        close();
    }
}

// Return in the meal text edit adds a line and saves nothing. Return in the one-line duration
// field on an empty form shows the same message as the save button.
TEST_F(EditorFormTest, EnterInAManyLineFieldStartsANewLineAndSavesNothing) {
    seedGym();
    auto* screen = open<AssignDietScreen>();
    auto* meal = find<QPlainTextEdit>(screen, "mealField0");
    meal->setPlainText("Oats");
    meal->setFocus();
    // The cursor goes to the end, so Return turns Oats into Oats followed by a newline.
    meal->moveCursor(QTextCursor::End);
    QTest::keyClick(meal, Qt::Key_Return);
    // Nothing signals that no save happened, so a fixed pause gives a save the chance to show
    // before the checks.
    QTest::qWait(100);
    EXPECT_EQ(meal->toPlainText(), "Oats\n");
    EXPECT_EQ(m_navigator->currentScreen(), screen);
    EXPECT_TRUE(plans("diets").empty());
    // Enter on a form with nothing to save says what is missing, as the save button does.
    meal->clear();
    QTest::keyClick(find<QLineEdit>(screen, "durationField"), Qt::Key_Return);
    EXPECT_EQ(messageText(), platform::toolkit::tr("msg_fill_one_meal"));
}

// On four window sizes, for both editors, the form is as wide as px(720) at the window's scale or
// as the viewport, whichever is smaller. Its left and right margins differ by at most one pixel,
// which allows for an odd pixel left over.
TEST_F(EditorFormTest, TheFormIsAFormWideColumnCentredOnEveryWindow) {
    seedGym();
    struct Size {
        int width;
        int height;
    };
    for (const Size size : {Size{800, 600}, Size{1000, 1000}, Size{1600, 1000}, Size{1600, 2200}}) {
        for (const bool diet : {true, false}) {
            PlanEditorScreen* screen =
                diet ? static_cast<PlanEditorScreen*>(
                           open<AssignDietScreen>(std::nullopt, size.width, size.height))
                     : open<AssignSupplementsScreen>(std::nullopt, size.width, size.height);
            QTest::qWait(20);
            auto* form = find<QWidget>(screen, diet ? "dietForm" : "supplementForm");
            auto* scroll = find<QScrollArea>(screen, diet ? "dietFormHolder" : "supplementFormHolder");
            // When no holder has that name, the scroll area is taken to be the third ancestor of
            // the form.
            if (scroll == nullptr)
                scroll = qobject_cast<QScrollArea*>(form->parentWidget()->parentWidget()->parentWidget());
            ASSERT_NE(scroll, nullptr);
            const double scale = torvel::ScaleContext::forWidth(size.width).scale;
            const int viewport = scroll->viewport()->width();
            const int expected = std::min(torvel::kit::px(720, scale), viewport);
            EXPECT_EQ(form->width(), expected) << size.width << "x" << size.height << (diet ? " diet" : "");
            const int left = form->mapTo(scroll->viewport(), QPoint(0, 0)).x();
            // The right margin is whatever the viewport has left over after the left margin and
            // the form.
            const int right = viewport - left - form->width();
            EXPECT_LE(std::abs(left - right), 1) << size.width << "x" << size.height << (diet ? " diet" : "");
            close();
        }
    }
}

TEST_F(EditorFormTest, ACopiedPlanWhoseDurationIsNoWholeCountIsNotCopied) {
    seedGym();
    struct Case {
        const char* what;
        cloud::EncodableValue stored;
        const char* duration;  // nullptr: the copy fails and the form stays as it opened
    };
    const std::vector<Case> cases{{"NaN", std::nan(""), nullptr},
                                  {"+inf", std::numeric_limits<double>::infinity(), nullptr},
                                  {"-inf", -std::numeric_limits<double>::infinity(), nullptr},
                                  {"1e300", 1e300, nullptr},
                                  {"2^63", 9223372036854775808.0, nullptr},
                                  {"2.5", 2.5, nullptr},
                                  {"30.0", 30.0, "30"},
                                  {"12", std::int64_t{12}, "12"}};
    for (const Case& c : cases) {
        for (const bool diet : {true, false}) {
            // Plans saved by earlier cases are removed, so the source plan stands alone in its
            // collection.
            clear(diet ? "diets" : "supplements");
            if (diet)
                setDocument("diets/source", {{"playerId", "p9"},
                                             {"meals", cloud::EncodableList{"Eggs"}},
                                             {"notes", "water"},
                                             {"duration", c.stored}});
            else
                setDocument("supplements/source",
                            {{"playerId", "p9"},
                             {"items", cloud::EncodableList{cloud::EncodableMap{{"name", "Whey"}}}},
                             {"notes", "water"},
                             {"duration", c.stored}});
            // Opening with the id source makes the editor copy that plan for player p1.
            PlanEditorScreen* screen =
                diet ? static_cast<PlanEditorScreen*>(open<AssignDietScreen>(QStringLiteral("source")))
                     : open<AssignSupplementsScreen>(QStringLiteral("source"));
            const QString shown = find<QLineEdit>(screen, "durationField")->text();
            const QString notes = find<QPlainTextEdit>(screen, "notesField")->toPlainText();
            if (c.duration == nullptr) {
                EXPECT_EQ(messageText(), platform::toolkit::tr("err_copy_failed")) << c.what;
                EXPECT_EQ(shown, "30") << c.what;
                // Empty notes prove that no part of the plan was taken over when the duration was
                // refused.
                EXPECT_EQ(notes, "") << c.what << ": half a plan was copied";
            } else {
                EXPECT_EQ(shown, QString::fromLatin1(c.duration)) << c.what;
                EXPECT_EQ(notes, "water") << c.what;
            }
            close();
        }
    }
}

}  // namespace
