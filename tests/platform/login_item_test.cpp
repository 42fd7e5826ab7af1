// The autostart entry: written once with the packaged text, left alone when present, and an autostart
// folder that cannot be made is no error.
#include "QtTestApp.h"

#include "orvytest/ScopedEnv.h"
#include "platform/LoginItem.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <optional>
#include <string>
#include <utility>

namespace {

TEST(XdgAutostartEntry, IsWrittenOnceAndLeftAloneWhenPresent)
{
    orvytest::TempDir dir;
    XdgAutostartEntry entry(QString::fromStdString(dir.path()) + QStringLiteral("/config/autostart"));
    ASSERT_FALSE(entry.isEnabled());
    ASSERT_TRUE(entry.enable());
    EXPECT_TRUE(entry.isEnabled());
    const QByteArray written = QByteArray::fromStdString(orvytest::readFile(entry.filePath().toStdString()));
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
    const std::pair<std::optional<std::string>, QString> cases[] = {
        { "/srv/cfg", "/srv/cfg/autostart" },
        { "relative/cfg", QDir::homePath() + "/.config/autostart" },
        { std::nullopt, QDir::homePath() + "/.config/autostart" },
    };
    for (const auto& [configHome, autostartDir] : cases) {
        orvytest::ScopedEnv env("XDG_CONFIG_HOME", configHome);
        EXPECT_EQ(XdgAutostartEntry::userAutostartDir(), autostartDir) << configHome.value_or("(unset)");
    }
}

} // namespace
