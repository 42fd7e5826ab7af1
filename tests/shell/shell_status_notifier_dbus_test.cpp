// The shell under a desktop whose tray is a StatusNotifierItem host (a watcher on the session bus, played
// by dbusmock): the icon is an item on the bus, the host draws it and tells nobody where, so the popover
// opens at the pointer that clicked it. The host reads the icon's pixmaps from the item's IconPixmap
// property, as a panel of any scale and shade would.
#include "DesktopShell.h"

#include "fakes/QtPrinters.h"
#include "platform/X11Windows.h"
#include "shell/OrvyMenuIcon.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QPainter>
#include <QRegularExpression>
#include <QWindow>

#include <set>

using namespace std::chrono_literals;

namespace {

std::unique_ptr<orvytest::ChildProcess> watcher; // for the whole program, like the bus

// A watcher with a host registered (dbusmock's, from the desktop fixtures), before the application decides
// which kind of tray icon it makes.
void startWatcher(const std::string& address)
{
    orvytest::ChildProcess::Options options;
    options.env["DBUS_SESSION_BUS_ADDRESS"] = address;
    options.stdoutPath = "/dev/null";
    watcher = std::make_unique<orvytest::ChildProcess>(
        std::vector<std::string> { "/usr/bin/python3", "-m", "dbusmock", "--template",
            orvytest::fixturesDir() + "/desktop/status_notifier_watcher.py" },
        options);
    orvytest::ChildProcess::Options quiet;
    quiet.stderrPath = "/dev/null"; // "not there yet" while the watcher starts
    ASSERT_TRUE(orvytest::waitFor([&] {
        return orvytest::runProgram({ "gdbus", "introspect", "--address", address, "--dest",
                   "org.kde.StatusNotifierWatcher", "--object-path", "/StatusNotifierWatcher" },
                   quiet)
                   .status
            == 0;
    }));
}

const bool environmentAdded
    = (::testing::AddGlobalTestEnvironment(desktop::environment = new desktop::Environment(startWatcher)), true);

// The bus name our tray icon registered with the watcher last (its connection's unique name), from the
// calls the watcher recorded.
QString itemService()
{
    const auto calls = orvytest::runProgram({ "gdbus", "call", "--address", desktop::environment->bus->address(),
        "--dest", "org.kde.StatusNotifierWatcher", "--object-path", "/StatusNotifierWatcher", "--method",
        "org.freedesktop.DBus.Mock.GetCalls" });
    // The latest registration: an earlier shell of the same test may have registered an item too.
    QString latest;
    auto matches = QRegularExpression(QStringLiteral("RegisterStatusNotifierItem', \\[<'([^']+)'>")).globalMatch(
        QString::fromStdString(calls.out));
    while (matches.hasNext())
        latest = matches.next().captured(1);
    return latest;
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

// The pixmap as a host draws it on a panel of this grey.
QImage onPanel(const QImage& pixmap, int panelGray)
{
    QImage shown(pixmap.size(), QImage::Format_RGB32);
    shown.fill(qRgb(panelGray, panelGray, panelGray));
    QPainter(&shown).drawImage(0, 0, pixmap);
    return shown;
}

// The pixmap drawn on a panel of this grey reads as the glyph: the pixels at least 80 levels from the panel
// (the glyph's own, or its rim's) are a good part of it, reach out to its edges, less the rim's width and
// a pixel of smoothing, and leave no row or column between unmarked.
void expectReadsOn(const QImage& pixmap, int panelGray)
{
    const QImage shown = onPanel(pixmap, panelGray);
    const int side = pixmap.width();
    QRect silhouette, readable;
    int silhouettePixels = 0, readablePixels = 0;
    std::vector<bool> rowReads(side), columnReads(side);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            if (qAlpha(pixmap.pixel(x, y)) >= 128) {
                silhouette |= QRect(x, y, 1, 1);
                ++silhouettePixels;
            }
            if (std::abs(qGray(shown.pixel(x, y)) - panelGray) >= 80) {
                readable |= QRect(x, y, 1, 1);
                ++readablePixels;
                rowReads[y] = columnReads[x] = true;
            }
        }
    }
    ASSERT_GT(silhouettePixels, 0);
    EXPECT_GE(readablePixels * 4, silhouettePixels);
    const int rim = side / 18 + 1;
    EXPECT_LE(readable.top() - silhouette.top(), rim);
    EXPECT_LE(readable.left() - silhouette.left(), rim);
    EXPECT_LE(silhouette.bottom() - readable.bottom(), rim);
    EXPECT_LE(silhouette.right() - readable.right(), rim);
    for (int line = 0; line < side; ++line) {
        EXPECT_TRUE(line < readable.top() || line > readable.bottom() || rowReads[line]) << "row " << line;
        EXPECT_TRUE(line < readable.left() || line > readable.right() || columnReads[line]) << "column " << line;
    }
}

// The host passes a click on to the item as Activate with a position, which Qt drops; the pointer is still
// over the icon.
std::optional<int> activateAt(QPoint pointer)
{
    desktop::run({ "xdotool", "mousemove", std::to_string(pointer.x() * desktop::scale),
        std::to_string(pointer.y() * desktop::scale) });
    return desktop::run({ "gdbus", "call", "--session", "--dest", itemService().toStdString(), "--object-path",
        "/StatusNotifierItem", "--method", "org.kde.StatusNotifierItem.Activate", std::to_string(pointer.x()),
        std::to_string(pointer.y()) });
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

TEST(StatusNotifierTray, TheIdleIconReadsOnALightAndOnADarkPanelAtEverySizeWhateverColourAnXEmbedTrayStates)
{
    // The host draws the pixmaps on a panel whose colours the item cannot know. On some desktops the tray is
    // an XEmbed tray and a StatusNotifierItem host at once: the XEmbed side states a light text colour,
    // which says nothing of the panel the host draws on.
    const int panelGrays[] = { 245, 40 };
    const int columnWidth = 80, rowHeight = 72;
    QImage sheet(2 * int(std::size(panelGrays)) * columnWidth, int(std::size(MenuIconImage::pixmapSizes)) * rowHeight,
        QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter sheetPainter(&sheet);
    for (const bool statedColour : { false, true }) {
        SCOPED_TRACE(statedColour ? "an XEmbed tray states a light text colour" : "no XEmbed tray");
        std::unique_ptr<orvytest::XEmbedTray> xembed;
        if (statedColour) {
            xembed = std::make_unique<orvytest::XEmbedTray>(desktop::environment->xvfb->display(), 24 * desktop::scale);
            ASSERT_TRUE(xembed->ok());
        }
        desktop::Shell shell;
        shell.launch();
        ASSERT_TRUE(pumpUntil([&] { return shell.tray.isOnScreen() && !itemService().isEmpty(); }));
        ASSERT_TRUE(shell.tray.isStatusNotifierItem());
        if (statedColour) {
            ASSERT_EQ(shell.tray.panelTextColor().value_or(Qt::transparent).rgb() & 0xffffff, orvytest::XEmbedTray::textRgb);
        }
        const std::vector<QImage> images = iconPixmaps();
        ASSERT_EQ(images.size(), std::size(MenuIconImage::pixmapSizes));
        for (size_t row = 0; row < images.size(); ++row) {
            const QImage& image = images[row];
            for (size_t i = 0; i < std::size(panelGrays); ++i) {
                const int panel = panelGrays[i];
                SCOPED_TRACE(std::to_string(image.width()) + " px on grey " + std::to_string(panel));
                const QImage shown = onPanel(image, panel);
                const QRect cell((int(statedColour) * 2 + int(i)) * columnWidth, int(row) * rowHeight, columnWidth, rowHeight);
                sheetPainter.fillRect(cell, shown.pixel(0, 0));
                sheetPainter.drawImage(cell.topLeft() + QPoint(8, 4), shown);
                expectReadsOn(image, panel);
            }
        }
    }
    sheetPainter.end();
    EXPECT_TRUE(sheet.save(desktop::screensDir() + QStringLiteral("/shell-status-notifier-pixmaps.png")));
}

TEST(StatusNotifierTray, ActivatingTheItemOpensThePopoverAtThePointerAwayFromThePanelsEdge)
{
    desktop::Shell shell;
    shell.launch();
    ASSERT_TRUE(pumpUntil([&] { return shell.tray.isOnScreen() && !itemService().isEmpty(); }));
    EXPECT_TRUE(shell.tray.geometry().isEmpty());

    // The window manager reports the window's place once it has framed it.
    auto placedAt = [&](const std::function<bool(const QRect&)>& wanted) {
        return pumpUntil([&] { return wanted(shell.popover().geometry()); });
    };
    auto middle = [](const QRect& frame) { return QPoint(frame.left() + frame.width() / 2, frame.top() + frame.height() / 2); };

    // On a bottom panel: above the icon.
    const QPoint bottom(700, 760);
    ASSERT_EQ(activateAt(bottom), 0);
    ASSERT_TRUE(pumpUntil([&] { return shell.popover().isShown(); }));
    EXPECT_TRUE(placedAt([&](const QRect& frame) {
        return frame.bottom() == bottom.y() - 1 - Popover::gap && middle(frame).x() == bottom.x();
    })) << shell.popover().geometry().x() << "," << shell.popover().geometry().y();
    ASSERT_EQ(activateAt(bottom), 0);
    ASSERT_TRUE(pumpUntil([&] { return !shell.popover().isShown(); }));

    // On a left panel: right of the icon.
    const QPoint left(6, 400);
    ASSERT_EQ(activateAt(left), 0);
    ASSERT_TRUE(pumpUntil([&] { return shell.popover().isShown(); }));
    EXPECT_TRUE(placedAt([&](const QRect& frame) {
        return frame.left() == left.x() + 1 + Popover::gap && middle(frame).y() == left.y();
    })) << shell.popover().geometry().x() << "," << shell.popover().geometry().y();
    ASSERT_EQ(activateAt(left), 0);
    EXPECT_TRUE(pumpUntil([&] { return !shell.popover().isShown(); }));
}

TEST(StatusNotifierTray, ActivatingTheItemOnAPanelThatReservesNoRoomOpensThePopoverAboveThePanel)
{
    desktop::Shell shell;
    shell.launch();
    ASSERT_TRUE(pumpUntil([&] { return shell.tray.isOnScreen() && !itemService().isEmpty(); }));
    // The host's panel along the bottom: a dock window that reserves no room (as xfce4-panel's may be) and
    // takes no focus.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QWidget panel(nullptr, Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    panel.setGeometry(0, screen.bottom() - 27, screen.width(), 28);
    xcb_connection_t* x11 = X11Windows::connection();
    const xcb_atom_t dock = X11Windows::atom(x11, "_NET_WM_WINDOW_TYPE_DOCK");
    xcb_change_property(x11, XCB_PROP_MODE_REPLACE, xcb_window_t(panel.winId()),
        X11Windows::atom(x11, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &dock);
    panel.show();
    ASSERT_TRUE(pumpUntil([&] { return desktop::topLevelAt(panel.geometry().center()) == panel.geometry(); }))
        << testing::PrintToString(desktop::topLevelAt(panel.geometry().center()));

    // The icon at the panel's right end: from its right half the pointer is nearer the screen's right edge
    // than its bottom, from its left half nearer the bottom; either way the popover opens above the panel.
    // Where it opens is what counts: the agent may close it again at once, as it hears late that the
    // popover before (this test's or the last one's) lost the keyboard.
    int shows = 0;
    shell.popover().winId();
    QObject::connect(shell.popover().windowHandle(), &QWindow::visibleChanged, [&](bool visible) { shows += visible; });
    for (const int x : { screen.right() - 8, screen.right() - 22 }) {
        const QPoint pointer(x, panel.geometry().center().y());
        SCOPED_TRACE(x);
        const int before = shows;
        ASSERT_EQ(activateAt(pointer), 0);
        ASSERT_TRUE(pumpUntil([&] { return shows > before; }));
        EXPECT_EQ(shell.popover().geometry().bottom(), panel.geometry().top() - 1 - Popover::gap);
        shell.popover().performClose();
    }
}

} // namespace
