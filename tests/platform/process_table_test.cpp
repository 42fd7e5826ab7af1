// Which programs run, from the process folders' exe links, with the command line for hidden ones.
#include "platform/ProcessTable.h"

#include "orvytest/ChildProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// A process folder of a made-up table: an exe link, or only a command line when the link is hidden.
void addProcess(const QString& proc, const QString& pid, const QString& exeTarget, const QByteArray& cmdline)
{
    const QString dir = proc + QLatin1Char('/') + pid;
    ASSERT_TRUE(QDir().mkpath(dir));
    if (!exeTarget.isEmpty()) {
        ASSERT_TRUE(QFile::link(exeTarget, dir + QStringLiteral("/exe")));
    }
    QFile file(dir + QStringLiteral("/cmdline"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(cmdline);
}

} // namespace

TEST(ProcProcessTable, MatchesTheProgramFileNameExactly)
{
    orvytest::TempDir temp;
    const QString proc = QString::fromStdString(temp.path());
    addProcess(proc, "10", "/usr/libexec/gnome-remote-desktop-daemon", "grd\0--x\0");
    addProcess(proc, "11", "/usr/bin/krfb (deleted)", "krfb\0");
    addProcess(proc, "12", {}, QByteArray("/usr/sbin/screensharingd\0-d\0", 28));
    addProcess(proc, "self", "/usr/bin/vino-server", "vino-server\0"); // not a process folder
    ProcProcessTable table(proc);

    // The kernel's command name would cut the first one to 15 characters.
    EXPECT_TRUE(table.isRunning("gnome-remote-desktop-daemon"));
    EXPECT_FALSE(table.isRunning("gnome-remote-de"));
    EXPECT_TRUE(table.isRunning("krfb")); // replaced on disk by an upgrade, still running
    EXPECT_TRUE(table.isRunning("screensharingd")); // another user's process: its command line
    EXPECT_FALSE(table.isRunning("vino-server"));
    EXPECT_FALSE(table.isRunning("grd"));
    EXPECT_FALSE(table.isRunning(""));
}

TEST(ProcProcessTable, FindsThisTestProgramInTheRealTable)
{
    char path[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", path, sizeof path - 1), 0);
    ProcProcessTable table;
    EXPECT_TRUE(table.isRunning(QFileInfo(QString::fromLocal8Bit(path)).fileName()));
    EXPECT_FALSE(table.isRunning("no-such-program-here"));
}
