/*
 * Holds the one check that both the module client and the native URL launcher run before anything
 * reaches the desktop: the common scheme list, a file-existence test and the per-scheme rule in
 * isLaunchable.
 */
#include "platform/plugins/url_launcher/launch_rules.h"

#include <QFileInfo>

namespace platform::plugins {

const QStringList& commonLaunchSchemes() {
    static const QStringList schemes = {QStringLiteral("https"), QStringLiteral("http"),
                                        QStringLiteral("mailto"), QStringLiteral("tel"),
                                        QStringLiteral("sms")};
    return schemes;
}

bool isRegularFile(const QString& path) {
    const QFileInfo info(path);
    return !path.isEmpty() && info.exists() && info.isFile();
}

bool isLaunchable(const QUrl& url, const QStringList& allowedSchemes) {
    // An empty, malformed or relative address is refused before any scheme is looked at; for
    // example "//host/page" has no scheme and stops here.
    if (url.isEmpty() || !url.isValid() || url.isRelative())
        return false;
    const QString scheme = url.scheme().toLower();
    if (!allowedSchemes.contains(scheme, Qt::CaseInsensitive))
        return false;
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    if (scheme == QLatin1String("file"))
        return isRegularFile(url.toLocalFile());
    // tel:, sms:, mailto: and app links need something after the scheme.
    return !url.toString(QUrl::RemoveScheme).isEmpty();
}

}  // namespace platform::plugins
