#include "model/TraceLog.h"

#include <QDateTime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString orvyDebugLogPath()
{
    const QString moved = qEnvironmentVariable("ORVY_TRACE_LOG");
    return moved.isEmpty() ? QStringLiteral("/tmp/orvysupport-access.log") : moved;
}

void orvyDebugLog(const QString& message)
{
    const QByteArray line = (QDateTime::currentDateTimeUtc().toString(Qt::ISODate) + u' ' + message + u'\n').toUtf8();
    const QByteArray path = orvyDebugLogPath().toLocal8Bit();

    // The file lives in a world-writable folder: never follow a planted link, never hang on a FIFO,
    // and never replace what is there. Whoever creates it makes it readable by all (0644, whatever
    // the umask) so both instances can read it back; without O_CREAT on the second open, a file of
    // another user is opened only where the system allows it.
    constexpr int flags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    int fd = ::open(path.constData(), flags | O_CREAT | O_EXCL, 0644);
    if (fd >= 0)
        ::fchmod(fd, 0644);
    else
        fd = ::open(path.constData(), flags);
    if (fd < 0)
        return;
    struct stat info { };
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        // One write call, so lines of the two instances do not interleave.
        const ssize_t written = ::write(fd, line.constData(), size_t(line.size()));
        (void)written;
    }
    ::close(fd);
}
