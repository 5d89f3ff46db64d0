// The editor dialog: what an edit keeps, what cancelling writes, sending the campaign on save, the goal
// choices, and fields that fit their frame in both directions.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>

#include "app/screens/admin/ad_card_delegate.h"
#include "platform/plugins/cloud_store/cloud_store_plugin.h"
#include "platform/toolkit/dialogs.h"
#include "tests/app/screens/admin/ads/manage_ads_fixture.h"
#include "tests/app/screens/coach/held_calls.h"
#include "tests/support/wait_for.h"

using platform::engine::EncodableValue;
using torvel::AdEditorDialog;
using torvel::ManageAdsScreen;

namespace {

TEST_F(ManageAdsTest, AnEditKeepsTheStoredCreationTextAsItIs) {
    auto* screen = open();
    // Texts another writer may have stored: without milliseconds, with microseconds, with a blank.
    const char* texts[] = {"2025-12-01T08:00:00", "2025-12-01T08:00:00.123456", "2025-12-01 08:00"};
    // Each text is stored, read back into a model, and opened for an edit that changes only the
    // title. The stored createdAt must come back exactly as written, so the save never writes it
    // again in its own format.
    for (const char* text : texts) {
        setDocument("ads/a1",
                    {{"title", "Old"}, {"imageUrl", "https://cdn.example/a.png"}, {"createdAt", text}});
        const auto model = torvel::models::AdModel::fromMap(
            await(cloud::Store::instance().doc("ads/a1").get()).data, QStringLiteral("a1"));
        // The action runs on the next dialog, and the dialog is then saved, as the new title read
        // back below shows.
        answerDialog([](AdEditorDialog* dialog) { type(dialog->titleField(), QStringLiteral("New")); });
        await(screen->openAdDialog(model));
        const auto data = await(cloud::Store::instance().doc("ads/a1").get()).data;
        EXPECT_EQ(EncodableValue(data)["title"], EncodableValue("New")) << text;
        EXPECT_EQ(EncodableValue(data)["createdAt"], EncodableValue(text));
    }
}

TEST_F(ManageAdsTest, CancellingThePictureOrTheDialogWritesNothing) {
    auto* screen = open();
    bool dialogOpened = false;
    // The driver records that the dialog opened and cancels it at once.
    ManageAdsScreen::setDialogDriverForTesting([&](AdEditorDialog* dialog) {
        dialogOpened = true;
        dialog->cancelButton()->click();
    });
    // An empty pick stands for a cancelled picture choice, and the dialog is then never opened.
    m_picked.clear();
    await(screen->openAdDialog());
    EXPECT_FALSE(dialogOpened);
    // With a picture picked the dialog opens, and cancelling it leaves the ads collection empty.
    m_picked = m_picture;
    await(screen->openAdDialog());
    EXPECT_TRUE(dialogOpened);
    EXPECT_TRUE(ads().empty());
}

TEST_F(ManageAdsTest, SavingWithPushSendsTheCampaignAndRecordsDelivery) {
    setDocument("players/p1", {{"tenantId", "gym1"}, {"fcm_token", "device-1"}});
    setDocument("players/p2", {{"tenantId", "gym1"}, {"fcm_token", "device-2"}});
    // Two gym1 devices, one answering 500, so one message of two is delivered.
    m_messaging.answer("device-2", 500);
    auto* screen = open();
    m_picked = m_picture;
    answerDialog([](AdEditorDialog* dialog) {
        type(dialog->titleField(), QStringLiteral("Push me"));
        dialog->pushSwitch()->setChecked(true);
    });
    await(screen->openAdDialog());
    EXPECT_EQ(m_messaging.bodies().size(), 2u);
    EXPECT_EQ(readMessage(), platform::toolkit::tr(QStringLiteral("ad_added_success")));
    // The number in parentheses is the delivered count, 1 here, not the two messages posted.
    EXPECT_EQ(messageText(), platform::toolkit::tr(QStringLiteral("notification_sent_success")) + " (1)");
    auto stored = ads();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(EncodableValue(stored[0].data)["notificationSent"], EncodableValue(true));

    // Nothing delivered: the advertisement is not marked as sent.
    m_messaging.answer("device-1", 500);
    // Reopening the stored ad as a model makes this an edit. Saving it unchanged sends the
    // campaign again, two more bodies, and this time neither is delivered.
    const auto model = torvel::models::AdModel::fromMap(stored[0].data, QString::fromStdString(stored[0].id));
    answerDialog({});
    await(screen->openAdDialog(model));
    EXPECT_EQ(m_messaging.bodies().size(), 4u);
    stored = ads();
    // notificationSent is written back to false even though the first save had set it to true.
    EXPECT_EQ(EncodableValue(stored[0].data)["notificationSent"], EncodableValue(false));
}

// The manager closed while its save waits on the store. Answered, the advertisement is stored and its
// campaign still goes out; failed, nothing is stored or sent. Either way nothing is shown for the closed
// manager and the screen under it stays.
TEST_F(ManageAdsTest, ClosedWhileSavingFinishesTheSaveAndShowsNothing) {
    setDocument("players/p1", {{"tenantId", "gym1"}, {"fcm_token", "device-1"}});
    m_picked = m_picture;
    // Both outcomes share one store. Each case first waits on a collection read, then removes
    // every ad so the stored count starts at zero.
    for (const bool answered : {true, false}) {
        SCOPED_TRACE(answered ? "answered" : "failed");
        await(cloud::Store::instance().collection("ads").get());  // the previous case's writes have landed
        for (const auto& ad : ads())
            await(cloud::Store::instance().doc(ad.path).remove());
        // The fake keeps the bodies of earlier cases, so the sent count is compared against this
        // starting value.
        const size_t sentBefore = m_messaging.bodies().size();
        // A plain widget under the manager lets the test check that closing the manager leaves
        // exactly this widget on top.
        auto* base = new QWidget;
        m_navigator->push(base);
        m_navigator->finishTransitions();
        QPointer<ManageAdsScreen> screen = open();
        answerDialog([](AdEditorDialog* dialog) {
            type(dialog->titleField(), QStringLiteral("Push me"));
            dialog->pushSwitch()->setChecked(true);
        });
        // Calls on the cloud-store channel are held until answered or failed. The callback puts a
        // new CloudStorePlugin over the same backend in place of the registered one.
        HeldCalls held(*m_messenger, platform::plugins::kCloudStoreChannel, [this] {
            std::erase_if(m_plugins, [](const auto& plugin) {
                return dynamic_cast<platform::plugins::CloudStorePlugin*>(plugin.get()) != nullptr;
            });
            m_plugins.push_back(
                std::make_unique<platform::plugins::CloudStorePlugin>(&m_messenger->hostSide(), m_backend));
        });
        auto saving = screen->openAdDialog();
        // Waiting until a call is held proves the save reached the store before the manager
        // closes, so the close lands in the middle of the save.
        ASSERT_TRUE(testsupport::waitFor([&] { return held.count() > 0; })) << "the save never waited";

        // Popping deletes the manager; the QPointer turning null confirms it is gone before the
        // held call is released.
        m_navigator->pop();
        m_navigator->finishTransitions();
        ASSERT_TRUE(testsupport::waitFor([&] { return screen.isNull(); }));
        // The store call is answered or failed only after the screen is destroyed, so the rest of
        // the save runs with no screen to report to.
        if (answered)
            held.answer();
        else
            held.fail();
        await(std::move(saving));
        // The extra wait gives any late message or navigation from the finished save time to
        // appear before the checks.
        QTest::qWait(300);

        EXPECT_EQ(current(), base);
        EXPECT_EQ(messageText(), QString());
        const auto stored = ads();
        ASSERT_EQ(stored.size(), answered ? 1u : 0u);
        // A stored ad brings its one message to p1's device; a failed save stores and sends
        // nothing.
        EXPECT_EQ(m_messaging.bodies().size(), sentBefore + (answered ? 1u : 0u));
        if (answered)
            EXPECT_EQ(EncodableValue(stored[0].data)["notificationSent"], EncodableValue(true));
        // Popping the base too means the next case starts from the same navigator depth.
        m_navigator->pop();
        m_navigator->finishTransitions();
    }
}

// The goals read in the user's language; the stored text is the fixed one the players' goal is compared
// with.
TEST_F(ManageAdsTest, GoalChoicesReadInTheLanguageAndStoreTheFixedText) {
    auto* screen = open();
    m_picked = m_picture;
    // Each locale opens the dialog once and saves, so two ads end up stored.
    for (const char* locale : {"en", "ar"}) {
        m_localization->setLocale(QString::fromLatin1(locale));
        QStringList shown;
        answerDialog([&shown](AdEditorDialog* dialog) {
            for (int i = 0; i < dialog->goalChoice()->count(); ++i)
                shown << dialog->goalChoice()->itemText(i);
            dialog->goalChoice()->setCurrentIndex(3);
            // Index 3 is the fitness choice in both lists. setCurrentIndex does not emit
            // activated, so the signal is emitted by hand, as a user's pick would emit it.
            emit dialog->goalChoice()->activated(3);
        });
        await(screen->openAdDialog());
        const QStringList expected =
            QString::fromLatin1(locale) == QLatin1String("en")
                ? QStringList{QStringLiteral("All"), QStringLiteral("Bulking"), QStringLiteral("Cutting"),
                              QStringLiteral("Fitness"), QStringLiteral("Physiotherapy")}
                : QStringList{QStringLiteral("الكل"), QStringLiteral("تضخيم (Bulking)"),
                              QStringLiteral("تنشيف (Cutting)"), QStringLiteral("لياقة (Fitness)"),
                              QStringLiteral("علاج طبيعي")};
        EXPECT_EQ(shown, expected) << locale;
    }
    const auto stored = ads();
    ASSERT_EQ(stored.size(), 2u);
    // Both ads store the Arabic-labelled fitness text whatever language was shown, the same kind
    // of text CampaignTest stores as a player's goal.
    for (const auto& ad : stored)
        EXPECT_EQ(EncodableValue(ad.data)["targetGoal"], EncodableValue("لياقة (Fitness)"));
}

// At 800 × 600 in both directions every field of the dialog lies inside the scrolled area, clear of its
// scroll bar, and a long typed value keeps room on both sides of its text; a choice takes the wheel only
// once it has focus.
TEST_F(ManageAdsTest, DialogFieldsFitTheirFrameInBothDirections) {
    auto* screen = open();
    const auto model = torvel::models::AdModel::fromMap(
        {{EncodableValue("title"), EncodableValue("Stored")}, {EncodableValue("sendNotification"), true}},
        QStringLiteral("a1"));
    for (const char* locale : {"en", "ar"}) {
        m_localization->setLocale(QString::fromLatin1(locale));
        m_localization->apply();
        int checked = 0;
        answerDialog(
            [&checked, locale](AdEditorDialog* dialog) {
                QScrollArea* scroll = dialog->scrollArea();
                ASSERT_NE(scroll, nullptr);
                const QRect card = dialog->card()->rect();
                // Each button's rectangle, mapped into the card's coordinates, must lie wholly
                // inside the card.
                for (QPushButton* button : {dialog->confirmButton(), dialog->cancelButton()}) {
                    const QRect shown(button->mapTo(dialog->card(), QPoint()), button->size());
                    EXPECT_TRUE(card.contains(shown)) << locale;
                }
                const int room = 8;  // logical pixels of text padding, at least
                // Edits hidden in this state, parentless edits, and the inner edit of a combo box
                // are skipped. Every other edit must pass each check below, and checked counts
                // them.
                for (QLineEdit* edit : dialog->findChildren<QLineEdit*>()) {
                    if (!edit->isVisibleTo(dialog) || edit->parent() == nullptr ||
                        qobject_cast<QComboBox*>(edit->parentWidget()))
                        continue;
                    // A text longer than any field forces the edit to scroll its contents.
                    edit->setText(QStringLiteral("1234567890 a value long enough to run past either edge"));
                    // ensureWidgetVisible scrolls the area to the edit, and processEvents lets
                    // that move take effect before the position is read.
                    scroll->ensureWidgetVisible(edit);
                    QCoreApplication::processEvents();
                    const QRect inViewport(edit->mapTo(scroll->viewport(), QPoint()), edit->size());
                    EXPECT_GE(inViewport.left(), 0) << locale;
                    EXPECT_LE(inViewport.right(), scroll->viewport()->width() - 1) << locale;
                    const QScrollBar* bar = scroll->verticalScrollBar();
                    if (bar->isVisible()) {
                        const QRect barRect(bar->mapTo(dialog, QPoint()), bar->size());
                        const QRect editRect(edit->mapTo(dialog, QPoint()), edit->size());
                        // The gap is measured on whichever side the bar lies, which changes with
                        // layout direction. For example, a bar at left 780 beside an edit whose
                        // right is 770 gives 10.
                        const int gap = barRect.left() >= editRect.right()
                                            ? barRect.left() - editRect.right()
                                            : editRect.left() - barRect.right();
                        EXPECT_GE(gap, 4) << locale;
                    }
                    // The cursor is moved to each end without selecting. Its rectangle's centre
                    // must stay at least room pixels from both sides; in a 300-pixel edit that
                    // means between 8 and 292.
                    for (bool atEnd : {true, false}) {
                        if (atEnd)
                            edit->end(false);
                        else
                            edit->home(false);
                        edit->repaint();  // the text scrolls to the cursor as it is drawn
                        const QRect cursor = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect();
                        EXPECT_GE(cursor.center().x(), room) << locale;
                        EXPECT_LE(cursor.center().x(), edit->width() - room) << locale;
                    }
                    ++checked;
                }
                for (QComboBox* combo : dialog->findChildren<QComboBox*>())
                    EXPECT_EQ(combo->focusPolicy(), Qt::StrongFocus) << locale;
            },
            false);
        // The navigator is given its 800 × 600 size before the dialog opens, so the dialog is laid
        // out at that size.
        m_navigator->resize(800, 600);
        await(screen->openAdDialog(model));
        // At least seven edits must be checked in each locale, so a dialog cannot pass by having
        // its fields skipped.
        EXPECT_GE(checked, 7) << locale;
    }
}

}  // namespace
