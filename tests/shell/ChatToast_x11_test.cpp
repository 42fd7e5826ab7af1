// The chat toast on a real X server: at the top centre of the screen, never the active window, and a
// click on it reaches the window below.
#include "orvytest/Xvfb.h"
#include "shell/ChatToast.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <memory>

namespace {

// Counts the presses that reach it.
class Below : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

template <typename Condition> bool pumpUntil(Condition condition)
{
    return orvytest::waitFor([&] {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return condition();
    });
}

TEST(ChatToastOnX11, TopCentreNeverActiveAndClicksPassThrough)
{
    orvytest::Xvfb xvfb(1024, 768);
    ASSERT_TRUE(xvfb.ok());
    xvfb.exportDisplay();
    qputenv("QT_QPA_PLATFORM", "xcb");
    static int argc = 1;
    static char name[] = "chat-toast-x11";
    static char* argv[] = { name, nullptr };
    auto app = std::make_unique<QApplication>(argc, argv);

    Below below;
    below.setGeometry(0, 0, 1024, 200);
    below.show();
    below.activateWindow();
    ASSERT_TRUE(pumpUntil([&] { return below.isVisible() && below.windowHandle()->isExposed(); }));

    ChatToast toast(QStringLiteral("Your IT team: hello"));
    toast.place();
    toast.show();
    ASSERT_TRUE(pumpUntil([&] { return toast.windowHandle() && toast.windowHandle()->isExposed(); }));

    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frame = toast.frameGeometry();
    EXPECT_EQ(frame.top(), available.top() + ChatToast::topMargin);
    EXPECT_LE(std::abs(frame.center().x() - available.center().x()), 1);
    EXPECT_NE(QApplication::activeWindow(), &toast);
    EXPECT_FALSE(toast.isActiveWindow());

    // The capsule is drawn there: ink at its centre's left, where the dot's padding is.
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    const QByteArray bin = qgetenv("ORVY_BIN_DIR");
    if (!bin.isEmpty()) { // for review: the toast as the X server shows it, without a compositor
        const QString screens = QString::fromLocal8Bit(bin) + QStringLiteral("/../screens");
        QDir().mkpath(screens);
        screen.copy(frame.adjusted(-24, -8, 24, 16)).save(screens + QStringLiteral("/shell-chat-toast-x11.png"));
    }
    const QColor ink = screen.pixelColor(frame.left() + 8, frame.center().y());
    EXPECT_LT(std::abs(ink.red() - 24) + std::abs(ink.green() - 33) + std::abs(ink.blue() - 38), 45) << ink.name().toStdString();

    const QPoint centre = frame.center();
    const auto click = orvytest::runProgram({ "xdotool", "mousemove", std::to_string(centre.x()),
        std::to_string(centre.y()), "click", "1" });
    ASSERT_EQ(click.status, 0);
    EXPECT_TRUE(pumpUntil([&] { return below.presses == 1; }));

    toast.hide();
    below.hide();
    app.reset();
}

} // namespace
