// The named sounds and the sound theme they come from.
#include "platform/SoundPlayer.h"

#include <gtest/gtest.h>

#include <QFileInfo>

TEST(SoundPlayer, OurNamesAreSoundsOfTheFreedesktopTheme)
{
    // A name mapped to a sound the theme lacks would silently fall through to the next choice.
    for (const char* name : {"Glass", "Ping", "Tink"}) {
        QString themeSound = freedesktopSoundFor(name);
        ASSERT_FALSE(themeSound.isEmpty()) << name;
        EXPECT_TRUE(QFileInfo::exists("/usr/share/sounds/freedesktop/stereo/" + themeSound + ".oga")) << name;
    }
    EXPECT_EQ(freedesktopSoundFor("Basso"), QString());
    EXPECT_EQ(freedesktopSoundFor("glass"), QString());

    CanberraSoundPlayer player;
    EXPECT_FALSE(player.play("Basso")) << "an unknown name reports nothing played, so the caller falls back";
}
