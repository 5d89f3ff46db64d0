#pragma once
// A picked photo made ready for the file store: read (turned upright as the camera recorded it), shrunk to
// fit a square when larger, and written again as JPEG, whatever format and size the picked file had.

#include <QByteArray>
#include <QString>

namespace torvel {

inline constexpr int kPhotoLargestSide = 800;
inline constexpr int kPhotoQuality = 50;

// The JPEG bytes of `localFile`, at most `largestSide` pixels wide and high; throws std::runtime_error
// with the translation of "err_not_an_image" when the file is no readable picture.
QByteArray photoJpeg(const QString& localFile, int largestSide = kPhotoLargestSide,
                     int quality = kPhotoQuality);

}  // namespace torvel
