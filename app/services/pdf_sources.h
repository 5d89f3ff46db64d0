#pragma once
// Where the PDF documents get what their callers do not pass: the installation's assets folder and web-app
// address, the stored days and player of a program, and the gym's logo. The standard sources read the
// document store and fetch logos through a disk-cached download; tests hand in their own.

#include <qcoro/qcorotask.h>
#include <QImage>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "platform/engine/encodable_value.h"

namespace torvel {

struct PdfSources {
    // The folder holding fonts/Amiri-Regular.ttf and fonts/Amiri-Bold.ttf.
    QString assetsFolder;
    // Scheme and host of the web app that shows a program; the QR link starts with it.
    QString webAppBaseAddress;
    // The `daily_workouts` documents of a program ordered by `dayIndex`. A failure throws.
    std::function<QCoro::Task<std::vector<platform::engine::EncodableMap>>(QString programId)> readDays;
    // The `players` document, nothing when it does not exist. A failure throws.
    std::function<QCoro::Task<std::optional<platform::engine::EncodableMap>>(QString playerId)> readPlayer;
    // The image behind a logo address, nothing when it cannot be had.
    std::function<QCoro::Task<std::optional<QImage>>(QString address)> loadImage;

    // The document store, the disk-cached download and the installation's `webAppBaseAddress` option.
    static PdfSources standard(const QString& assetsFolder);
};

// The logo behind `address` through `sources`, nothing when there is no address or no image (a failure is
// logged, without the address: it may carry an access token).
QCoro::Task<std::optional<QImage>> loadLogo(PdfSources sources, std::optional<QString> address);

// The picture behind a logo address: a file-store address is read from the store's copy, an http(s)
// address is fetched through a download cache in the app data folder, a local file is read; when that
// fails, the screens' picture loader is asked in its turn. Nothing when both fail. Addresses are never
// logged: a file-store address carries its access token.
QCoro::Task<std::optional<QImage>> loadCachedImage(QString address);
// The screens' picture loader, answered as an image (null when the picture cannot be had).
QCoro::Task<QImage> loadPictureImage(QString address);

}  // namespace torvel
