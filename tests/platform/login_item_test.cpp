// The autostart entry: written once with the packaged text, left alone when present, and an autostart
// folder that cannot be made is no error.
#include "QtTestApp.h"

#include "platform/LoginItem.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

TEST(XdgAutostartEntry, IsWrittenOnceAndLeftAloneWhenPresent)
{
    orvytest::TempDir dir;
    XdgAutostartEntry entry(QString::fromStdString(dir.path()) + QStringLiteral("/config/autostart"));
    ASSERT_FALSE(entry.isEnabled());
    ASSERT_TRUE(entry.enable());
    EXPECT_TRUE(entry.isEnabled());
    const QByteArray written = readAll(entry.filePath());
    EXPECT_EQ(written, XdgAutostartEntry::contents());
    EXPECT_TRUE(written.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(written.contains("\nExec=orvysupport\n"));
    EXPECT_TRUE(entry.filePath().endsWith(QStringLiteral("/autostart/com.corvane.orvysupport.desktop")));

    // The user's own edit (here: switched off) counts as present.
    QFile edited(entry.filePath());
    ASSERT_TRUE(edited.open(QIODevice::WriteOnly | QIODevice::Truncate));
    edited.write("[Desktop Entry]\nHidden=true\n");
    edited.close();
    EXPECT_TRUE(XdgAutostartEntry(QString::fromStdString(dir.path()) + QStringLiteral("/config/autostart")).isEnabled());
}

TEST(XdgAutostartEntry, AFolderThatCannotBeMadeIsReportedNotThrown)
{
    orvytest::TempDir dir;
    // A file where the configuration folder should be: no folder can be made below it, even for root.
    const QString blocked = QString::fromStdString(dir.path()) + QStringLiteral("/config");
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    XdgAutostartEntry entry(blocked + QStringLiteral("/autostart"));
    EXPECT_FALSE(entry.enable());
    EXPECT_FALSE(entry.isEnabled());
}

TEST(XdgAutostartEntry, FollowsXdgConfigHomeElseTheHomeFolder)
{
    ::setenv("XDG_CONFIG_HOME", "/srv/cfg", 1);
    EXPECT_EQ(XdgAutostartEntry::userAutostartDir(), "/srv/cfg/autostart");
    ::setenv("XDG_CONFIG_HOME", "relative/cfg", 1);
    EXPECT_EQ(XdgAutostartEntry::userAutostartDir(), QDir::homePath() + "/.config/autostart");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(XdgAutostartEntry::userAutostartDir(), QDir::homePath() + "/.config/autostart");
}

} // namespace
