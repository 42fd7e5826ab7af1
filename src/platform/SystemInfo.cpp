/*
 * Answers system questions on Linux from the kernel, the user database, the os-release files and
 * the hostnamed service. The os-release text is read afresh on each osVersion() or osName() call
 * and parsed by free functions that take the raw bytes. The pretty host name comes from
 * hostnamed's property changes and is shared under one mutex; the watch on hostnamed starts on the
 * first call from the application's thread.
 */
#include "platform/SystemInfo.h"

#include "platform/DBusPropertyCache.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <QMutexLocker>
#include <QThread>
#include <QRegularExpression>
#include <limits>
#include <pwd.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

namespace {

std::int64_t bytesOf(std::uint64_t blocks, std::uint64_t blockSize)
{
    // The result saturates at the largest int64 when blocks times block size overflows 64 bits or
    // exceeds the signed range.
    std::uint64_t bytes = 0;
    if (__builtin_mul_overflow(blocks, blockSize, &bytes)
        || bytes > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(bytes);
}

// os-release(5): /etc/os-release, falling back to /usr/lib/os-release; empty when neither is readable.
QByteArray readOsRelease()
{
    // The first file that opens wins, and at most 64 KiB of it is read.
    for (const char* path : { "/etc/os-release", "/usr/lib/os-release" }) {
        QFile file(QString::fromLatin1(path));
        if (file.open(QIODevice::ReadOnly))
            return file.read(64 * 1024);
    }
    return {};
}

} // namespace

LinuxSystemInfo::LinuxSystemInfo(std::optional<QDBusConnection> hostnamedBus)
    : hostnamedBus_(std::move(hostnamedBus))
{
}

LinuxSystemInfo::~LinuxSystemInfo() = default;

double LinuxSystemInfo::uptimeSeconds() const
{
    // CLOCK_BOOTTIME is what /proc/uptime reports: time since boot, suspend included.
    timespec ts {};
    if (clock_gettime(CLOCK_BOOTTIME, &ts) != 0)
        return 0;
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

QString LinuxSystemInfo::localizedHostName() const
{
    // Read on every redraw: hostnamed (which may need starting first) is never waited for here.
    const QCoreApplication* app = QCoreApplication::instance();
    // Calls from other threads never start the watch; they see a pretty name only after the main
    // thread has started it and a change has arrived.
    if (app && QThread::currentThread() == app->thread())
        followHostnamed();
    {
        QMutexLocker lock(&prettyMutex_);
        // An empty pretty name falls back to the kernel's host name.
        if (!prettyHostName_.isEmpty())
            return prettyHostName_;
    }
    // The buffer is zeroed and one byte is held back, so a truncated name still ends in a
    // terminator.
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return {};
    return QString::fromLocal8Bit(name);
}

void LinuxSystemInfo::followHostnamed() const
{
    if (hostnamed_)
        return;
    const QString hostname1 = QStringLiteral("org.freedesktop.hostname1");
    // The system bus is taken only now, on the application's thread, once the application exists.
    const QDBusConnection bus = hostnamedBus_ ? *hostnamedBus_ : QDBusConnection::systemBus();
    hostnamed_
        = std::make_unique<DBusPropertyCache>(bus, hostname1, QStringLiteral("/org/freedesktop/hostname1"), hostname1);
    // The cache is the handler's context, so the handler goes away with it; the mutex is needed
    // because localizedHostName() may read from other threads.
    QObject::connect(hostnamed_.get(), &DBusPropertyCache::changed, hostnamed_.get(), [this] {
        const QString pretty = hostnamed_->value(QStringLiteral("PrettyHostname")).toString().trimmed();
        QMutexLocker lock(&prettyMutex_);
        prettyHostName_ = pretty;
    });
}

OsVersion LinuxSystemInfo::osVersion() const
{
    return parseOsReleaseVersion(readOsRelease());
}

QString LinuxSystemInfo::osName() const
{
    return osNameFromOsRelease(readOsRelease());
}

QString LinuxSystemInfo::userFullName() const
{
    passwd* entry = getpwuid(getuid());
    if (!entry)
        return {};
    return fullNameFromGecos(entry->pw_gecos ? entry->pw_gecos : "", entry->pw_name ? entry->pw_name : "");
}

std::optional<VolumeCapacity> LinuxSystemInfo::rootVolume() const
{
    struct statvfs fs { };
    if (statvfs("/", &fs) != 0)
        return std::nullopt;
    // f_bavail counts the blocks free to unprivileged users, and both counts are in f_frsize
    // units.
    return VolumeCapacity { bytesOf(fs.f_bavail, fs.f_frsize), bytesOf(fs.f_blocks, fs.f_frsize) };
}

uid_t LinuxSystemInfo::realUserId() const
{
    return getuid();
}

std::optional<QString> osReleaseField(const QByteArray& osRelease, const QByteArray& key)
{
    const QByteArray prefix = key + '=';
    // The first line whose trimmed text starts with the key followed by "=" wins; the "=" keeps a
    // key from matching a longer key that begins with it.
    for (const QByteArray& rawLine : osRelease.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (!line.startsWith(prefix))
            continue;
        QByteArray value = line.mid(prefix.size());
        // A value like "a b" loses its quotes, but an opening quote with no matching closing quote
        // is kept as text.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        // Shell-style escapes: a backslash stands for the character after it ("\$", "\"", "\\").
        QByteArray unescaped;
        for (qsizetype i = 0; i < value.size(); ++i) {
            if (value[i] == '\\' && i + 1 < value.size())
                ++i;
            unescaped += value[i];
        }
        return QString::fromUtf8(unescaped);
    }
    return std::nullopt;
}

OsVersion parseOsReleaseVersion(const QByteArray& osRelease)
{
    const std::optional<QString> value = osReleaseField(osRelease, "VERSION_ID");
    if (!value)
        return {};
    // Leading numbers only: "12", "22.04", "3.19.1", "39 (Workstation)".
    static const QRegularExpression numbers(
        QStringLiteral("^(\\d{1,9})(?:\\.(\\d{1,9}))?(?:\\.(\\d{1,9}))?(?!\\d)"));
    // "22.04" gives 22, 4, 0, because an absent part captures empty and reads as 0. A first number
    // of ten or more digits leaves no match.
    const auto match = numbers.match(*value);
    if (!match.hasMatch())
        return {};
    return OsVersion { match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt() };
}

QString osNameFromOsRelease(const QByteArray& osRelease)
{
    const auto present = [&osRelease](const QByteArray& key) {
        return osReleaseField(osRelease, key).value_or(QString()).trimmed();
    };
    const QString name = present("NAME");
    // NAME and VERSION_ID together win: "Foo" and "12" give "Foo 12", and VERSION_ID alone gives
    // "Linux 12". PRETTY_NAME is used only when there is no version.
    if (const QString version = present("VERSION_ID"); !version.isEmpty())
        return (name.isEmpty() ? QStringLiteral("Linux") : name) + QLatin1Char(' ') + version;
    if (const QString pretty = present("PRETTY_NAME"); !pretty.isEmpty())
        return pretty;
    return name.isEmpty() ? QStringLiteral("Linux") : name;
}

QString fullNameFromGecos(const QByteArray& gecos, const QByteArray& loginName)
{
    // Only the text before the first comma counts: "Full Name,Room 1,," gives "Full Name", and an
    // empty or blank one falls back to the login name.
    QString fullName = QString::fromUtf8(gecos.split(',').first()).trimmed();
    return fullName.isEmpty() ? QString::fromUtf8(loginName) : fullName;
}
