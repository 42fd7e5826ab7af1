#include "platform/ProcessTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

bool isProcessId(const QString& name)
{
    bool ok = false;
    name.toUInt(&ok);
    return ok;
}

QString fileNameOf(QString path)
{
    // A program replaced on disk (an upgrade) still runs; the kernel marks its link so.
    static const QString deleted = QStringLiteral(" (deleted)");
    if (path.endsWith(deleted))
        path.chop(deleted.size());
    return QFileInfo(path).fileName();
}

} // namespace

ProcProcessTable::ProcProcessTable(QString procDir)
    : procDir_(std::move(procDir))
{
}

QString ProcProcessTable::programNameOf(const QString& pidDir) const
{
    const QString exe = QFile::symLinkTarget(pidDir + QStringLiteral("/exe"));
    if (!exe.isEmpty())
        return fileNameOf(exe);
    QFile cmdline(pidDir + QStringLiteral("/cmdline"));
    if (!cmdline.open(QIODevice::ReadOnly))
        return {};
    const QByteArray start = cmdline.read(4096);
    return fileNameOf(QString::fromLocal8Bit(start.left(start.indexOf('\0'))));
}

bool ProcProcessTable::isRunning(const QString& programName)
{
    if (programName.isEmpty())
        return false;
    const QStringList entries = QDir(procDir_).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        if (isProcessId(entry) && programNameOf(procDir_ + QLatin1Char('/') + entry) == programName)
            return true;
    }
    return false;
}
