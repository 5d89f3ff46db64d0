/*
 * Holds one assets folder for the whole process in a function-local static; assetPath joins
 * relative asset names onto it.
 */
#include "app/utils/assets.h"

namespace torvel {

namespace {
QString& folder() {
    static QString value;
    return value;
}
}  // namespace

void setAssetsFolder(const QString& value) {
    folder() = value;
}

QString assetsFolder() {
    return folder();
}

QString assetPath(const QString& relativePath) {
    QString relative = relativePath;
    // A leading "assets/" is 7 characters, so "assets/a.png" becomes "<folder>/a.png".
    if (relative.startsWith(QLatin1String("assets/")))
        relative.remove(0, 7);
    return folder() + QLatin1Char('/') + relative;
}

}  // namespace torvel
