/*
 * Answers each SystemInfo query straight from the public field beside it, so a test sets a field
 * before the model asks and may change it between asks.
 */
#pragma once

#include "platform/SystemInfo.h"

// Machine facts a test sets directly.
class FakeSystemInfo final : public SystemInfo {
public:
    double uptime = 3600;
    QString hostName;
    OsVersion version { 12, 0, 0 };
    QString name = QStringLiteral("Debian GNU/Linux 12");
    QString fullName = QStringLiteral("Alex Example");
    // Reset to nullopt to have rootVolume() report that no capacity is known.
    std::optional<VolumeCapacity> volume = VolumeCapacity { 100'000'000'000, 250'000'000'000 };
    uid_t uid = 1000;

    double uptimeSeconds() const override { return uptime; }
    QString localizedHostName() const override { return hostName; }
    OsVersion osVersion() const override { return version; }
    QString osName() const override { return name; }
    QString userFullName() const override { return fullName; }
    std::optional<VolumeCapacity> rootVolume() const override { return volume; }
    uid_t realUserId() const override { return uid; }
};
