// The advertisement's picture: stored with it as a JPEG at quality 80, replaced only once the document no
// longer names the old one, deleted with it.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <algorithm>
#include <vector>

#include "app/screens/admin/ad_card_delegate.h"
#include "platform/toolkit/dialogs.h"
#include "tests/app/screens/admin/ads/manage_ads_fixture.h"
#include "tests/support/wait_for.h"

using platform::engine::EncodableValue;
using torvel::AdEditorDialog;
using torvel::ManageAdsScreen;

namespace {

// The picker returns m_picked, so pointing it at the fixture's poster is what gives the new
// advertisement a picture; chooseGym(1) selects the same entry that gymChoices()[1] names.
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
        // Three entries: "all", then North and South, so activated(2) selects South, the value
        // targetBranch must hold below.
        ASSERT_EQ(dialog->branchChoice()->count(), 3);
        emit dialog->branchChoice()->activated(2);
    });
    await(screen->openAdDialog());

    const auto stored = ads();
    ASSERT_EQ(stored.size(), 1u);
    const auto& data = stored[0].data;
    EXPECT_EQ(EncodableValue(data)["title"], EncodableValue("Summer offer"));
    EXPECT_EQ(EncodableValue(data)["priority"], EncodableValue(std::int64_t{5}));
    // minAge and clicks were never typed, so they are stored as zero.
    EXPECT_EQ(EncodableValue(data)["minAge"], EncodableValue(std::int64_t{0}));
    EXPECT_EQ(EncodableValue(data)["clicks"], EncodableValue(std::int64_t{0}));
    EXPECT_EQ(EncodableValue(data)["targetTenantId"], EncodableValue("gym1"));
    EXPECT_EQ(EncodableValue(data)["targetBranch"], EncodableValue("South"));
    const QString image = QString::fromStdString(EncodableValue(data)["imageUrl"].as<std::string>());
    EXPECT_TRUE(fileExists(image));
    EXPECT_EQ(messageText(), platform::toolkit::tr(QStringLiteral("ad_added_success")));
    // The list follows the store live, so the new row appears only after a wait.
    EXPECT_TRUE(testsupport::waitFor([&] { return screen->model()->rowCount() == 1; }));
    EXPECT_FALSE(screen->isSaving());
    // A saved form starts over.
    EXPECT_EQ(screen->form().title, QString());
}

// The luminance quantisation table of a JPEG file, in any order, or nothing when it has none.
std::vector<int> luminanceTable(const QByteArray& jpeg) {
    // Bytes are read as unsigned so the comparison with 0xFF and the shifts below work on 0…255.
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(jpeg.at(i)); };
    // Offset 2 skips the two-byte start-of-image marker; each segment then starts with 0xFF, a
    // marker byte and a big-endian length that counts itself but not the marker.
    qsizetype at = 2;
    while (at + 4 <= jpeg.size() && byte(at) == 0xFF) {
        const int marker = byte(at + 1);
        const qsizetype length = (byte(at + 2) << 8) | byte(at + 3);
        // After the start of scan only compressed data follows, so no table can come later.
        if (marker == 0xDA)
            break;
        if (marker == 0xDB) {
            // A quantisation segment may hold several tables back to back: a byte with precision
            // in the high nibble and table id in the low nibble, then 64 one-byte or 64 two-byte
            // entries. Id 0 is the luminance table.
            for (qsizetype table = at + 4; table < at + 2 + length;) {
                const bool wide = (byte(table) >> 4) != 0;
                const int id = byte(table) & 0x0F;
                std::vector<int> values;
                for (int i = 0; i < 64; ++i)
                    values.push_back(wide ? (byte(table + 1 + 2 * i) << 8) | byte(table + 2 + 2 * i)
                                          : byte(table + 1 + i));
                if (id == 0)
                    return values;
                // Example: an 8-bit table takes 1 + 64 = 65 bytes, so a segment holding two tables
                // has length 2 + 130 = 132.
                table += 1 + (wide ? 128 : 64);
            }
        }
        // The length counts its own two bytes, so adding the two marker bytes reaches the next
        // segment.
        at += 2 + length;
    }
    // Empty when the scan begins, or the bytes run out, before a table with id 0.
    return {};
}

// The table an encoder writes at `quality` (1 … 100): JPEG's standard luminance table, scaled as the
// reference encoder scales it.
std::vector<int> standardLuminanceTable(int quality) {
    static const int kStandard[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                      14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                      18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                      49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
    // Below 50 the scale grows and above 50 it shrinks. At 80 the scale is 40, so the first entry
    // 16 becomes (16 × 40 + 50) / 100 = 6. At 90 the scale is 20 and it becomes 3; at 25 the scale
    // is 200 and it becomes 32.
    const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
    std::vector<int> values;
    for (int value : kStandard)
        values.push_back(std::clamp((value * scale + 50) / 100, 1, 255));
    return values;
}

// luminanceTable gives the entries in the file's order, which need not match kStandard's, so both
// sides are sorted before they are compared.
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
    // A fixed seed gives the same grain on every run. bounded(-12, 13) yields −12…12, which is
    // added to all three channels from row 20 down, and it also makes those pixels opaque.
    QRandomGenerator grain(7);
    for (int y = 20; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x) {
            const QColor c = photo.pixelColor(x, y);
            const int n = grain.bounded(-12, 13);
            photo.setPixelColor(x, y,
                                QColor(std::clamp(c.red() + n, 0, 255), std::clamp(c.green() + n, 0, 255),
                                       std::clamp(c.blue() + n, 0, 255)));
        }
    // The top 20 rows become fully transparent, so the stored JPEG, which has no alpha, must show
    // what they turn into.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixelColor(x, y, QColor(0, 0, 0, 0));
    // The name has a space and a png extension; the stored URL is expected to carry an underscore
    // and a jpg extension instead.
    m_picked = m_dir.filePath(QStringLiteral("holiday photo.png"));
    ASSERT_TRUE(photo.save(m_picked));

    auto* screen = open();
    answerDialog([](AdEditorDialog* dialog) { type(dialog->titleField(), QStringLiteral("Photo")); });
    await(screen->openAdDialog());
    const auto stored = ads();
    ASSERT_EQ(stored.size(), 1u);
    const QString url = QString::fromStdString(EncodableValue(stored[0].data)["imageUrl"].as<std::string>());
    EXPECT_TRUE(url.contains(QStringLiteral("holiday_photo.jpg"))) << url.toStdString();
    // refFromUrl resolves to a storage reference and getData to its bytes, hence the two awaits.
    const QByteArray bytes = await(await(cloud::Storage::instance().refFromUrl(url)).getData());

    ASSERT_TRUE(bytes.startsWith("\xFF\xD8")) << "not a JPEG file";
    // The quality-80 table matches and the quality-90 one does not, so the check tells the
    // encoder's quality apart from a close neighbour.
    EXPECT_EQ(sorted(luminanceTable(bytes)), sorted(standardLuminanceTable(80)));
    EXPECT_NE(sorted(luminanceTable(bytes)), sorted(standardLuminanceTable(90)));
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(bytes, "JPEG"));
    ASSERT_EQ(decoded.size(), photo.size());
    // The picture survives the encoding; the transparent band turns white, not black.
    long difference = 0;
    // Sampling starts at row 40, clear of the transparent band and its edge, on a 7-pixel grid.
    for (int y = 40; y < photo.height(); y += 7)
        for (int x = 0; x < photo.width(); x += 7)
            difference += std::abs(qGray(decoded.pixel(x, y)) - qGray(photo.pixel(x, y)));
    // Rows 40…194 and columns 0…315 in steps of 7 give 23 × 46 = 1058 samples, so the mean grey
    // difference must stay below 8 levels.
    const long samples = ((photo.height() - 40 + 6) / 7) * ((photo.width() + 6) / 7);
    EXPECT_LT(difference / samples, 8);
    EXPECT_GT(qGray(decoded.pixel(160, 5)), 245);

    // A file that is no picture stops the save with a message; nothing is stored.
    m_picked = m_dir.filePath(QStringLiteral("notes.png"));
    QFile notes(m_picked);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not a picture");
    notes.close();
    // An empty fill confirms the dialog as it is, so the save reaches the unreadable file.
    answerDialog({});
    await(screen->openAdDialog());
    EXPECT_EQ(ads().size(), 1u);
    // Only the start is compared, against the failure text filled with an empty error.
    EXPECT_TRUE(latestMessage().startsWith(
        platform::toolkit::tr(QStringLiteral("save_failed_error"), {{QStringLiteral("error"), QString()}})));
}

TEST_F(ManageAdsTest, ReplacedPictureGoesOnlyAfterTheDocumentNoLongerNamesIt) {
    auto* screen = open();
    // storeFile puts a file in storage and returns the URL that the document then names.
    const QString oldImage = storeFile(QStringLiteral("ads/old.png"));
    setDocument("ads/a1",
                {{"title", "Old"}, {"imageUrl", oldImage.toStdString()}, {"clicks", std::int64_t{12}}});
    // The model is read before the document is removed, so the dialog edits an advertisement that
    // no longer exists.
    const auto model = torvel::models::AdModel::fromMap(
        await(cloud::Store::instance().doc("ads/a1").get()).data, QStringLiteral("a1"));

    // The edit fails (the advertisement was deleted meanwhile): the old picture must stay.
    await(cloud::Store::instance().doc("ads/a1").remove());
    answerDialog([this](AdEditorDialog* dialog) {
        // The picker now returns the poster, and pickImage runs inside the dialog, so the edit
        // carries a new picture.
        torvel::setImagePickerForTesting([this](QWidget*) { return m_picture; });
        await(dialog->pickImage());
    });
    // The update of the removed document fails, and the old picture is still in storage
    // afterwards.
    await(screen->openAdDialog(model));
    EXPECT_TRUE(fileExists(oldImage));
    EXPECT_TRUE(messageText().startsWith(QStringLiteral("خطأ: ")));

    // The same edit on a stored advertisement replaces the picture and keeps the players' clicks.
    setDocument("ads/a1",
                {{"title", "Old"}, {"imageUrl", oldImage.toStdString()}, {"clicks", std::int64_t{12}}});
    // The dialog driver and the picker set above are still in place, so this call repeats the same
    // edit with a new picture.
    await(screen->openAdDialog(model));
    const auto data = await(cloud::Store::instance().doc("ads/a1").get()).data;
    const QString newImage = QString::fromStdString(EncodableValue(data)["imageUrl"].as<std::string>());
    EXPECT_NE(newImage, oldImage);
    EXPECT_TRUE(fileExists(newImage));
    // Once the document names the new picture, the old file is gone.
    EXPECT_FALSE(fileExists(oldImage));
    // The stored click count survives the edit.
    EXPECT_EQ(EncodableValue(data)["clicks"], EncodableValue(std::int64_t{12}));
}

TEST_F(ManageAdsTest, DeletesTheAdvertisementWithItsPicture) {
    auto* screen = open();
    const QString image = storeFile(QStringLiteral("ads/gone.png"));
    setDocument("ads/stored", {{"title", "A"}, {"imageUrl", image.toStdString()}});
    // A URL that storage does not hold.
    setDocument("ads/outside", {{"title", "B"}, {"imageUrl", "https://cdn.example/b.png"}});
    const QString missing = storeFile(QStringLiteral("ads/missing.png"));
    setDocument("ads/missing", {{"title", "C"}, {"imageUrl", missing.toStdString()}});
    // The file is removed from storage directly, so this document names a picture that no longer
    // exists.
    await(await(cloud::Storage::instance().refFromUrl(missing)).remove());

    platform::toolkit::DialogScript script;
    // Each answer serves the next confirmation; false refuses it, so nothing is deleted.
    script.answer(false);
    await(screen->deleteAd(QStringLiteral("stored"), image));
    EXPECT_EQ(ads().size(), 3u);
    ASSERT_EQ(script.asked().size(), 1);
    EXPECT_EQ(script.asked()[0].tone, platform::toolkit::ConfirmTone::Destructive);

    script.answer(true);
    await(screen->deleteAd(QStringLiteral("stored"), image));
    EXPECT_FALSE(fileExists(image));
    script.answer(true);
    // A picture outside storage does not stop the deletion, and the success message appears.
    await(screen->deleteAd(QStringLiteral("outside"), QStringLiteral("https://cdn.example/b.png")));
    EXPECT_EQ(messageText(), platform::toolkit::tr(QStringLiteral("ad_deleted_success")));
    // A picture that can no longer be found stops the deletion: the advertisement stays listed.
    script.answer(true);
    await(screen->deleteAd(QStringLiteral("missing"), missing));
    const auto left = ads();
    ASSERT_EQ(left.size(), 1u);
    // Only the advertisement whose picture could not be removed remains; the other two are gone.
    EXPECT_EQ(left[0].id, "missing");
}

}  // namespace
