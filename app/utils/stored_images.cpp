/*
 * Turns a picked file's name into a safe storage name. It then uploads the file under a folder,
 * with a millisecond stamp in front of that name, and answers its download address. The same file
 * store also tells its own download addresses apart and deletes a file by one. The upload and the
 * removal are coroutines that wait on the store.
 */
#include "app/utils/stored_images.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <algorithm>

#include "platform/plugins/cloud_storage/client/storage.h"
#include "platform/toolkit/clock.h"

namespace torvel {

QString sanitizeStorageFileName(const QString& fileName) {
    // Only the last part of the path is kept, so a name that carries folders loses them.
    QString base = QFileInfo(fileName).fileName();
    QString clean;
    clean.reserve(base.size());
    for (const QChar c : base) {
        const bool plain = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') ||
                           c == QLatin1Char('-') || c == QLatin1Char('_');
        clean.append(plain ? c : QLatin1Char('_'));
    }
    // Leading dots are removed, so "..png" becomes "png" and "..." becomes empty, which ends up as
    // "logo" further down.
    while (clean.startsWith(QLatin1Char('.')))
        clean.remove(0, 1);
    constexpr int kMaxLength = 100;
    if (clean.size() > kMaxLength) {
        const int dot = clean.lastIndexOf(QLatin1Char('.'));
        // An extension is kept only when it is at most 10 characters, dot included. A
        // 120-character name ending in ".png" keeps its first 96 characters plus ".png", exactly
        // 100. A longer tail is cut along with the rest of the name.
        const QString extension = dot > 0 && clean.size() - dot <= 10 ? clean.mid(dot) : QString();
        clean = clean.left(kMaxLength - extension.size()) + extension;
    }
    // A name whose stem holds no letter or digit says nothing: it becomes "logo" with its extension.
    const int dot = clean.lastIndexOf(QLatin1Char('.'));
    // Examples: "___.png" becomes "logo.png", and "_.__" becomes "logo", because its extension
    // holds no letter or digit either.
    const QString stem = dot > 0 ? clean.left(dot) : (dot == 0 ? QString() : clean);
    QString extension = dot >= 0 ? clean.mid(dot) : QString();
    auto hasWordCharacter = [](const QString& text) {
        return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); });
    };
    if (!hasWordCharacter(stem)) {
        if (!hasWordCharacter(extension))
            extension.clear();
        return QStringLiteral("logo") + extension;
    }
    return clean;
}

QCoro::Task<QString> uploadImage(QString folder, QString localFile) {
    // Example: the folder "gym_logos/" and a file named "My Logo.png", uploaded at 1234 ms, give
    // "gym_logos/1234_My_Logo.png". The stamp keeps two uploads of the same name apart unless they
    // fall in the same millisecond.
    const QString path = folder + QString::number(platform::toolkit::Clock::now().toMSecsSinceEpoch()) +
                         QLatin1Char('_') + sanitizeStorageFileName(QFileInfo(localFile).fileName());
    // The content type comes from the MIME database, which looks at the file's name and may also
    // read its content.
    const QString contentType = QMimeDatabase().mimeTypeForFile(localFile).name();
    const cloud::StorageReference reference = cloud::Storage::instance().ref(path);
    co_await reference.putFile(localFile, contentType);
    // The download address is asked for only once putFile has finished, so it names a file that is
    // already stored.
    co_return co_await reference.downloadUrl();
}

bool isStoredImage(const QString& url) {
    // An empty address is rejected before the store is asked.
    return !url.isEmpty() && cloud::Storage::instance().isDownloadAddress(url);
}

QCoro::Task<> removeStoredImage(QString url) {
    const cloud::StorageReference reference = co_await cloud::Storage::instance().refFromUrl(url);
    co_await reference.remove();
}

}  // namespace torvel
