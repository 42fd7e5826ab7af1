#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QMutex>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <sys/types.h>

struct OsVersion {
    int major = 0;
    int minor = 0;
    int patch = 0;
};

struct VolumeCapacity {
    std::int64_t freeBytes = 0; // available to ordinary users
    std::int64_t totalBytes = 0;
};

class DBusPropertyCache;

// Facts about this machine and user that the status texts and the instance kind are built from.
// Every call asks the system afresh, or reads what the system last told; none waits.
class SystemInfo {
public:
    virtual ~SystemInfo() = default;
    // Time since boot in seconds, suspended time included (what `uptime` shows).
    virtual double uptimeSeconds() const = 0;
    // The name the owner gave the machine; empty when none is set.
    virtual QString localizedHostName() const = 0;
    virtual OsVersion osVersion() const = 0;
    // The system's own name for itself with its version, as people are shown it: "Debian GNU/Linux 12".
    virtual QString osName() const = 0;
    // The user's full name, else the login name.
    virtual QString userFullName() const = 0;
    // Capacities of the volume mounted at "/"; none when it cannot be queried.
    virtual std::optional<VolumeCapacity> rootVolume() const = 0;
    virtual uid_t realUserId() const = 0;
};

class LinuxSystemInfo final : public SystemInfo {
public:
    // hostnamed is asked on `hostnamedBus`, the system bus when none is given.
    explicit LinuxSystemInfo(std::optional<QDBusConnection> hostnamedBus = std::nullopt);
    ~LinuxSystemInfo() override;

    double uptimeSeconds() const override;
    // hostnamed's PrettyHostname on the system bus, else the kernel's host name. hostnamed is asked once,
    // asynchronously, on the first call on the application's thread and followed there from then on;
    // until it has answered, the kernel's host name. Any thread may ask (the RFB server names the desktop
    // on each viewer's thread): the others read the last answer.
    QString localizedHostName() const override;
    // VERSION_ID of os-release.
    OsVersion osVersion() const override;
    // NAME and VERSION_ID of os-release (see osNameFromOsRelease).
    QString osName() const override;
    // The GECOS full-name field, else the login name.
    QString userFullName() const override;
    std::optional<VolumeCapacity> rootVolume() const override;
    uid_t realUserId() const override;

private:
    void followHostnamed() const;

    std::optional<QDBusConnection> hostnamedBus_;
    mutable std::unique_ptr<DBusPropertyCache> hostnamed_; // the application's thread only
    mutable QMutex prettyMutex_;
    mutable QString prettyHostName_; // hostnamed's last answer, trimmed
};

// The value of `key` in an os-release text, unquoted and unescaped; none when the key is absent.
std::optional<QString> osReleaseField(const QByteArray& osRelease, const QByteArray& key);
// VERSION_ID of an os-release text as numbers ("12" is 12.0.0, "22.04" is 22.4.0); 0.0.0 when absent.
OsVersion parseOsReleaseVersion(const QByteArray& osRelease);
// NAME and VERSION_ID of an os-release text ("Debian GNU/Linux 12"); without a version, PRETTY_NAME
// (a rolling release names no version but may describe itself there), then NAME, then "Linux", the
// default os-release(5) gives both.
QString osNameFromOsRelease(const QByteArray& osRelease);
// The full name of a GECOS field (its first comma-separated part), else the login name.
QString fullNameFromGecos(const QByteArray& gecos, const QByteArray& loginName);
