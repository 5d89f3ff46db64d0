/*
 * Decides which local files may be opened for the module, and opens them. A file qualifies through
 * the process-wide set of user-picked canonical paths, guarded by a mutex, or by lying in the
 * program's own folders, unless it lies inside a path the caller excludes. open resolves the path
 * and refuses unqualified or excluded files with "unauthorized". It then reopens the resolved path
 * one part at a time without following links and accepts only regular files.
 */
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
    // A function-local static, so the set exists on first use; every access holds picksMutex.
    static QSet<QString> paths;
    return paths;
}

// The path with every link resolved, or an empty text when it does not exist.
QString resolved(const QString& path) {
    return path.isEmpty() ? QString() : QFileInfo(path).canonicalFilePath();
}

bool isInside(const QString& path, const QString& folderOrFile) {
    const QString root = resolved(folderOrFile);
    // The trailing slash keeps a sibling such as /data/appx from counting as inside /data/app. A
    // root that cannot be resolved matches nothing.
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
    // Nonexistent paths are not recorded, and stored paths are canonical, so open compares like
    // with like.
    if (real.isEmpty())
        return;
    std::lock_guard lock(picksMutex);
    picks().insert(real);
}

void ReadableFiles::forgetPicks() {
    std::lock_guard lock(picksMutex);
    picks().clear();
}

// Opens the absolute, link-free path `real` one part at a time with no link followed anywhere on the way.
static int openWithoutLinks(const QString& real) {
    // For /home/u/a.png the parts are home, u and a.png; only a.png is opened without O_DIRECTORY.
    // Each step closes the folder it came from. A failed openat leaves -1, which ends the loop and
    // is returned. O_NOFOLLOW makes any link met on the way fail the open.
    int folder = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const QStringList parts = real.split(u'/', Qt::SkipEmptyParts);
    for (qsizetype i = 0; folder >= 0 && i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        const int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (last ? 0 : O_DIRECTORY);
        const int next = ::openat(folder, QFile::encodeName(parts[i]).constData(), flags);
        ::close(folder);
        folder = next;
    }
    return folder;
}

int ReadableFiles::open(const QString& path, const QStringList& excluded) {
    const QString real = resolved(path);
    // A missing file fails as unreadable before any permission check.
    if (real.isEmpty())
        unreadable(path);
    // Exclusions are checked first, so an excluded path inside an own folder is still refused.
    for (const QString& private_ : excluded) {
        if (isInside(real, private_))
            refuse(path);
    }
    const QStringList folders = ownFolders();
    const bool own = std::any_of(folders.begin(), folders.end(),
                                 [&real](const QString& folder) { return isInside(real, folder); });
    if (!own && !isPicked(real))
        refuse(path);

    const int fd = openWithoutLinks(real);
    if (fd < 0)
        unreadable(path);
    struct stat info {};
    // A folder or device that passed the checks is closed and reported as unreadable.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        unreadable(path);
    }
    return fd;
}

}  // namespace platform::plugins
