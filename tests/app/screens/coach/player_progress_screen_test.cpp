#include "app/screens/coach/player_progress_screen.h"

#include <QImage>
#include <QPlainTextEdit>
#include <QToolButton>

#include "app/utils/image_picker.h"
#include "app/utils/tappable_frame.h"
#include "platform/plugins/cloud_store/cloud_store_plugin.h"
#include "platform/toolkit/dialogs.h"
#include "tests/app/screens/coach/player_fixture.h"

namespace {

using cloud::EncodableValue;

class ProgressPhotosTest : public CoachFixture {
  protected:
    void TearDown() override {
        torvel::setImagePickerForTesting({});
        CoachFixture::TearDown();
    }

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

    void cutStore() {
        m_messenger->hostSide().setMessageHandler(platform::plugins::kCloudStoreChannel, nullptr);
    }

    void reconnectStore() {
        std::erase_if(m_plugins, [](const auto& plugin) {
            return dynamic_cast<platform::plugins::CloudStorePlugin*>(plugin.get()) != nullptr;
        });
        m_plugins.push_back(
            std::make_unique<platform::plugins::CloudStorePlugin>(&m_messenger->hostSide(), m_backend));
    }
};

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
    EXPECT_EQ(image.size(), QSize(800, 600));
}

TEST_F(ProgressPhotosTest, AFailedDocumentWriteRemovesTheUploadedPhoto) {
    seedPlayer("p1");
    const QString picture = writePicture(100, 100);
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
    torvel::setImagePickerForTesting([picture](QWidget*) { return picture; });
    m_navigator->push(new QWidget);
    auto* screen = new torvel::PlayerProgressScreen(QStringLiteral("p1"));
    m_navigator->push(screen);
    current();
    EXPECT_TRUE(waitFor([&] { return find<QLabel>(screen, "noReportsText")->isVisible(); }));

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

    platform::toolkit::DialogScript script;
    script.answer(true);
    screen->findChild<QToolButton*>(QStringLiteral("deleteReportButton"))->click();
    EXPECT_TRUE(waitFor([&] { return reports().empty() && filesInFolder().isEmpty(); }));
    EXPECT_TRUE(waitFor([&] { return find<QLabel>(screen, "noReportsText")->isVisible(); }));
}

}  // namespace
