// The shell under a desktop whose tray is a StatusNotifierItem host (a watcher on the session bus, played
// by dbusmock): the icon is an item on the bus, the host draws it and tells nobody where, so the popover
// opens at the top-right corner of the screen, where a top bar keeps its icons, wherever the pointer is.
#include "DesktopShell.h"

#include <QRegularExpression>

using namespace std::chrono_literals;

namespace {

std::unique_ptr<orvytest::ChildProcess> watcher; // for the whole program, like the bus

std::optional<int> gdbusCall(const std::string& address, const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv { "gdbus", "call", "--address", address };
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    orvytest::ChildProcess::Options quiet;
    quiet.stderrPath = "/dev/null"; // "not there yet" while the watcher starts
    return orvytest::runProgram(argv, quiet).status;
}

// A watcher with a host registered, before the application decides which kind of tray icon it makes.
void startWatcher(const std::string& address)
{
    orvytest::ChildProcess::Options options;
    options.env["DBUS_SESSION_BUS_ADDRESS"] = address;
    options.stdoutPath = "/dev/null";
    watcher = std::make_unique<orvytest::ChildProcess>(
        std::vector<std::string> { "/usr/bin/python3", "-m", "dbusmock", "org.kde.StatusNotifierWatcher",
            "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher" },
        options);
    const std::vector<std::string> mock { "--dest", "org.kde.StatusNotifierWatcher", "--object-path",
        "/StatusNotifierWatcher", "--method" };
    auto call = [&](std::vector<std::string> method) {
        std::vector<std::string> arguments = mock;
        arguments.insert(arguments.end(), method.begin(), method.end());
        return gdbusCall(address, arguments);
    };
    ASSERT_TRUE(orvytest::waitFor([&] {
        return call({ "org.freedesktop.DBus.Mock.AddProperty", "org.kde.StatusNotifierWatcher",
                   "IsStatusNotifierHostRegistered", "<true>" })
            == 0;
    }));
    ASSERT_EQ(call({ "org.freedesktop.DBus.Mock.AddProperty", "org.kde.StatusNotifierWatcher", "ProtocolVersion", "<0>" }), 0);
    ASSERT_EQ(call({ "org.freedesktop.DBus.Mock.AddMethod", "org.kde.StatusNotifierWatcher",
                  "RegisterStatusNotifierItem", "s", "", "" }),
        0);
}

const bool environmentAdded
    = (::testing::AddGlobalTestEnvironment(desktop::environment = new desktop::Environment(startWatcher)), true);

// The bus name our tray icon registered with the watcher (its connection's unique name), from the calls
// the watcher recorded.
QString itemService()
{
    const auto calls = orvytest::runProgram({ "gdbus", "call", "--address", desktop::environment->bus->address(),
        "--dest", "org.kde.StatusNotifierWatcher", "--object-path", "/StatusNotifierWatcher", "--method",
        "org.freedesktop.DBus.Mock.GetCalls" });
    const auto match = QRegularExpression(QStringLiteral("RegisterStatusNotifierItem', \\[<'([^']+)'>")).match(
        QString::fromStdString(calls.out));
    return match.hasMatch() ? match.captured(1) : QString();
}

TEST(StatusNotifierTray, ActivatingTheItemOpensThePopoverAtTheTopRightCornerNotAtThePointer)
{
    desktop::Shell shell;
    shell.launch();
    ASSERT_TRUE(pumpUntil([&] { return shell.tray.isOnScreen() && !itemService().isEmpty(); }));
    EXPECT_TRUE(shell.tray.geometry().isEmpty());

    // The host passes a click on to the item as Activate at the pointer's position.
    const QPoint cursor(300, 500);
    desktop::run({ "xdotool", "mousemove", std::to_string(cursor.x() * desktop::scale),
        std::to_string(cursor.y() * desktop::scale) });
    auto activate = [&] {
        return desktop::run({ "gdbus", "call", "--session", "--dest", itemService().toStdString(), "--object-path",
            "/StatusNotifierItem", "--method", "org.kde.StatusNotifierItem.Activate", std::to_string(cursor.x()),
            std::to_string(cursor.y()) });
    };
    ASSERT_EQ(activate(), 0);
    ASSERT_TRUE(pumpUntil([&] { return shell.popover().isShown(); }));
    // The window manager reports the window's place once it has framed it.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint corner(area.right() - Popover::gap, area.top() + Popover::gap);
    EXPECT_TRUE(pumpUntil([&] { return shell.popover().geometry().topRight() == corner; }))
        << shell.popover().geometry().x() << "," << shell.popover().geometry().y();

    ASSERT_EQ(activate(), 0);
    EXPECT_TRUE(pumpUntil([&] { return !shell.popover().isShown(); }));
}

} // namespace
