// The floating panels on a real X server with openbox, while the user works in a terminal (another
// process): where the panels go; that they show above every window, a focused full-screen one too,
// without taking the keyboard; that the keyboard comes with a click into the reply field and goes back
// with a click on the terminal, a collapse and a removal, and is left to the window manager for a click on
// another terminal, under icewm, fluxbox, i3 and awesome too; what a drag moves; and their shape without a
// compositor.
#include "PanelHarness.h"
#include "fakes/PumpUntil.h"
#include "orvytest/ChildProcess.h"
#include "orvytest/Desktop.h"
#include "orvytest/Xvfb.h"
#include "platform/X11Windows.h"
#include "shell/panels/CardControllers.h"
#include "shell/panels/ChatPill.h"
#include "shell/panels/ChatPillController.h"
#include "shell/panels/KeyablePanel.h"
#include "ui/design/FilledButton.h"
#include "ui/design/Orvy.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QPixmap>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWindow>

#include <cstdlib>
#include <memory>

namespace {

using namespace std::chrono_literals;

const QColor kDesktop(0x7d, 0x8b, 0x94);

using Wm = orvytest::WindowManager::Kind;

// A display of the test's own with a window manager (openbox unless told) and the desktop's plain colour,
// and the Qt application on it.
struct PanelDesktop {
    explicit PanelDesktop(QSize screen = { 1280, 800 }, Wm kind = Wm::openbox)
        : xvfb(screen.width(), screen.height())
    {
        xvfb.exportDisplay();
        wm = std::make_unique<orvytest::WindowManager>(xvfb.display(), kind);
        orvytest::runProgram({ "xsetroot", "-solid", kDesktop.name().toStdString() });
        qputenv("QT_QPA_PLATFORM", "xcb");
        static int argc = 1;
        static char name[] = "panels-x11";
        static char* argv[] = { name, nullptr };
        app = std::make_unique<QApplication>(argc, argv);
        x11 = xcb_connect(xvfb.display().c_str(), nullptr);
    }
    ~PanelDesktop()
    {
        xcb_disconnect(x11);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        app.reset();
    }
    bool ok() const { return xvfb.ok() && wm->ok() && !xcb_connection_has_error(x11); }

    xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(x11)).data->root; }

    // The window that has the X server's keyboard focus.
    xcb_window_t focus() const
    {
        auto* reply = xcb_get_input_focus_reply(x11, xcb_get_input_focus(x11), nullptr);
        const xcb_window_t window = reply ? reply->focus : xcb_window_t(XCB_WINDOW_NONE);
        std::free(reply);
        return window;
    }

    // The values of a root property of windows or numbers (_NET_ACTIVE_WINDOW, _NET_CLIENT_LIST).
    std::vector<uint32_t> rootValues(const char* property) const
    {
        auto* reply = xcb_get_property_reply(
            x11, xcb_get_property(x11, 0, root(), atom(property), XCB_ATOM_ANY, 0, 1024), nullptr);
        std::vector<uint32_t> values;
        if (reply && reply->format == 32) {
            const auto* first = static_cast<const uint32_t*>(xcb_get_property_value(reply));
            values.assign(first, first + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        return values;
    }
    xcb_window_t activeWindow() const
    {
        const auto windows = rootValues("_NET_ACTIVE_WINDOW");
        return windows.empty() ? xcb_window_t(XCB_WINDOW_NONE) : windows.front();
    }

    // Where `window` (through the frame the window manager put round it) is in the root's stacking
    // order, bottom first; -1 when it is not on the screen.
    int stackingPlace(xcb_window_t window) const
    {
        xcb_window_t topLevel = window;
        for (;;) {
            auto* tree = xcb_query_tree_reply(x11, xcb_query_tree(x11, topLevel), nullptr);
            if (!tree)
                return -1;
            const xcb_window_t parent = tree->parent;
            std::free(tree);
            if (parent == root() || parent == XCB_WINDOW_NONE)
                break;
            topLevel = parent;
        }
        auto* tree = xcb_query_tree_reply(x11, xcb_query_tree(x11, root()), nullptr);
        int place = -1;
        if (tree) {
            const xcb_window_t* children = xcb_query_tree_children(tree);
            for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
                if (children[i] == topLevel)
                    place = i;
        }
        std::free(tree);
        return place;
    }
    xcb_atom_t atom(const char* name) const
    {
        auto* reply = xcb_intern_atom_reply(x11, xcb_intern_atom(x11, 0, strlen(name), name), nullptr);
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return result;
    }

    // Makes a window that is not mapped yet a dock that reserves `height` along the top of the screen.
    void makeDock(xcb_window_t window, uint32_t height) const { orvytest::makeTopDock(x11, window, height, 1280); }
    // Asks the window manager to make a window full screen, as the window's program does (EWMH).
    void setFullScreen(xcb_window_t window) const
    {
        xcb_client_message_event_t message {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = atom("_NET_WM_STATE");
        message.data.data32[0] = 1; // add
        message.data.data32[1] = atom("_NET_WM_STATE_FULLSCREEN");
        message.data.data32[3] = 1; // from an application
        xcb_send_event(x11, 0, root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
            reinterpret_cast<const char*>(&message));
        xcb_flush(x11);
    }
    // The window's place and size on the screen.
    QRect frame(xcb_window_t window) const
    {
        auto* geometry = xcb_get_geometry_reply(x11, xcb_get_geometry(x11, window), nullptr);
        auto* place = xcb_translate_coordinates_reply(x11, xcb_translate_coordinates(x11, window, root(), 0, 0), nullptr);
        const QRect result = geometry && place ? QRect(place->dst_x, place->dst_y, geometry->width, geometry->height) : QRect();
        std::free(geometry);
        std::free(place);
        return result;
    }
    bool viewable(xcb_window_t window) const
    {
        auto* reply = xcb_get_window_attributes_reply(x11, xcb_get_window_attributes(x11, window), nullptr);
        const bool result = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(reply);
        return result;
    }

    orvytest::Xvfb xvfb;
    std::unique_ptr<orvytest::WindowManager> wm;
    std::unique_ptr<QApplication> app;
    xcb_connection_t* x11 = nullptr;
};

xcb_window_t windowOf(QWidget& panel)
{
    return xcb_window_t(panel.winId());
}

void xdotool(const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv { "xdotool" };
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ASSERT_EQ(orvytest::runProgram(argv).status, 0);
}

void click(const QPoint& at)
{
    xdotool({ "mousemove", std::to_string(at.x()), std::to_string(at.y()), "click", "1" });
}

// A press at `from`, the pointer moved by `by` in steps, and the release.
void drag(const QPoint& from, const QPoint& by)
{
    xdotool({ "mousemove", std::to_string(from.x()), std::to_string(from.y()), "mousedown", "1" });
    for (int step = 1; step <= 4; ++step) {
        const QPoint at = from + by * step / 4;
        xdotool({ "mousemove", std::to_string(at.x()), std::to_string(at.y()) });
        QCoreApplication::processEvents();
    }
    xdotool({ "mouseup", "1" });
    QCoreApplication::processEvents();
}

// The colour on screen at a point, as the X server shows it.
QColor onScreen(const QPoint& at)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), 1, 1).toImage().pixelColor(0, 0);
}

bool near(const QColor& a, const QColor& b, int tolerance = 24)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= tolerance;
}

bool exposed(KeyablePanel* panel)
{
    return panel && panel->windowHandle() && panel->windowHandle()->isExposed();
}

// Counts the presses the agent has seen on the screen.
struct PressesSeen : QObject {
    PressesSeen()
    {
        connect(&ScreenPresses::ofDisplay(), &ScreenPresses::pressed, this, [this] { ++count; });
    }
    int count = 0;
};

// xdotool's pointer actions while the agent runs its event loop, as on a user's desktop, where the agent
// sees a press at the same time as the window manager; true once the agent has seen the last press.
bool pointerLive(const std::vector<std::string>& actions, PressesSeen& seen)
{
    const int before = seen.count;
    std::vector<std::string> argv { "xdotool" };
    argv.insert(argv.end(), actions.begin(), actions.end());
    orvytest::ChildProcess xdotool(argv);
    // The agent waits in its event loop, so it wakes up for the press as soon as the window manager does.
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (!xdotool.running() && seen.count > before)
            loop.exit(0);
    });
    check.start(5);
    QTimer::singleShot(20s, &loop, [&] { loop.exit(1); });
    return loop.exec() == 0;
}

bool clickLive(const QPoint& at, PressesSeen& seen)
{
    return pointerLive({ "mousemove", std::to_string(at.x()), std::to_string(at.y()), "click", "1" }, seen);
}

// Keys typed at once, which must reach `terminal`.
void typeInto(const orvytest::Terminal& terminal, const std::string& keys)
{
    const std::string before = terminal.received();
    xdotool({ "type", keys });
    EXPECT_TRUE(orvytest::waitFor([&] { return terminal.received() == before + keys; })) << terminal.received();
}

// The chat messages the model posted to the backend.
QStringList sentMessages(PanelHarness& h)
{
    QStringList sent;
    for (const auto& call : h.backend.calls)
        if (call.method == QStringLiteral("POST") && call.path.startsWith(QStringLiteral("/agent/support-chat/")))
            for (const auto& [key, value] : call.form)
                if (key == QStringLiteral("body"))
                    sent << value;
    return sent;
}

// A model with a configuration (sending needs one) and a live session of Dana Kim.
void liveSessionWithConfig(PanelHarness& h)
{
    SupportConfig config;
    config.device_id = QStringLiteral("dev-1");
    config.support_token = QStringLiteral("tok");
    config.base_url = QStringLiteral("http://127.0.0.1:9/");
    h.model.config = config;
    h.liveSession(QStringLiteral("Dana Kim"), 1800);
}

// The pill after its three placements, on screen.
KeyablePanel* showPill(PanelHarness& h, ChatPillController& pill)
{
    pill.show();
    h.scheduler.advance(ChatPillController::repositionDelays[2]);
    if (!pumpUntil([&] { return exposed(pill.panel()); }))
        return nullptr;
    QCoreApplication::processEvents();
    return pill.panel();
}

void addNote(PanelHarness& h)
{
    SessionInfo withNote = *h.model.session.get();
    NoteInfo note;
    note.text = QStringLiteral("Printer fixed");
    note.by = QStringLiteral("Dana");
    withNote.note = note;
    h.model.session = withNote;
}

void addOffer(PanelHarness& h)
{
    ShowMeInfo offer;
    offer.token = QStringLiteral("t");
    offer.phone_url = QStringLiteral("https://r.example/p/1");
    h.model.showme = offer;
}

// The desktop, a model with a live session of Dana Kim, and the three panels' owners, made in this order;
// the panels go before the model they show.
struct OnDesktop {
    explicit OnDesktop(QSize screen = { 1280, 800 }, Wm kind = Wm::openbox)
        : desktop(screen, kind)
    {
        liveSessionWithConfig(h);
    }
    ~OnDesktop()
    {
        pill.hide();
        h.model.session = std::nullopt;
        h.model.showme = std::nullopt;
        note.update();
        showMe.update();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    bool ok() const { return desktop.ok(); }

    // The pill shown and opened by a click on its bar.
    KeyablePanel* expandedPill()
    {
        KeyablePanel* panel = showPill(h, pill);
        if (!panel)
            return nullptr;
        const int collapsed = panel->height();
        click(panel->mapToGlobal(QPoint(80, collapsed / 2)));
        if (!pumpUntil([&] { return h.model.pillExpanded.get() && panel->height() > collapsed + 200; }))
            return nullptr;
        QCoreApplication::processEvents();
        return panel;
    }
    // Opens or closes the chat with a click on the pill's bar; true once the reply field shows or hides.
    bool clickOnBar(bool expands)
    {
        QLineEdit* reply = pill.view()->replyField();
        return clickLive(pill.panel()->mapToGlobal(QPoint(80, 30)), seen)
            && pumpUntil([&] { return h.model.pillExpanded.get() == expands && reply->isVisible() == expands; });
    }
    // Clicks into the reply field `times` times, each at another place (no double click); true once the pill
    // has the keyboard and the field its keys.
    bool clickIntoReply(int times = 1)
    {
        QLineEdit* reply = pill.view()->replyField();
        for (int i = 0; i < times; ++i)
            if (!clickLive(reply->mapToGlobal(reply->rect().center() + QPoint(30 * i, 0)), seen))
                return false;
        return pumpUntil([&] { return desktop.focus() == windowOf(*pill.panel()) && reply->hasFocus(); });
    }
    // Clicks on `terminal`; true once it has the keyboard.
    bool clickInto(const orvytest::Terminal& terminal)
    {
        return clickLive(pointIn(terminal), seen) && pumpUntil([&] { return desktop.focus() == terminal.window(); });
    }
    // A point inside a terminal near its bottom-left corner: below the pill wherever the window manager puts
    // the terminal (i3 tiles it over the whole screen).
    QPoint pointIn(const orvytest::Terminal& terminal) const
    {
        return desktop.frame(terminal.window()).bottomLeft() + QPoint(40, -30);
    }

    PanelDesktop desktop;
    PressesSeen seen;
    PanelHarness h;
    ChatPillController pill { h.model, h.services };
    StickyNoteController note { h.model, h.services };
    ShowMeController showMe { h.model, h.services };
};

class PanelsOnX11 : public ::testing::TestWithParam<QSize> { };

TEST_P(PanelsOnX11, PlacedOnEveryDesktopAndOutOfTheTaskbar)
{
    OnDesktop on(GetParam());
    ASSERT_TRUE(on.ok());
    PanelHarness& h = on.h;
    KeyablePanel* panel = showPill(h, on.pill);
    ASSERT_TRUE(panel);
    addNote(h);
    on.note.update();
    addOffer(h);
    on.showMe.update();
    ASSERT_TRUE(pumpUntil([&] { return exposed(on.note.panel()) && exposed(on.showMe.panel()); }));

    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(QGuiApplication::primaryScreen()->geometry().size(), GetParam());
    const int height = on.pill.view()->heightForWidth(ChatPill::width);
    EXPECT_TRUE(pumpUntil([&] {
        return panel->frameGeometry() == QRect((available.width() - 440) / 2 + available.x(), available.y() + 16, 440, height);
    })) << panel->frameGeometry().x() << "," << panel->frameGeometry().y();
    const QRect noteFrame = on.note.panel()->frameGeometry();
    EXPECT_EQ(noteFrame.topLeft(), QPoint(available.x() + (available.width() - 380) / 2, available.y() + 12));
    const QRect showMeFrame = on.showMe.panel()->frameGeometry();
    EXPECT_EQ(showMeFrame.width(), 320);
    EXPECT_EQ(showMeFrame.x(), available.x() + (available.width() - 320) / 2);
    EXPECT_LE(std::abs(showMeFrame.center().y() - (available.center().y() - 40)), 1);

    // Never among the windows a taskbar, pager or window cycle lists; still shown on another desktop.
    const std::vector<uint32_t> listed = on.desktop.rootValues("_NET_CLIENT_LIST");
    for (KeyablePanel* shown : { panel, on.note.panel(), on.showMe.panel() })
        EXPECT_EQ(std::count(listed.begin(), listed.end(), windowOf(*shown)), 0);
    xdotool({ "set_desktop", "1" });
    ASSERT_TRUE(pumpUntil([&] { return on.desktop.rootValues("_NET_CURRENT_DESKTOP") == std::vector<uint32_t> { 1 }; }));
    QCoreApplication::processEvents();
    for (KeyablePanel* shown : { panel, on.note.panel(), on.showMe.panel() })
        EXPECT_TRUE(on.desktop.viewable(windowOf(*shown)));
}

INSTANTIATE_TEST_SUITE_P(Screens, PanelsOnX11, ::testing::Values(QSize(1280, 800), QSize(1920, 1080)),
    [](const ::testing::TestParamInfo<QSize>& info) {
        return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
    });

class PanelsAndTheKeyboard : public ::testing::TestWithParam<Wm> { };

TEST_P(PanelsAndTheKeyboard, OnlyAClickIntoTheReplyFieldTakesItAndItGoesBackWithTheNextClickElsewhere)
{
    OnDesktop on({ 1280, 800 }, GetParam());
    ASSERT_TRUE(on.ok());
    PanelDesktop& desktop = on.desktop;
    PanelHarness& h = on.h;
    orvytest::Terminal terminal(desktop.xvfb.display());
    ASSERT_TRUE(terminal.ok());
    const QPoint inTerminal(200, 340);
    // The user works in the terminal.
    click(inTerminal);
    ASSERT_TRUE(pumpUntil([&] { return desktop.focus() == terminal.window(); }));

    KeyablePanel* panel = showPill(h, on.pill);
    ASSERT_TRUE(panel);
    EXPECT_EQ(desktop.focus(), terminal.window());
    EXPECT_EQ(desktop.activeWindow(), terminal.window());

    // A click on the bar opens the chat and leaves the keyboard with the terminal.
    const int collapsed = panel->height();
    click(panel->mapToGlobal(QPoint(80, collapsed / 2)));
    ASSERT_TRUE(pumpUntil([&] { return h.model.pillExpanded.get() && panel->height() > collapsed + 200; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(desktop.focus(), terminal.window());
    EXPECT_FALSE(panel->isActiveWindow());

    // A click into the reply field gives the pill the keyboard: the line and its Return are a message.
    QLineEdit* reply = on.pill.view()->replyField();
    auto clickIntoReply = [&] {
        click(reply->mapToGlobal(reply->rect().center()));
        return pumpUntil([&] { return desktop.focus() == windowOf(*panel) && reply->hasFocus(); });
    };
    ASSERT_TRUE(clickIntoReply()) << desktop.focus();
    xdotool({ "type", "--delay", "20", "on my way" });
    xdotool({ "key", "Return" });
    EXPECT_TRUE(pumpUntil([&] { return sentMessages(h) == QStringList { QStringLiteral("on my way") }; }))
        << sentMessages(h).join(QLatin1Char('|')).toStdString() << " draft " << h.model.chatDraft.get().toStdString();
    EXPECT_EQ(terminal.received(), "");

    // A click back into the terminal gives it the keys typed next, and the technician none of them (the
    // window manager may still believe the terminal focused and leave the focus alone).
    std::string typed;
    auto typeIntoTerminal = [&](const std::string& keys) {
        QCoreApplication::processEvents();
        xdotool({ "type", "--delay", "20", keys });
        xdotool({ "key", "Return" });
        typed += keys + "\r";
        EXPECT_TRUE(orvytest::waitFor([&] { return terminal.received() == typed; })) << terminal.received();
        QCoreApplication::processEvents();
        EXPECT_EQ(sentMessages(h), QStringList { QStringLiteral("on my way") });
        EXPECT_EQ(h.model.chatDraft.get(), QString());
    };
    click(inTerminal);
    ASSERT_TRUE(pumpUntil([&] { return desktop.focus() == terminal.window(); })) << desktop.focus();
    typeIntoTerminal("after words");

    // Back in the terminal, a click on the bar leaves the keyboard there.
    click(panel->mapToGlobal(QPoint(80, 30)));
    ASSERT_TRUE(pumpUntil([&] { return !h.model.pillExpanded.get(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(desktop.focus(), terminal.window());
    EXPECT_EQ(desktop.activeWindow(), terminal.window());
    typeIntoTerminal("ls");

    // A collapse while the pill has the keyboard hands it back to the terminal.
    click(panel->mapToGlobal(QPoint(80, 30)));
    ASSERT_TRUE(pumpUntil([&] { return h.model.pillExpanded.get() && reply->isVisible(); }));
    ASSERT_TRUE(clickIntoReply());
    click(panel->mapToGlobal(QPoint(80, 30)));
    ASSERT_TRUE(pumpUntil([&] { return !h.model.pillExpanded.get(); }));
    EXPECT_TRUE(pumpUntil([&] { return desktop.focus() == terminal.window(); })) << desktop.focus();
    typeIntoTerminal("cd");

    // So does a pill removed while it has the keyboard.
    click(panel->mapToGlobal(QPoint(80, 30)));
    ASSERT_TRUE(pumpUntil([&] { return h.model.pillExpanded.get() && reply->isVisible(); }));
    QCoreApplication::processEvents();
    ASSERT_TRUE(clickIntoReply());
    on.pill.hide();
    EXPECT_TRUE(pumpUntil([&] { return desktop.focus() == terminal.window(); })) << desktop.focus();
    typeIntoTerminal("pwd");

    // The cards appear without taking the keyboard either.
    addNote(h);
    on.note.update();
    addOffer(h);
    on.showMe.update();
    ASSERT_TRUE(pumpUntil([&] { return exposed(on.note.panel()) && exposed(on.showMe.panel()); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(desktop.focus(), terminal.window());
    EXPECT_EQ(desktop.activeWindow(), terminal.window());
}

// Answers in the chat, each followed at once by a click on another terminal: the window manager focuses that
// one for the press, and the agent must not give the keyboard to the terminal used before the chat after
// it. The window manager and the agent see the same press and race: several rounds.
TEST_P(PanelsAndTheKeyboard, KeysTypedAfterAReplyGoToTheWindowClickedNext)
{
    OnDesktop on({ 1280, 800 }, GetParam());
    ASSERT_TRUE(on.ok());
    auto first = std::make_unique<orvytest::Terminal>(
        on.desktop.xvfb.display(), orvytest::Terminal::Options { .geometry = "40x10+40+480" });
    orvytest::Terminal second(on.desktop.xvfb.display(), { .geometry = "40x10+820+480" });
    ASSERT_TRUE(first->ok() && second.ok());
    KeyablePanel* panel = on.expandedPill();
    ASSERT_TRUE(panel);
    ASSERT_FALSE(panel->frameGeometry().contains(on.pointIn(*first)) || panel->frameGeometry().contains(on.pointIn(second)));

    QStringList replies;
    for (int round = 1; round <= 5; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(on.clickInto(*first)) << on.desktop.focus();
        ASSERT_TRUE(on.clickIntoReply());
        replies << QStringLiteral("reply %1").arg(round);
        xdotool({ "type", "--delay", "10", replies.back().toStdString() });
        xdotool({ "key", "Return" });
        ASSERT_TRUE(pumpUntil([&] { return sentMessages(on.h) == replies; })) << on.h.model.chatDraft.get().toStdString();

        EXPECT_TRUE(on.clickInto(second)) << on.desktop.focus();
        typeInto(second, "n" + std::to_string(round));
        EXPECT_EQ(first->received(), "");
        QCoreApplication::processEvents();
        EXPECT_EQ(on.h.model.chatDraft.get(), QString());
    }

    // A collapse after the click on the other terminal leaves the keyboard there.
    ASSERT_TRUE(on.clickOnBar(false));
    EXPECT_EQ(on.desktop.focus(), second.window());
    typeInto(second, "c");

    // With the terminal that had the keyboard closed, a collapse leaves the keys to the window under the
    // pointer, not to the pill.
    ASSERT_TRUE(on.clickInto(*first));
    ASSERT_TRUE(on.clickOnBar(true));
    ASSERT_TRUE(on.clickIntoReply());
    const xcb_window_t closed = first->window();
    first.reset();
    ASSERT_TRUE(pumpUntil([&] { return !on.desktop.viewable(closed); }));
    ASSERT_TRUE(on.clickOnBar(false));
    xdotool({ "mousemove", std::to_string(on.pointIn(second).x()), std::to_string(on.pointIn(second).y()) });
    QCoreApplication::processEvents();
    EXPECT_NE(on.desktop.focus(), windowOf(*panel));
    typeInto(second, "gone");
}

// Once the reply field has the keyboard, what is no click elsewhere leaves it there: another click into the
// field, a click elsewhere on the pill, the wheel turned over the terminal. The window to give it back to
// stays the terminal, which gets it with a click on it, a collapse, or a click on a dock.
TEST_P(PanelsAndTheKeyboard, TheFieldKeepsTheKeysUntilAClickOnTheTerminalACollapseOrAClickOnADock)
{
    OnDesktop on({ 1280, 800 }, GetParam());
    ASSERT_TRUE(on.ok());
    orvytest::Terminal terminal(on.desktop.xvfb.display());
    ASSERT_TRUE(terminal.ok());
    KeyablePanel* panel = on.expandedPill();
    ASSERT_TRUE(panel);
    const QPoint inTerminal = on.pointIn(terminal);
    ASSERT_FALSE(panel->frameGeometry().contains(inTerminal));
    ASSERT_TRUE(on.clickInto(terminal)) << on.desktop.focus();
    ASSERT_TRUE(on.clickIntoReply(2));

    // The wheel over the terminal, then a click on the transcript: the agent has seen the wheel's steps once
    // it has seen that press.
    QWidget* transcript = on.pill.view()->transcript();
    const QPoint inTranscript = transcript->mapToGlobal(transcript->rect().center());
    ASSERT_TRUE(pointerLive({ "mousemove", std::to_string(inTerminal.x()), std::to_string(inTerminal.y()), "click", "4",
                                "click", "5", "mousemove", std::to_string(inTranscript.x()), std::to_string(inTranscript.y()),
                                "click", "1" },
        on.seen));
    EXPECT_EQ(on.desktop.focus(), windowOf(*panel));
    EXPECT_TRUE(on.pill.view()->replyField()->hasFocus());
    xdotool({ "type", "--delay", "10", "still here" });
    EXPECT_TRUE(pumpUntil([&] { return on.h.model.chatDraft.get() == QStringLiteral("still here"); }))
        << on.h.model.chatDraft.get().toStdString();
    EXPECT_EQ(terminal.received(), "");

    // A click on the terminal gives it the keys; the draft stays.
    EXPECT_TRUE(on.clickInto(terminal)) << on.desktop.focus();
    typeInto(terminal, "ls");

    // So does a collapse.
    ASSERT_TRUE(on.clickIntoReply(2));
    ASSERT_TRUE(on.clickOnBar(false));
    EXPECT_TRUE(pumpUntil([&] { return on.desktop.focus() == terminal.window(); })) << on.desktop.focus();
    typeInto(terminal, "pwd");
    EXPECT_EQ(on.h.model.chatDraft.get(), QStringLiteral("still here"));

    // And a click on a dock, a desktop panel that window managers never focus (nor it itself).
    QWidget dock(nullptr, Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    dock.setGeometry(0, 0, 1280, 30);
    on.desktop.makeDock(windowOf(dock), 30);
    dock.show();
    ASSERT_TRUE(pumpUntil([&] { return on.desktop.viewable(windowOf(dock)); }));
    ASSERT_TRUE(on.clickOnBar(true));
    ASSERT_TRUE(on.clickIntoReply());
    ASSERT_TRUE(clickLive(on.desktop.frame(windowOf(dock)).center(), on.seen));
    if (GetParam() == Wm::awesome) {
        // awesome activates every window clicked, docks too, and puts the keyboard of one that takes none on a
        // window of its own, with or without the agent: the field only has to let it go.
        EXPECT_TRUE(pumpUntil([&] { return on.desktop.focus() != windowOf(*panel); })) << on.desktop.focus();
        return;
    }
    EXPECT_TRUE(pumpUntil([&] { return on.desktop.focus() == terminal.window(); })) << on.desktop.focus();
    typeInto(terminal, "cd");
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, PanelsAndTheKeyboard, ::testing::Values(Wm::openbox, Wm::icewm, Wm::fluxbox, Wm::i3, Wm::awesome),
    [](const ::testing::TestParamInfo<Wm>& info) { return std::string(orvytest::WindowManager::name(info.param)); });

// The keyboard goes back as of the press that asks for it. Seen late (the agent was busy), a press is older than
// a focus set since, as a window manager's answer to a later press would be: the X server drops the hand-back,
// and that focus stays.
TEST(PanelsAndTheKeyboardLate, AHandBackSeenAfterALaterFocusLeavesThatFocus)
{
    OnDesktop on;
    ASSERT_TRUE(on.ok());
    orvytest::Terminal terminal(on.desktop.xvfb.display());
    ASSERT_TRUE(terminal.ok());
    KeyablePanel* panel = on.expandedPill();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(on.clickInto(terminal));
    ASSERT_TRUE(on.clickIntoReply());

    // A press on the bare desktop while the agent runs no event loop, then the keyboard set anew.
    const int seen = on.seen.count;
    click({ 1200, 760 });
    xcb_set_input_focus(on.desktop.x11, XCB_INPUT_FOCUS_PARENT, windowOf(*panel), XCB_CURRENT_TIME);
    ASSERT_EQ(on.desktop.focus(), windowOf(*panel));
    ASSERT_TRUE(pumpUntil([&] { return on.seen.count > seen; }));
    EXPECT_EQ(on.desktop.focus(), windowOf(*panel));
}

// What the pointer is over, among another program's windows that no window manager handles: the program's own
// window two levels down in its frame, and a dock whose window types name the dock type after another.
TEST(WindowUnderThePointer, FindsTheProgramsWindowDeepInItsFrameAndADockTypeAmongOthers)
{
    PanelDesktop desktop;
    ASSERT_TRUE(desktop.ok());
    xcb_connection_t* x11 = desktop.x11;
    const struct Case {
        const char* what;
        int levels; // windows nested in the top level
        std::vector<const char*> types;
        bool managed; // the innermost window has WM_STATE
        bool dock;
    } cases[] = {
        { "the program's window two levels down in its frame", 2, { "_NET_WM_WINDOW_TYPE_NORMAL" }, true, false },
        { "a dock naming the dock type second", 0, { "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_DOCK" }, false,
            true },
    };
    int left = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QRect place(left, 100, 200, 120);
        left += 300;
        std::vector<xcb_window_t> nested;
        for (int level = 0; level <= c.levels; ++level) {
            const xcb_window_t window = xcb_generate_id(x11);
            const QRect at = level == 0 ? place : QRect(0, 0, place.width(), place.height());
            const uint32_t overrideRedirect = 1;
            xcb_create_window(x11, XCB_COPY_FROM_PARENT, window, level == 0 ? desktop.root() : nested.back(), at.x(),
                at.y(), at.width(), at.height(), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
            xcb_map_window(x11, window);
            nested.push_back(window);
        }
        const xcb_window_t own = nested.back();
        std::vector<xcb_atom_t> types;
        for (const char* type : c.types)
            types.push_back(desktop.atom(type));
        xcb_change_property(x11, XCB_PROP_MODE_REPLACE, own, desktop.atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32,
            types.size(), types.data());
        if (c.managed) {
            const uint32_t normalState[2] = { 1, XCB_WINDOW_NONE };
            xcb_change_property(x11, XCB_PROP_MODE_REPLACE, own, desktop.atom("WM_STATE"), desktop.atom("WM_STATE"), 32,
                2, normalState);
        }
        xcb_flush(x11);
        ASSERT_TRUE(pumpUntil([&] { return desktop.viewable(own); }));
        xdotool({ "mousemove", std::to_string(place.center().x()), std::to_string(place.center().y()) });

        const X11Windows::WindowUnderPointer under = X11Windows::windowUnderPointer();
        EXPECT_EQ(under.topLevel, nested.front());
        EXPECT_EQ(under.client, c.managed ? own : xcb_window_t(XCB_WINDOW_NONE));
        EXPECT_EQ(under.dock, c.dock);
        EXPECT_EQ(under.frame, place);
    }
}

TEST(PanelsAndFullScreen, ThePillShowsAboveAFocusedFullScreenTerminalWhichKeepsTheKeyboard)
{
    OnDesktop on;
    ASSERT_TRUE(on.ok());
    PanelDesktop& desktop = on.desktop;
    orvytest::Terminal terminal(desktop.xvfb.display(), { .fullScreen = true });
    ASSERT_TRUE(terminal.ok());
    ASSERT_TRUE(pumpUntil([&] { return desktop.focus() == terminal.window(); }));
    ASSERT_TRUE(pumpUntil([&] { return desktop.frame(terminal.window()).size() == QSize(1280, 800); }));

    KeyablePanel* panel = showPill(on.h, on.pill);
    ASSERT_TRUE(panel);
    EXPECT_GT(desktop.stackingPlace(windowOf(*panel)), desktop.stackingPlace(terminal.window()));
    EXPECT_EQ(desktop.focus(), terminal.window());
    // The pill's dark card where it hangs, over the terminal's light face.
    const QPoint inCard = panel->geometry().topLeft() + QPoint(40, panel->height() / 2);
    EXPECT_TRUE(pumpUntil([&] { return near(onScreen(inCard), Orvy::ink, 30); })) << onScreen(inCard).name().toStdString();
    if (qEnvironmentVariableIsSet("ORVY_BIN_DIR")) { // build/screens, beside the test programs
        const QString screens = QDir(qEnvironmentVariable("ORVY_BIN_DIR")).absoluteFilePath(QStringLiteral("../screens"));
        QDir().mkpath(screens);
        QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, 1280, 200).save(screens + QStringLiteral("/panels-over-full-screen.png"));
    }

    // The user goes on in the terminal (which the window manager raises): the pill stays in front.
    click({ 300, 500 });
    xdotool({ "type", "ls" });
    EXPECT_TRUE(orvytest::waitFor([&] { return terminal.received() == "ls"; })) << terminal.received();
    QCoreApplication::processEvents();
    EXPECT_GT(desktop.stackingPlace(windowOf(*panel)), desktop.stackingPlace(terminal.window()));

    // A window that opens later and turns full screen stays below it as well.
    orvytest::Terminal later(desktop.xvfb.display());
    ASSERT_TRUE(later.ok());
    ASSERT_TRUE(pumpUntil([&] { return desktop.focus() == later.window(); }));
    desktop.setFullScreen(later.window());
    ASSERT_TRUE(pumpUntil([&] { return desktop.frame(later.window()).size() == QSize(1280, 800); }));
    QCoreApplication::processEvents();
    EXPECT_GT(desktop.stackingPlace(windowOf(*panel)), desktop.stackingPlace(later.window()));
    EXPECT_TRUE(near(onScreen(inCard), Orvy::ink, 30)) << onScreen(inCard).name().toStdString();

    // The cards too.
    addOffer(on.h);
    on.showMe.update();
    ASSERT_TRUE(pumpUntil([&] { return exposed(on.showMe.panel()); }));
    QCoreApplication::processEvents();
    EXPECT_GT(desktop.stackingPlace(windowOf(*on.showMe.panel())), desktop.stackingPlace(later.window()));
    EXPECT_EQ(desktop.focus(), later.window());
}

TEST(PanelsDragged, OnlyTheBackgroundMovesAPanel)
{
    OnDesktop on;
    ASSERT_TRUE(on.ok());
    PanelHarness& h = on.h;
    std::vector<ChatMsg> chat;
    for (int id = 1; id <= 20; ++id)
        chat.push_back({ id, QStringLiteral("Dana Kim"), QStringLiteral("Message %1").arg(id), false, std::nullopt });
    h.model.chat = chat;
    h.model.pillExpanded = true;
    KeyablePanel* panel = showPill(h, on.pill);
    ASSERT_TRUE(panel);
    ASSERT_TRUE(pumpUntil([&] { return panel->height() > 250; }));
    QScrollBar* bar = on.pill.view()->transcript()->verticalScrollBar();
    ASSERT_TRUE(pumpUntil([&] { return bar->isVisible() && bar->value() == bar->maximum(); }));

    // The scroll bar's handle scrolls the transcript; the pill stays.
    const QPoint placed = panel->pos();
    drag(bar->mapToGlobal(QPoint(bar->width() / 2, bar->height() - 30)), { 0, -80 });
    ASSERT_TRUE(pumpUntil([&] { return bar->value() < bar->maximum(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(panel->pos(), placed);

    // A button neither.
    FilledButton* end = on.pill.view()->endButton();
    drag(end->mapToGlobal(end->rect().center()), { -60, 40 });
    EXPECT_EQ(panel->pos(), placed);

    // The bar moves the pill by the pointer's way, and is not toggled by it.
    drag(panel->mapToGlobal(QPoint(90, 30)), { -100, 60 });
    EXPECT_TRUE(pumpUntil([&] { return panel->pos() == placed + QPoint(-100, 60); })) << panel->pos().x() << "," << panel->pos().y();
    EXPECT_TRUE(h.model.pillExpanded.get());

    // So does the card's background beside the reply field.
    const QPoint moved = panel->pos();
    drag(panel->mapToGlobal(QPoint(5, panel->height() - 25)), { 50, 20 });
    EXPECT_TRUE(pumpUntil([&] { return panel->pos() == moved + QPoint(50, 20); })) << panel->pos().x() << "," << panel->pos().y();
}

TEST(PanelsWithoutCompositor, CornersShowTheDesktop)
{
    OnDesktop on;
    ASSERT_TRUE(on.ok());
    ASSERT_TRUE(showPill(on.h, on.pill));
    addOffer(on.h);
    on.showMe.update();
    ASSERT_TRUE(pumpUntil([&] { return exposed(on.showMe.panel()); }));
    const struct {
        const char* panel;
        QWidget* window;
        QColor card;
    } cases[] = {
        { "pill", on.pill.panel(), Orvy::ink },
        { "show-me card", on.showMe.panel(), QColor::fromRgbF(0.99f, 0.97f, 0.93f) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.panel);
        const QRect frame = c.window->frameGeometry();
        EXPECT_TRUE(pumpUntil([&] { return near(onScreen(frame.center() + QPoint(0, frame.height() / 4)), c.card); }));
        for (const QPoint corner : { frame.topLeft(), frame.topRight(), frame.bottomLeft(), frame.bottomRight() })
            EXPECT_TRUE(near(onScreen(corner), kDesktop)) << onScreen(corner).name().toStdString();
    }
}

TEST(PanelsReshown, ThePillIsPlacedAgainInTheWorkAreaOfTheMoment)
{
    OnDesktop on;
    ASSERT_TRUE(on.ok());
    KeyablePanel* panel = showPill(on.h, on.pill);
    ASSERT_TRUE(panel);
    const int top = QGuiApplication::primaryScreen()->availableGeometry().top();
    ASSERT_EQ(panel->y(), top + 16);
    panel->orderOut();

    // A desktop panel along the top of the screen takes 30 from the work area while the pill is hidden.
    auto topPanel = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint);
    topPanel->setGeometry(0, 0, 1280, 30);
    on.desktop.makeDock(windowOf(*topPanel), 30);
    topPanel->show();
    ASSERT_TRUE(pumpUntil([&] { return QGuiApplication::primaryScreen()->availableGeometry().top() == top + 30; }));
    on.pill.show();
    EXPECT_TRUE(pumpUntil([&] { return exposed(panel) && panel->y() == top + 30 + 16; })) << panel->y();

    // And a pill built afresh.
    on.pill.hide();
    topPanel.reset();
    ASSERT_TRUE(pumpUntil([&] { return QGuiApplication::primaryScreen()->availableGeometry().top() == top; }));
    panel = showPill(on.h, on.pill);
    ASSERT_TRUE(panel);
    EXPECT_TRUE(pumpUntil([&] { return panel->y() == top + 16; })) << panel->y();
}

// Where no window manager publishes a work area (i3, awesome, or none at all), a bar along the top still
// reserves its room by its strut: the pill and the note card hang below it.
TEST(PanelsUnderABar, ThePillAndTheNoteCardHangBelowABarWhereNoWorkAreaIsPublished)
{
    OnDesktop on;
    ASSERT_TRUE(on.ok());
    on.desktop.wm.reset();
    QWidget bar(nullptr, Qt::FramelessWindowHint);
    bar.setGeometry(0, 0, 1280, 30);
    on.desktop.makeDock(windowOf(bar), 30);
    bar.show();
    ASSERT_TRUE(pumpUntil([&] { return on.desktop.viewable(windowOf(bar)); }));
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_EQ(screen->availableGeometry(), screen->geometry());

    KeyablePanel* panel = showPill(on.h, on.pill);
    ASSERT_TRUE(panel);
    EXPECT_TRUE(pumpUntil([&] { return panel->y() == 30 + 16; })) << panel->y();
    addNote(on.h);
    on.note.update();
    ASSERT_TRUE(pumpUntil([&] { return exposed(on.note.panel()); }));
    EXPECT_EQ(on.note.panel()->y(), 30 + 12);
}

} // namespace
