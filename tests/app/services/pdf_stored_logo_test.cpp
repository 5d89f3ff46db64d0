// The logos of the PDFs come through the real loaders: a gym form stores every logo in the file store, so
// the report must read such an address, and must never write its token to the log.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QtGlobal>

#include "app/services/pdf_service_gym.h"
#include "app/services/pdf_sources.h"
#include "platform/plugins/url_launcher_client/url_launcher.h"
#include "tests/app/services/media_backend.h"
#include "tests/app/services/pdf_test_tools.h"

namespace {

QStringList g_log;
QtMessageHandler g_previous = nullptr;

// Keeps every message for the token check, then passes it on to the handler that was active
// before.
void captureLog(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    g_log << message;
    if (g_previous)
        g_previous(type, context, message);
}

// Encodes a filled square image as PNG bytes, the same form a gym form uploads.
QByteArray pngOf(const QColor& color, int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class StoredLogoTest : public MediaBackend {
  protected:
    // The capture handler is installed after the backend is up and removed before it is torn down.
    // The opener accepts every URL so saving the report never fails at the opening step.
    void SetUp() override {
        MediaBackend::SetUp();
        g_log.clear();
        g_previous = qInstallMessageHandler(captureLog);
        platform::plugins::UrlLauncher::setOpener([](const QUrl&) { return true; });
    }
    void TearDown() override {
        qInstallMessageHandler(g_previous);
        platform::plugins::UrlLauncher::setOpener({});
        MediaBackend::TearDown();
    }

    std::optional<QString> saveReport(const QString& logo) {
        // Uses the standard sources, so the logo goes through the real loaders rather than a test
        // stub.
        torvel::PdfSources sources = torvel::PdfSources::standard(pdf_testing::assetsFolder());
        return await(torvel::PdfServiceGym::saveSummaryReport(
            QStringLiteral("نادي القوة"), QDateTime(QDate(2025, 3, 31), QTime(23, 59)), {}, logo,
            QStringLiteral("تقرير"), QDateTime(QDate(2025, 3, 1), QTime(0, 0)), sources));
    }
};

TEST_F(StoredLogoTest, AStoredLogoLoadsThroughBothLoaders) {
    // Both loaders must read a stored address: the cached one answers an optional image, the other
    // a plain image, and both must keep the 48 by 48 size.
    const QString address = storeFile(QStringLiteral("gym_logos/1700000000000_logo.png"), pngOf(Qt::red, 48));
    const auto image = await(torvel::loadCachedImage(address));
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->size(), QSize(48, 48));
    EXPECT_EQ(image->pixelColor(10, 10), QColor(Qt::red));
    const QImage fallback = await(torvel::loadPictureImage(address));
    EXPECT_EQ(fallback.size(), QSize(48, 48));
}

TEST_F(StoredLogoTest, TheReportCarriesTheStoredLogo) {
    if (!pdf_testing::haveTools({QStringLiteral("pdfimages")}))
        GTEST_SKIP() << "poppler-utils missing";
    const QString address =
        storeFile(QStringLiteral("gym_logos/1700000000001_logo.png"), pngOf(Qt::blue, 64));
    const auto path = saveReport(address);
    ASSERT_TRUE(path);
    const QString images =
        pdf_testing::run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), *path}).value_or(QString());
    // The listing has two header lines; every further line is one image of the document.
    EXPECT_GE(images.trimmed().split(QLatin1Char('\n')).size(), 3) << images;
}

TEST_F(StoredLogoTest, AMissingLogoNeverLogsItsToken) {
    const QString address =
        storeFile(QStringLiteral("gym_logos/1700000000002_logo.png"), pngOf(Qt::green, 8));
    // The stored address carries its token in the query part; the test needs that token to be
    // present.
    const QString token = QUrl(address).query();
    ASSERT_FALSE(token.isEmpty());
    // Removing the stored object makes the address fail, which should drive the loader into its
    // logging path.
    await(await(cloud::Storage::instance().refFromUrl(address)).remove());
    EXPECT_FALSE(await(torvel::loadCachedImage(address)).has_value());
    // Not an image at all: bytes that are no picture are refused the same way.
    const QString text =
        storeFile(QStringLiteral("gym_logos/1700000000003_logo.png"), QByteArray("not a picture"));
    EXPECT_FALSE(await(torvel::loadCachedImage(text)).has_value());
    // Logging must actually happen, so the absence of tokens below is not just the absence of any
    // log.
    ASSERT_FALSE(g_log.isEmpty());
    for (const QString& line : g_log) {
        EXPECT_FALSE(line.contains(token)) << line;
        EXPECT_FALSE(line.contains(QUrl(text).query())) << line;
    }
}

}  // namespace
