#pragma once
// What may be handed to the desktop's external applications: the one rule the URL launcher's native half
// applies, and that its module client answers `canLaunch` with.

#include <QString>
#include <QStringList>
#include <QUrl>

namespace platform::plugins {

// Web pages, mail, calls and text messages.
const QStringList& commonLaunchSchemes();

// A valid absolute address whose scheme is in `allowedSchemes` (compared without case). A web address
// needs a host; a file address an existing regular file; any other something after its scheme.
bool isLaunchable(const QUrl& url, const QStringList& allowedSchemes);

// An existing regular file.
bool isRegularFile(const QString& path);

}  // namespace platform::plugins
