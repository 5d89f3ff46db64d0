// Every screen about one player that waits on the store and then goes on, closed while it waits: whether
// the store then answers or fails, nothing is shown for the closed screen, no screen under it is closed,
// and nothing touches the freed screen (the sanitizer run sees these paths).

#include <QDialog>
#include <QPlainTextEdit>
#include <QTabWidget>

#include "app/screens/coach/add_player_screen.h"
#include "app/screens/coach/player_profile_screen.h"
#include "app/screens/coach/player_progress_screen.h"
#include "app/screens/coach/player_tools_screen.h"
#include "platform/plugins/cloud_store/cloud_store_plugin.h"
#include "platform/toolkit/dialogs.h"
#include "platform/toolkit/localization.h"
#include "tests/app/screens/coach/held_calls.h"
#include "tests/app/screens/coach/player_fixture.h"

namespace {

// Declared ahead because ClosingCase's functions take the fixture by reference.
class ClosingWhileWaiting;

// One screen and one operation that waits on the store. Combined with answered or failed, the six
// cases make twelve tests named after the case plus Answered or Failed.
struct ClosingCase {
    const char* name;
    // Opens the screen (already pushed) and answers it.
    std::function<QWidget*(ClosingWhileWaiting&)> open;
    // Starts the operation that waits on the store.
    std::function<void(ClosingWhileWaiting&, QWidget* screen)> start;
    // The message a finished operation leaves on the navigator after its screen closed (none for most).
    const char* answeredMessage = nullptr;
};

// The parameter pairs a case with whether the held store call is answered (true) or failed. The
// using-declarations make protected fixture members public so that the case lambdas, which are not
// members, can call them.
class ClosingWhileWaiting : public CoachFixture,
                            public ::testing::WithParamInterface<std::tuple<ClosingCase, bool>> {
  public:
    using CoachFixture::setDocument;
    using CoachFixture::waitFor;

    // Pushes the screen, waits through current() for its fade, and answers the screen for the
    // case's open step.
    QWidget* push(QWidget* screen) {
        m_navigator->push(screen);
        current();
        return screen;
    }

    using CoachFixture::visibleDialog;

    // Routes the store channel through HeldCalls so that store calls wait for answer() or fail().
    // The callback it is given replaces the CloudStorePlugin in m_plugins with a new one on the
    // same messenger and backend.
    std::unique_ptr<HeldCalls> holdStore() {
        return std::make_unique<HeldCalls>(*m_messenger, platform::plugins::kCloudStoreChannel, [this] {
            // Matched by dynamic type, so only the store plugin is removed and the other plug-ins
            // stay.
            std::erase_if(m_plugins, [](const auto& plugin) {
                return dynamic_cast<platform::plugins::CloudStorePlugin*>(plugin.get()) != nullptr;
            });
            m_plugins.push_back(
                std::make_unique<platform::plugins::CloudStorePlugin>(&m_messenger->hostSide(), m_backend));
        });
    }

    // The seeded player p1 that the profile and form screens open with.
    torvel::models::PlayerModel m_player;
    // Answers confirmation dialogs for the deletion cases; kept alive until the end of the test.
    std::unique_ptr<platform::toolkit::DialogScript> m_script;
};

// A function-local static built on first use, which ValuesIn reads when the suite is instantiated.
const std::vector<ClosingCase>& closingCases() {
    static const std::vector<ClosingCase> cases{
        {"StaffProfileFigure",
         [](ClosingWhileWaiting& t) -> QWidget* {
             return t.push(new torvel::PlayerProfileScreen(t.m_player, false, true, true, true));
         },
         [](ClosingWhileWaiting& t, QWidget* screen) {
             // The weight badge opens the figure dialog, and saving 81 there writes to the store.
             screen->findChild<QPushButton*>(QStringLiteral("weightBadge"))->click();
             QDialog* dialog = t.visibleDialog("editFigureDialog");
             ASSERT_NE(dialog, nullptr);
             dialog->findChild<QLineEdit*>(QStringLiteral("figureField"))->setText(QStringLiteral("81"));
             dialog->findChild<QPushButton*>(QStringLiteral("saveButton"))->click();
         }},
        {"StaffProfileDeletion",
         [](ClosingWhileWaiting& t) -> QWidget* {
             return t.push(new torvel::PlayerProfileScreen(t.m_player, false, true, true, true));
         },
         [](ClosingWhileWaiting& t, QWidget* screen) {
             // Confirms the deletion. Only this case expects a message once its screen is closed,
             // and only when the store answers.
             t.m_script = std::make_unique<platform::toolkit::DialogScript>();
             t.m_script->answer(true);
             screen->findChild<QToolButton*>(QStringLiteral("deletePlayerButton"))->click();
         },
         "msg_all_data_deleted"},
        {"EditPlayerForm",
         [](ClosingWhileWaiting& t) -> QWidget* { return t.push(new torvel::AddPlayerScreen(t.m_player)); },
         [](ClosingWhileWaiting&, QWidget* screen) {
             screen->findChild<QPushButton*>(QStringLiteral("saveButton"))->click();
         }},
        {"ProgressReportDeletion",
         [](ClosingWhileWaiting& t) -> QWidget* {
             // One report is seeded so the screen shows a delete button; open waits until that
             // button exists.
             t.setDocument(
                 "players/p1/progress_reports/r1",
                 {{"imageUrl", ""}, {"note", "week 1"}, {"timestamp", cloud::Timestamp{1717000000, 0}}});
             auto* screen = t.push(new torvel::PlayerProgressScreen(QStringLiteral("p1")));
             t.waitFor([&] { return screen->findChild<QToolButton*>(QStringLiteral("deleteReportButton")); });
             return screen;
         },
         [](ClosingWhileWaiting& t, QWidget* screen) {
             t.m_script = std::make_unique<platform::toolkit::DialogScript>();
             t.m_script->answer(true);
             screen->findChild<QToolButton*>(QStringLiteral("deleteReportButton"))->click();
         }},
        {"ToolsApproval",
         [](ClosingWhileWaiting& t) -> QWidget* {
             return t.push(new torvel::PlayerToolsScreen(QStringLiteral("p1"), 30, 80.0, 180.0,
                                                         QStringLiteral("male")));
         },
         [](ClosingWhileWaiting& t, QWidget* screen) {
             // The calculation shows the approve button, and approving writes to the store.
             screen->findChild<QPushButton*>(QStringLiteral("calculateButton"))->click();
             QPushButton* approve = nullptr;
             t.waitFor([&] {
                 approve = screen->findChild<QPushButton*>(QStringLiteral("approveButton"));
                 return approve != nullptr && approve->isVisible();
             });
             ASSERT_NE(approve, nullptr);
             approve->click();
         }},
        {"ToolsMeasurements",
         [](ClosingWhileWaiting& t) -> QWidget* {
             return t.push(new torvel::PlayerToolsScreen(QStringLiteral("p1"), 30, 80.0, 180.0,
                                                         QStringLiteral("male")));
         },
         [](ClosingWhileWaiting& t, QWidget* screen) {
             // The second tab; every field listed by measureFields() gets 40 before saving.
             screen->findChild<QTabWidget*>(QStringLiteral("toolTabs"))->setCurrentIndex(1);
             for (const auto& field : torvel::measureFields())
                 screen->findChild<QLineEdit*>(QString::fromLatin1(field.key) + QStringLiteral("Field"))
                     ->setText(QStringLiteral("40"));
             screen->findChild<QPushButton*>(QStringLiteral("saveMeasurementsButton"))->click();
         }},
    };
    return cases;
}

TEST_P(ClosingWhileWaiting, ShowsNothingAndClosesNothingElse) {
    const auto& [c, answered] = GetParam();
    // p1 is seeded, and a named screen is pushed under the one being tested so that the test can
    // prove it survives.
    m_player = seedPlayer("p1");
    auto* base = new QWidget;
    base->setObjectName(QStringLiteral("screenUnder"));
    m_navigator->push(base);
    current();
    QPointer<QWidget> screen = c.open(*this);
    ASSERT_NE(screen, nullptr);
    // Lets the screen's initial reads finish before the store is held, so the held call counted
    // below belongs to the operation.
    QTest::qWait(100);  // the screen's own reads have answered

    auto held = holdStore();
    c.start(*this, screen);
    ASSERT_TRUE(waitFor([&] { return held->count() > 0; })) << "the operation never waited on the store";

    // Closed while it waits (its dialogs, if any, go with it).
    m_navigator->pop();
    // Ends the pop's fade so the screen can be deleted; the QPointer turns null once it is.
    m_navigator->finishTransitions();
    ASSERT_TRUE(waitFor([&] { return screen.isNull(); }));
    // The held call is released only after the screen is gone, so the continuation runs with its
    // screen already freed.
    if (answered)
        held->answer();
    else
        held->fail();
    // Time for the released answer or failure to reach any continuation of the closed screen.
    QTest::qWait(300);

    EXPECT_EQ(current(), base) << "a screen under the closed one was closed";
    // Only a case with an answered message expects that text, translated with tr, and only when
    // answered; every other combination expects no message.
    const QString expected = answered && c.answeredMessage != nullptr
                                 ? platform::toolkit::tr(QString::fromLatin1(c.answeredMessage))
                                 : QString();
    EXPECT_EQ(messageText(), expected);
    // Drops the dialog script before the fixture tears down.
    m_script.reset();
}

INSTANTIATE_TEST_SUITE_P(Screens, ClosingWhileWaiting,
                         ::testing::Combine(::testing::ValuesIn(closingCases()), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "Answered" : "Failed");
                         });

}  // namespace
