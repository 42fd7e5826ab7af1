#include "platform/LoginItem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

QByteArray XdgAutostartEntry::contents()
{
    QFile entry(QStringLiteral(":/autostart/") + fileName);
    return entry.open(QIODevice::ReadOnly) ? entry.readAll() : QByteArray();
}

QString XdgAutostartEntry::userAutostartDir()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // XDG base directory rules: a relative XDG_CONFIG_HOME is ignored.
    if (config.isEmpty() || QDir::isRelativePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart");
}

QStringList XdgAutostartEntry::systemAutostartDirs()
{
    QStringList dirs;
    // XDG base directory rules: relative entries are ignored, and an unset or empty list means /etc/xdg.
    for (const QString& dir : qEnvironmentVariable("XDG_CONFIG_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (!QDir::isRelativePath(dir))
            dirs.append(dir + QStringLiteral("/autostart"));
    }
    if (dirs.isEmpty())
        dirs.append(QStringLiteral("/etc/xdg/autostart"));
    return dirs;
}

XdgAutostartEntry::XdgAutostartEntry(QString autostartDir, QStringList systemDirs)
    : dir_(std::move(autostartDir))
    , systemDirs_(std::move(systemDirs))
{
}

QString XdgAutostartEntry::filePath() const
{
    return dir_ + QLatin1Char('/') + fileName;
}

bool XdgAutostartEntry::isEnabled() const
{
    const auto present = [](const QString& dir) {
        const QFileInfo entry(dir + QLatin1Char('/') + fileName);
        return entry.exists() || entry.isSymLink();
    };
    return present(dir_) || std::any_of(systemDirs_.begin(), systemDirs_.end(), present);
}

bool XdgAutostartEntry::enable()
{
    const QByteArray text = contents();
    if (text.isEmpty() || !QDir().mkpath(dir_))
        return false;
    // Written whole or not at all: a half-written entry would count as present at every later start.
    QSaveFile file(filePath());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text);
    return file.commit();
}
