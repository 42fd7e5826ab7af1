// Finding an installed application by its desktop-entry id and starting it.
#include "QtTestApp.h"

#include "fakes/FakeProcessLauncher.h"
#include "orvytest/ChildProcess.h"
#include "orvytest/ScopedEnv.h"
#include "platform/DesktopApplications.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// A desktop-entry id is a file name that is looked up under each data folder's applications/
// folder.
const QString vaultId = QStringLiteral("industries.quorrel.devurezad.desktop");

// Writes a minimal entry at dataDir/applications/id, creating the folder if needed. Text in extra
// goes after the main group's keys, so it can add a key to that group or open new groups. The file
// is flushed when the QFile is destroyed on return.
QString writeEntry(const QString& dataDir, const QString& id, const QByteArray& extra = {})
{
    QDir().mkpath(dataDir + "/applications");
    QString path = dataDir + "/applications/" + id;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Desktop Entry]\nType=Application\nName=Vault\n" + extra);
    return path;
}

using orvytest::ScopedEnv;

} // namespace

// XDG_DATA_HOME comes first. Relative entries and the empty field between the two colons are
// dropped. A relative home and an empty XDG_DATA_DIRS fall back to ~/.local/share,
// /usr/local/share and /usr/share.
TEST(XdgDataDirs, HomeFirstThenSystemFoldersRelativeOnesDropped)
{
    ScopedEnv home("XDG_DATA_HOME", "/data/home");
    ScopedEnv dirs("XDG_DATA_DIRS", "/data/a:relative/b::/data/c");
    EXPECT_EQ(xdgDataDirs(), (QStringList{"/data/home", "/data/a", "/data/c"}));

    ScopedEnv relativeHome("XDG_DATA_HOME", "relative");
    ScopedEnv noDirs("XDG_DATA_DIRS", "");
    EXPECT_EQ(xdgDataDirs(), (QStringList{QDir::homePath() + "/.local/share", "/usr/local/share", "/usr/share"}));
}

TEST(XdgDesktopApplications, FirstFolderHoldingTheIdDecides)
{
    orvytest::TempDir temp;
    QString root = QString::fromStdString(temp.path());
    QString home = root + "/home", system = root + "/system", other = root + "/other";
    FakeProcessLauncher launcher;
    // The folders are searched in the given order: home, then system, then other.
    XdgDesktopApplications apps(launcher, {home, system, other});

    EXPECT_EQ(apps.find(vaultId), QString()) << "nothing installed";

    QString systemEntry = writeEntry(system, vaultId);
    writeEntry(other, vaultId);
    // Both system and other hold the id, and system comes earlier in the list, so its path wins.
    EXPECT_EQ(apps.find(vaultId), systemEntry);
    EXPECT_EQ(apps.find("com.corvane.devurezad.desktop"), QString());

    // A user's entry with Hidden=true removes the system one.
    writeEntry(home, vaultId, "Hidden=true\n");
    EXPECT_EQ(apps.find(vaultId), QString());
    // Only the main group's Hidden counts. Hidden=true in an action group does not hide the entry.
    QString homeEntry = writeEntry(home, vaultId, "Hidden=false\n[Desktop Action x]\nHidden=true\n");
    EXPECT_EQ(apps.find(vaultId), homeEntry);

    // An id is a file name, never a path.
    EXPECT_EQ(apps.find("../applications/" + vaultId), QString());
}

// The fake launcher records a detached "gio launch <entry>". The real launcher then starts gio,
// which runs the entry's Exec and creates the marker file.
TEST(XdgDesktopApplications, OpensThroughGioLaunch)
{
    ensureQtApp();
    orvytest::TempDir temp;
    QString root = QString::fromStdString(temp.path());
    QString marker = root + "/launched";
    QString entry = writeEntry(root, vaultId, "Exec=touch " + marker.toUtf8() + "\n");

    FakeProcessLauncher fake;
    EXPECT_TRUE(XdgDesktopApplications(fake, {root}).open(entry));
    ASSERT_EQ(fake.detached.size(), 1u);
    EXPECT_EQ(fake.detached[0], (ProcessCommand{"gio", {"launch", entry}, {}}));

    QtProcessLauncher real;
    ASSERT_TRUE(XdgDesktopApplications(real, {root}).open(entry));
    EXPECT_TRUE(pumpUntil([&] { return QFileInfo::exists(marker); }));
}

TEST(DesktopEntryValue, ReadsTheMainGroupsUnlocalisedKeyOnly)
{
    orvytest::TempDir temp;
    // The localized Icon[de] and the action group's Icon are ignored, and the spaces around "="
    // and around the value are trimmed. A missing key or a missing file gives an empty string.
    const QString entry = writeEntry(QString::fromStdString(temp.path()), vaultId,
                                     "Icon[de]=tresor\nIcon = devurezad \n[Desktop Action open]\nIcon=other\n");
    EXPECT_EQ(desktopEntryValue(entry, "Icon"), QStringLiteral("devurezad"));
    EXPECT_EQ(desktopEntryValue(entry, "Exec"), QString());
    EXPECT_EQ(desktopEntryValue(QString::fromStdString(temp.path()) + "/absent.desktop", "Icon"), QString());
}
