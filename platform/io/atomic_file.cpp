#include "platform/io/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstring>

namespace platform::io {

namespace {

bool failed(QString* error, const char* what, const QString& path, int code) {
    if (error)
        *error = QStringLiteral("%1 %2: %3")
                     .arg(QLatin1String(what), path, QString::fromLocal8Bit(std::strerror(code)));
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

}  // namespace

bool writeFileAtomically(const QString& path, const QByteArray& bytes, mode_t mode, QString* error) {
    const QFileInfo info(path);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    const QByteArray name = QFile::encodeName(info.fileName());
    const QByteArray suffix = ".tmp-XXXXXX";
    // The temporary file is named after the target, unless that makes its name too long for the folder.
    QByteArray temporary =
        folder + "/." + (name.size() + 1 + suffix.size() <= NAME_MAX ? name : QByteArray()) + suffix;

    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return failed(error, "cannot create a file in", info.absolutePath(), errno);
    const QString target = info.absoluteFilePath();
    auto abandon = [&](const char* what, int code) {
        ::close(fd);
        ::unlink(temporary.constData());
        return failed(error, what, target, code);
    };
    if (::fchmod(fd, mode) != 0)
        return abandon("cannot set the permissions of", errno);
    if (!writeAll(fd, bytes))
        return abandon("cannot write", errno);
    if (::fsync(fd) != 0)
        return abandon("cannot write", errno);
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlink(temporary.constData());
        return failed(error, "cannot write", target, code);
    }
    if (::rename(temporary.constData(), QFile::encodeName(target).constData()) != 0) {
        const int code = errno;
        ::unlink(temporary.constData());
        return failed(error, "cannot replace", target, code);
    }
    // The rename itself reaches the disk with the folder; should that fail, the new content is already in
    // place for every reader, so it is not reported as a failure.
    const int folderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return true;
}

}  // namespace platform::io
