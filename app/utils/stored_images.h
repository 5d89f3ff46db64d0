#pragma once
// Pictures kept in the cloud file store: a picked file uploaded under a folder with a unique, safe name,
// and a stored picture removed by its download address.

#include <qcoro/qcorotask.h>
#include <QString>

namespace torvel {

// A picked file's name made safe as the last part of a storage path: only letters, digits, ".", "-" and
// "_" remain (anything else becomes "_"), no leading dots, at most 100 characters with the extension
// kept; "logo" when nothing usable is left.
QString sanitizeStorageFileName(const QString& fileName);

// Uploads `localFile` to `folder` (ending in "/") followed by the milliseconds since the epoch, "_" and the
// file's safe name; answers its download address. Throws when the upload fails.
QCoro::Task<QString> uploadImage(QString folder, QString localFile);

// True for the file store's own download addresses; only those are ever deleted.
bool isStoredImage(const QString& url);

// Deletes the stored file behind a download address; throws when it cannot be deleted.
QCoro::Task<> removeStoredImage(QString url);

}  // namespace torvel
