#pragma once
// The local files native code may read on the module's behalf (a file upload names one). A file qualifies
// when the user picked it through the file selector during this run of the program, or when it lies inside
// the program's own data, cache or temporary folder; never when it lies inside one of the excluded paths the
// caller names (the backend's data folder, the service credential, the settings file). Paths are compared
// once links are resolved, so a link cannot lend a file another place.
//
// The list lives in the host process, filled by the file selector's native half; the module cannot add to
// it.

#include <QString>
#include <QStringList>

namespace platform::plugins {

class ReadableFiles {
  public:
    static void recordPicked(const QString& path);
    // Forgets every pick (tests).
    static void forgetPicks();

    // The file opened for reading: a descriptor the caller closes. Throws ChannelError "unauthorized" for a
    // file that does not qualify, and "invalid-argument" for one that cannot be read or is not a regular
    // file. The resolved path is opened one folder at a time, following no link, so nothing put in its way
    // since the check can lend it another file.
    static int open(const QString& path, const QStringList& excluded);
};

}  // namespace platform::plugins
