/*
 * Replaces a file whole using POSIX calls relative to an open folder descriptor. A writer creates
 * a uniquely named temporary file beside the target and writes all bytes into it. It then fsyncs
 * and closes the file, renames it over the target and fsyncs the folder. Every failure passes
 * through failed(), which puts the step, the shown path and strerror's text into the error.
 * writeFileAtomicallyAt drives one writer over a whole buffer, and writeFileAtomically opens the
 * target's folder first and closes it afterwards.
 */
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
#include <utility>

namespace platform::io {

namespace {

// Always answers false so callers can return it directly; a null error only skips the text.
bool failed(QString* error, const char* what, const QString& path, int code) {
    if (error) {
        *error = QStringLiteral("%1 %2: %3")
                     .arg(QLatin1String(what), path, QString::fromLocal8Bit(std::strerror(code)));
    }
    return false;
}

// Creates a new file for writing beside `name` in the folder, named after it unless that makes the name too
// long for the folder. Answers the descriptor (or -1 with errno set) and the name it got.
int createTemporary(int folderFd, const QByteArray& name, QByteArray* temporary) {
    // "." + name + ".tmp-" + at most 13 base-36 digits of 64 bits
    const QByteArray stem = name.size() + 19 <= NAME_MAX ? "." + name + ".tmp-" : QByteArray(".tmp-");
    // Each attempt draws a fresh random suffix. EEXIST is the only error retried, so after 100
    // collisions the answer is -1 with errno still EEXIST.
    for (int attempt = 0; attempt < 100; ++attempt) {
        *temporary = stem + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        // O_EXCL fails on any existing name and O_NOFOLLOW refuses a link there. The mode 0600
        // holds until the constructor's fchmod sets the requested one.
        const int fd = ::openat(folderFd, temporary->constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(int folderFd, const QString& name, mode_t mode, const QString& shownPath)
    : m_folderFd(folderFd), m_target(QFile::encodeName(name)), m_shownPath(shownPath) {
    m_fd = createTemporary(folderFd, m_target, &m_temporary);
    if (m_fd < 0) {
        failed(&m_error, "cannot create a file beside", m_shownPath, errno);
        return;
    }
    // A failed fchmod abandons the temporary file, so isOpen() then answers false.
    if (::fchmod(m_fd, mode) != 0)
        fail("cannot set the permissions of", errno);
}

AtomicFileWriter::~AtomicFileWriter() {
    abandon();
}

void AtomicFileWriter::abandon() {
    if (m_fd < 0)
        return;
    ::close(m_fd);
    // Clearing m_fd makes a second abandon, or the destructor after commit or a failure, do
    // nothing.
    m_fd = -1;
    ::unlinkat(m_folderFd, m_temporary.constData(), 0);
}

bool AtomicFileWriter::fail(const char* what, int code) {
    abandon();
    return failed(&m_error, what, m_shownPath, code);
}

bool AtomicFileWriter::write(const char* data, qsizetype size) {
    if (m_fd < 0)
        return false;
    while (size > 0) {
        // Short writes advance the data: with 10 bytes and 6 written, 4 remain for the next round.
        // EINTR simply retries.
        const ssize_t written = ::write(m_fd, data, static_cast<size_t>(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return fail("cannot write", errno);
        }
        data += written;
        size -= written;
    }
    return true;
}

bool AtomicFileWriter::commit() {
    if (m_fd < 0)
        return false;
    if (::fsync(m_fd) != 0)
        return fail("cannot write", errno);
    // m_fd is cleared before close so abandon no longer touches the temporary file, and each later
    // failure removes it here instead.
    const int fd = std::exchange(m_fd, -1);
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlinkat(m_folderFd, m_temporary.constData(), 0);
        return failed(&m_error, "cannot write", m_shownPath, code);
    }
    // The rename happens within one folder, so the target names either the old file or the new
    // one.
    if (::renameat(m_folderFd, m_temporary.constData(), m_folderFd, m_target.constData()) != 0) {
        const int code = errno;
        ::unlinkat(m_folderFd, m_temporary.constData(), 0);
        return failed(&m_error, "cannot replace", m_shownPath, code);
    }
    // The rename reaches the disk with the folder. Should that fail, the new content is already what every
    // reader sees, so it is not reported as a failure.
    ::fsync(m_folderFd);
    return true;
}

bool writeFileAtomicallyAt(int folderFd, const QString& name, const QByteArray& bytes, mode_t mode,
                           const QString& shownPath, QString* error) {
    AtomicFileWriter writer(folderFd, name, mode, shownPath);
    if (writer.isOpen() && writer.write(bytes.constData(), bytes.size()) && writer.commit())
        return true;
    if (error)
        *error = writer.error();
    return false;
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
