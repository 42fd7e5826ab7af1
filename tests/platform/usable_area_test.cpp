// The usable area left by the dock windows' struts, where a window manager publishes no work area.
#include "platform/X11Windows.h"

#include <gtest/gtest.h>

using X11Windows::Strut;

TEST(UsableArea, TheStrutsThatReachAScreenTakeTheirRoomFromItsEdges)
{
    const QSize root(2048, 768); // two screens side by side
    const QRect left(0, 0, 1024, 768), right(1024, 0, 1024, 768);
    const Strut topOnLeft { 0, 0, 24, 0, 0, 0, 0, 0, 0, 1023, 0, 0 };
    const Strut bottomOnRight { 0, 0, 0, 30, 0, 0, 0, 0, 0, 0, 1024, 2047 };
    struct Case {
        const char* what;
        QRect screen;
        std::vector<Strut> struts;
        QRect left;
    } cases[] = {
        { "no dock", left, {}, left },
        { "a bar along the top of the screen", left, { topOnLeft }, QRect(0, 24, 1024, 744) },
        { "a bar along the top of the other screen", right, { topOnLeft }, right },
        { "a bar along the bottom of the other screen", left, { bottomOnRight }, left },
        { "a bar along the bottom of the screen", right, { bottomOnRight }, QRect(1024, 0, 1024, 738) },
        { "the old strut claims each edge's whole length", right, { { 0, 0, 24, 0 } }, QRect(1024, 24, 1024, 744) },
        { "side panels, each edge's deepest claim", left,
            { { 48, 0, 0, 0, 0, 767, 0, 0, 0, 0, 0, 0 }, { 32, 1100, 0, 0, 100, 200, 0, 767, 0, 0, 0, 0 } },
            QRect(48, 0, 1024 - 48 - 76, 768) },
        { "a bar and a tray along the same edge", left, { topOnLeft, { 0, 0, 30, 0, 0, 0, 0, 0, 900, 1023, 0, 0 } },
            QRect(0, 30, 1024, 738) },
        { "a property of another length", left, { { 0, 0, 24 } }, left },
        { "claims that leave nothing", left, { { 0, 0, 500, 500 } }, left },
    };
    for (const Case& c : cases)
        EXPECT_EQ(X11Windows::areaLeftByStruts(c.screen, root, c.struts), c.left) << c.what;
}
