// The usable area the docks leave, where a window manager publishes no work area.
#include "platform/X11Windows.h"

#include <gtest/gtest.h>

using X11Windows::Dock;

TEST(UsableArea, TheDocksThatReachAScreenTakeTheirRoomFromItsEdges)
{
    const QSize root(2048, 768); // two screens side by side
    const QRect left(0, 0, 1024, 768), right(1024, 0, 1024, 768);
    // Struts follow the _NET_WM_STRUT_PARTIAL order: left, right, top and bottom depths, then the
    // start and end of each edge's span. The second rectangle is the dock's own geometry.
    // topOnLeft claims 24 rows over root x 0..1023, so only the left screen loses them.
    const Dock topOnLeft { { 0, 0, 24, 0, 0, 0, 0, 0, 0, 1023, 0, 0 }, { 0, 0, 1024, 24 } };
    const Dock bottomOnRight { { 0, 0, 0, 30, 0, 0, 0, 0, 0, 0, 1024, 2047 }, { 1024, 738, 1024, 30 } };
    struct Case {
        const char* what;
        QRect screen;
        std::vector<Dock> docks;
        QRect left;
    } cases[] = {
        { "no dock", left, {}, left },
        { "a bar along the top of the screen", left, { topOnLeft }, QRect(0, 24, 1024, 744) },
        { "a bar along the top of the other screen", right, { topOnLeft }, right },
        { "a bar along the bottom of the other screen", left, { bottomOnRight }, left },
        { "a bar along the bottom of the screen", right, { bottomOnRight }, QRect(1024, 0, 1024, 738) },
        { "the old strut claims each edge's whole length", right, { { { 0, 0, 24, 0 }, { 0, 0, 2048, 24 } } },
            QRect(1024, 24, 1024, 744) },
        { "side panels, each edge's deepest claim", left,
            { { { 48, 0, 0, 0, 0, 767, 0, 0, 0, 0, 0, 0 }, { 0, 0, 48, 768 } },
                { { 32, 1100, 0, 0, 100, 200, 0, 767, 0, 0, 0, 0 }, { 948, 0, 1100, 768 } } },
            QRect(48, 0, 900, 768) },
        { "a bar and a tray along the same edge", left,
            { topOnLeft, { { 0, 0, 30, 0, 0, 0, 0, 0, 900, 1023, 0, 0 }, { 900, 0, 124, 30 } } }, QRect(0, 30, 1024, 738) },
        { "a dock the window manager put below its own bar", left,
            { { { 0, 0, 30, 0, 0, 0, 0, 0, 0, 1023, 0, 0 }, { 1, 31, 1024, 30 } } }, QRect(0, 61, 1024, 707) },
        { "a dock whose place is not known", left, { { topOnLeft.strut, {} } }, QRect(0, 24, 1024, 744) },
        { "a property of another length", left, { { { 0, 0, 24 }, { 0, 0, 1024, 24 } } }, left },
        { "claims that leave nothing", left, { { { 0, 0, 500, 500 }, {} } }, left },
    };
    for (const Case& c : cases)
        EXPECT_EQ(X11Windows::areaLeftByDocks(c.screen, root, c.docks), c.left) << c.what;
}
