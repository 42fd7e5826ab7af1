#include "platform/LoginItem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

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

XdgAutostartEntry::XdgAutostartEntry(QString autostartDir)
    : dir_(std::move(autostartDir))
{
}

QString XdgAutostartEntry::filePath() const
{
    return dir_ + QLatin1Char('/') + fileName;
}

bool XdgAutostartEntry::isEnabled() const
{
    return QFileInfo(filePath()).exists() || QFileInfo(filePath()).isSymLink();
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
