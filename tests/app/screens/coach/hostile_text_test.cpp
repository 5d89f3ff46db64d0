// Texts other users store, on the staff profile of a player and his progress photos: shown as typed, never
// as rich text, and cut to a length a label lays out at once.

#include <QDialog>

#include "app/screens/coach/player_profile_screen.h"
#include "app/screens/coach/player_progress_screen.h"
#include "app/screens/coach/report_view_parts.h"
#include "app/utils/tappable_frame.h"
#include "tests/app/screens/coach/hostile_text.h"
#include "tests/app/screens/coach/player_fixture.h"

namespace {

// Each parameter is one entry of hostileTexts(); every run starts from CoachFixture's signed-in
// coach, gym and staff record, with the test named after the entry's name.
class HostileTextsOnAPlayer : public CoachFixture, public ::testing::WithParamInterface<HostileText> {};

TEST_P(HostileTextsOnAPlayer, ShowAsTypedOnTheProfileAndTheProgressPhotos) {
    const QString typed = GetParam().text;
    const std::string text = typed.toStdString();
    // One text fills the four record fields the profile shows, so one run covers the name, email,
    // notes and goal labels together.
    const auto player = seedPlayer("p1", {{"name", text}, {"email", text}, {"notes", text}, {"goal", text}});
    // The report's imageUrl is empty, so its card carries only the note to check, with no stored
    // photo to fetch.
    setDocument("players/p1/progress_reports/r1",
                {{"imageUrl", ""}, {"note", text}, {"timestamp", cloud::Timestamp{1717000000, 0}}});

    // A bare widget under the profile stands in for the screen it is opened from, so the profile
    // is never the navigator's only page.
    m_navigator->push(new QWidget);
    auto* profile = new torvel::PlayerProfileScreen(player, false, true, true, true);
    m_navigator->push(profile);
    current();
    ASSERT_TRUE(waitFor([&] { return find<QLabel>(profile, "playerName")->isVisible(); }));
    // The header showing does not prove the notes are filled; polling until the notes label shows
    // the typed text keeps the label checks below from reading an empty label.
    ASSERT_TRUE(waitFor([&] { return showsAsTyped(find<QLabel>(profile, "notesText")->text(), typed); }));
    for (const char* label : {"playerName", "playerEmail", "notesText", "playerGoal"})
        expectShownAsTyped(profile, label, typed);

    auto* progress = new torvel::PlayerProgressScreen(QStringLiteral("p1"));
    m_navigator->push(progress);
    current();
    QWidget* card = nullptr;
    ASSERT_TRUE(waitFor(
        [&] { return (card = progress->findChild<QWidget*>(QStringLiteral("reportCard"))) != nullptr; }));
    auto* note = card->findChild<QLabel*>(QStringLiteral("reportNote"));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->textFormat(), Qt::PlainText);
    EXPECT_FALSE(note->text().isEmpty());
    // The card may cut the note and end it with U+2026. That one character is chopped when
    // present, and what is left must begin the typed text: a shown "abc…" passes for a typed
    // "abcdef". On failure only the first 80 characters are printed.
    EXPECT_TRUE(typed.startsWith(note->text().chopped(note->text().endsWith(QChar(0x2026)) ? 1 : 0)))
        << note->text().left(80).toStdString();

    // A click in the middle of the card is what opens the full report view.
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() / 2, card->height() / 2));
    QDialog* view = nullptr;
    ASSERT_TRUE(waitFor([&] {
        // Earlier dialogs of the same name may still exist hidden, so only a visible one is taken.
        for (auto* dialog : m_navigator->window()->findChildren<QDialog*>("reportViewDialog"))
            if (dialog->isVisible())
                view = dialog;
        return view != nullptr;
    }));
    auto* viewNote = view->findChild<torvel::coach::LineCappedLabel*>("reportViewNote");
    ASSERT_NE(viewNote, nullptr);
    EXPECT_EQ(viewNote->textFormat(), Qt::PlainText);
    // However long the text, the view's note lays out in five lines at most.
    EXPECT_LE(viewNote->shownLines(), 5);
    // Rejecting the view closes it before teardown, so no dialog outlives the test.
    view->reject();
}

// Each case takes its entry's name, so a failing text shows by name in the test list.
INSTANTIATE_TEST_SUITE_P(Texts, HostileTextsOnAPlayer, ::testing::ValuesIn(hostileTexts()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
