/*
 * Reads a file through one non-blocking descriptor: fstat on that same descriptor rejects
 * non-regular and oversized files before anything is read, then a read loop fills a buffer up to
 * one byte past the cap. A failure to open, stat or read gives the default, unreadable status.
 */
#include "platform/AttachmentFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

#include <algorithm>
#include <cerrno>

AttachmentRead readAttachmentFile(const QString& path, qint64 maxBytes)
{
    // O_NONBLOCK: opening a FIFO without a writer would otherwise wait forever.
    int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return {};
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return {};
    if (!S_ISREG(info.st_mode))
        return {AttachmentRead::Status::notRegularFile, {}};
    if (info.st_size > maxBytes)
        return {AttachmentRead::Status::tooLarge, {}};

    // One byte past the cap is enough to tell a file that grew after fstat.
    const qint64 limit = maxBytes + 1;
    QByteArray bytes;
    // Sized for the whole reported file plus one byte, so an unchanged file needs no growth: 10
    // bytes with a cap of 100 gives 11, and the read after the 10th byte returns 0.
    bytes.resize(std::min<qint64>(limit, info.st_size + 1));
    qint64 filled = 0;
    while (filled < limit) {
        if (filled == bytes.size())
            bytes.resize(std::min<qint64>(limit, filled + 64 * 1024));
        ssize_t n = ::read(fd, bytes.data() + filled, static_cast<size_t>(bytes.size() - filled));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return {};
        if (n == 0)
            break;
        filled += n;
    }
    if (filled > maxBytes)
        return {AttachmentRead::Status::tooLarge, {}};
    bytes.resize(filled);
    return {AttachmentRead::Status::ok, bytes};
}
