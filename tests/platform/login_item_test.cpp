// The autostart entry: written once with the packaged text, left alone when present, never written beside
// the package's entry in a system autostart folder, and an autostart folder that cannot be made is no error.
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
    XdgAutostartEntry entry(QString::fromStdString(dir.path()) + QStringLiteral("/config/autostart"), {});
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
    EXPECT_TRUE(XdgAutostartEntry(QString::fromStdString(dir.path()) + QStringLiteral("/config/autostart"), {}).isEnabled());
}

TEST(XdgAutostartEntry, AnEntryInAnySystemFolderCountsAndNoUserCopyIsWrittenBesideIt)
{
    orvytest::TempDir dir;
    const QString root = QString::fromStdString(dir.path());
    const QString user = root + QStringLiteral("/home/autostart");
    const QStringList system { root + QStringLiteral("/site/autostart"), root + QStringLiteral("/etc/autostart") };
    // Where an entry of our name already is: nowhere, in either system folder, or (switched off) in the user's.
    const std::pair<std::optional<QString>, bool> cases[] = {
        { std::nullopt, false },
        { system[0], true },
        { system[1], true },
        { user, true },
    };
    for (const auto& [present, enabled] : cases) {
        SCOPED_TRACE(present.value_or(QStringLiteral("(none)")).toStdString());
        QDir(root).removeRecursively();
        QString existing;
        if (present) {
            ASSERT_TRUE(QDir().mkpath(*present));
            existing = *present + QStringLiteral("/com.corvane.orvysupport.desktop");
            QFile file(existing);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("[Desktop Entry]\nHidden=true\n");
        }
        XdgAutostartEntry entry(user, system);
        EXPECT_EQ(entry.isEnabled(), enabled);
        // The launch's registration.
        if (!entry.isEnabled()) {
            ASSERT_TRUE(entry.enable());
        }
        EXPECT_EQ(QFile::exists(entry.filePath()), !present || *present == user);
        if (present) {
            EXPECT_EQ(orvytest::readFile(existing.toStdString()), "[Desktop Entry]\nHidden=true\n");
        }
    }
}

TEST(XdgAutostartEntry, AFolderThatCannotBeMadeIsReportedNotThrown)
{
    orvytest::TempDir dir;
    // A file where the configuration folder should be: no folder can be made below it, even for root.
    const QString blocked = QString::fromStdString(dir.path()) + QStringLiteral("/config");
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    XdgAutostartEntry entry(blocked + QStringLiteral("/autostart"), {});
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

TEST(XdgAutostartEntry, SystemFoldersFollowXdgConfigDirsElseEtcXdg)
{
    const std::pair<std::optional<std::string>, QStringList> cases[] = {
        { std::nullopt, { "/etc/xdg/autostart" } },
        { "", { "/etc/xdg/autostart" } },
        { "/opt/site/xdg:/etc/xdg", { "/opt/site/xdg/autostart", "/etc/xdg/autostart" } },
        { "relative/xdg::/srv/xdg", { "/srv/xdg/autostart" } },
    };
    for (const auto& [configDirs, autostartDirs] : cases) {
        orvytest::ScopedEnv env("XDG_CONFIG_DIRS", configDirs);
        EXPECT_EQ(XdgAutostartEntry::systemAutostartDirs(), autostartDirs) << configDirs.value_or("(unset)");
    }
}

} // namespace
