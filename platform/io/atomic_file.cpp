#include "platform/io/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstring>

namespace platform::io {

namespace {

bool failed(QString* error, const char* what, const QString& path, int code) {
    if (error) {
        *error = QStringLiteral("%1 %2: %3")
                     .arg(QLatin1String(what), path, QString::fromLocal8Bit(std::strerror(code)));
    }
    return false;
}

bool writeAll(int fd, const QByteArray& bytes) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

// Creates a new file for writing beside `name` in the folder, named after it unless that makes the name too
// long for the folder. Answers the descriptor (or -1 with errno set) and the name it got.
int createTemporary(int folderFd, const QByteArray& name, QByteArray* temporary) {
    // "." + name + ".tmp-" + at most 13 base-36 digits of 64 bits
    const QByteArray stem = name.size() + 19 <= NAME_MAX ? "." + name + ".tmp-" : QByteArray(".tmp-");
    for (int attempt = 0; attempt < 100; ++attempt) {
        *temporary = stem + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        const int fd = ::openat(folderFd, temporary->constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

}  // namespace

bool writeFileAtomicallyAt(int folderFd, const QString& name, const QByteArray& bytes, mode_t mode,
                           const QString& shownPath, QString* error) {
    const QByteArray target = QFile::encodeName(name);
    QByteArray temporary;
    const int fd = createTemporary(folderFd, target, &temporary);
    if (fd < 0)
        return failed(error, "cannot create a file beside", shownPath, errno);
    auto abandon = [&](const char* what, int code) {
        ::close(fd);
        ::unlinkat(folderFd, temporary.constData(), 0);
        return failed(error, what, shownPath, code);
    };
    if (::fchmod(fd, mode) != 0)
        return abandon("cannot set the permissions of", errno);
    if (!writeAll(fd, bytes))
        return abandon("cannot write", errno);
    if (::fsync(fd) != 0)
        return abandon("cannot write", errno);
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlinkat(folderFd, temporary.constData(), 0);
        return failed(error, "cannot write", shownPath, code);
    }
    if (::renameat(folderFd, temporary.constData(), folderFd, target.constData()) != 0) {
        const int code = errno;
        ::unlinkat(folderFd, temporary.constData(), 0);
        return failed(error, "cannot replace", shownPath, code);
    }
    // The rename reaches the disk with the folder. Should that fail, the new content is already what every
    // reader sees, so it is not reported as a failure.
    ::fsync(folderFd);
    return true;
}

bool writeFileAtomically(const QString& path, const QByteArray& bytes, mode_t mode, QString* error) {
    const QFileInfo info(path);
    const int folderFd =
        ::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return failed(error, "cannot open the folder of", info.absoluteFilePath(), errno);
    const bool written =
        writeFileAtomicallyAt(folderFd, info.fileName(), bytes, mode, info.absoluteFilePath(), error);
    ::close(folderFd);
    return written;
}

}  // namespace platform::io
