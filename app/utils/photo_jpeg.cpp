/*
 * Reads a picked picture, shrinks it to fit a square of the given side, and re-encodes it as JPEG
 * into memory. A failed read and a failed write throw the same translated error.
 */
#include "app/utils/photo_jpeg.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <stdexcept>

#include "platform/toolkit/localization.h"

namespace torvel {

QByteArray photoJpeg(const QString& localFile, int largestSide, int quality) {
    const auto refused = [] {
        return std::runtime_error(platform::toolkit::tr(QStringLiteral("err_not_an_image")).toStdString());
    };
    QImageReader reader(localFile);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        throw refused();
    // Only larger pictures shrink. At the default side a 1600 × 1200 photo becomes 800 × 600,
    // while a 640 × 480 one keeps its size.
    if (image.width() > largestSide || image.height() > largestSide)
        image = image.scaled(largestSide, largestSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The conversion to RGB32 drops any alpha channel before encoding, since JPEG stores none.
    if (!image.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPEG", quality))
        throw refused();
    return bytes;
}

}  // namespace torvel
