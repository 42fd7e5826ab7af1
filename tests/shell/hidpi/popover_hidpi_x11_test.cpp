// The shell on a 2560x1600 screen at scale 2, 1280x800 in Qt's coordinates, under openbox with trayer in the
// top-right corner, reserving no room (so that maximised windows reach the top): Qt's rounding puts the
// icon flush with the screen's right edge and 1 px from its top.
#include "DesktopShell.h"

#include "fakes/QtPrinters.h"

namespace {

const bool environmentAdded = (::testing::AddGlobalTestEnvironment(
                                   desktop::environment = new desktop::Environment({}, QSize(1280, 800))),
    true);

TEST(HiDpiTray, AClickOnTheIconInTheTopRightCornerOpensThePopoverBelowItOffTheTray)
{
    const auto tray = desktop::startTray(24 * desktop::scale, { .reservesItsRoom = false });
    ASSERT_TRUE(tray->ok());
    desktop::Shell shell;
    ASSERT_TRUE(desktop::launchEmbedded(shell));
    const QRect icon = shell.tray.geometry();
    const QRect trayPanel = desktop::topLevelAt(icon.center());
    ASSERT_TRUE(trayPanel.contains(icon.center()));

    desktop::clickAt(icon.center());
    ASSERT_TRUE(pumpUntil([&] { return shell.popover().isShown(); }));
    // Below the tray, across the icon's middle, and on the screen.
    QRect shown;
    EXPECT_TRUE(pumpUntil([&] {
        shown = desktop::shownPlace(shell.popover());
        return shown.top() > trayPanel.bottom() && shown.top() <= trayPanel.bottom() + 1 + Popover::gap
            && shown.left() <= icon.center().x() && icon.center().x() <= shown.right();
    })) << testing::PrintToString(shown) << " by the icon at " << testing::PrintToString(icon);
    EXPECT_TRUE(QGuiApplication::primaryScreen()->geometry().contains(shown));

    const QRect area(QPoint(shown.left() - 48, 0), QPoint(1279, shown.bottom() + 24));
    EXPECT_TRUE(QGuiApplication::primaryScreen()
                    ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                    .save(desktop::screensDir() + QStringLiteral("/shell-popover-under-corner-tray-at-scale-2.png")));
}

} // namespace
