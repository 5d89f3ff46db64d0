#include <gtest/gtest.h>

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <algorithm>
#include <vector>

#include "app/screens/admin/ad_card_delegate.h"
#include "app/screens/admin/manage_ads_screen.h"
#include "app/utils/image_picker.h"
#include "platform/toolkit/dialogs.h"
#include "tests/app/screens/admin/ads/fake_messaging.h"

using platform::engine::EncodableValue;
using torvel::AdEditorDialog;
using torvel::ManageAdsScreen;

namespace {

class ManageAdsTest : public CampaignFixture {
  protected:
    void SetUp() override {
        CampaignFixture::SetUp();
        if (HasFatalFailure())
            return;
        QImage picture(64, 40, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        m_picture = m_dir.filePath(QStringLiteral("poster.png"));
        ASSERT_TRUE(picture.save(m_picture));
        torvel::setImagePickerForTesting([this](QWidget*) { return m_picked; });
    }
    void TearDown() override {
        torvel::setImagePickerForTesting({});
        ManageAdsScreen::setDialogDriverForTesting({});
        CampaignFixture::TearDown();
    }

    ManageAdsScreen* open() {
        auto* screen = new ManageAdsScreen();
        m_navigator->push(screen);
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return screen->hasArrived() && screen->gymChoices().size() > 0; }, 10000));
        return screen;
    }

    // Fills the dialog through `fill` and confirms it (or cancels when `confirm` is false).
    void answerDialog(std::function<void(AdEditorDialog*)> fill, bool confirm = true) {
        ManageAdsScreen::setDialogDriverForTesting([fill, confirm](AdEditorDialog* dialog) {
            if (fill)
                fill(dialog);
            (confirm ? dialog->confirmButton() : dialog->cancelButton())->click();
        });
    }

    static void type(QLineEdit* edit, const QString& text) {
        edit->clear();
        QTest::keyClicks(edit, text);
    }

    std::vector<cloud::DocumentSnapshot> ads() {
        return await(cloud::Store::instance().collection("ads").get()).documents;
    }

    QString m_picture;
    QString m_picked;
};

TEST_F(ManageAdsTest, CreatesAnAdvertisementWithItsPicture) {
    setDocument("tenants/gym1",
                {{"brandName", "Iron House"}, {"branches", cloud::EncodableList{"North", "South"}}});
    auto* screen = open();
    ASSERT_EQ(screen->gymChoices().size(), 2);
    EXPECT_EQ(screen->gymChoices()[1].label, QStringLiteral("Iron House"));
    m_picked = m_picture;
    answerDialog([](AdEditorDialog* dialog) {
        type(dialog->titleField(), QStringLiteral("Summer offer"));
        type(dialog->priorityField(), QStringLiteral("5"));
        type(dialog->boundField(0), QStringLiteral("25.5"));
        // Choosing the gym reads its branches; the branch choice shows them after "all".
        torvel::testing::awaitTask(dialog->chooseGym(1));
        ASSERT_TRUE(dialog->branchChoice()->isVisibleTo(dialog));
        ASSERT_EQ(dialog->branchChoice()->count(), 3);
        emit dialog->branchChoice()->activated(2);
    });
    await(screen->openAdDialog());

    const auto stored = ads();
    ASSERT_EQ(stored.size(), 1u);
    const auto& data = stored[0].data;
    EXPECT_EQ(EncodableValue(data)["title"], EncodableValue("Summer offer"));
    EXPECT_EQ(EncodableValue(data)["priority"], EncodableValue(std::int64_t{5}));
    EXPECT_EQ(EncodableValue(data)["minAge"], EncodableValue(std::int64_t{0}));
    EXPECT_EQ(EncodableValue(data)["clicks"], EncodableValue(std::int64_t{0}));
    EXPECT_EQ(EncodableValue(data)["targetTenantId"], EncodableValue("gym1"));
    EXPECT_EQ(EncodableValue(data)["targetBranch"], EncodableValue("South"));
    const QString image = QString::fromStdString(EncodableValue(data)["imageUrl"].as<std::string>());
    EXPECT_TRUE(fileExists(image));
    EXPECT_EQ(messageText(), platform::toolkit::tr(QStringLiteral("ad_added_success")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen->model()->rowCount() == 1; }, 5000));
    EXPECT_FALSE(screen->isSaving());
    // A saved form starts over.
    EXPECT_EQ(screen->form().title, QString());
}

// The luminance quantisation table of a JPEG file, in any order, or nothing when it has none.
std::vector<int> luminanceTable(const QByteArray& jpeg) {
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(jpeg.at(i)); };
    qsizetype at = 2;
    while (at + 4 <= jpeg.size() && byte(at) == 0xFF) {
        const int marker = byte(at + 1);
        const qsizetype length = (byte(at + 2) << 8) | byte(at + 3);
        if (marker == 0xDA)
            break;
        if (marker == 0xDB) {
            for (qsizetype table = at + 4; table < at + 2 + length;) {
                const bool wide = (byte(table) >> 4) != 0;
                const int id = byte(table) & 0x0F;
                std::vector<int> values;
                for (int i = 0; i < 64; ++i)
                    values.push_back(wide ? (byte(table + 1 + 2 * i) << 8) | byte(table + 2 + 2 * i)
                                          : byte(table + 1 + i));
                if (id == 0)
                    return values;
                table += 1 + (wide ? 128 : 64);
            }
        }
        at += 2 + length;
    }
    return {};
}

// The table an encoder writes at `quality` (1 … 100): JPEG's standard luminance table, scaled as the
// reference encoder scales it.
std::vector<int> standardLuminanceTable(int quality) {
    static const int kStandard[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                      14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                      18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                      49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
    const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
    std::vector<int> values;
    for (int value : kStandard)
        values.push_back(std::clamp((value * scale + 50) / 100, 1, 255));
    return values;
}

std::vector<int> sorted(std::vector<int> values) {
    std::sort(values.begin(), values.end());
    return values;
}

TEST_F(ManageAdsTest, UploadsThePictureAsJpegAtQuality80) {
    // A photograph-like picture: a gradient with grain, and a transparent band along its top.
    QImage photo(320, 200, QImage::Format_ARGB32);
    {
        QPainter painter(&photo);
        QLinearGradient gradient(0, 0, 320, 200);
        gradient.setColorAt(0, QColor(30, 120, 200));
        gradient.setColorAt(1, QColor(220, 90, 40));
        painter.fillRect(photo.rect(), gradient);
    }
    QRandomGenerator grain(7);
    for (int y = 20; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x) {
            const QColor c = photo.pixelColor(x, y);
            const int n = grain.bounded(-12, 13);
            photo.setPixelColor(x, y,
                                QColor(std::clamp(c.red() + n, 0, 255), std::clamp(c.green() + n, 0, 255),
                                       std::clamp(c.blue() + n, 0, 255)));
        }
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixelColor(x, y, QColor(0, 0, 0, 0));
    m_picked = m_dir.filePath(QStringLiteral("holiday photo.png"));
    ASSERT_TRUE(photo.save(m_picked));

    auto* screen = open();
    answerDialog([](AdEditorDialog* dialog) { type(dialog->titleField(), QStringLiteral("Photo")); });
    await(screen->openAdDialog());
    const auto stored = ads();
    ASSERT_EQ(stored.size(), 1u);
    const QString url = QString::fromStdString(EncodableValue(stored[0].data)["imageUrl"].as<std::string>());
    EXPECT_TRUE(url.contains(QStringLiteral("holiday_photo.jpg"))) << url.toStdString();
    const QByteArray bytes = await(await(cloud::Storage::instance().refFromUrl(url)).getData());

    ASSERT_TRUE(bytes.startsWith("\xFF\xD8")) << "not a JPEG file";
    EXPECT_EQ(sorted(luminanceTable(bytes)), sorted(standardLuminanceTable(80)));
    EXPECT_NE(sorted(luminanceTable(bytes)), sorted(standardLuminanceTable(90)));
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(bytes, "JPEG"));
    ASSERT_EQ(decoded.size(), photo.size());
    // The picture survives the encoding; the transparent band turns white, not black.
    long difference = 0;
    for (int y = 40; y < photo.height(); y += 7)
        for (int x = 0; x < photo.width(); x += 7)
            difference += std::abs(qGray(decoded.pixel(x, y)) - qGray(photo.pixel(x, y)));
    const long samples = ((photo.height() - 40 + 6) / 7) * ((photo.width() + 6) / 7);
    EXPECT_LT(difference / samples, 8);
    EXPECT_GT(qGray(decoded.pixel(160, 5)), 245);

    // A file that is no picture stops the save with a message; nothing is stored.
    m_picked = m_dir.filePath(QStringLiteral("notes.png"));
    QFile notes(m_picked);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not a picture");
    notes.close();
    answerDialog({});
    await(screen->openAdDialog());
    EXPECT_EQ(ads().size(), 1u);
    EXPECT_TRUE(messageText().startsWith(
        platform::toolkit::tr(QStringLiteral("save_failed_error"), {{QStringLiteral("error"), QString()}})));
}

TEST_F(ManageAdsTest, AnEditKeepsTheStoredCreationTextAsItIs) {
    auto* screen = open();
    // Texts another writer may have stored: without milliseconds, with microseconds, with a blank.
    const char* texts[] = {"2025-12-01T08:00:00", "2025-12-01T08:00:00.123456", "2025-12-01 08:00"};
    for (const char* text : texts) {
        setDocument("ads/a1",
                    {{"title", "Old"}, {"imageUrl", "https://cdn.example/a.png"}, {"createdAt", text}});
        const auto model = torvel::models::AdModel::fromMap(
            await(cloud::Store::instance().doc("ads/a1").get()).data, QStringLiteral("a1"));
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
    ManageAdsScreen::setDialogDriverForTesting([&](AdEditorDialog* dialog) {
        dialogOpened = true;
        dialog->cancelButton()->click();
    });
    m_picked.clear();
    await(screen->openAdDialog());
    EXPECT_FALSE(dialogOpened);
    m_picked = m_picture;
    await(screen->openAdDialog());
    EXPECT_TRUE(dialogOpened);
    EXPECT_TRUE(ads().empty());
}

TEST_F(ManageAdsTest, ReplacedPictureGoesOnlyAfterTheDocumentNoLongerNamesIt) {
    auto* screen = open();
    const QString oldImage = storeFile(QStringLiteral("ads/old.png"));
    setDocument("ads/a1",
                {{"title", "Old"}, {"imageUrl", oldImage.toStdString()}, {"clicks", std::int64_t{12}}});
    const auto model = torvel::models::AdModel::fromMap(
        await(cloud::Store::instance().doc("ads/a1").get()).data, QStringLiteral("a1"));

    // The edit fails (the advertisement was deleted meanwhile): the old picture must stay.
    await(cloud::Store::instance().doc("ads/a1").remove());
    answerDialog([this](AdEditorDialog* dialog) {
        torvel::setImagePickerForTesting([this](QWidget*) { return m_picture; });
        await(dialog->pickImage());
    });
    await(screen->openAdDialog(model));
    EXPECT_TRUE(fileExists(oldImage));
    EXPECT_TRUE(messageText().startsWith(QStringLiteral("خطأ: ")));

    // The same edit on a stored advertisement replaces the picture and keeps the players' clicks.
    setDocument("ads/a1",
                {{"title", "Old"}, {"imageUrl", oldImage.toStdString()}, {"clicks", std::int64_t{12}}});
    await(screen->openAdDialog(model));
    const auto data = await(cloud::Store::instance().doc("ads/a1").get()).data;
    const QString newImage = QString::fromStdString(EncodableValue(data)["imageUrl"].as<std::string>());
    EXPECT_NE(newImage, oldImage);
    EXPECT_TRUE(fileExists(newImage));
    EXPECT_FALSE(fileExists(oldImage));
    EXPECT_EQ(EncodableValue(data)["clicks"], EncodableValue(std::int64_t{12}));
}

TEST_F(ManageAdsTest, DeletesTheAdvertisementWithItsPicture) {
    auto* screen = open();
    const QString image = storeFile(QStringLiteral("ads/gone.png"));
    setDocument("ads/stored", {{"title", "A"}, {"imageUrl", image.toStdString()}});
    setDocument("ads/outside", {{"title", "B"}, {"imageUrl", "https://cdn.example/b.png"}});
    const QString missing = storeFile(QStringLiteral("ads/missing.png"));
    setDocument("ads/missing", {{"title", "C"}, {"imageUrl", missing.toStdString()}});
    await(await(cloud::Storage::instance().refFromUrl(missing)).remove());

    platform::toolkit::DialogScript script;
    script.answer(false);
    await(screen->deleteAd(QStringLiteral("stored"), image));
    EXPECT_EQ(ads().size(), 3u);
    ASSERT_EQ(script.asked().size(), 1);
    EXPECT_EQ(script.asked()[0].tone, platform::toolkit::ConfirmTone::Destructive);

    script.answer(true);
    await(screen->deleteAd(QStringLiteral("stored"), image));
    EXPECT_FALSE(fileExists(image));
    script.answer(true);
    await(screen->deleteAd(QStringLiteral("outside"), QStringLiteral("https://cdn.example/b.png")));
    EXPECT_EQ(messageText(), platform::toolkit::tr(QStringLiteral("ad_deleted_success")));
    // A picture that can no longer be found stops the deletion: the advertisement stays listed.
    script.answer(true);
    await(screen->deleteAd(QStringLiteral("missing"), missing));
    const auto left = ads();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].id, "missing");
}

TEST_F(ManageAdsTest, SavingWithPushSendsTheCampaignAndRecordsDelivery) {
    setDocument("players/p1", {{"tenantId", "gym1"}, {"fcm_token", "device-1"}});
    setDocument("players/p2", {{"tenantId", "gym1"}, {"fcm_token", "device-2"}});
    m_messaging.answer("device-2", 500);
    auto* screen = open();
    m_picked = m_picture;
    answerDialog([](AdEditorDialog* dialog) {
        type(dialog->titleField(), QStringLiteral("Push me"));
        dialog->pushSwitch()->setChecked(true);
    });
    await(screen->openAdDialog());
    EXPECT_EQ(m_messaging.bodies().size(), 2u);
    EXPECT_EQ(messageText(), platform::toolkit::tr(QStringLiteral("notification_sent_success")) + " (1)");
    auto stored = ads();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(EncodableValue(stored[0].data)["notificationSent"], EncodableValue(true));

    // Nothing delivered: the advertisement is not marked as sent.
    m_messaging.answer("device-1", 500);
    const auto model = torvel::models::AdModel::fromMap(stored[0].data, QString::fromStdString(stored[0].id));
    answerDialog({});
    await(screen->openAdDialog(model));
    EXPECT_EQ(m_messaging.bodies().size(), 4u);
    stored = ads();
    EXPECT_EQ(EncodableValue(stored[0].data)["notificationSent"], EncodableValue(false));
}

TEST_F(ManageAdsTest, ListsByPriorityThenNewestAndSwitchesStatus) {
    setDocument("ads/low",
                {{"title", "low"}, {"priority", std::int64_t{1}}, {"createdAt", "2026-01-05T10:00:00.000"}});
    setDocument("ads/old",
                {{"title", "old"}, {"priority", std::int64_t{3}}, {"createdAt", "2026-01-01T10:00:00.000"}});
    setDocument("ads/new",
                {{"title", "new"}, {"priority", std::int64_t{3}}, {"createdAt", "2026-01-02T10:00:00.000"}});
    auto* screen = open();
    auto titles = [&] {
        QStringList shown;
        for (int i = 0; i < screen->model()->rowCount(); ++i)
            shown << screen->model()->ad(i).title;
        return shown;
    };
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return titles() == QStringList{"new", "old", "low"};
        },
        5000))
        << titles().join(QLatin1Char(',')).toStdString();
    setDocument("ads/low",
                {{"title", "low"}, {"priority", std::int64_t{9}}, {"createdAt", "2026-01-05T10:00:00.000"}});
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return titles() == QStringList{"low", "new", "old"};
        },
        5000))
        << titles().join(QLatin1Char(',')).toStdString();

    await(screen->toggleAdStatus(QStringLiteral("old"), true));
    const auto data = await(cloud::Store::instance().doc("ads/old").get()).data;
    EXPECT_EQ(EncodableValue(data)["isActive"], EncodableValue(false));
}

// Taps on a card's switch, edit and delete buttons act on its advertisement, in both directions.
TEST_F(ManageAdsTest, TapsOnACardsPartsActOnItsAdvertisement) {
    using Part = torvel::AdCardDelegate::Part;
    setDocument("ads/a1", {{"title", "Tapped"}, {"priority", std::int64_t{1}}, {"createdAt", "2026-01-01"}});
    auto* screen = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->model()->rowCount() == 1; }, 5000));
    QListView* grid = screen->grid();
    auto* delegate = static_cast<torvel::AdCardDelegate*>(grid->itemDelegate());
    const auto tap = [&](Part part) {
        const QRect rect = grid->visualRect(screen->model()->index(0));
        for (int y = rect.top(); y <= rect.bottom(); y += 3)
            for (int x = rect.left(); x <= rect.right(); x += 3)
                if (delegate->partAt(rect, QPoint(x, y), grid->layoutDirection()) == part) {
                    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(x, y));
                    return;
                }
        ADD_FAILURE() << "no such part on the card";
    };
    const auto active = [&] {
        return EncodableValue(await(cloud::Store::instance().doc("ads/a1").get()).data)["isActive"];
    };
    tap(Part::Switch);
    EXPECT_TRUE(QTest::qWaitFor([&] { return active() == EncodableValue(false); }, 5000));

    QApplication::setLayoutDirection(Qt::RightToLeft);
    QTest::qWait(20);
    platform::toolkit::DialogScript script;
    script.answer(false);
    tap(Part::Delete);
    EXPECT_TRUE(QTest::qWaitFor([&] { return script.asked().size() == 1; }, 5000));
    bool edited = false;
    ManageAdsScreen::setDialogDriverForTesting([&](AdEditorDialog* dialog) {
        edited = dialog->titleField()->text() == QStringLiteral("Tapped");
        dialog->cancelButton()->click();
    });
    tap(Part::Edit);
    EXPECT_TRUE(QTest::qWaitFor([&] { return edited; }, 5000));
    EXPECT_EQ(ads().size(), 1u);
}

struct GridCase {
    QSize window;
    int columns;
};

class AdvertisementGrid : public ManageAdsTest, public ::testing::WithParamInterface<GridCase> {};

// Enough cards for a scroll bar: the cells must still share the whole width, so that its arrival never
// pushes a card to the next row.
TEST_P(AdvertisementGrid, UsesTheWidthItHas) {
    for (int i = 0; i < 7; ++i)
        setDocument("ads/a" + std::to_string(i), {{"title", "Ad " + std::to_string(i)},
                                                  {"priority", std::int64_t{1}},
                                                  {"createdAt", "2026-01-0" + std::to_string(i + 1)}});
    m_navigator->resize(GetParam().window);
    auto* screen = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->model()->rowCount() == 7; }, 5000));
    QListView* grid = screen->grid();
    QTest::qWait(50);
    QSet<int> lefts;
    int right = 0, left = grid->viewport()->width();
    for (int row = 0; row < 7; ++row) {
        const QRect cell = grid->visualRect(screen->model()->index(row));
        if (cell.top() == grid->visualRect(screen->model()->index(0)).top()) {
            lefts.insert(cell.left());
            left = std::min(left, cell.left());
            right = std::max(right, cell.right());
        }
    }
    EXPECT_TRUE(grid->verticalScrollBar()->isVisible());
    EXPECT_EQ(lefts.size(), GetParam().columns);
    EXPECT_GE(right - left + 1, grid->viewport()->width() - 4 * GetParam().columns);
}

INSTANTIATE_TEST_SUITE_P(Windows, AdvertisementGrid,
                         ::testing::Values(GridCase{QSize(500, 600), 1}, GridCase{QSize(800, 600), 2},
                                           GridCase{QSize(1600, 1000), 3}));

// The goals read in the user's language; the stored text is the fixed one the players' goal is compared
// with.
TEST_F(ManageAdsTest, GoalChoicesReadInTheLanguageAndStoreTheFixedText) {
    auto* screen = open();
    m_picked = m_picture;
    for (const char* locale : {"en", "ar"}) {
        m_localization->setLocale(QString::fromLatin1(locale));
        QStringList shown;
        answerDialog([&shown](AdEditorDialog* dialog) {
            for (int i = 0; i < dialog->goalChoice()->count(); ++i)
                shown << dialog->goalChoice()->itemText(i);
            dialog->goalChoice()->setCurrentIndex(3);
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
                for (QPushButton* button : {dialog->confirmButton(), dialog->cancelButton()}) {
                    const QRect shown(button->mapTo(dialog->card(), QPoint()), button->size());
                    EXPECT_TRUE(card.contains(shown)) << locale;
                }
                const int room = 8;  // logical pixels of text padding, at least
                for (QLineEdit* edit : dialog->findChildren<QLineEdit*>()) {
                    if (!edit->isVisibleTo(dialog) || edit->parent() == nullptr ||
                        qobject_cast<QComboBox*>(edit->parentWidget()))
                        continue;
                    edit->setText(QStringLiteral("1234567890 a value long enough to run past either edge"));
                    scroll->ensureWidgetVisible(edit);
                    QCoreApplication::processEvents();
                    const QRect inViewport(edit->mapTo(scroll->viewport(), QPoint()), edit->size());
                    EXPECT_GE(inViewport.left(), 0) << locale;
                    EXPECT_LE(inViewport.right(), scroll->viewport()->width() - 1) << locale;
                    const QScrollBar* bar = scroll->verticalScrollBar();
                    if (bar->isVisible()) {
                        const QRect barRect(bar->mapTo(dialog, QPoint()), bar->size());
                        const QRect editRect(edit->mapTo(dialog, QPoint()), edit->size());
                        const int gap = barRect.left() >= editRect.right()
                                            ? barRect.left() - editRect.right()
                                            : editRect.left() - barRect.right();
                        EXPECT_GE(gap, 4) << locale;
                    }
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
        m_navigator->resize(800, 600);
        await(screen->openAdDialog(model));
        EXPECT_GE(checked, 7) << locale;
    }
}

}  // namespace
