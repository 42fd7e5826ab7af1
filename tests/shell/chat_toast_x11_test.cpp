// The chat toast on the test desktop: at the top centre of the usable area, never the active window, and
// a click on the toast reaches the window below.
#include "DesktopShell.h"

#include "shell/ChatToast.h"

#include <QMouseEvent>
#include <QPixmap>
#include <QWindow>

namespace {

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
    ASSERT_TRUE(pumpUntil([&] { return toast.windowHandle() && toast.windowHandle()->isExposed(); }));

    const QRect frame = toast.frameGeometry();
    EXPECT_EQ(frame.top(), available.top() + ChatToast::topMargin);
    EXPECT_LE(std::abs(frame.center().x() - available.center().x()), 1);
    EXPECT_NE(QApplication::activeWindow(), &toast);
    EXPECT_FALSE(toast.isActiveWindow());

    // The capsule as the X server shows it (no compositor here): ink inside, beside the dot.
    const QRect area = frame.adjusted(-24, -8, 24, 16);
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
    shot.save(desktop::screensDir() + QStringLiteral("/shell-chat-toast-desktop.png"));
    const QColor ink = shot.pixelColor((frame.left() - area.left() + 8) * desktop::scale,
        (frame.center().y() - area.top()) * desktop::scale);
    EXPECT_LT(std::abs(ink.red() - 24) + std::abs(ink.green() - 33) + std::abs(ink.blue() - 38), 45)
        << ink.name().toStdString();

    desktop::clickAt(frame.center());
    EXPECT_TRUE(pumpUntil([&] { return below.presses == 1; }));
}

} // namespace
