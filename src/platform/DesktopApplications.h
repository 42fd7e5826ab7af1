#pragma once

#include "platform/ProcessLauncher.h"

#include <QString>
#include <QStringList>

// Installed applications, found by their desktop-entry id ("<identifier>.desktop").
class DesktopApplications {
public:
    virtual ~DesktopApplications() = default;
    // The entry's file, or empty when no such application is installed.
    virtual QString find(const QString& desktopEntryId) = 0;
    // Starts the application of an entry found by find(); false when it could not be started.
    virtual bool open(const QString& entryPath) = 0;
};

// The value of `key` in the "[Desktop Entry]" group of an entry file (unlocalised), or empty.
// The application's icon is the value of "Icon": a theme icon name or an absolute file path.
QString desktopEntryValue(const QString& entryPath, const QByteArray& key);

// XDG_DATA_HOME (else ~/.local/share) and then XDG_DATA_DIRS (else /usr/local/share:/usr/share),
// relative entries dropped as the base-directory rules ask.
QStringList xdgDataDirs();

// Looks in "applications" below each data folder, the first match winning; an entry marked Hidden
// there is an uninstalled one. Opens through "gio launch".
class XdgDesktopApplications : public DesktopApplications {
public:
    explicit XdgDesktopApplications(ProcessLauncher& launcher, QStringList dataDirs = xdgDataDirs());
    QString find(const QString& desktopEntryId) override;
    bool open(const QString& entryPath) override;

private:
    ProcessLauncher& launcher_;
    QStringList dataDirs_;
};
