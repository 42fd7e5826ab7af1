// Machine facts: the parsers on fixed inputs, and the real readings on this machine.
#include "platform/SystemInfo.h"

#include <gtest/gtest.h>
#include <unistd.h>

// The cases fix how parseOsReleaseVersion reads VERSION_ID. The value may be bare, in double
// quotes or in single quotes, and may have spaces around the line. It is split on dots, and
// missing parts are 0: "22.04" gives 22, 4, 0. A word such as "rolling", a number too big to fit,
// a missing key or empty text each give all zeros.
TEST(SystemInfo, OsReleaseVersion)
{
    struct Case {
        const char* text;
        int major, minor, patch;
    };
    const Case cases[] = {
        { "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nVERSION=\"12 (bookworm)\"\n", 12, 0, 0 },
        { "VERSION_ID=22.04\n", 22, 4, 0 },
        { "VERSION_ID='3.19.1'\n", 3, 19, 1 },
        { "  VERSION_ID=\"39\"  \n", 39, 0, 0 },
        { "VERSION_ID=\"rolling\"\n", 0, 0, 0 },
        { "VERSION_ID=99999999999999\n", 0, 0, 0 },
        { "NAME=Arch\n", 0, 0, 0 },
        { "", 0, 0, 0 },
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE puts the input text on any failure, so the failing case can be told apart
        // within the loop.
        SCOPED_TRACE(c.text);
        OsVersion v = parseOsReleaseVersion(c.text);
        EXPECT_EQ(v.major, c.major);
        EXPECT_EQ(v.minor, c.minor);
        EXPECT_EQ(v.patch, c.patch);
    }
}

// The name is NAME plus a space and VERSION_ID when both exist: "Ubuntu" and "22.04" give "Ubuntu
// 22.04". Without a version, PRETTY_NAME is used, and failing that NAME alone. A missing NAME
// falls back to "Linux", and backslash escapes inside quotes are undone.
TEST(SystemInfo, OsReleaseName)
{
    struct Case {
        const char* text;
        const char* name;
    };
    const Case cases[] = {
        { "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n",
            "Debian GNU/Linux 12" },
        { "NAME=Ubuntu\nVERSION_ID=22.04\nPRETTY_NAME=\"Ubuntu 22.04.4 LTS\"\n", "Ubuntu 22.04" },
        // No version: a rolling release says what it is in PRETTY_NAME.
        { "PRETTY_NAME=\"Debian GNU/Linux trixie/sid\"\nNAME=\"Debian GNU/Linux\"\n", "Debian GNU/Linux trixie/sid" },
        { "NAME=\"Arch Linux\"\nPRETTY_NAME=\"Arch Linux\"\nBUILD_ID=rolling\n", "Arch Linux" },
        { "NAME='Gentoo'\nVERSION_ID=\"\"\n", "Gentoo" },
        { "VERSION_ID=\"39\"\n", "Linux 39" },
        { "NAME=\"Say \\\"hi\\\" \\$HOME\"\nVERSION_ID=1\n", "Say \"hi\" $HOME 1" },
        { "", "Linux" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(osNameFromOsRelease(c.text), QString::fromUtf8(c.name));
    }
}

// The full name is the text before the first comma. When that is empty, the login name is returned
// instead. Non-ASCII names survive by going through UTF-8.
TEST(SystemInfo, FullNameFromGecos)
{
    EXPECT_EQ(fullNameFromGecos("Alex Example,Room 4,555-1234,,", "alex"), "Alex Example");
    EXPECT_EQ(fullNameFromGecos("Zoë Ünal", "zoe"), QString::fromUtf8("Zoë Ünal"));
    EXPECT_EQ(fullNameFromGecos(",,,", "alex"), "alex");
    EXPECT_EQ(fullNameFromGecos("", "alex"), "alex");
}

// These checks read the real machine. They need a root volume and an os-release with a numeric
// major version, and the name built from it must contain that version.
TEST(SystemInfo, ReadingsOnThisMachine)
{
    LinuxSystemInfo info;
    EXPECT_GT(info.uptimeSeconds(), 0);
    auto volume = info.rootVolume();
    ASSERT_TRUE(volume);
    EXPECT_GT(volume->totalBytes, 0);
    EXPECT_GE(volume->freeBytes, 0);
    EXPECT_LE(volume->freeBytes, volume->totalBytes);
    EXPECT_GT(info.osVersion().major, 0);
    EXPECT_TRUE(info.osName().contains(QString::number(info.osVersion().major)));
    EXPECT_FALSE(info.localizedHostName().isEmpty());
    EXPECT_FALSE(info.userFullName().isEmpty());
    // realUserId must agree with the process's own getuid.
    EXPECT_EQ(info.realUserId(), getuid());
}
