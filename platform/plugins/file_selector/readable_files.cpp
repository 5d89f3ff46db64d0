#include "platform/plugins/file_selector/readable_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

#include <cerrno>
#include <mutex>

#include "platform/plugins/common/serial_worker.h"
#include "platform/plugins/platform_folders/platform_folders.h"

namespace platform::plugins {

namespace {

std::mutex picksMutex;

QSet<QString>& picks() {
    static QSet<QString> paths;
    return paths;
}

// The path with every link resolved, or an empty text when it does not exist.
QString resolved(const QString& path) {
    return path.isEmpty() ? QString() : QFileInfo(path).canonicalFilePath();
}

bool isInside(const QString& path, const QString& folderOrFile) {
    const QString root = resolved(folderOrFile);
    return !root.isEmpty() && (path == root || path.startsWith(root + u'/'));
}

bool isPicked(const QString& path) {
    std::lock_guard lock(picksMutex);
    return picks().contains(path);
}

// The program's own folders.
QStringList ownFolders() {
    return {PlatformFolders::appDataFolder(), PlatformFolders::temporaryFolder(),
            QStandardPaths::writableLocation(QStandardPaths::CacheLocation)};
}

[[noreturn]] void refuse(const QString& path) {
    throw ChannelError("unauthorized",
                       QStringLiteral("the file %1 was not picked by the user and is not in the "
                                      "program's own folders")
                           .arg(path)
                           .toStdString());
}

[[noreturn]] void unreadable(const QString& path) {
    throw ChannelError("invalid-argument",
                       QStringLiteral("cannot read the local file %1").arg(path).toStdString());
}

}  // namespace

void ReadableFiles::recordPicked(const QString& path) {
    const QString real = resolved(path);
    if (real.isEmpty())
        return;
    std::lock_guard lock(picksMutex);
    picks().insert(real);
}

void ReadableFiles::forgetPicks() {
    std::lock_guard lock(picksMutex);
    picks().clear();
}

QByteArray ReadableFiles::read(const QString& path, const QStringList& excluded) {
    const QString real = resolved(path);
    if (real.isEmpty())
        unreadable(path);
    for (const QString& private_ : excluded) {
        if (isInside(real, private_))
            refuse(path);
    }
    const QStringList folders = ownFolders();
    const bool own = std::any_of(folders.begin(), folders.end(),
                                 [&real](const QString& folder) { return isInside(real, folder); });
    if (!own && !isPicked(real))
        refuse(path);

    // The resolved path is opened without following a link put there since the check.
    const int fd = ::open(QFile::encodeName(real).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        unreadable(path);
    QFile file;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        unreadable(path);
    }
    // Uploads are photos and documents of a few megabytes; reading them whole keeps one write path.
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        unreadable(path);
    return bytes;
}

}  // namespace platform::plugins
