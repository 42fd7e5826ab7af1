// The shell under a desktop whose tray is a StatusNotifierItem host (a watcher on the session bus, played
// by dbusmock): the icon is an item on the bus, the host draws it and tells nobody where, so the popover
// opens at the top-right corner of the screen, where a top bar keeps its icons, wherever the pointer is.
// The host reads the icon's pixmaps from the item's IconPixmap property, as a panel of any scale and shade
// would.
#include "DesktopShell.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QPainter>
#include <QRegularExpression>

#include <set>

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

// The item's IconPixmap property as the host reads it: each image's size and its ARGB32 pixels.
std::vector<QImage> iconPixmaps()
{
    static int connections = 0;
    const QString name = QStringLiteral("host-%1").arg(++connections);
    std::vector<QImage> images;
    {
        // A connection of its own, asked without blocking: the item answers from this thread's event loop.
        QDBusConnection host = QDBusConnection::connectToBus(QString::fromStdString(desktop::environment->bus->address()), name);
        QDBusMessage get = QDBusMessage::createMethodCall(itemService(), QStringLiteral("/StatusNotifierItem"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("IconPixmap");
        QDBusPendingCall pending = host.asyncCall(get);
        EXPECT_TRUE(pumpUntil([&] { return pending.isFinished(); }));
        const QDBusMessage reply = pending.reply();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            ADD_FAILURE() << reply.errorMessage().toStdString();
        } else {
            const QDBusArgument pixmaps = reply.arguments().at(0).value<QDBusVariant>().variant().value<QDBusArgument>();
            pixmaps.beginArray();
            while (!pixmaps.atEnd()) {
                int width = 0, height = 0;
                QByteArray argb; // network byte order
                pixmaps.beginStructure();
                pixmaps >> width >> height >> argb;
                pixmaps.endStructure();
                QImage image(width, height, QImage::Format_ARGB32);
                for (int i = 0; i + 3 < argb.size() && i / 4 < width * height; i += 4)
                    image.setPixel((i / 4) % width, (i / 4) / width,
                        qRgba(uchar(argb[i + 1]), uchar(argb[i + 2]), uchar(argb[i + 3]), uchar(argb[i])));
                images.push_back(image);
            }
            pixmaps.endArray();
        }
    }
    QDBusConnection::disconnectFromBus(name);
    return images;
}

TEST(StatusNotifierTray, TheHostGetsThePixmapSizesAHiDpiPanelAsksFor)
{
    desktop::Shell shell;
    shell.launch();
    ASSERT_TRUE(pumpUntil([&] { return shell.tray.isOnScreen() && !itemService().isEmpty(); }));
    const std::vector<QImage> images = iconPixmaps();
    std::set<int> sizes;
    for (const QImage& image : images) {
        EXPECT_EQ(image.width(), image.height());
        sizes.insert(image.width());
        // Each one drawn at its own size: the bubble fills the middle, the corners stay clear.
        const int side = image.width();
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << side;
        EXPECT_EQ(qAlpha(image.pixel(side * 3 / 18, side * 9 / 18)), 255) << side;
    }
    for (const int wanted : { 16, 22, 24, 32, 48 })
        EXPECT_TRUE(sizes.count(wanted)) << wanted;
}

TEST(StatusNotifierTray, TheIdleIconStandsOutFromADarkAndFromALightPanel)
{
    // The host draws the pixmaps on a panel whose colours the item cannot know.
    desktop::Shell shell;
    shell.launch();
    ASSERT_TRUE(pumpUntil([&] { return shell.tray.isOnScreen() && !itemService().isEmpty(); }));
    const std::vector<QImage> images = iconPixmaps();
    ASSERT_FALSE(images.empty());
    for (const QImage& image : images) {
        for (const QRgb panel : { qRgb(0x1d, 0x1d, 0x1d), qRgb(0x2b, 0x32, 0x38), qRgb(0xe9, 0xeb, 0xed), qRgb(0xff, 0xff, 0xff) }) {
            QImage shown(image.size(), QImage::Format_RGB32);
            shown.fill(panel);
            QPainter(&shown).drawImage(0, 0, image);
            int standingOut = 0;
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x)
                    standingOut += std::abs(qGray(shown.pixel(x, y)) - qGray(panel)) > 110;
            // The glyph covers about half of the image; a fifth of the image stands out clearly.
            EXPECT_GT(standingOut, shown.width() * shown.height() / 5)
                << image.width() << " px on " << QColor(panel).name().toStdString();
        }
    }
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
