#pragma once

// The shell on a real desktop: an Xvfb of the test program's own with openbox, a private session bus, and
// the Qt application on that display, at device pixel ratio 2 (screenshots at 2x) unless a test asks for
// another, 1024x768 in Qt's coordinates unless the program asks for another size. The shell runs with
// the real tray icon and the real "panel opened" signal, and the floating panels real or faked; the
// model runs on fakes.

#include "ShellHarness.h"

#include "fakes/PumpUntil.h"
#include "orvytest/DBusDaemon.h"
#include "orvytest/Desktop.h"
#include "orvytest/Xvfb.h"
#include "platform/PanelOpenedChannel.h"
#include "platform/StatusItem.h"
#include "platform/X11Windows.h"
#include "shell/panels/DesktopPanels.h"

#include <gtest/gtest.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWindow>
#include <QtMath>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace desktop {

// The application's scale, unless a test restarts it at another.
inline constexpr int scale = 2;
// The root window's plain colour, where no window is.
inline const QColor bareDesktop(0x7d, 0x8b, 0x94);

class Environment : public ::testing::Environment {
public:
    // Runs after the bus and before the application object, e.g. to put a tray host on the bus.
    explicit Environment(std::function<void(const std::string& busAddress)> beforeApplication = {},
        QSize screen = QSize(1024, 768))
        : beforeApplication_(std::move(beforeApplication))
        , screen_(screen)
    {
    }

    void SetUp() override
    {
        xvfb = std::make_unique<orvytest::Xvfb>(screen_.width() * scale, screen_.height() * scale);
        ASSERT_TRUE(xvfb->ok());
        bus = std::make_unique<orvytest::DBusDaemon>();
        ASSERT_TRUE(bus->ok());
        ::setenv("DISPLAY", xvfb->display().c_str(), 1);
        ::setenv("DBUS_SESSION_BUS_ADDRESS", bus->address().c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        ::setenv("QT_SCALE_FACTOR", std::to_string(scale).c_str(), 1);
        ::unsetenv("XDG_CURRENT_DESKTOP"); // no desktop's platform theme: the plain xcb one
        windowManager = std::make_unique<orvytest::WindowManager>(xvfb->display());
        ASSERT_TRUE(windowManager->ok());
        orvytest::runProgram({ "xsetroot", "-solid", bareDesktop.name().toStdString() });
        if (beforeApplication_)
            beforeApplication_(bus->address());
        makeApplication();
    }
    // Makes the application object afresh at `factor`: the toolkit reads its scale once, when the object is
    // made. Nothing of the application before may be left.
    void restartApplication(int factor)
    {
        app.reset();
        ::setenv("QT_SCALE_FACTOR", std::to_string(factor).c_str(), 1);
        makeApplication();
    }
    void TearDown() override
    {
        app.reset();
        windowManager.reset();
        bus.reset();
        xvfb.reset();
    }

    std::unique_ptr<orvytest::Xvfb> xvfb;
    std::unique_ptr<orvytest::DBusDaemon> bus;
    std::unique_ptr<orvytest::WindowManager> windowManager;
    std::unique_ptr<QApplication> app;

private:
    void makeApplication()
    {
        static int argc = 1;
        static char name[] = "shell-desktop-tests";
        static char* argv[] = { name, nullptr };
        app = std::make_unique<QApplication>(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
    }

    std::function<void(const std::string&)> beforeApplication_;
    QSize screen_;
};

inline Environment* environment = nullptr;

// Runs a program on the test display and session bus, answering its exit status.
inline std::optional<int> run(const std::vector<std::string>& argv)
{
    orvytest::ChildProcess::Options options;
    options.env["DISPLAY"] = environment->xvfb->display();
    options.env["DBUS_SESSION_BUS_ADDRESS"] = environment->bus->address();
    options.stdoutPath = "/dev/null";
    options.stderrPath = "/dev/null";
    std::optional<int> status;
    orvytest::ChildProcess child(argv, options);
    pumpUntil([&] { return (status = child.waitExit(std::chrono::milliseconds(0))).has_value(); }, std::chrono::seconds(30));
    return status;
}

// Replaces the test display's window manager by one of `kind`.
inline void useWindowManager(orvytest::WindowManager::Kind kind)
{
    auto& manager = environment->windowManager;
    manager.reset();
    manager = std::make_unique<orvytest::WindowManager>(environment->xvfb->display(), kind);
    ASSERT_TRUE(manager->ok());
}

// Another application's window on the test display, mapped by the time this returns; a click at
// `anotherApplicationPoint` lands in it.
inline const QPoint anotherApplicationPoint(120, 420);
inline std::unique_ptr<orvytest::ChildProcess> startAnotherApplication()
{
    orvytest::ChildProcess::Options options;
    options.env["DISPLAY"] = environment->xvfb->display();
    options.stderrPath = "/dev/null";
    auto other = std::make_unique<orvytest::ChildProcess>(
        std::vector<std::string> { "xmessage", "-geometry", "+80+400", "another application" }, options);
    EXPECT_TRUE(pumpUntil([&] { return run({ "xdotool", "search", "--onlyvisible", "--class", "Xmessage" }) == 0; }));
    return other;
}

// The application's scale now: device pixels per point.
inline int currentScale()
{
    return qRound(QGuiApplication::primaryScreen()->devicePixelRatio());
}

// A click with the left button at a point in Qt's (device-independent) global coordinates.
inline void clickAt(QPoint point)
{
    const int factor = currentScale();
    run({ "xdotool", "mousemove", std::to_string(point.x() * factor), std::to_string(point.y() * factor), "click", "1" });
}

// The X server's pixels in Qt's coordinates (one screen, its corner at the origin), a part of a pixel
// counting as whole.
inline QRect fromDevicePixels(const QRect& device)
{
    const QRectF logical(QPointF(device.topLeft()) / currentScale(), QSizeF(device.size()) / currentScale());
    return QRect(QPoint(qFloor(logical.left()), qFloor(logical.top())),
        QPoint(qCeil(logical.right()) - 1, qCeil(logical.bottom()) - 1));
}

// Where `window` is on the screen as the X server shows it, not where the toolkit last heard it was.
inline QRect shownPlace(QWidget& window)
{
    xcb_connection_t* x11 = X11Windows::connection();
    const xcb_window_t id = xcb_window_t(window.winId());
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x11)).data->root;
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(x11, xcb_get_geometry(x11, id), nullptr);
    xcb_translate_coordinates_reply_t* origin
        = xcb_translate_coordinates_reply(x11, xcb_translate_coordinates(x11, id, root, 0, 0), nullptr);
    QRect shown;
    if (geometry && origin)
        shown = fromDevicePixels(QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height));
    std::free(geometry);
    std::free(origin);
    return shown;
}

// Whether the toolkit counts `window` as on the screen (mapped by the window manager, not only asked to be).
inline bool exposed(QWidget* window)
{
    return window && window->windowHandle() && window->windowHandle()->isExposed();
}

// What the X server shows in `area` (in points), at the device's pixels.
inline QImage shownImage(const QRect& area)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
}

// The colour the X server shows at `point` (in points).
inline QColor shownColour(QPoint point)
{
    return shownImage(QRect(point, QSize(1, 1))).pixelColor(0, 0);
}

// How far apart two colours are, summed over red, green and blue.
inline int colourDistance(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// What the X server shows under the pointer once it is moved to `point`.
inline X11Windows::WindowUnderPointer pointAt(QPoint point)
{
    run({ "xdotool", "mousemove", std::to_string(point.x() * currentScale()), std::to_string(point.y() * currentScale()) });
    return X11Windows::windowUnderPointer();
}

// The window the user sees at `point` (the pointer goes there): a panel, or the window manager's frame round
// a window; empty over the bare desktop.
inline QRect topLevelAt(QPoint point)
{
    return fromDevicePixels(pointAt(point).frame);
}

// The shell of ShellHarness with the real tray icon and "panel opened" signal; with `Panels::real` the
// chat pill and the cards are the application's own floating panels instead of the fakes that record calls.
struct Shell : ShellHarness {
    enum class Panels { fake, real };
    explicit Shell(Panels floating = Panels::fake)
        : ShellHarness(QStringLiteral("1.0.0"))
    {
        if (floating == Panels::real)
            desktopPanels = std::make_unique<DesktopPanels>(model, PanelServices { scheduler, sounds, links });
        delegate = std::make_unique<AppDelegate>(model,
            ShellServices { scheduler, tray, panels, instance, loginItem, wake, processes, links,
                desktopPanels ? static_cast<FloatingPanels&>(*desktopPanels) : ShellHarness::panels, notifications,
                defaults },
            ShellSettings { .installedVersionPath = versionPath() });
        writeValidConfig();
    }
    ~Shell()
    {
        delegate.reset(); // before the panels it drives
        desktopPanels.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the panels' windows leave this way
    }

    TrayStatusItem tray;
    DBusPanelOpenedChannel panels;
    std::unique_ptr<DesktopPanels> desktopPanels;
};

// Whether the X server shows `window`: mapped, and its parents too (a window manager unmaps the frame of a
// window it minimised; a tray maps its panel once it has an icon).
inline bool viewable(xcb_window_t window)
{
    xcb_connection_t* x11 = X11Windows::connection();
    auto* reply = xcb_get_window_attributes_reply(x11, xcb_get_window_attributes(x11, window), nullptr);
    const bool shown = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    return shown;
}

// Qt's XEmbed tray icon: a top-level widget of its own, which the tray reparents into its panel.
inline QWidget* trayIconWidget()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("QSystemTrayIconSys"))
            return widget;
    return nullptr;
}

// Starts trayer on the test display, `height` pixels high, and returns once this process has read the tray's
// announcement of itself. The toolkit makes its icon afresh for each announcement it reads, and so docks it
// again for one read only after the shell has started; trayer, losing and getting an icon within a moment,
// may keep its panel too narrow for the icon, which then lies outside it.
inline std::unique_ptr<orvytest::XEmbedTray> startTray(int height, orvytest::XEmbedTray::Look look = {})
{
    struct Announcements : QAbstractNativeEventFilter {
        std::vector<uint32_t> trays;
        bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
        {
            const auto* event = static_cast<const xcb_client_message_event_t*>(message);
            if (type == "xcb_generic_event_t" && (event->response_type & 0x7f) == XCB_CLIENT_MESSAGE
                && event->type == X11Windows::atom(X11Windows::connection(), "MANAGER"))
                trays.push_back(event->data.data32[2]);
            return false;
        }
    } announcements;
    QCoreApplication::instance()->installNativeEventFilter(&announcements);
    auto tray = std::make_unique<orvytest::XEmbedTray>(environment->xvfb->display(), height, look);
    xcb_connection_t* x11 = X11Windows::connection();
    const xcb_atom_t selection = X11Windows::atom(x11, "_NET_SYSTEM_TRAY_S0");
    const bool announced = tray->ok() && pumpUntil([&] {
        auto* owner = xcb_get_selection_owner_reply(x11, xcb_get_selection_owner(x11, selection), nullptr);
        const uint32_t window = owner ? owner->owner : uint32_t(XCB_WINDOW_NONE);
        std::free(owner);
        const auto& heard = announcements.trays;
        return window != uint32_t(XCB_WINDOW_NONE) && std::find(heard.begin(), heard.end(), window) != heard.end();
    });
    QCoreApplication::instance()->removeNativeEventFilter(&announcements);
    EXPECT_TRUE(!tray->ok() || announced) << "no announcement of the tray was read";
    return tray;
}

// Launches the shell and waits until the tray has taken its icon into its panel at the right of the screen,
// the panel is on the screen (the window manager may map it late) and has stopped rearranging its icons.
inline bool launchEmbedded(Shell& shell)
{
    shell.launch();
    QRect last;
    int unchanged = 0;
    return pumpUntil([&] {
        const QRect now = shell.tray.geometry();
        unchanged = now == last ? unchanged + 1 : 0;
        last = now;
        QWidget* icon = trayIconWidget();
        return shell.tray.isOnScreen() && icon && viewable(xcb_window_t(icon->winId()))
            && now.x() > QGuiApplication::primaryScreen()->geometry().center().x() && unchanged >= 20;
    });
}

// The tray icon's place as the X server has it, in Qt's coordinates: the toolkit keeps the place it last saw the
// icon move to, and a tray whose panel the window manager moves later (late, on a busy machine) moves the icon
// with it without telling it.
inline QRect iconPlace()
{
    QWidget* icon = trayIconWidget();
    if (!icon)
        return {};
    xcb_connection_t* x11 = X11Windows::connection();
    const xcb_window_t window = xcb_window_t(icon->winId());
    auto* geometry = xcb_get_geometry_reply(x11, xcb_get_geometry(x11, window), nullptr);
    auto* origin = geometry
        ? xcb_translate_coordinates_reply(x11, xcb_translate_coordinates(x11, window, geometry->root, 0, 0), nullptr)
        : nullptr;
    QRect place;
    if (origin)
        place = fromDevicePixels(QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height));
    std::free(origin);
    std::free(geometry);
    return place;
}

// For a failure message: the top level the user sees at `point` (the program's window in it, and its place in
// points) and the one that holds the tray icon (its place in the X server's pixels).
inline std::string describeTopLevels(QPoint point)
{
    const X11Windows::WindowUnderPointer seen = pointAt(point);
    const QRect under = fromDevicePixels(seen.frame);
    std::ostringstream said;
    said << "at " << point.x() << "," << point.y() << " the top level is " << std::hex << seen.topLevel << " (client "
         << seen.client << ")" << std::dec << (seen.dock ? ", a dock," : "") << " at " << under.x() << "," << under.y()
         << " " << under.width() << "x" << under.height();
    if (QWidget* icon = trayIconWidget()) {
        xcb_connection_t* x11 = X11Windows::connection();
        const xcb_window_t holder = X11Windows::topLevelOf(xcb_window_t(icon->winId()));
        auto* geometry = xcb_get_geometry_reply(x11, xcb_get_geometry(x11, holder), nullptr);
        auto* attributes = xcb_get_window_attributes_reply(x11, xcb_get_window_attributes(x11, holder), nullptr);
        said << "; the icon's top level is " << std::hex << holder << std::dec;
        if (geometry)
            said << " at " << geometry->x << "," << geometry->y << " " << geometry->width << "x" << geometry->height;
        if (attributes)
            said << (attributes->map_state == XCB_MAP_STATE_VIEWABLE ? ", viewable" : ", not viewable");
        std::free(geometry);
        std::free(attributes);
    }
    return said.str();
}

// A click on the tray icon where it is.
inline void clickIcon()
{
    clickAt(iconPlace().center());
}

// build/screens, beside build/bin where the test programs run from.
inline QString screensDir()
{
    const QString dir = QDir(qEnvironmentVariable("ORVY_BIN_DIR", QDir::tempPath())).absoluteFilePath(QStringLiteral("../screens"));
    QDir().mkpath(dir);
    return QDir::cleanPath(dir);
}

} // namespace desktop
