#pragma once
// Hands addresses and files to the desktop's external applications, through the URL launcher's native
// half. Every launch names the schemes it is willing to open, so an address that came from a document
// (an advertisement's target, a message link) can never start an arbitrary handler; the native half
// applies the same rule again. The opener that actually reaches the desktop can be replaced, so tests
// open nothing for real.

#include <qcoro/qcorotask.h>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

namespace platform::plugins {

class UrlLauncher {
  public:
    using Opener = std::function<bool(const QUrl&)>;

    // The schemes `canLaunch` accepts unless told otherwise: web pages, mail, calls and text messages.
    static const QStringList& commonSchemes();

    // Opens the address with its external application when it is a valid address whose scheme is in
    // `allowedSchemes` (compared without case). A web address needs a host; a file address needs an
    // existing regular file. Answers whether the desktop took it; false opens nothing, and so does a
    // missing native half.
    static QCoro::Task<bool> launch(QUrl url, QStringList allowedSchemes);
    static QCoro::Task<bool> launch(QString address, QStringList allowedSchemes);

    // Whether `launch` with the same schemes would hand the address over.
    static bool canLaunch(const QUrl& url, const QStringList& allowedSchemes = commonSchemes());

    // Opens an existing regular file with its default application; anything else opens nothing.
    static QCoro::Task<bool> openFile(QString localPath);

    // Replaces the native half's opener (QDesktopServices::openUrl); an empty one puts it back.
    static void setOpener(Opener opener);
};

}  // namespace platform::plugins
