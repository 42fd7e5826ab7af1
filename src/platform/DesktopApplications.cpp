/*
 * Finds desktop entries by id across the XDG data folders, reads one key of an entry's [Desktop
 * Entry] group by scanning its lines, and starts an entry through gio launch via the launcher.
 * xdgDataDirs() puts the user's folder first, so an entry there overrides a system one.
 */
#include "platform/DesktopApplications.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString desktopEntryValue(const QString& entryPath, const QByteArray& key)
{
    QFile file(entryPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    bool inMainGroup = false;
    while (!file.atEnd()) {
        // A long line is read in pieces; keys compare exactly, so a localised key such as Name[de]
        // never matches Name.
        QByteArray line = file.readLine(4096).trimmed();
        if (line.startsWith('['))
            inMainGroup = line == "[Desktop Entry]";
        else if (qsizetype equals = line.indexOf('='); inMainGroup && equals > 0 && line.left(equals).trimmed() == key)
            return QString::fromUtf8(line.mid(equals + 1).trimmed());
    }
    return {};
}

namespace {

bool isHidden(const QString& entryPath)
{
    return desktopEntryValue(entryPath, "Hidden") == QLatin1String("true");
}

} // namespace

QStringList xdgDataDirs()
{
    QStringList dirs;
    auto addAbsolute = [&dirs](const QString& dir) {
        if (QDir::isAbsolutePath(dir))
            dirs << dir;
    };
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored in favour of ~/.local/share.
    addAbsolute(QDir::isAbsolutePath(home) ? home : QDir::homePath() + QStringLiteral("/.local/share"));
    QString system = qEnvironmentVariable("XDG_DATA_DIRS");
    if (system.isEmpty())
        system = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& dir : system.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        addAbsolute(dir);
    return dirs;
}

XdgDesktopApplications::XdgDesktopApplications(ProcessLauncher& launcher, QStringList dataDirs)
    : launcher_(launcher), dataDirs_(std::move(dataDirs))
{
}

QString XdgDesktopApplications::find(const QString& desktopEntryId)
{
    // Ids with a slash are refused, so the lookup stays directly inside each applications folder.
    if (desktopEntryId.contains(QLatin1Char('/')))
        return {};
    for (const QString& dir : dataDirs_) {
        QString path = dir + QStringLiteral("/applications/") + desktopEntryId;
        if (!QFileInfo(path).isFile())
            continue;
        // The first folder that holds the id decides, also when it hides the entry below it.
        return isHidden(path) ? QString() : path;
    }
    return {};
}

bool XdgDesktopApplications::open(const QString& entryPath)
{
    // Returns only whether the launcher started gio, not whether the application itself came up.
    return launcher_.startDetached({QStringLiteral("gio"), {QStringLiteral("launch"), entryPath}, {}});
}
