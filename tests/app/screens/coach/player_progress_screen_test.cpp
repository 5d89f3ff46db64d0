/*
 * Tests the coach's progress reports for one player: adding one uploads a shrunk JPEG and writes
 * its document, deleting one removes the document and then the photo, and the screen drives both
 * through a note dialog, report cards and a zoomable large view. ProgressPhotosTest builds on
 * CoachFixture. It writes PNG fixtures into the fixture's folder, reads back the player's
 * progress_reports collection, and can cut and restore the cloud store channel to force store
 * failures. A failure test must call cutStore before the action and reconnectStore before it
 * queries, because its own queries use the same channel.
 */
#include "app/screens/coach/player_progress_screen.h"

#include <QBuffer>
#include <QImage>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QWheelEvent>

#include "app/screens/coach/report_view_parts.h"

#include "app/utils/image_picker.h"
#include "app/utils/tappable_frame.h"
#include "platform/plugins/cloud_store/cloud_store_plugin.h"
#include "platform/toolkit/dialogs.h"
#include "tests/app/screens/coach/player_fixture.h"

namespace {

using cloud::EncodableValue;

class ProgressPhotosTest : public CoachFixture {
  protected:
    // Clears the image picker override before the fixture's own teardown, so a picker set by one
    // test does not reach the next.
    void TearDown() override {
        torvel::setImagePickerForTesting({});
        CoachFixture::TearDown();
    }

    // The width goes into the file name, so writePicture(1600, 1200) gives "front 1600.png". Two
    // pictures of different widths live side by side, while a second call with the same width
    // overwrites the first.
    QString writePicture(int width, int height) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        const QString path = m_dir.filePath(QStringLiteral("front %1.png").arg(width));
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }

    std::vector<cloud::DocumentSnapshot> reports() {
        return query(cloud::Store::instance().doc("players/p1").collection("progress_reports"));
    }

    // Removes the host-side handler of the cloud store channel. The tests then expect the next
    // store call made through the messenger to throw.
    void cutStore() {
        m_messenger->hostSide().setMessageHandler(platform::plugins::kCloudStoreChannel, nullptr);
    }

    // Drops every CloudStorePlugin the fixture holds and adds a fresh one on the same backend.
    // Data written before the cut is therefore still there once the channel answers again.
    void reconnectStore() {
        std::erase_if(m_plugins, [](const auto& plugin) {
            return dynamic_cast<platform::plugins::CloudStorePlugin*>(plugin.get()) != nullptr;
        });
        m_plugins.push_back(
            std::make_unique<platform::plugins::CloudStorePlugin>(&m_messenger->hostSide(), m_backend));
    }
};

// The empty note passed in is stored as an empty string, not left out. The image URL must resolve
// back to a storage path of the form players_progress/p1_<something>.jpg.
TEST_F(ProgressPhotosTest, AReportHoldsTheShrunkJpegItsPathClaims) {
    seedPlayer("p1");
    await(torvel::addProgressReport(QStringLiteral("p1"), writePicture(1600, 1200), QString()));
    const auto stored = reports();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].get("note"), EncodableValue(""));
    EXPECT_TRUE(stored[0].has("timestamp"));
    const QString url = QString::fromStdString(*stored[0].get("imageUrl").getIf<std::string>());
    const auto reference = await(cloud::Storage::instance().refFromUrl(url));
    EXPECT_TRUE(reference.path().startsWith(QStringLiteral("players_progress/p1_")));
    EXPECT_TRUE(reference.path().endsWith(QStringLiteral(".jpg")));
    const QImage image = QImage::fromData(await(reference.getData()), "JPEG");
    // The 1600×1200 source comes back as 800×600, which halves both sides and keeps the 4:3 ratio.
    EXPECT_EQ(image.size(), QSize(800, 600));
}

TEST_F(ProgressPhotosTest, AFailedDocumentWriteRemovesTheUploadedPhoto) {
    seedPlayer("p1");
    const QString picture = writePicture(100, 100);
    // Only the store channel is cut, so the photo upload can still go through. The document write
    // is what fails, and the test then requires the uploaded file to be gone from the folder.
    cutStore();
    EXPECT_THROW(await(torvel::addProgressReport(QStringLiteral("p1"), picture, QStringLiteral("n"))),
                 std::exception);
    reconnectStore();
    EXPECT_TRUE(reports().empty());
    EXPECT_TRUE(filesInFolder().isEmpty());
}

TEST_F(ProgressPhotosTest, TheDocumentGoesBeforeItsPhotoAndAFailureKeepsBoth) {
    seedPlayer("p1");
    const QString url = storeFile(QStringLiteral("players_progress/p1_1.jpg"));
    setDocument("players/p1/progress_reports/r1", {{"imageUrl", url.toStdString()}, {"note", "x"}});
    // With the store cut, deleting the document is the step that throws. Both the document and the
    // file must survive, which shows the photo is removed only after the document.
    cutStore();
    EXPECT_THROW(await(torvel::deleteProgressReport(QStringLiteral("p1"), QStringLiteral("r1"), url)),
                 std::exception);
    reconnectStore();
    EXPECT_TRUE(exists("players/p1/progress_reports/r1"));
    EXPECT_TRUE(fileExists(url));

    await(torvel::deleteProgressReport(QStringLiteral("p1"), QStringLiteral("r1"), url));
    EXPECT_FALSE(exists("players/p1/progress_reports/r1"));
    EXPECT_FALSE(fileExists(url));

    // An outside link is never treated as ours, even when it names the store's host word.
    const QString outside =
        QStringLiteral("https://cdn.example.com/%1/a.jpg").arg(cloud::Storage::instance().hostWord());
    setDocument("players/p1/progress_reports/r2", {{"imageUrl", outside.toStdString()}});
    await(torvel::deleteProgressReport(QStringLiteral("p1"), QStringLiteral("r2"), outside));
    EXPECT_FALSE(exists("players/p1/progress_reports/r2"));
}

TEST_F(ProgressPhotosTest, TheScreenAddsAReportWithItsNoteAndDeletesIt) {
    seedPlayer("p1");
    const QString picture = writePicture(200, 150);
    // The picker hands back the prepared picture without opening a file dialog, whatever parent
    // widget it is given.
    torvel::setImagePickerForTesting([picture](QWidget*) { return picture; });
    m_navigator->push(new QWidget);
    auto* screen = new torvel::PlayerProgressScreen(QStringLiteral("p1"));
    m_navigator->push(screen);
    current();
    EXPECT_TRUE(waitFor([&] { return find<QLabel>(screen, "noReportsText")->isVisible(); }));

    // Scans the window for visible dialogs named noteDialog until one appears, keeping the last
    // one found. If none shows before waitFor gives up, it returns nullptr, which the ASSERT_NE
    // calls catch.
    auto noteDialog = [&]() -> QDialog* {
        QDialog* found = nullptr;
        waitFor([&] {
            for (auto* dialog : m_navigator->window()->findChildren<QDialog*>(QStringLiteral("noteDialog")))
                if (dialog->isVisible())
                    found = dialog;
            return found != nullptr;
        });
        return found;
    };
    // Cancelling the note uploads nothing.
    find<QPushButton>(screen, "newReportButton")->click();
    QDialog* dialog = noteDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
    // A cancel has no visible result to wait for, so a fixed pause gives any stray upload time to
    // land before the folder is checked.
    QTest::qWait(200);
    EXPECT_TRUE(filesInFolder().isEmpty());

    find<QPushButton>(screen, "newReportButton")->click();
    dialog = noteDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QPlainTextEdit*>(QStringLiteral("noteField"))->setPlainText(QStringLiteral("week 4"));
    dialog->findChild<QPushButton*>(QStringLiteral("saveButton"))->click();
    ASSERT_TRUE(waitFor([&] {
        const auto notes = screen->findChildren<QLabel*>(QStringLiteral("reportNote"));
        return notes.size() == 1 && notes[0]->text() == QStringLiteral("week 4");
    }));
    EXPECT_EQ(filesInFolder().size(), 1);

    // The script answers the delete confirmation with yes, so the click goes straight on to
    // removing the report.
    platform::toolkit::DialogScript script;
    script.answer(true);
    screen->findChild<QToolButton*>(QStringLiteral("deleteReportButton"))->click();
    // Both the document and its stored photo must go before the empty-state text returns.
    EXPECT_TRUE(waitFor([&] { return reports().empty() && filesInFolder().isEmpty(); }));
    EXPECT_TRUE(waitFor([&] { return find<QLabel>(screen, "noReportsText")->isVisible(); }));
}

// The large view of a report: the photo zooms and pans inside its frame and never leaves a gap at its
// edges; a long note stops after five lines with an ellipsis, a short one shows whole.
TEST_F(ProgressPhotosTest, TheReportViewZoomsAndPansThePhotoAndCapsTheNote) {
    seedPlayer("p1");
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // A 400×300 PNG is stored under a .jpg path with an image/png content type. The view has to
    // decode it by its data, not by the name.
    const auto reference = cloud::Storage::instance().ref(QStringLiteral("players_progress/p1_5.jpg"));
    await(reference.putData(png, QStringLiteral("image/png")));
    const QString url = await(reference.downloadUrl());
    QStringList words;
    for (int i = 0; i < 400; ++i)
        words << QStringLiteral("word%1").arg(i);
    // Four hundred words make a note far longer than five lines, which exercises the line cap.
    // r2's "week 2" fits on one line.
    const QString longNote = words.join(QLatin1Char(' '));
    setDocument("players/p1/progress_reports/r1", {{"imageUrl", url.toStdString()},
                                                   {"note", longNote.toStdString()},
                                                   {"timestamp", cloud::Timestamp{1717000000, 0}}});
    setDocument("players/p1/progress_reports/r2", {{"imageUrl", url.toStdString()},
                                                   {"note", "week 2"},
                                                   {"timestamp", cloud::Timestamp{1717100000, 0}}});
    m_navigator->push(new QWidget);
    auto* screen = new torvel::PlayerProgressScreen(QStringLiteral("p1"));
    m_navigator->push(screen);
    current();
    ASSERT_TRUE(
        waitFor([&] { return screen->findChildren<QWidget*>(QStringLiteral("reportCard")).size() == 2; }));

    // Clicks the middle of the card whose reportId property matches, then waits for a visible
    // reportViewDialog. It returns nullptr if none appears.
    const auto openView = [&](const char* reportId) -> QDialog* {
        for (auto* card : screen->findChildren<QWidget*>(QStringLiteral("reportCard"))) {
            if (card->property("reportId").toString() == QLatin1String(reportId))
                QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() / 2, card->height() / 2));
        }
        QDialog* found = nullptr;
        waitFor([&] {
            for (auto* dialog : m_navigator->window()->findChildren<QDialog*>("reportViewDialog"))
                if (dialog->isVisible())
                    found = dialog;
            return found != nullptr;
        });
        return found;
    };
    QDialog* view = openView("r1");
    ASSERT_NE(view, nullptr);
    auto* photo = view->findChild<torvel::coach::ZoomablePhoto*>("reportPhoto");
    ASSERT_NE(photo, nullptr);
    ASSERT_TRUE(waitFor([&] { return photo->hasPicture() && photo->width() > 0; }));
    QTest::qWait(50);
    const QRectF frame(photo->rect());
    // Checks each axis on its own. Where the shown photo is at least as large as the frame, it
    // must reach both edges within half a pixel of rounding. A smaller axis is not checked.
    const auto coversFrame = [&] {
        const QRectF shown = photo->pictureRect();
        // Zoomed in, the photo reaches past the frame on each side where it is larger than the frame.
        const bool wide = shown.width() >= frame.width();
        const bool tall = shown.height() >= frame.height();
        return (!wide || (shown.left() <= 0.5 && shown.right() >= frame.width() - 0.5)) &&
               (!tall || (shown.top() <= 0.5 && shown.bottom() >= frame.height() - 0.5));
    };
    EXPECT_DOUBLE_EQ(photo->zoom(), 1.0);
    // At zoom 1 the whole photo fits. Its rectangle, shrunk by half a pixel on each side, must lie
    // inside the frame.
    EXPECT_TRUE(frame.contains(photo->pictureRect().adjusted(0.5, 0.5, -0.5, -0.5))) << "not shown whole";

    // Three notches of the wheel at the top-left quarter zoom in there.
    const QPointF at(frame.width() / 4, frame.height() / 4);
    // An angle delta of 360 is three wheel notches of 120 each, and they are expected to at least
    // nearly double the zoom.
    QWheelEvent wheel(at, photo->mapToGlobal(at), QPoint(), QPoint(0, 360), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(photo, &wheel);
    EXPECT_GT(photo->zoom(), 1.9);
    EXPECT_GT(photo->offset().x(), 0) << "the zoom did not keep the point under the wheel";
    EXPECT_TRUE(coversFrame());

    // Dragging far pans only up to the photo's edge.
    const QPointF before = photo->offset();
    // The press and a small move of (−40, −30) must change the offset. The jump to (−5000, −5000)
    // then tests that panning stops at the photo's edge.
    QTest::mousePress(photo, Qt::LeftButton, {}, frame.center().toPoint());
    QMouseEvent move(QEvent::MouseMove, frame.center() - QPointF(40, 30),
                     photo->mapToGlobal(frame.center() - QPointF(40, 30)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(photo, &move);
    EXPECT_NE(photo->offset(), before);
    QMouseEvent far(QEvent::MouseMove, QPointF(-5000, -5000), photo->mapToGlobal(QPointF(-5000, -5000)),
                    Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(photo, &far);
    QTest::mouseRelease(photo, Qt::LeftButton, {}, QPoint(0, 0));
    EXPECT_TRUE(coversFrame());

    // The keys zoom too, and never below the whole photo or past the largest zoom.
    photo->setFocus();
    // Twenty presses of plus are enough to reach kMaxZoom and must stop there. Thirty presses of
    // minus return to zoom 1 with the offset reset to zero.
    for (int i = 0; i < 20; ++i)
        QTest::keyClick(photo, Qt::Key_Plus);
    EXPECT_DOUBLE_EQ(photo->zoom(), torvel::coach::ZoomablePhoto::kMaxZoom);
    for (int i = 0; i < 30; ++i)
        QTest::keyClick(photo, Qt::Key_Minus);
    EXPECT_DOUBLE_EQ(photo->zoom(), 1.0);
    EXPECT_EQ(photo->offset(), QPointF());

    auto* note = view->findChild<torvel::coach::LineCappedLabel*>("reportViewNote");
    ASSERT_NE(note, nullptr);
    // The long note shows five lines and ends with U+2026, the ellipsis. Its height stays within
    // six line spacings, and plain text format keeps the note from being read as markup.
    EXPECT_EQ(note->shownLines(), 5);
    EXPECT_TRUE(note->text().endsWith(QChar(0x2026))) << note->text().toStdString();
    EXPECT_LE(note->height(), note->fontMetrics().lineSpacing() * 6);
    EXPECT_EQ(note->textFormat(), Qt::PlainText);
    view->reject();
    QTest::qWait(50);

    view = openView("r2");
    ASSERT_NE(view, nullptr);
    note = view->findChild<torvel::coach::LineCappedLabel*>("reportViewNote");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), QStringLiteral("week 2"));
    EXPECT_EQ(note->shownLines(), 1);
    view->reject();
}

}  // namespace

namespace {

// A card shows a drawn warning glyph, not a text character, when its report has no photo, and the photo
// itself once it arrives; the large view of a report without a photo shows the same glyph.
TEST_F(ProgressPhotosTest, CardsWithoutAPhotoShowTheWarningGlyph) {
    // r1 has no imageUrl field at all, while r2 points at a real 120×90 dark blue upload.
    seedPlayer("p1");
    QImage image(120, 90, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const auto reference = cloud::Storage::instance().ref(QStringLiteral("players_progress/p1_7.jpg"));
    await(reference.putData(png, QStringLiteral("image/png")));
    const QString url = await(reference.downloadUrl());
    setDocument("players/p1/progress_reports/r1",
                {{"note", "no photo"}, {"timestamp", cloud::Timestamp{1717000000, 0}}});
    setDocument("players/p1/progress_reports/r2", {{"imageUrl", url.toStdString()},
                                                   {"note", "week 2"},
                                                   {"timestamp", cloud::Timestamp{1717100000, 0}}});
    auto* screen = new torvel::PlayerProgressScreen(QStringLiteral("p1"));
    m_navigator->push(screen);
    current();
    ASSERT_TRUE(
        waitFor([&] { return screen->findChildren<QWidget*>(QStringLiteral("reportCard")).size() == 2; }));
    const auto cardOf = [&](const char* id) -> QWidget* {
        for (auto* card : screen->findChildren<QWidget*>(QStringLiteral("reportCard")))
            if (card->property("reportId").toString() == QLatin1String(id))
                return card;
        return nullptr;
    };
    auto* missing = cardOf("r1")->findChild<QLabel*>(QStringLiteral("reportPicture"));
    auto* shown = cardOf("r2")->findChild<QLabel*>(QStringLiteral("reportPicture"));
    ASSERT_NE(missing, nullptr);
    ASSERT_NE(shown, nullptr);
    // The missing photo is shown as a drawn pixmap with an empty text and a placeholder property
    // of "broken".
    EXPECT_TRUE(missing->text().isEmpty()) << missing->text().toStdString();
    EXPECT_FALSE(missing->pixmap().isNull());
    EXPECT_EQ(missing->property("placeholder").toString(), QStringLiteral("broken"));
    // The placeholder property is cleared once r2's photo has loaded. The centre pixel must then
    // match the uploaded dark blue.
    ASSERT_TRUE(waitFor([&] { return !shown->property("placeholder").isValid(); }));
    EXPECT_TRUE(shown->text().isEmpty());
    const QImage arrived = shown->pixmap().toImage();
    EXPECT_EQ(arrived.pixelColor(arrived.rect().center()).rgb(), QColor(Qt::darkBlue).rgb());

    QTest::mouseClick(cardOf("r1"), Qt::LeftButton, {}, cardOf("r1")->rect().center());
    QDialog* view = nullptr;
    ASSERT_TRUE(waitFor([&] {
        view = m_navigator->window()->findChild<QDialog*>(QStringLiteral("reportViewDialog"));
        return view != nullptr && view->isVisible();
    }));
    auto* photo = view->findChild<torvel::coach::ZoomablePhoto*>(QStringLiteral("reportPhoto"));
    ASSERT_NE(photo, nullptr);
    // Opening the card without a photo shows the same placeholder picture in the large view.
    EXPECT_TRUE(photo->showsPlaceholderPicture());
    view->reject();
}

}  // namespace
