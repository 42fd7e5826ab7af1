// The chat toast on the test desktop: at the top centre of the usable area, below a bar where no work area
// is published too, never the active window, a click on the toast reaches the window below, and the pill
// takes its place.
#include "DesktopShell.h"

#include "model/NotificationHub.h"
#include "shell/ChatToast.h"
#include "shell/panels/ChatPillController.h"
#include "shell/panels/KeyablePanel.h"

#include <QMouseEvent>
#include <QPixmap>
#include <QWindow>

namespace {

using desktop::colourDistance;
using desktop::exposed;
using desktop::shownColour;

const QColor ink(24, 33, 38);

// A window of another kind the user works in; counts the presses that reach it.
class Below : public QWidget {
public:
    Below()
        : QWidget(nullptr, Qt::FramelessWindowHint)
    {
    }
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

TEST(ChatToastOnTheDesktop, TopCentreNeverActiveAndClicksPassThrough)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    Below below;
    below.setGeometry(available.x(), available.y(), available.width(), 160);
    below.show();
    ASSERT_TRUE(pumpUntil([&] { return below.windowHandle()->isExposed(); }));

    ChatToast toast(QStringLiteral("Your IT team: I can see the printer queue now"));
    toast.place();
    toast.show();
    ASSERT_TRUE(pumpUntil([&] { return exposed(&toast); }));

    const QRect frame = toast.frameGeometry();
    EXPECT_EQ(frame.top(), available.top() + ChatToast::topMargin);
    EXPECT_LE(std::abs(frame.center().x() - available.center().x()), 1);
    EXPECT_NE(QApplication::activeWindow(), &toast);
    EXPECT_FALSE(toast.isActiveWindow());

    // The capsule as the X server shows it (no compositor here): ink inside, beside the dot.
    const QRect area = frame.adjusted(-24, -8, 24, 16);
    const QImage shot = desktop::shownImage(area);
    shot.save(desktop::screensDir() + QStringLiteral("/shell-chat-toast-desktop.png"));
    const QColor beside = shot.pixelColor((frame.left() - area.left() + 8) * desktop::scale,
        (frame.center().y() - area.top()) * desktop::scale);
    EXPECT_LT(colourDistance(beside, ink), 45) << beside.name().toStdString();

    desktop::clickAt(frame.center());
    EXPECT_TRUE(pumpUntil([&] { return below.presses == 1; }));
}

// Where the window manager publishes no work area (i3, awesome), a bar along the top still reserves its room by
// its strut, and the toast hangs below it.
TEST(ChatToastOnTheDesktop, BelowABarWhereNoWorkAreaIsPublished)
{
    struct WithoutWindowManager {
        WithoutWindowManager()
        {
            desktop::environment->windowManager.reset();
            orvytest::removeRootProperty(desktop::environment->xvfb->display(), "_NET_WORKAREA");
        }
        ~WithoutWindowManager() { desktop::useWindowManager(orvytest::WindowManager::Kind::openbox); }
    } bare;
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(pumpUntil([&] { return screen->availableGeometry() == screen->geometry(); }));

    const int barHeight = 30;
    QWidget bar(nullptr, Qt::FramelessWindowHint);
    bar.setGeometry(0, 0, screen->geometry().width(), barHeight);
    orvytest::makeTopDock(X11Windows::connection(), uint32_t(bar.winId()), barHeight * desktop::scale,
        screen->geometry().width() * desktop::scale);
    bar.show();
    ASSERT_TRUE(pumpUntil([&] { return desktop::viewable(xcb_window_t(bar.winId())); }));
    ASSERT_EQ(screen->availableGeometry(), screen->geometry());

    ChatToast toast(QStringLiteral("Your IT team: I can see the printer queue now"));
    toast.place();
    toast.show();
    ASSERT_TRUE(pumpUntil([&] { return exposed(&toast); }));
    EXPECT_EQ(desktop::shownPlace(toast).top(), barHeight + ChatToast::topMargin);
}

// A technician's message while the pill is hidden shows the toast; the viewer connecting within its lifetime
// brings the pill over it, and the toast goes at once: none of it stands above the pill.
TEST(ChatToastOnTheDesktop, ThePillTakesItsPlace)
{
    desktop::Shell shell(desktop::Shell::Panels::real);
    shell.launch();
    shell.model.techConnected = true;
    shell.model.sessionWoundDown = true;
    shell.model.notifications().post(orvyHidePill);
    shell.model.notifications().post(orvyChatIncoming, QStringLiteral("Can you open Settings?"));
    ChatToast* toast = shell.delegate->toastWindow();
    ASSERT_TRUE(toast);
    ASSERT_TRUE(pumpUntil([&] { return exposed(toast); }));
    const xcb_window_t toastWindow = xcb_window_t(toast->winId());
    // Above the pill's place, a few rows into the toast.
    const QPoint topRows(toast->frameGeometry().center().x(), toast->frameGeometry().top() + 3);
    ASSERT_TRUE(pumpUntil([&] { return colourDistance(shownColour(topRows), ink) < 45; })) << shownColour(topRows).name().toStdString();

    shell.model.techViewing = true;
    shell.model.notifications().post(orvyViewerConnected, true);
    auto& pill = dynamic_cast<ChatPillController&>(shell.desktopPanels->chatPill());
    shell.scheduler.advance(ChatPillController::repositionDelays[2]);
    ASSERT_TRUE(pumpUntil([&] { return exposed(pill.panel()); }));
    EXPECT_FALSE(shell.delegate->toastWindow());
    EXPECT_FALSE(desktop::viewable(toastWindow));
    EXPECT_TRUE(pumpUntil([&] { return colourDistance(shownColour(topRows), desktop::bareDesktop) < 10; }))
        << shownColour(topRows).name().toStdString();
}

} // namespace
