// The X11 side of the session probe and the display grab, on an Xvfb of the test's own.
#include "QtTestApp.h"

#include "orvytest/ScopedEnv.h"
#include "orvytest/Xvfb.h"
#include "platform/LinuxSessionProbe.h"
#include "platform/ScreenCapturePermission.h"
#include "platform/X11DisplayGrabber.h"
#include "screenshare/EngineLog.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace std::chrono_literals;

namespace {

orvytest::ChildProcess::Options onDisplay(const orvytest::Xvfb& x)
{
    orvytest::ChildProcess::Options options;
    options.env["DISPLAY"] = x.display();
    return options;
}

// The bus points at a missing socket, so the login state falls back to on console and unlocked, as
// the idle test checks.
LinuxSessionProbe::Options probeOptions(const QString& display)
{
    LinuxSessionProbe::Options options;
    options.display = display;
    options.bus = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("x11-test-no-bus"));
    return options;
}

} // namespace

TEST(SessionProbeX11, CaptureProbeHoldsOnlyWithADisplay)
{
    orvytest::Xvfb x(320, 200);
    ASSERT_TRUE(x.ok());
    EXPECT_TRUE(probeScreenCapture(QString::fromStdString(x.display())));

    // DISPLAY is saved and put back, so that a probe with no argument, which falls back to the
    // environment, sees no display, and later tests see the original value.
    const char* saved = std::getenv("DISPLAY");
    std::string old = saved ? saved : "";
    ::unsetenv("DISPLAY");
    EXPECT_FALSE(probeScreenCapture());
    if (saved)
        ::setenv("DISPLAY", old.c_str(), 1);
    // :4711 names a display no server answers on.
    EXPECT_FALSE(probeScreenCapture(":4711"));
}

TEST(SessionProbeX11, AWaylandSessionCountsAsNotAllowedAndTheLogSaysWhyOnce)
{
    ensureQtApp();
    orvytest::Xvfb x(320, 200); // stands in for Xwayland: it lets us read the root window
    ASSERT_TRUE(x.ok());
    // A set, non-empty WAYLAND_DISPLAY or a session type of "wayland" makes capture not allowed.
    // An empty WAYLAND_DISPLAY counts as no compositor.
    struct Case {
        std::optional<std::string> sessionType, waylandDisplay;
        bool allowed;
    } cases[] = {
        { "x11", std::nullopt, true },
        { std::nullopt, std::nullopt, true },
        { "wayland", std::nullopt, false },
        { std::nullopt, "wayland-0", false },
        { "x11", "wayland-0", false }, // a Wayland compositor runs it, whatever the session calls itself
        { "x11", "", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sessionType.value_or("(unset)") + " " + c.waylandDisplay.value_or("(unset)"));
        orvytest::ScopedEnv type("XDG_SESSION_TYPE", c.sessionType);
        orvytest::ScopedEnv wayland("WAYLAND_DISPLAY", c.waylandDisplay);
        std::vector<std::string> lines;
        // The previous sink is kept so it can be restored before the lines are checked.
        const auto previous = screenshare::setLogSink([&](const std::string& line) { lines.push_back(line); });
        LinuxSessionProbe probe(probeOptions(QString::fromStdString(x.display())));
        EXPECT_EQ(probeScreenCapture(QString::fromStdString(x.display())), c.allowed);
        EXPECT_EQ(probe.screenCaptureAllowed(), c.allowed);
        EXPECT_EQ(probe.screenCaptureAllowed(), c.allowed); // the next poll's answer
        // The permission ask has nothing to offer where it is not allowed.
        EXPECT_EQ(X11CapturePermission(QString::fromStdString(x.display())).grantable(), c.allowed);
        screenshare::setLogSink(previous);
        if (c.allowed) {
            EXPECT_TRUE(lines.empty());
        } else {
            // Four checks ran against a forbidden session, yet exactly one log line must result.
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_TRUE(lines[0].starts_with("OrvySupport: ")) << lines[0];
            EXPECT_NE(lines[0].find("Wayland session"), std::string::npos) << lines[0];
        }
    }
}

TEST(SessionProbeX11, IdleSecondsGrowAndFallAfterAKeyPress)
{
    ensureQtApp();
    orvytest::Xvfb x(320, 200);
    ASSERT_TRUE(x.ok());
    LinuxSessionProbe probe(probeOptions(QString::fromStdString(x.display())));

    // Polls every 50 ms for up to 30 s until the X server reports at least 2 s without input, and
    // then, once a key press goes through, until it reports less than 2 s.
    ASSERT_TRUE(orvytest::waitFor([&] { return probe.idleSeconds() >= 2; }, 30s, 50ms));
    auto press = orvytest::runProgram({"xdotool", "key", "shift"}, onDisplay(x));
    ASSERT_EQ(press.status, 0);
    EXPECT_TRUE(orvytest::waitFor([&] { return probe.idleSeconds() < 2; }, 20s, 50ms));

    // No bus: on the console and not locked.
    EXPECT_EQ(probe.loginSession(), (LoginSessionState{true, false}));
}

TEST(SessionProbeX11, IdleIsZeroWithoutADisplay)
{
    ensureQtApp();
    LinuxSessionProbe probe(probeOptions(":4711"));
    // With no server to ask, idle time reads as 0 and capture is not allowed.
    EXPECT_EQ(probe.idleSeconds(), 0);
    EXPECT_FALSE(probe.screenCaptureAllowed());
}

TEST(DisplayGrabX11, PrimaryOutputAsAnImage)
{
    orvytest::Xvfb x(640, 480);
    ASSERT_TRUE(x.ok());
    // Fills the root window with one colour, so that any pixel of a correct grab, including both
    // corners, has that colour.
    ASSERT_EQ(orvytest::runProgram({"xsetroot", "-solid", "#3366cc"}, onDisplay(x)).status, 0);

    QImage image = X11DisplayGrabber(QString::fromStdString(x.display())).grabPrimaryOutput();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(640, 480));
    EXPECT_EQ(QColor(image.pixel(10, 10)), QColor("#3366cc"));
    EXPECT_EQ(QColor(image.pixel(639, 479)), QColor("#3366cc"));

    // The image outlives the grabber and survives being copied into another format.
    QImage scaled = image.scaledToWidth(320, Qt::SmoothTransformation).convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(scaled.size(), QSize(320, 240));
    EXPECT_EQ(qAlpha(scaled.pixel(5, 5)), 255);

    // A display with no server gives a null image.
    EXPECT_TRUE(X11DisplayGrabber(":4711").grabPrimaryOutput().isNull());
}
