// Nutrition screens closed while they wait: each is opened through the door a coach uses (the player's
// staff profile, or the history's copy sheet), closed while its read, question or write is pending, and
// the event loop runs on. Nothing of the closed screen may be touched afterwards (AddressSanitizer sees
// it when it is), and what the screen had started either lands whole or not at all.

#include "tests/app/screens/nutrition/nutrition_fixture.h"

#include <QDialog>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include "app/models/player_model.h"
#include "app/screens/coach/player_profile_screen.h"
#include "app/screens/nutrition/assign_diet_screen.h"
#include "app/screens/nutrition/assign_supplements_screen.h"
#include "app/screens/nutrition/copy_target_sheet.h"
#include "app/screens/nutrition/diet_history_screen.h"
#include "app/screens/nutrition/supplement_history_screen.h"

namespace {

using torvel::nutrition::AssignDietScreen;
using torvel::nutrition::AssignSupplementsScreen;
using torvel::nutrition::PlanEditorScreen;
using torvel::nutrition::PlanHistoryScreen;

// Debug lines written while a test runs: a closed screen must not log a failure of its own.
QStringList g_logged;
// Installed for each test in SetUp; it only collects lines into g_logged so loggedFailure can scan
// them, and prints nothing.
void keepLine(QtMsgType, const QMessageLogContext&, const QString& line) {
    g_logged.append(line);
}

class LifetimeTest : public NutritionFixture {
  protected:
    // Stops early when the base setup failed fatally, because the seeding below needs the
    // signed-in coach and m_coachId. It then stores player p1, owned by this coach in gym kGymId,
    // and starts collecting log lines from an empty list.
    void SetUp() override {
        NutritionFixture::SetUp();
        if (HasFatalFailure())
            return;
        seedGym();
        // Kept as a member because openProfile builds the profile's model from this same map, so
        // the profile and the stored player document agree.
        m_player = cloud::EncodableMap{{"name", "Sami"},
                                       {"email", "sami@torvel.test"},
                                       {"phone", "0790"},
                                       {"age", std::int64_t{30}},
                                       {"weight", 80.0},
                                       {"height", 180.0},
                                       {"goal", "Fitness"},
                                       {"notes", ""},
                                       {"coachId", m_coachId.toStdString()},
                                       {"tenantId", kGymId},
                                       {"joinedAt", "2024-02-01T09:00:00.000"},
                                       {"isActive", true}};
        setDocument("players/p1", m_player);
        g_logged.clear();
        m_previousHandler = qInstallMessageHandler(keepLine);
    }
    // The handler saved in SetUp is restored before the base teardown runs, so lines logged while
    // the base tears down reach the usual handler.
    void TearDown() override {
        qInstallMessageHandler(m_previousHandler);
        NutritionFixture::TearDown();
    }

    // The staff profile of p1, as the coach's dashboard opens it, at a size users have.
    torvel::PlayerProfileScreen* openProfile(int width = 800, int height = 600) {
        m_navigator->resize(width, height);
        auto* profile = new torvel::PlayerProfileScreen(
            torvel::models::PlayerModel::fromMap(m_player, QStringLiteral("p1")), false, true, true, true);
        m_navigator->push(profile);
        m_navigator->finishTransitions();
        // The profile counts as ready once its diet log button exists. If it never appears the
        // failure is recorded, but the pointer is still returned.
        EXPECT_TRUE(waitFor([&] { return find<QPushButton>(profile, "dietLogButton") != nullptr; }));
        return profile;
    }

    // Taps a section button of the profile and answers the screen it opened.
    QWidget* tap(QWidget* profile, const char* button) {
        // Returns nullptr both when the button is missing and when the click left the profile on
        // top; callers assert on that result.
        auto* card = find<QPushButton>(profile, QString::fromLatin1(button));
        EXPECT_NE(card, nullptr) << button;
        if (card == nullptr)
            return nullptr;
        QTest::mouseClick(card, Qt::LeftButton);
        m_navigator->finishTransitions();
        return m_navigator->currentScreen() != profile ? m_navigator->currentScreen() : nullptr;
    }

    // Closes the screen on top with the back action and lets everything pending arrive.
    void closeAndRunOn(QWidget* profile) {
        // Destroys the closed screen right away by flushing deferred deletes, then waits 300 ms so
        // pending replies arrive after it is gone. It then flushes deletes a second time for
        // objects those replies scheduled, and checks that the profile is back on top.
        m_navigator->pop();
        m_navigator->finishTransitions();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(300);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(m_navigator->currentScreen(), profile);
    }

    // Each i gets a start date i days after 2026-01-01 at 08:00, with one diet and one supplement
    // plan for p1 on that date. For example, i = 2 gives "2026-01-03T08:00:00.000", and a count of
    // 15 gives 15 plans of each kind.
    void seedPlans(int count) {
        for (int i = 0; i < count; ++i) {
            const std::string start =
                QDate(2026, 1, 1).addDays(i).toString("yyyy-MM-dd").toStdString() + "T08:00:00.000";
            addDocument("diets", {{"playerId", "p1"},
                                  {"startDate", start},
                                  {"meals", cloud::EncodableList{"Oats"}},
                                  {"duration", 30}});
            addDocument("supplements",
                        {{"playerId", "p1"},
                         {"startDate", start},
                         {"updatedAt", start},
                         {"items", cloud::EncodableList{cloud::EncodableMap{{"name", "Whey"}}}},
                         {"duration", 30}});
        }
    }

    // Any collected line containing "Error", compared case-sensitively, counts as a logged
    // failure.
    bool loggedFailure() const {
        return std::any_of(g_logged.begin(), g_logged.end(),
                           [](const QString& line) { return line.contains(QStringLiteral("Error")); });
    }

    cloud::EncodableMap m_player;
    QtMessageHandler m_previousHandler = nullptr;
};

TEST_F(LifetimeTest, AHistoryClosedWhileAPageLoadsDropsThePage) {
    // Fifteen plans per kind, so a first page of ten documents, as the wait below expects, leaves
    // more to load when the list is scrolled.
    seedPlans(15);
    struct Case {
        const char* button;
        bool nextPage;  // closed while the second page (asked for by scrolling) loads, else the first
    };
    // Covers each history kind closed during its first read, and again during the read of its
    // second page.
    for (const Case& c : {Case{"dietLogButton", false}, Case{"supplementsLogButton", false},
                          Case{"dietLogButton", true}, Case{"supplementsLogButton", true}}) {
        auto* profile = openProfile();
        // The QPointer nulls itself when the screen is deleted, so the check after closing can see
        // the destruction without touching the screen.
        QPointer<QWidget> opened = tap(profile, c.button);
        auto* history = qobject_cast<PlanHistoryScreen*>(opened.data());
        ASSERT_NE(history, nullptr) << c.button;
        if (c.nextPage) {
            ASSERT_TRUE(waitFor([&] { return history->pager().documents().size() == 10; })) << c.button;
            QScrollBar* bar = history->scrollArea()->verticalScrollBar();
            // Scrolling to the bottom is repeated on every poll until the pager reports a read in
            // progress, so the test does not depend on when the first page's layout sets the bar's
            // maximum.
            ASSERT_TRUE(waitFor([&] {
                bar->setValue(bar->maximum());
                return history->pager().isLoading();
            })) << c.button;
        }
        // In the first-page cases this holds right after tap returned: the opening read is still
        // pending when the screen is closed.
        ASSERT_TRUE(history->pager().isLoading()) << c.button;
        closeAndRunOn(profile);
        EXPECT_TRUE(opened.isNull()) << c.button;
        EXPECT_FALSE(loggedFailure()) << g_logged.join('\n').toStdString();
        // No message may be shown to the user for the dropped read.
        EXPECT_EQ(messageText(), QString()) << c.button;
        // Pops the profile, so the next case opens a fresh one.
        m_navigator->pop();
        m_navigator->finishTransitions();
    }
}

TEST_F(LifetimeTest, AnEditorClosedWhileItOpensLeavesTheStoreAndTheDraftAsTheyWere) {
    // A valid diet draft; the same JSON is stored under the supplements key as well, and it must
    // survive unchanged.
    const QString stored = R"({"duration":"12","notes":"n","meals":["Kept"]})";
    struct Case {
        const char* button;
        const char* draftKey;
        bool withDraft;  // closed while the restore question is open, else while the quota is read
    };
    for (const Case& c : {Case{"assignDietButton", "diet_draft_p1", false},
                          Case{"assignSupplementsButton", "supp_draft_p1", false},
                          Case{"assignDietButton", "diet_draft_p1", true},
                          Case{"assignSupplementsButton", "supp_draft_p1", true}}) {
        const QString key = QString::fromLatin1(c.draftKey);
        // With a stored draft the editor asks whether to restore it. Without one the key is
        // removed, so the case is closed while the quota read is still pending.
        if (c.withDraft)
            preferences().setString(key, stored);
        else
            preferences().remove(key);
        auto* profile = openProfile();
        QPointer<QWidget> opened = tap(profile, c.button);
        auto* editor = qobject_cast<PlanEditorScreen*>(opened.data());
        ASSERT_NE(editor, nullptr) << c.button;
        QPointer<QDialog> question;
        if (c.withDraft) {
            ASSERT_TRUE(waitFor([&] {
                // Searched for under the navigator's window rather than the editor, so the
                // question is found wherever it is parented. The QPointer later shows whether it
                // was destroyed together with its editor.
                question = m_navigator->window()->findChild<QDialog*>(QStringLiteral("draftDialog"));
                return question && question->isVisible();
            })) << c.button;
        } else {
            ASSERT_TRUE(editor->isQuotaChecking()) << c.button;
        }
        closeAndRunOn(profile);
        EXPECT_TRUE(opened.isNull()) << c.button;
        EXPECT_TRUE(question.isNull()) << c.button << ": the question outlived its editor";
        // The draft the question was about stays exactly as stored, and no draft is created when
        // none existed. Neither collection gains a plan.
        if (c.withDraft)
            EXPECT_EQ(preferences().getString(key).value_or(QString()), stored) << c.button;
        else
            EXPECT_FALSE(preferences().contains(key)) << c.button;
        EXPECT_TRUE(plans("diets").empty());
        EXPECT_TRUE(plans("supplements").empty());
        m_navigator->pop();
        m_navigator->finishTransitions();
    }
}

TEST_F(LifetimeTest, AnEditorClosedWhileACopyLoadsCopiesNothing) {
    seedPlans(1);
    // p2 belongs to the same coach, so the copy sheet can offer it as a target.
    setDocument("players/p2", {{"coachId", m_coachId.toStdString()}, {"name", "Lina"}});
    struct Case {
        const char* door;  // a history (copy sheet to p2) or an editor of p1 ("copy the last plan")
        const char* copyLast;
        const char* draftKey;
    };
    // The first two cases copy from a history to p2 through the sheet, so the draft that must not
    // appear is p2's. The last two copy p1's last plan inside p1's own editor.
    for (const Case& c : {Case{"dietLogButton", nullptr, "diet_draft_p2"},
                          Case{"supplementsLogButton", nullptr, "supp_draft_p2"},
                          Case{"assignDietButton", "copyLastDietButton", "diet_draft_p1"},
                          Case{"assignSupplementsButton", "copyLastSupplementsButton", "supp_draft_p1"}}) {
        const QString key = QString::fromLatin1(c.draftKey);
        preferences().remove(key);
        auto* profile = openProfile();
        QWidget* opened = tap(profile, c.door);
        QPointer<PlanEditorScreen> editor;
        if (c.copyLast == nullptr) {
            auto* history = qobject_cast<PlanHistoryScreen*>(opened);
            ASSERT_NE(history, nullptr) << c.door;
            // Waits until the single seeded plan has its card, so its id can be handed to the
            // sheet.
            ASSERT_TRUE(waitFor([&] { return history->shownCards() == 1; }));
            history->showSelectPlayerToCopyDialog(
                QString::fromStdString(history->pager().documents().front().id));
            auto* sheet = history->copySheet();
            ASSERT_TRUE(waitFor([&] { return sheet->hasArrived(); }));
            sheet->choose(QStringLiteral("p2"));
            // The sheet opens the editor from the event loop; only that call runs, not the editor's read.
            QCoreApplication::sendPostedEvents(qApp, QEvent::MetaCall);
            editor = qobject_cast<PlanEditorScreen*>(m_navigator->currentScreen());
        } else {
            editor = qobject_cast<PlanEditorScreen*>(opened);
            ASSERT_NE(editor, nullptr) << c.door;
            // Waits until the editor is idle, so the busy state checked afterwards comes from the
            // copy click and not from the editor's own opening read.
            ASSERT_TRUE(waitFor([&] { return !editor->isQuotaChecking() && !editor->isBusy(); }));
            QTest::mouseClick(find<QPushButton>(editor, QString::fromLatin1(c.copyLast)), Qt::LeftButton);
        }
        ASSERT_NE(editor, nullptr) << c.door;
        // In every case the editor must still be reading when it is closed.
        ASSERT_TRUE(editor->isBusy()) << c.door;
        QWidget* under = nullptr;
        m_navigator->pop();  // the editor, while its read is on its way
        m_navigator->finishTransitions();
        // Whatever the navigator shows after the pop: the history in the sheet cases and the
        // profile in the editor cases. A late copy must not push anything over it.
        under = m_navigator->currentScreen();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(300);
        EXPECT_TRUE(editor.isNull()) << c.door;
        EXPECT_EQ(m_navigator->currentScreen(), under) << c.door;
        EXPECT_FALSE(preferences().contains(key)) << c.door << ": a closed editor wrote the copy as a draft";
        EXPECT_FALSE(loggedFailure()) << g_logged.join('\n').toStdString();
        // Unwinds to the profile (this also pops the history in the sheet cases), then pops the
        // profile itself.
        while (m_navigator->currentScreen() != profile)
            m_navigator->pop();
        m_navigator->pop();
        m_navigator->finishTransitions();
    }
}

TEST_F(LifetimeTest, AnEditorClosedWhileItSavesStillSavesOnceAndForgetsTheDraft) {
    struct Case {
        const char* button;
        const char* collection;
        const char* counter;
        const char* draftKey;
        const char* save;
    };
    // Counts the cases that got past the wait for a written plan; the test checks at the end that
    // both did.
    int saved = 0;
    for (const Case& c : {Case{"assignDietButton", "diets", "usedDiets", "diet_draft_p1", "saveDietButton"},
                          Case{"assignSupplementsButton", "supplements", "usedSupplements", "supp_draft_p1",
                               "savePlanButton"}}) {
        auto* profile = openProfile();
        QPointer<PlanEditorScreen> editor = qobject_cast<PlanEditorScreen*>(tap(profile, c.button));
        ASSERT_NE(editor, nullptr) << c.button;
        ASSERT_TRUE(waitFor([&] { return !editor->isQuotaChecking() && !editor->isBusy(); }));
        // Each editor has only one of these two fields, a meal field for diets and a name field
        // for supplements, so the check skips the missing one.
        if (auto* meal = find<QPlainTextEdit>(editor, "mealField0"))
            meal->setPlainText("Oats");
        if (auto* name = find<QLineEdit>(editor, "supplementName0"))
            name->setText("Whey");
        // Typing has already written a draft, so the later wait for its removal shows that the
        // save removed it.
        ASSERT_TRUE(preferences().contains(QString::fromLatin1(c.draftKey)));
        QTest::mouseClick(find<QPushButton>(editor, QString::fromLatin1(c.save)), Qt::LeftButton);
        ASSERT_TRUE(editor->isBusy()) << c.button;
        closeAndRunOn(profile);
        // The save must complete even though its screen has been closed: the plan appears in the
        // store only after the close.
        ASSERT_TRUE(waitFor([&] { return !plans(c.collection).empty(); })) << c.button;
        ++saved;
        EXPECT_TRUE(editor.isNull()) << c.button;
        // Exactly one plan was written, and the gym counter went from absent (seedGym adds no
        // counters) to 1.
        EXPECT_EQ(plans(c.collection).size(), 1u) << c.button;
        EXPECT_EQ(gym().get(c.counter).as<std::int64_t>(), 1) << c.button;
        // The draft is forgotten once the save lands, even with no screen left to do it visibly.
        ASSERT_TRUE(waitFor([&] { return !preferences().contains(QString::fromLatin1(c.draftKey)); }))
            << c.button;
        m_navigator->pop();
        m_navigator->finishTransitions();
    }
    EXPECT_EQ(saved, 2);
}

}  // namespace
