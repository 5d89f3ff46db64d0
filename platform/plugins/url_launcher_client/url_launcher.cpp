#include "platform/plugins/url_launcher_client/url_launcher.h"

#include <QDesktopServices>
#include <QFileInfo>

namespace platform::plugins {

namespace {

UrlLauncher::Opener& opener() {
    static UrlLauncher::Opener current;
    return current;
}

bool openWithDesktop(const QUrl& url) {
    if (opener())
        return opener()(url);
    return QDesktopServices::openUrl(url);
}

bool isRegularFile(const QString& path) {
    const QFileInfo info(path);
    return !path.isEmpty() && info.exists() && info.isFile();
}

}  // namespace

const QStringList& UrlLauncher::commonSchemes() {
    static const QStringList schemes = {QStringLiteral("https"), QStringLiteral("http"),
                                        QStringLiteral("mailto"), QStringLiteral("tel"),
                                        QStringLiteral("sms")};
    return schemes;
}

bool UrlLauncher::canLaunch(const QUrl& url, const QStringList& allowedSchemes) {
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

bool UrlLauncher::launch(const QUrl& url, const QStringList& allowedSchemes) {
    return canLaunch(url, allowedSchemes) && openWithDesktop(url);
}

bool UrlLauncher::launch(const QString& address, const QStringList& allowedSchemes) {
    return launch(QUrl(address, QUrl::StrictMode), allowedSchemes);
}

bool UrlLauncher::openFile(const QString& localPath) {
    if (!isRegularFile(localPath))
        return false;
    return openWithDesktop(QUrl::fromLocalFile(QFileInfo(localPath).absoluteFilePath()));
}

void UrlLauncher::setOpener(Opener replacement) {
    opener() = std::move(replacement);
}

}  // namespace platform::plugins
