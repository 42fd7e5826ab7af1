// The shell under a real desktop: Xvfb with openbox (icewm, fluxbox, i3 and awesome for the popover's
// window), trayer as the XEmbed tray (its panel dark or light, stating its icons' text colour or not) and a
// private session bus. Clicks on the tray icon and the user's keys come from xdotool; other applications (the
// terminal the user works in among them) are real processes, and so are the floating panels where the
// popover meets them. The popover's pages are checked at scale 1 too.
#include "DesktopShell.h"

#include "fakes/QtPrinters.h"
#include "platform/X11Windows.h"
#include "shell/OrvyMenuIcon.h"
#include "shell/panels/CardControllers.h"
#include "shell/panels/ChatPill.h"
#include "shell/panels/ChatPillController.h"
#include "ui/design/Buttons.h"
#include "ui/design/Inputs.h"
#include "ui/design/Orvy.h"
#include "ui/design/PlainButton.h"
#include "ui/design/TextLabel.h"
#include "ui/screens/AccessRequestView.h"
#include "ui/screens/Footer.h"
#include "ui/screens/HomeView.h"
#include "ui/screens/ModelPage.h"
#include "ui/screens/RootView.h"
#include "ui/screens/TicketView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>

using namespace std::chrono_literals;

namespace {

const bool environmentAdded
    = (::testing::AddGlobalTestEnvironment(desktop::environment = new desktop::Environment), true);

std::unique_ptr<orvytest::XEmbedTray> startTray(orvytest::XEmbedTray::Look look = {})
{
    return desktop::startTray(24 * desktop::currentScale(), look);
}

// The icon as the user sees it, in device pixels.
QImage shownIcon(const QRect& icon)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, icon.x(), icon.y(), icon.width(), icon.height()).toImage();
}

class TrayDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tray->ok());
        shell = std::make_unique<desktop::Shell>();
        ASSERT_TRUE(launchEmbedded(*shell));
    }
    void TearDown() override
    {
        shell.reset();
        tray.reset();
    }

    Popover& popover() { return shell->popover(); }
    void clickIcon() { desktop::clickIcon(); }
    // Shown, and on the screen: a window manager ignores a request about a window it has not mapped yet (to
    // minimise it).
    ::testing::AssertionResult waitShown(bool shown)
    {
        if (pumpUntil([&] {
                return popover().isShown() == shown && (!shown || desktop::viewable(xcb_window_t(popover().winId())));
            }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "visible " << popover().isVisible() << ", minimised "
                                             << popover().isMinimized() << ", viewable "
                                             << desktop::viewable(xcb_window_t(popover().winId()));
    }

    // Another application's announcement, or one that uses our identifier, from a process of its own.
    void announcePanel(const std::string& sender)
    {
        EXPECT_EQ(desktop::run({ "dbus-send", "--session", "--type=signal", "/com/corvane/orvy",
                      "com.corvane.orvy.panelOpened", "string:" + sender }),
            0);
    }
    // Waits until the bus has delivered `count` announcements to this process in all; the shell hears
    // each of them on the same connection first.
    bool heard(int count)
    {
        return pumpUntil([&] { return int(heardSenders.size()) >= count; });
    }

    std::unique_ptr<orvytest::XEmbedTray> tray = startTray();
    std::unique_ptr<desktop::Shell> shell;
    std::vector<std::optional<QString>> heardSenders;
    DBusPanelOpenedChannel listener;
};

TEST_F(TrayDesktop, AClickOnTheIconShowsTheHomePageBelowItAndASecondClickHidesIt)
{
    clickIcon();
    ASSERT_TRUE(waitShown(true));
    const QRect icon = shell->tray.geometry();
    EXPECT_TRUE(pumpUntil([&] { return popover().geometry().top() > icon.bottom(); }))
        << popover().geometry().top() << " " << icon.bottom();
    EXPECT_LE(popover().geometry().left(), icon.center().x());
    EXPECT_GE(popover().geometry().right(), icon.center().x());
    EXPECT_EQ(shell->delegate->hosting().currentPage(), static_cast<QWidget*>(shell->delegate->hosting().page(Screen::home)));

    // The popover under the tray icon, as the user sees it.
    const QRect popoverFrame = popover().frameGeometry();
    const QRect area = QRect(QPoint(popoverFrame.left() - 48, 0), QPoint(1023, popoverFrame.bottom() + 24));
    ASSERT_TRUE(pumpUntil([&] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }));
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    EXPECT_TRUE(shot.save(desktop::screensDir() + QStringLiteral("/shell-popover-under-tray.png")));

    clickIcon();
    EXPECT_TRUE(waitShown(false));
    clickIcon();
    EXPECT_TRUE(waitShown(true));
}

TEST_F(TrayDesktop, TheIconAnswersEachClickOnceOnItsRelease)
{
    int clicks = 0;
    shell->tray.setOnClick([&](const StatusItem::Click&) { ++clicks; });
    const QPoint icon = shell->tray.geometry().center() * desktop::scale;
    auto xdotool = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "xdotool");
        EXPECT_EQ(desktop::run(arguments), 0);
    };
    xdotool({ "mousemove", std::to_string(icon.x()), std::to_string(icon.y()), "mousedown", "1" });
    pumpUntil([] { return false; }, 300ms); // a press alone is no click
    EXPECT_EQ(clicks, 0);
    xdotool({ "mouseup", "1" });
    EXPECT_TRUE(pumpUntil([&] { return clicks == 1; }));

    // A double click is two clicks, not three; the right button clicks too.
    xdotool({ "click", "--repeat", "2", "--delay", "60", "1" });
    EXPECT_TRUE(pumpUntil([&] { return clicks == 3; }));
    xdotool({ "click", "3" });
    EXPECT_TRUE(pumpUntil([&] { return clicks == 4; }));
    pumpUntil([] { return false; }, 300ms);
    EXPECT_EQ(clicks, 4);
}

TEST_F(TrayDesktop, AClickOnAnotherApplicationsWindowHidesATransientPopover)
{
    const auto other = desktop::startAnotherApplication();

    clickIcon();
    ASSERT_TRUE(waitShown(true));
    ASSERT_TRUE(pumpUntil([&] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }));
    desktop::clickAt(desktop::anotherApplicationPoint);
    EXPECT_TRUE(waitShown(false));

    // An application-defined popover stays while the user works elsewhere.
    clickIcon();
    ASSERT_TRUE(waitShown(true));
    ASSERT_TRUE(pumpUntil([&] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }));
    popover().setBehavior(Popover::Behavior::applicationDefined);
    desktop::clickAt(desktop::anotherApplicationPoint);
    ASSERT_TRUE(pumpUntil([&] { return QGuiApplication::applicationState() != Qt::ApplicationActive; }));
    EXPECT_TRUE(popover().isShown());
    other->stop();
}

TEST_F(TrayDesktop, APanelOpenedElsewhereHidesThePopoverAndOursDoesNot)
{
    listener.setListener([this](const std::optional<QString>& sender) { heardSenders.push_back(sender); });
    clickIcon();
    ASSERT_TRUE(waitShown(true));
    ASSERT_TRUE(heard(1)); // the shell's own announcement of the popover
    EXPECT_EQ(heardSenders[0], QStringLiteral("com.corvane.orvysupport"));
    announcePanel("com.corvane.orvysupport");
    ASSERT_TRUE(heard(2));
    EXPECT_TRUE(popover().isShown());

    announcePanel("org.example.notes");
    ASSERT_TRUE(heard(3));
    EXPECT_FALSE(popover().isShown());
}

using Wm = orvytest::WindowManager::Kind;

// The values of a property of windows or atoms on `window`.
std::vector<uint32_t> windowValues(uint32_t window, const char* property)
{
    xcb_connection_t* x11 = X11Windows::connection();
    auto* reply = xcb_get_property_reply(
        x11, xcb_get_property(x11, 0, window, X11Windows::atom(x11, property), XCB_ATOM_ANY, 0, 1024), nullptr);
    std::vector<uint32_t> values;
    if (reply && reply->format == 32) {
        const auto* first = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        values.assign(first, first + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return values;
}

uint32_t rootWindow()
{
    xcb_connection_t* x11 = X11Windows::connection();
    return xcb_setup_roots_iterator(xcb_get_setup(x11)).data->root;
}

uint32_t focusedWindow()
{
    xcb_connection_t* x11 = X11Windows::connection();
    auto* reply = xcb_get_input_focus_reply(x11, xcb_get_input_focus(x11), nullptr);
    const uint32_t window = reply ? reply->focus : 0;
    std::free(reply);
    return window;
}

using desktop::useWindowManager;

// A point in the terminal the user works in (orvytest::Terminal's place on the screen), in points.
QPoint inTerminal()
{
    return QPoint(200, 380) / desktop::currentScale();
}

// The terminal the user works in: it has the keyboard when this returns.
std::unique_ptr<orvytest::Terminal> startTerminal()
{
    auto terminal = std::make_unique<orvytest::Terminal>(desktop::environment->xvfb->display());
    EXPECT_TRUE(terminal->ok());
    desktop::clickAt(inTerminal());
    EXPECT_TRUE(pumpUntil([&] { return focusedWindow() == terminal->window(); })) << focusedWindow();
    return terminal;
}

// The user's pointer and keyboard on the test display.
void xdotool(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), "xdotool");
    EXPECT_EQ(desktop::run(arguments), 0);
}

// Keys typed as the user types them.
void type(const std::string& text)
{
    xdotool({ "type", "--delay", "20", text });
}

// The tray desktop under each window manager the popover's window must suit.
class TrayUnderWindowManager : public TrayDesktop, public ::testing::WithParamInterface<Wm> {
protected:
    // The window manager first, as a desktop starts them. fluxbox keeps trayer where it first maps, at the
    // screen's edge before the icon widens it: there the tray of fluxbox's own toolbar holds the icon, as
    // the trays of i3's and awesome's bars do.
    void SetUp() override
    {
        tray.reset();
        useWindowManager(GetParam());
        if (orvytest::WindowManager::hasOwnTray(GetParam())) {
            shell = std::make_unique<desktop::Shell>();
            ASSERT_TRUE(launchEmbedded(*shell));
            return;
        }
        tray = startTray();
        TrayDesktop::SetUp();
    }
    void TearDown() override
    {
        TrayDesktop::TearDown();
        useWindowManager(Wm::openbox);
    }
    uint32_t popoverWindow() { return uint32_t(popover().winId()); }
    // Whenever a window manager lists the popover among its windows, it marks it out of the taskbar and
    // the pager.
    void expectNoTaskbarWindow()
    {
        const auto listed = windowValues(rootWindow(), "_NET_CLIENT_LIST");
        if (std::count(listed.begin(), listed.end(), popoverWindow()) == 0)
            return;
        const auto states = windowValues(popoverWindow(), "_NET_WM_STATE");
        for (const char* state : { "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER" })
            EXPECT_EQ(std::count(states.begin(), states.end(), X11Windows::atom(X11Windows::connection(), state)), 1) << state;
    }
};

TEST_P(TrayUnderWindowManager, ThePopoverIsNoTaskbarWindowClosesOnAPressOutsideAndComesBackAfterAMinimise)
{
    // Shown by a click on the icon, with the keyboard for its text fields, and out of the taskbar.
    clickIcon();
    ASSERT_TRUE(waitShown(true));
    EXPECT_TRUE(pumpUntil([&] { return focusedWindow() == popoverWindow(); })) << focusedWindow();
    expectNoTaskbarWindow();
    const QRect frame = popover().frameGeometry();
    const QRect area(QPoint(frame.left() - 48, 0), QPoint(1023, frame.bottom() + 24));
    EXPECT_TRUE(QGuiApplication::primaryScreen()
                    ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                    .save(desktop::screensDir() + QStringLiteral("/shell-popover-under-%1.png").arg(orvytest::WindowManager::name(GetParam()))));

    // A press on the bare desktop closes it.
    desktop::clickAt({ 300, 500 });
    EXPECT_TRUE(waitShown(false));

    // A press on the icon while it is shown closes it, and the click of that press does not open it again.
    clickIcon();
    ASSERT_TRUE(waitShown(true));
    clickIcon();
    ASSERT_TRUE(waitShown(false));
    pumpUntil([] { return false; }, 300ms);
    EXPECT_FALSE(popover().isShown());

    // Minimised by the window manager, a click on the icon brings it back.
    clickIcon();
    ASSERT_TRUE(waitShown(true));
    EXPECT_EQ(desktop::run({ "xdotool", "windowminimize", std::to_string(popoverWindow()) }), 0);
    ASSERT_TRUE(waitShown(false));
    clickIcon();
    EXPECT_TRUE(waitShown(true));
    EXPECT_TRUE(pumpUntil([&] { return focusedWindow() == popoverWindow(); })) << focusedWindow();
    expectNoTaskbarWindow();
}

TEST_P(TrayUnderWindowManager, EscapeClosesThePopoverAndTheKeysGoBackToTheWindowTheUserWorkedIn)
{
    const auto terminal = startTerminal();
    clickIcon();
    ASSERT_TRUE(waitShown(true));
    ASSERT_TRUE(pumpUntil([&] { return focusedWindow() == popoverWindow(); })) << focusedWindow();

    xdotool({ "key", "Escape" });
    EXPECT_TRUE(waitShown(false));
    EXPECT_TRUE(pumpUntil([&] { return focusedWindow() == terminal->window(); })) << focusedWindow();
    type("ls");
    EXPECT_TRUE(orvytest::waitFor([&] { return terminal->received() == "ls"; })) << terminal->received();
}

TEST_P(TrayUnderWindowManager, APinnedPopoverThatTheWindowManagerMinimisedComesBackOnOneClick)
{
    clickIcon();
    ASSERT_TRUE(waitShown(true));
    // Kept open by the agent, as while its file dialog is open: the user turning elsewhere does not close it.
    popover().setBehavior(Popover::Behavior::applicationDefined);
    xdotool({ "windowminimize", std::to_string(popoverWindow()) });
    ASSERT_TRUE(pumpUntil([&] { return popover().isMinimized() && !desktop::viewable(popoverWindow()); }));

    clickIcon();
    EXPECT_TRUE(pumpUntil([&] { return !popover().isMinimized() && desktop::viewable(popoverWindow()); }));
    EXPECT_TRUE(pumpUntil([&] { return focusedWindow() == popoverWindow(); })) << focusedWindow();
}

std::string windowManagerName(const ::testing::TestParamInfo<Wm>& info)
{
    return orvytest::WindowManager::name(info.param);
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, TrayUnderWindowManager,
    ::testing::Values(Wm::openbox, Wm::icewm, Wm::fluxbox, Wm::windowMaker), windowManagerName);

// The viewable windows at the top of the tree: programs' windows in their frames, docks, icons.
std::vector<uint32_t> shownTopLevels()
{
    xcb_connection_t* x11 = X11Windows::connection();
    auto* tree = xcb_query_tree_reply(x11, xcb_query_tree(x11, rootWindow()), nullptr);
    std::vector<uint32_t> shown;
    for (int i = 0; tree && i < xcb_query_tree_children_length(tree); ++i)
        if (desktop::viewable(xcb_query_tree_children(tree)[i]))
            shown.push_back(xcb_query_tree_children(tree)[i]);
    std::free(tree);
    std::sort(shown.begin(), shown.end());
    return shown;
}

// Window Maker reads only the sticky state of a window being mapped, and shows an application icon for each
// window group. Its window switcher (Alt+Tab) goes from window to window in the order they last had the
// keyboard, and focuses the one it stops at when Alt goes up.
class PopoverUnderWindowMaker : public TrayUnderWindowManager {
protected:
    // Alt+Tab as the user presses it: Alt held until the switcher shows, by which time Window Maker holds the
    // keyboard and so sees Alt go up.
    void switchWindows()
    {
        const size_t shown = shownTopLevels().size();
        xdotool({ "keydown", "alt", "key", "Tab" });
        EXPECT_TRUE(pumpUntil([&] { return shownTopLevels().size() > shown; }));
        xdotool({ "keyup", "alt" });
    }
};

TEST_P(PopoverUnderWindowMaker, ThePopoverKeepsItsStatesAndLeavesNoIconBehind)
{
    const auto before = shownTopLevels();
    for (int showing = 0; showing < 2; ++showing) {
        clickIcon();
        ASSERT_TRUE(waitShown(true));
        const auto states = [&] { return windowValues(popoverWindow(), "_NET_WM_STATE"); };
        for (const char* state : { "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER" })
            EXPECT_TRUE(pumpUntil([&] {
                const auto now = states();
                return std::count(now.begin(), now.end(), X11Windows::atom(X11Windows::connection(), state)) == 1;
            })) << state;
        clickIcon();
        ASSERT_TRUE(waitShown(false));
    }
    pumpUntil([] { return false; }, 500ms);
    EXPECT_EQ(shownTopLevels(), before);
}

TEST_P(PopoverUnderWindowMaker, AltTabGoesFromProgramToProgramAndNeverToThePopover)
{
    orvytest::Terminal other(desktop::environment->xvfb->display(), { .geometry = "40x6+560+480" });
    ASSERT_TRUE(other.ok());
    const auto terminal = startTerminal();
    // The popover kept open while the user turns back to the terminal, as while its file dialog is open: it
    // had the keyboard after the other program and before the terminal.
    clickIcon();
    ASSERT_TRUE(waitShown(true));
    ASSERT_TRUE(pumpUntil([&] { return focusedWindow() == popoverWindow(); })) << focusedWindow();
    popover().setBehavior(Popover::Behavior::applicationDefined);
    desktop::clickAt(inTerminal());
    ASSERT_TRUE(pumpUntil([&] { return focusedWindow() == terminal->window(); })) << focusedWindow();

    for (const unsigned long next : { other.window(), terminal->window(), other.window() }) {
        switchWindows();
        EXPECT_TRUE(pumpUntil([&] { return focusedWindow() == next || focusedWindow() == popoverWindow(); }));
        EXPECT_EQ(focusedWindow(), next) << "the popover is " << popoverWindow();
    }
    EXPECT_TRUE(popover().isShown());
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, PopoverUnderWindowMaker, ::testing::Values(Wm::windowMaker), windowManagerName);

// herbstluftwm's stock rules put every floating window in a titled frame where it overlaps least; they leave
// windows of the notification type alone.
class PopoverUnderHerbstluftwm : public TrayUnderWindowManager { };

TEST_P(PopoverUnderHerbstluftwm, ThePopoverOpensWherePlacedWithoutAFrameAndWithTheKeyboardEveryTime)
{
    const auto terminal = startTerminal();
    const QRect icon = shell->tray.geometry();
    QScreen& screen = *QGuiApplication::primaryScreen();
    for (int opening = 0; opening < 12; ++opening) {
        SCOPED_TRACE(opening);
        clickIcon();
        ASSERT_TRUE(waitShown(true));
        const QRect placed = Popover::placement(popover().size(), Popover::Anchor(icon), X11Windows::usableArea(screen));
        EXPECT_TRUE(pumpUntil([&] { return focusedWindow() == popoverWindow(); })) << focusedWindow();
        EXPECT_EQ(X11Windows::topLevelOf(popoverWindow()), popoverWindow());
        EXPECT_EQ(desktop::shownPlace(popover()), placed);
        clickIcon();
        ASSERT_TRUE(waitShown(false));
        EXPECT_TRUE(pumpUntil([&] { return focusedWindow() == terminal->window(); })) << focusedWindow();
    }
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, PopoverUnderHerbstluftwm, ::testing::Values(Wm::herbstluftwm), windowManagerName);

// The same desktops, and those of i3 and awesome, whose bars hold the tray: i3 minimises nothing, and awesome
// keeps no pager state.
class PopoverUnderWindowManager : public TrayUnderWindowManager { };

TEST_P(PopoverUnderWindowManager, AClickOnTheIconLeavesThePopoverNextToItWhollyOnTheScreenAndOffTheBar)
{
    // The panel that holds the tray, once the icon is seen on it: while a window manager places the panel,
    // the icon's place and the panel's settle in either order.
    QRect icon, bar;
    ASSERT_TRUE(pumpUntil([&] {
        icon = desktop::iconPlace();
        bar = desktop::topLevelAt(icon.center());
        return bar.contains(icon.center());
    })) << "icon at " << icon.x() << "," << icon.y() << "; " << desktop::describeTopLevels(icon.center());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Next to the icon: across its middle, no further from it than the bar's thickness and the gap.
    auto wherePlaced = [&](const QRect& shown) {
        const int apart = std::max(shown.top() - icon.bottom(), icon.top() - shown.bottom()) - 1;
        return screen.contains(shown) && !shown.intersects(bar) && shown.left() <= icon.center().x()
            && icon.center().x() <= shown.right() && apart <= bar.height() + Popover::gap;
    };
    clickIcon();
    ASSERT_TRUE(waitShown(true));
    // Asked to stay where it is placed (ICCCM's size hints): at the user's position, for the window's own
    // corner whatever frame a window manager puts round it (static gravity).
    const auto hints = windowValues(popoverWindow(), "WM_NORMAL_HINTS");
    ASSERT_EQ(hints.size(), 18u);
    const uint32_t userPosition = 1, gravity = 512;
    EXPECT_EQ(hints[0] & (userPosition | gravity), userPosition | gravity);
    EXPECT_EQ(hints[17], uint32_t(XCB_GRAVITY_STATIC));
    // Where the window manager leaves it once it has mapped it, moved it or not, and still a moment later.
    QRect shown;
    EXPECT_TRUE(pumpUntil([&] { return wherePlaced(shown = desktop::shownPlace(popover())); }))
        << testing::PrintToString(shown);
    pumpUntil([] { return false; }, 500ms);
    shown = desktop::shownPlace(popover());
    EXPECT_TRUE(wherePlaced(shown)) << testing::PrintToString(shown);
    const QRect area(QPoint(shown.left() - 48, 0), QPoint(screen.right(), shown.bottom() + 24));
    const QString name
        = QStringLiteral("/shell-popover-by-the-tray-under-%1.png").arg(orvytest::WindowManager::name(GetParam()));
    EXPECT_TRUE(QGuiApplication::primaryScreen()
                    ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                    .save(desktop::screensDir() + name));
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, PopoverUnderWindowManager,
    ::testing::Values(Wm::openbox, Wm::icewm, Wm::fluxbox, Wm::i3, Wm::awesome, Wm::herbstluftwm, Wm::windowMaker),
    windowManagerName);

TEST_F(TrayDesktop, OnlyAButtonPressedOutsideThePopoverClosesIt)
{
    const auto terminal = startTerminal();
    QObject counter;
    int presses = 0;
    QObject::connect(&ScreenPresses::ofDisplay(), &ScreenPresses::pressed, &counter, [&] { ++presses; });
    clickIcon();
    ASSERT_TRUE(waitShown(true));
    ASSERT_EQ(presses, 1);

    // The wheel turned over the terminal: its steps are no presses.
    const QPoint wheelAt = inTerminal() * desktop::currentScale();
    xdotool({ "mousemove", std::to_string(wheelAt.x()), std::to_string(wheelAt.y()), "click", "5", "click", "4" });
    // A click on a control inside the popover acts, and the popover stays.
    auto* home = static_cast<HomeView*>(shell->delegate->hosting().page(Screen::home));
    desktop::clickAt(home->helpCard()->mapToGlobal(home->helpCard()->rect().center()));
    EXPECT_TRUE(pumpUntil([&] { return shell->model.screen.get() == Screen::pick; }));
    EXPECT_EQ(presses, 2);
    EXPECT_TRUE(popover().isShown());

    // A click on the icon closes it.
    clickIcon();
    EXPECT_TRUE(waitShown(false));
}

// Escape goes to what the user opened last: the list of a picker on the page first, and only then the popover,
// which stays while the agent keeps it open (its file dialog is open).
TEST_F(TrayDesktop, EscapeClosesAPickersListBeforeThePopoverAndNeverAPinnedPopover)
{
    const auto terminal = startTerminal();
    clickIcon();
    ASSERT_TRUE(waitShown(true));
    ASSERT_TRUE(pumpUntil([&] { return focusedWindow() == uint32_t(popover().winId()); })) << focusedWindow();
    shell->model.screen = Screen::ticket;
    auto* ticket = static_cast<TicketView*>(shell->delegate->hosting().page(Screen::ticket));
    Picker* picker = ticket->severityPicker();
    ASSERT_TRUE(pumpUntil([&] { return picker->isVisible() && picker->count() > 0; }));
    desktop::clickAt(picker->mapToGlobal(picker->rect().center()));
    ASSERT_TRUE(pumpUntil([] { return QApplication::activePopupWidget() != nullptr; }));
    xdotool({ "key", "Escape" });
    EXPECT_TRUE(pumpUntil([] { return QApplication::activePopupWidget() == nullptr; }));
    EXPECT_TRUE(popover().isShown());

    // Counted as it reaches the application, before any window takes it.
    struct Escapes : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            count += event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
            return false;
        }
    } escapes;
    qApp->installEventFilter(&escapes);
    popover().setBehavior(Popover::Behavior::applicationDefined);
    xdotool({ "key", "Escape" });
    ASSERT_TRUE(pumpUntil([&] { return escapes.count > 0; }));
    EXPECT_TRUE(popover().isShown());
}

TEST_F(TrayDesktop, TheUserTurningToAnotherApplicationWithoutAClickClosesATransientPopover)
{
    const auto terminal = startTerminal();
    clickIcon();
    ASSERT_TRUE(waitShown(true));
    ASSERT_TRUE(pumpUntil([&] { return popover().isActiveWindow(); }));

    // As a keyboard shortcut of the desktop does.
    xdotool({ "windowactivate", std::to_string(terminal->window()) });
    EXPECT_TRUE(waitShown(false));
}

TEST_F(TrayDesktop, ARequestsNotificationStandsInForAPopoverTheWindowManagerMinimised)
{
    const auto requestOnScreen = [&] { return shell->notifications.onScreen.contains("orvy.access.request"); };
    shell->model.accessRequestPending = true;
    ASSERT_TRUE(waitShown(true));
    EXPECT_FALSE(requestOnScreen());

    xdotool({ "windowminimize", std::to_string(popover().winId()) });
    ASSERT_TRUE(waitShown(false));
    EXPECT_TRUE(pumpUntil(requestOnScreen));
    clickIcon();
    ASSERT_TRUE(waitShown(true));
    EXPECT_TRUE(pumpUntil([&] { return !requestOnScreen(); }));
}

// Paints the panel behind the tray icon in `rgb`, as a panel busy starting up does once its icons have
// arrived: the windows that hold the icon, up to the panel's own, take that background, and nothing tells
// the icon.
void paintPanelBehindIcon(unsigned rgb)
{
    xcb_connection_t* x11 = X11Windows::connection();
    QWidget* icon = desktop::trayIconWidget();
    ASSERT_TRUE(icon);
    const uint32_t pixel = rgb; // the display's true-colour visual: the pixel is the colour
    for (xcb_window_t window = xcb_window_t(icon->winId());;) {
        auto* tree = xcb_query_tree_reply(x11, xcb_query_tree(x11, window), nullptr);
        ASSERT_TRUE(tree);
        window = tree->parent;
        const bool root = window == tree->root;
        std::free(tree);
        if (root)
            break;
        xcb_change_window_attributes(x11, window, XCB_CW_BACK_PIXEL, &pixel);
        xcb_clear_area(x11, 1, window, 0, 0, 0, 0);
    }
    xcb_flush(x11);
}

TEST(TrayColours, TheIdleIconStandsOutFromDarkAndLightPanelsWithOrWithoutTheirTextColour)
{
    const struct Case {
        const char* what;
        orvytest::XEmbedTray::Look look;
        std::optional<unsigned> paintedLaterRgb = std::nullopt; // the panel's shade once it painted itself
    } cases[] = {
        { "dark panel, no text colour", { 0x2b3238, false } },
        { "light panel, no text colour", { 0xe9ebed, false } },
        { "dark panel stating its text colour", { 0x2b3238, true } },
        { "panel painted dark after the icon settled", { 0xe9ebed, false }, 0x2b3238 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto tray = startTray(c.look);
        ASSERT_TRUE(tray->ok());
        auto shell = std::make_unique<desktop::Shell>();
        ASSERT_TRUE(launchEmbedded(*shell));
        if (c.paintedLaterRgb) {
            ASSERT_TRUE(pumpUntil([&] { return shell->tray.panelTextColor().has_value(); }));
            paintPanelBehindIcon(*c.paintedLaterRgb);
        }
        const int panelGray = qGray(QRgb(c.paintedLaterRgb.value_or(c.look.panelRgb)));
        // The glyph's colour: the one the tray states, else one read off the panel once the icon settled, and
        // once the panel painted itself.
        ASSERT_TRUE(pumpUntil([&] { return shell->tray.panelTextColor().has_value(); }));
        if (c.look.statesTextColour) {
            EXPECT_EQ(shell->tray.panelTextColor()->rgb() & 0xffffff, orvytest::XEmbedTray::textRgb);
        } else {
            EXPECT_TRUE(pumpUntil([&] { return std::abs(qGray(shell->tray.panelTextColor()->rgb()) - panelGray) > 150; }))
                << qGray(shell->tray.panelTextColor()->rgb()) << " on " << panelGray;
        }
        // The screenshot shows the panel's shade around the glyph, and the glyph (a third of the icon and more)
        // far from that shade; where the tray states a text colour, in that colour.
        auto edgeGray = [&](const QImage& shown) {
            int sum = 0, count = 0;
            for (int x = 0; x < shown.width(); ++x, count += 2)
                sum += qGray(shown.pixel(x, 0)) + qGray(shown.pixel(x, shown.height() - 1));
            return sum / count;
        };
        auto count = [&](const QImage& shown, const std::function<bool(QRgb)>& counted) {
            int pixels = 0;
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x)
                    pixels += counted(shown.pixel(x, y));
            return pixels;
        };
        auto standingOut = [&](QRgb pixel) { return std::abs(qGray(pixel) - panelGray) > 110; };
        auto stated = [&](QRgb pixel) { return (pixel & 0xffffff) == orvytest::XEmbedTray::textRgb; };
        const QRect icon = shell->tray.geometry();
        const int iconPixels = icon.width() * icon.height() * desktop::scale * desktop::scale;
        QImage shown;
        EXPECT_TRUE(pumpUntil([&] {
            shown = shownIcon(shell->tray.geometry());
            return count(shown, standingOut) > iconPixels / 3;
        })) << count(shown, standingOut) << " of " << iconPixels;
        if (c.look.statesTextColour) {
            EXPECT_GT(count(shown, stated), iconPixels / 4);
        }
        EXPECT_LE(std::abs(edgeGray(shown) - panelGray), 12) << edgeGray(shown);
        const QString name = QStringLiteral("/shell-tray-icon-%1%2%3.png")
                                 .arg(panelGray < 128 ? QStringLiteral("dark") : QStringLiteral("light"))
                                 .arg(c.look.statesTextColour ? QStringLiteral("-stated") : QString())
                                 .arg(c.paintedLaterRgb ? QStringLiteral("-painted-late") : QString());
        EXPECT_TRUE(shown.save(desktop::screensDir() + name));
        shell.reset();
        tray.reset();
    }
}

TEST(TrayColours, ATextColourTheTrayStatesWinsOverThePanelsShadeReadBehindTheIcon)
{
    auto tray = startTray({ 0x2b3238, false });
    ASSERT_TRUE(tray->ok());
    auto shell = std::make_unique<desktop::Shell>();
    ASSERT_TRUE(launchEmbedded(*shell));
    // The panel's shade has been read behind the icon.
    ASSERT_TRUE(pumpUntil([&] { return shell->tray.panelTextColor().has_value(); }));

    // The tray now states a text colour, neither of the shades a reading gives; the glyph drawn next
    // (after a status dot came and went) is in exactly that colour.
    const unsigned stated = 0x7fc8ff;
    ASSERT_TRUE(tray->stateTextColour(stated));
    shell->model.vaultNudgeVisible = true;
    settle();
    shell->model.vaultNudgeVisible = false;
    const QRect icon = shell->tray.geometry();
    const int iconPixels = icon.width() * icon.height() * desktop::scale * desktop::scale;
    auto inStatedColour = [&] {
        const QImage shown = shownIcon(icon);
        int pixels = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                pixels += (shown.pixel(x, y) & 0xffffff) == stated;
        return pixels;
    };
    EXPECT_TRUE(pumpUntil([&] { return inStatedColour() > iconPixels / 4; })) << inStatedColour() << " of " << iconPixels;
    EXPECT_EQ(shell->tray.panelTextColor()->rgb() & 0xffffff, stated);
    shell.reset();
    tray.reset();
}

TEST(NoTray, ThePopoverShowsAtTheTopRightCornerAndClosesByTheSameRules)
{
    const auto other = desktop::startAnotherApplication();
    desktop::Shell shell;
    shell.launch();
    pumpUntil([] { return false; }, 300ms); // time for a tray to answer, were there one
    ASSERT_FALSE(shell.tray.isOnScreen());

    // The user starts the program again.
    shell.scheduler.advance(9s);
    const int atLaunch = shell.model.startedOperations().refresh;
    shell.instance.reopen();
    ASSERT_TRUE(pumpUntil([&] { return shell.popover().isShown(); }));
    EXPECT_EQ(shell.model.startedOperations().refresh, atLaunch + 1);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(pumpUntil([&] {
        return shell.popover().geometry().topRight() == QPoint(area.right() - Popover::gap, area.top() + Popover::gap);
    })) << shell.popover().geometry().x() << "," << shell.popover().geometry().y();

    // The popover in the screen's corner, as the user sees it.
    ASSERT_TRUE(pumpUntil([&] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }));
    const QRect frame = shell.popover().frameGeometry();
    const QRect corner(QPoint(frame.left() - 48, 0), QPoint(area.right(), frame.bottom() + 24));
    EXPECT_TRUE(QGuiApplication::primaryScreen()
                    ->grabWindow(0, corner.x(), corner.y(), corner.width(), corner.height())
                    .save(desktop::screensDir() + QStringLiteral("/shell-popover-without-tray.png")));

    // A click into another application closes it.
    desktop::clickAt(desktop::anotherApplicationPoint);
    EXPECT_TRUE(pumpUntil([&] { return !shell.popover().isShown(); }));

    // A technician's request shows it again, asking.
    shell.model.accessRequestPending = true;
    EXPECT_TRUE(pumpUntil([&] { return shell.popover().isShown(); }));
    EXPECT_EQ(shell.model.screen.get(), Screen::accessRequest);
    other->stop();
}

// A desktop for the popover with the real floating panels: the window manager first, then trayer beside it
// (or the window manager's own tray), then the shell, with the application at the scale asked for.
struct PopoverDesktopKind {
    Wm windowManager;
    int scale;
};

void PrintTo(const PopoverDesktopKind& kind, std::ostream* out)
{
    *out << orvytest::WindowManager::name(kind.windowManager) << " at scale " << kind.scale;
}

std::string nameOf(const ::testing::TestParamInfo<PopoverDesktopKind>& info)
{
    return std::string(orvytest::WindowManager::name(info.param.windowManager)) + "_scale" + std::to_string(info.param.scale);
}

class PopoverOnDesktop : public ::testing::TestWithParam<PopoverDesktopKind> {
protected:
    void SetUp() override
    {
        if (desktop::currentScale() != GetParam().scale)
            desktop::environment->restartApplication(GetParam().scale);
        useWindowManager(GetParam().windowManager);
        if (!orvytest::WindowManager::hasOwnTray(GetParam().windowManager))
            tray = startTray();
        shell = std::make_unique<desktop::Shell>(desktop::Shell::Panels::real);
        const bool embedded = launchEmbedded(*shell);
        // On a busy machine spectrwm now and then tiles trayer's panel over the whole screen, its quirk for the
        // panel notwithstanding: that desktop could not be set up, which says nothing of the agent.
        if (!embedded && GetParam().windowManager == Wm::spectrwm)
            GTEST_SKIP() << "spectrwm did not float the tray's panel";
        ASSERT_TRUE(embedded);
    }
    void TearDown() override
    {
        shell.reset();
        tray.reset();
        useWindowManager(Wm::openbox);
        if (desktop::currentScale() != desktop::scale)
            desktop::environment->restartApplication(desktop::scale);
    }

    Popover& popover() { return shell->popover(); }
    uint32_t popoverWindow() { return uint32_t(popover().winId()); }
    void clickIcon() { desktop::clickIcon(); }

    // A session of Sam Tech with `status`, on the live page.
    void liveSession(const QString& status)
    {
        SessionInfo session;
        session.status = status;
        session.engineer_name = QStringLiteral("Sam Tech");
        session.expires_epoch = double(shell->model.now.get().toMSecsSinceEpoch()) / 1000.0 + 3600;
        shell->model.session = session;
        shell->model.techConnected = true;
        shell->model.screen = Screen::live;
    }

    std::unique_ptr<orvytest::XEmbedTray> tray;
    std::unique_ptr<desktop::Shell> shell;
};

// What of the popover lacks the room its laid-out content needs, or has more: its height against its content's,
// its window on the X server against its size, and each widget shown in it against its place and the height it
// needs (for a wrapped text, that of all its lines).
std::vector<std::string> misfits(Popover& popover, RootView& content)
{
    std::vector<std::string> found;
    const int needed = content.layout()->totalHeightForWidth(Orvy::width);
    if (popover.height() != needed)
        found.push_back("popover " + std::to_string(popover.height()) + " high for content of " + std::to_string(needed));
    xcb_connection_t* x11 = X11Windows::connection();
    auto* geometry = xcb_get_geometry_reply(x11, xcb_get_geometry(x11, xcb_window_t(popover.winId())), nullptr);
    const QSize onServer = geometry ? QSize(geometry->width, geometry->height) : QSize();
    std::free(geometry);
    if (onServer != popover.size() * desktop::currentScale())
        found.push_back("window " + std::to_string(onServer.width()) + "x" + std::to_string(onServer.height()));
    for (QWidget* widget : popover.findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(&popover))
            continue;
        const QRect place(widget->mapTo(&popover, QPoint(0, 0)), widget->size());
        const int needs = widget->hasHeightForWidth() ? widget->heightForWidth(widget->width()) : widget->minimumSizeHint().height();
        if (!popover.rect().contains(place) || widget->height() < needs)
            found.push_back(std::string(widget->metaObject()->className()) + " " + std::to_string(widget->height())
                + " high, needs " + std::to_string(needs));
    }
    return found;
}

class PopoverPageChanges : public PopoverOnDesktop { };

TEST_P(PopoverPageChanges, APageThatChangesWhileShownTakesTheHeightItsContentNeeds)
{
    std::vector<std::string> found;
    const auto fits = [&] { return (found = misfits(popover(), shell->delegate->hosting())).empty(); };
    const auto join = [&] {
        std::string all;
        for (const std::string& misfit : found)
            all += misfit + "; ";
        return all;
    };

    // A technician asks: the popover shows the request.
    shell->model.accessRequestPending = true;
    ASSERT_TRUE(pumpUntil([&] { return popover().isShown(); }));
    EXPECT_TRUE(pumpUntil(fits)) << join();

    // Allowed: the popover turns to the live page, whose status and first expectation take two lines each.
    liveSession(QStringLiteral("active"));
    shell->model.accessRequestPending = false;
    EXPECT_TRUE(pumpUntil(fits)) << join();

    // The session's status line wraps anew while the page is shown: one line, then two.
    for (const char* status : { "pending", "active" }) {
        SCOPED_TRACE(status);
        liveSession(QString::fromLatin1(status));
        EXPECT_TRUE(pumpUntil(fits)) << join();
    }
}

INSTANTIATE_TEST_SUITE_P(Desktops, PopoverPageChanges,
    ::testing::Values(PopoverDesktopKind { Wm::openbox, 1 }, PopoverDesktopKind { Wm::openbox, 2 },
        PopoverDesktopKind { Wm::fluxbox, 1 }, PopoverDesktopKind { Wm::fluxbox, 2 }),
    nameOf);

// A press on another of the agent's windows, the pill or a card, is no press outside: the popover stays. A
// window of another program over one of them is outside.
class PopoverAndOurPanels : public PopoverOnDesktop { };

TEST_P(PopoverAndOurPanels, APressOnThePillOrACardLeavesThePopoverOpenAndOneOnAnotherProgramsWindowOverThemClosesIt)
{
    const auto terminal = startTerminal();
    liveSession(QStringLiteral("active"));
    auto& pill = dynamic_cast<ChatPillController&>(shell->desktopPanels->chatPill());
    pill.show();
    shell->scheduler.advance(ChatPillController::repositionDelays[2]);
    ASSERT_TRUE(pumpUntil([&] { return desktop::exposed(pill.panel()); }));
    clickIcon();
    ASSERT_TRUE(pumpUntil([&] { return popover().isShown(); }));
    QObject counter;
    int presses = 0;
    QObject::connect(&ScreenPresses::ofDisplay(), &ScreenPresses::pressed, &counter, [&] { ++presses; });
    // The popover hears of a press before this test does, and closes for a press outside at once.
    auto pressOn = [&](QPoint at) {
        const int before = presses;
        desktop::clickAt(at);
        return pumpUntil([&] { return presses > before; });
    };
    ASSERT_TRUE(pressOn(pill.panel()->frameGeometry().center()));
    EXPECT_TRUE(popover().isShown());

    // The note card, shown over the pill.
    SessionInfo withNote = *shell->model.session.get();
    NoteInfo note;
    note.text = QStringLiteral("Printer fixed");
    note.by = QStringLiteral("Sam Tech");
    withNote.note = note;
    shell->model.session = withNote;
    auto& card = dynamic_cast<StickyNoteController&>(shell->desktopPanels->stickyNote());
    card.update();
    ASSERT_TRUE(pumpUntil([&] { return desktop::exposed(card.panel()); }));
    const QRect cardFrame = card.panel()->frameGeometry();
    ASSERT_EQ(desktop::topLevelAt(cardFrame.center()), cardFrame);
    ASSERT_TRUE(pressOn(cardFrame.center()));
    EXPECT_TRUE(popover().isShown());

    // Another program's window over the card: an unmanaged one, as a menu is, on a connection of its own.
    xcb_connection_t* other = xcb_connect(desktop::environment->xvfb->display().c_str(), nullptr);
    const xcb_window_t cover = xcb_generate_id(other);
    const QRect coverPlace(cardFrame.topLeft() * desktop::currentScale(), QSize(120, 60) * desktop::currentScale());
    const uint32_t overrideRedirect = 1;
    xcb_create_window(other, XCB_COPY_FROM_PARENT, cover, xcb_setup_roots_iterator(xcb_get_setup(other)).data->root,
        coverPlace.x(), coverPlace.y(), coverPlace.width(), coverPlace.height(), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
        XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
    xcb_map_window(other, cover);
    xcb_flush(other);
    ASSERT_TRUE(pumpUntil([&] { return desktop::viewable(cover); }));
    const QRect covering = desktop::fromDevicePixels(coverPlace);
    ASSERT_EQ(desktop::topLevelAt(covering.center()), covering);
    ASSERT_TRUE(pressOn(covering.center()));
    EXPECT_FALSE(popover().isShown());
    xcb_disconnect(other);
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, PopoverAndOurPanels, ::testing::Values(PopoverDesktopKind { Wm::openbox, 2 }), nameOf);

// The chat messages the model sent to the backend.
QStringList sentMessages(const ScriptedBackend& backend)
{
    QStringList sent;
    for (const auto& call : backend.callsTo(QStringLiteral("POST"), QStringLiteral("/agent/support-chat/")))
        for (const auto& [key, value] : call->form)
            if (key == QStringLiteral("body"))
                sent << value;
    return sent;
}

class PopoverAndPill : public PopoverOnDesktop { };

TEST_P(PopoverAndPill, AReplyTypedIntoThePillWhileThePopoverIsOpenGoesToTheTechnicianAndNothingToTheTerminal)
{
    const auto terminal = startTerminal();
    // The technician's message in the open chat pill of a live session.
    liveSession(QStringLiteral("active"));
    shell->model.chat = std::vector<ChatMsg> { { 1, QStringLiteral("Sam Tech"), QStringLiteral("Can you open Settings?"), false, std::nullopt } };
    shell->model.pillExpanded = true;
    auto& pill = dynamic_cast<ChatPillController&>(shell->desktopPanels->chatPill());
    pill.show();
    shell->scheduler.advance(ChatPillController::repositionDelays[2]);
    ASSERT_TRUE(pumpUntil([&] { return pill.panel() && pill.view()->replyField()->isVisible(); }));
    QLineEdit* field = pill.view()->replyField();

    // Each time: the user opens the popover from the icon, which takes the keyboard; a click into the pill's
    // reply field, a line and Return: the field shows the line, the technician gets it, the terminal nothing.
    // A click back into the terminal closes the popover, and the next line goes there, none of it to the
    // technician. (Whether a window manager would have handed the keyboard on after the pill took it is a
    // race: the round is done three times.)
    QStringList replies;
    std::string typedIntoTerminal;
    for (const std::string& reply : { std::string("On it now"), std::string("Settings are open"), std::string("Done") }) {
        SCOPED_TRACE(reply);
        clickIcon();
        ASSERT_TRUE(pumpUntil([&] { return popover().isShown(); }));
        ASSERT_TRUE(pumpUntil([&] { return focusedWindow() == popoverWindow(); })) << focusedWindow();

        desktop::clickAt(field->mapToGlobal(field->rect().center()));
        type(reply);
        ASSERT_TRUE(pumpUntil([&] { return field->text() == QString::fromStdString(reply); }))
            << field->text().toStdString() << ", terminal: " << terminal->received();
        xdotool({ "key", "Return" });
        replies << QString::fromStdString(reply);
        ASSERT_TRUE(pumpUntil([&] { return sentMessages(shell->backend) == replies; }))
            << sentMessages(shell->backend).join(QLatin1Char('|')).toStdString();
        ASSERT_EQ(terminal->received(), typedIntoTerminal);

        desktop::clickAt(inTerminal());
        EXPECT_TRUE(pumpUntil([&] { return !popover().isShown(); }));
        ASSERT_TRUE(pumpUntil([&] { return focusedWindow() == terminal->window(); })) << focusedWindow();
        type("ls");
        xdotool({ "key", "Return" });
        typedIntoTerminal += "ls\r";
        ASSERT_TRUE(orvytest::waitFor([&] { return terminal->received() == typedIntoTerminal; })) << terminal->received();
        QCoreApplication::processEvents();
        ASSERT_EQ(sentMessages(shell->backend), replies);
    }
}

INSTANTIATE_TEST_SUITE_P(Desktops, PopoverAndPill,
    ::testing::Values(PopoverDesktopKind { Wm::openbox, 2 }, PopoverDesktopKind { Wm::icewm, 2 },
        PopoverDesktopKind { Wm::fluxbox, 2 }),
    nameOf);

// The POSTs the model made to the backend on `path` (the answers to a request: approve or deny).
size_t posts(const ScriptedBackend& backend, const char* path)
{
    return backend.callsTo(QStringLiteral("POST"), QString::fromLatin1(path)).size();
}

// Clicks into the middle of another program's window, wherever its window manager put it (a tiling one
// fills the screen with it), and waits until it has the keyboard.
bool clickInto(uint32_t window)
{
    xcb_connection_t* x11 = X11Windows::connection();
    auto* geometry = xcb_get_geometry_reply(x11, xcb_get_geometry(x11, window), nullptr);
    auto* origin
        = xcb_translate_coordinates_reply(x11, xcb_translate_coordinates(x11, window, rootWindow(), 0, 0), nullptr);
    if (geometry && origin)
        xdotool({ "mousemove", std::to_string(origin->dst_x + geometry->width / 2),
            std::to_string(origin->dst_y + geometry->height / 2), "click", "1" });
    std::free(geometry);
    std::free(origin);
    return pumpUntil([&] { return focusedWindow() == window; });
}

// What the screen shows where `widget` is.
QImage shownOver(QWidget& widget)
{
    return desktop::shownImage(QRect(widget.mapToGlobal(QPoint(0, 0)), widget.size()));
}

bool inFocusRingColour(QRgb pixel)
{
    return desktop::colourDistance(QColor(pixel), Orvy::shade::focusRing) < 40;
}

// The pixels of the focus ring's colour on the screen where `widget` is.
int focusRingPixels(QWidget& widget)
{
    const QImage shown = shownOver(widget);
    int pixels = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            pixels += inFocusRingColour(shown.pixel(x, y));
    return pixels;
}

// Whether a ring in the focus ring's colour runs along all four sides of `widget` as the screen shows it: across
// the middle of each side, within 3 points of its edge (a line under a link would mark one side only).
bool ringedOnEverySide(QWidget& widget)
{
    const QImage shown = shownOver(widget);
    const auto isRing = [&](int x, int y) { return inFocusRingColour(shown.pixel(x, y)); };
    const int depth = 3 * desktop::currentScale(), w = shown.width(), h = shown.height();
    bool left = false, right = false, top = false, bottom = false;
    for (int in = 0; in < depth && in < w / 2 && in < h / 2; ++in) {
        left = left || isRing(in, h / 2);
        right = right || isRing(w - 1 - in, h / 2);
        top = top || isRing(w / 2, in);
        bottom = bottom || isRing(w / 2, h - 1 - in);
    }
    return left && right && top && bottom;
}

// Counts the key presses the X server delivers to the application's windows, before any of its widgets or
// filters sees them: a test knows when the keys it sent have arrived, whatever then becomes of them.
struct KeysSeen : QObject {
    KeysSeen() { qApp->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        count += event->type() == QEvent::KeyPress && watched->isWindowType();
        return false;
    }
    int count = 0;
};

// Another client of the test display, playing a window manager that gives windows the keyboard its own way.
class AnotherClient {
public:
    AnotherClient()
        : x11_(xcb_connect(desktop::environment->xvfb->display().c_str(), nullptr))
        , root_(xcb_setup_roots_iterator(xcb_get_setup(x11_)).data->root)
    {
        // A window of its own, out of sight and unmanaged, as a window manager keeps one to hold the keyboard.
        own_ = xcb_generate_id(x11_);
        const uint32_t values[] = { 1, XCB_EVENT_MASK_PROPERTY_CHANGE };
        xcb_create_window(x11_, XCB_COPY_FROM_PARENT, own_, root_, -10, -10, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
            XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        xcb_map_window(x11_, own_);
        xcb_flush(x11_);
    }
    ~AnotherClient() { xcb_disconnect(x11_); }
    AnotherClient(const AnotherClient&) = delete;
    AnotherClient& operator=(const AnotherClient&) = delete;

    uint32_t ownWindow() const { return own_; }
    // Gives `window` the keyboard as of `time`, whatever its hints say.
    void focus(uint32_t window, xcb_timestamp_t time = XCB_CURRENT_TIME)
    {
        xcb_set_input_focus(x11_, XCB_INPUT_FOCUS_PARENT, window, time);
        xcb_flush(x11_);
    }
    // The X server's time now, as a window manager learns it: from an event.
    xcb_timestamp_t serverTime()
    {
        const xcb_atom_t name = X11Windows::atom(x11_, "_ORVY_TEST_TIME");
        xcb_change_property(x11_, XCB_PROP_MODE_REPLACE, own_, name, XCB_ATOM_CARDINAL, 32, 0, nullptr);
        xcb_flush(x11_);
        while (xcb_generic_event_t* event = xcb_wait_for_event(x11_)) {
            const bool notify = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
            const xcb_timestamp_t time = reinterpret_cast<xcb_property_notify_event_t*>(event)->time;
            std::free(event);
            if (notify)
                return time;
        }
        return XCB_CURRENT_TIME;
    }
    // Offers `window` the keyboard as of `time` (ICCCM's WM_TAKE_FOCUS), as a window manager does a window
    // that takes it itself.
    void offerKeyboard(uint32_t window, xcb_timestamp_t time)
    {
        xcb_client_message_event_t message {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = X11Windows::atom(x11_, "WM_PROTOCOLS");
        message.data.data32[0] = X11Windows::atom(x11_, "WM_TAKE_FOCUS");
        message.data.data32[1] = time;
        xcb_send_event(x11_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
        xcb_flush(x11_);
    }

private:
    xcb_connection_t* x11_;
    xcb_window_t root_;
    xcb_window_t own_ = XCB_WINDOW_NONE;
};

// The popover and the keyboard of the user who works in a terminal, under each window manager.
class PopoverAndTheKeyboard : public PopoverOnDesktop {
protected:
    // A technician asks, and the popover shows the request.
    void technicianAsks()
    {
        SessionInfo session;
        session.status = QStringLiteral("pending");
        session.engineer_name = QStringLiteral("Sam Tech");
        shell->model.session = session;
        shell->model.accessRequestPending = true;
    }
    // The popover as the user sees it from `top` down, saved as `name` under this window manager.
    void saveShot(const QString& name, int top)
    {
        const QRect frame = popover().frameGeometry();
        const QRect area(QPoint(frame.left() - 24, top), QPoint(1023, frame.bottom() + 24));
        EXPECT_TRUE(QGuiApplication::primaryScreen()
                        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                        .save(desktop::screensDir()
                            + QStringLiteral("/%1-under-%2.png")
                                  .arg(name, orvytest::WindowManager::name(GetParam().windowManager))));
    }
    // The user opens the popover from the icon, and it has the keyboard.
    void openFromTheIcon()
    {
        clickIcon();
        ASSERT_TRUE(pumpUntil([&] { return popover().isShown() && focusedWindow() == popoverWindow(); }))
            << "shown " << popover().isShown() << ", viewable " << desktop::viewable(popoverWindow()) << ", X focus "
            << focusedWindow() << ", the popover is " << popoverWindow() << "; "
            << desktop::describeTopLevels(desktop::iconPlace().center());
    }
    QAbstractButton* requestButton(const QString& title)
    {
        for (auto* button : shell->delegate->hosting().page(Screen::accessRequest)->findChildren<PlainButton*>())
            if (button->title() == title)
                return button;
        return nullptr;
    }
};

TEST_P(PopoverAndTheKeyboard, KeysTypedForTheTerminalWhileARequestArrivesAllGoThereAndAnswerNothing)
{
    const auto terminal = startTerminal();
    std::string typed;
    const auto typeLine = [&](const std::string& line) {
        type(line);
        xdotool({ "key", "Return" });
        typed += line + "\r";
    };
    typeLine("ls /usr");
    // The request is shown while the next line is typed (the shell reacts on a later turn of its loop).
    technicianAsks();
    typeLine("cd /tmp");
    ASSERT_TRUE(pumpUntil([&] { return popover().isShown(); }));
    typeLine("git status");
    // The keys that pressed Allow, then Not now, where the popover took the keyboard.
    xdotool({ "key", "--delay", "40", "Tab", "Tab", "space", "Tab", "Return" });
    typed += "\t\t \t\r";
    typeLine("echo done");

    EXPECT_TRUE(pumpUntil([&] { return terminal->received() == typed; })) << terminal->received();
    EXPECT_EQ(focusedWindow(), terminal->window());
    // The window manager names the terminal as the active window, and draws it so: Window Maker offers the
    // popover the keyboard as it maps it, and names it active unless asked to activate the terminal again.
    // spectrwm, asked that, names no window at all, but no longer the popover.
    const std::vector<uint32_t> named = GetParam().windowManager == Wm::spectrwm
        ? std::vector<uint32_t> { XCB_WINDOW_NONE }
        : std::vector<uint32_t> { uint32_t(terminal->window()) };
    std::vector<uint32_t> active;
    EXPECT_TRUE(pumpUntil([&] { return (active = windowValues(rootWindow(), "_NET_ACTIVE_WINDOW")) == named; }))
        << (active.empty() ? 0 : active[0]) << ", the popover is " << popoverWindow();
    EXPECT_TRUE(popover().isShown());
    EXPECT_EQ(shell->model.screen.get(), Screen::accessRequest);
    EXPECT_EQ(posts(shell->backend, "/agent/support-approve/"), 0u);
    EXPECT_EQ(posts(shell->backend, "/agent/support-deny/"), 0u);
}

TEST_P(PopoverAndTheKeyboard, AfterAPressInsideThePopoverItsKeysWorkAndTheFocusedControlIsMarked)
{
    const auto terminal = startTerminal();
    technicianAsks();
    ASSERT_TRUE(pumpUntil([&] { return popover().isShown(); }));
    QAbstractButton* notNow = requestButton(QStringLiteral("Not now"));
    ASSERT_TRUE(notNow);
    ASSERT_TRUE(pumpUntil([&] { return notNow->isVisible() && !notNow->visibleRegion().isEmpty(); }));

    // A press on the request's title, which is no control: the popover gets the keyboard.
    TextLabel* title = nullptr;
    for (auto* label : popover().findChildren<TextLabel*>())
        if (label->text().contains(QStringLiteral("would like to help")))
            title = label;
    ASSERT_TRUE(title);
    // Pressed once the window manager has mapped it: the toolkit counts it as shown as soon as it asks for that,
    // and a press before lands on whatever lies below (a press outside, which closes it).
    const QPoint onTitle = title->mapToGlobal(QPoint(8, title->height() / 2));
    ASSERT_TRUE(
        pumpUntil([&] { return desktop::pointAt(onTitle).topLevel == X11Windows::topLevelOf(popoverWindow()); }));
    desktop::clickAt(onTitle);
    ASSERT_TRUE(pumpUntil([&] { return focusedWindow() == popoverWindow(); })) << focusedWindow();

    // Tab goes from control to control, and the one with the focus wears the ring (Not now before it has it none).
    EXPECT_EQ(focusRingPixels(*notNow), 0);
    for (int tabs = 0; tabs < 12 && QApplication::focusWidget() != notNow; ++tabs) {
        QWidget* before = QApplication::focusWidget();
        xdotool({ "key", "Tab" });
        ASSERT_TRUE(pumpUntil([&] { return QApplication::focusWidget() != before; }));
        QWidget* focused = QApplication::focusWidget();
        ASSERT_TRUE(qobject_cast<PlainButton*>(focused)) << (focused ? focused->metaObject()->className() : "none");
        EXPECT_TRUE(pumpUntil([&] { return focusRingPixels(*focused) > 4 * focused->width(); }))
            << focusRingPixels(*focused) << " on " << focused->metaObject()->className();
    }
    ASSERT_EQ(QApplication::focusWidget(), notNow);
    saveShot(QStringLiteral("shell-request-focus-ring"), popover().frameGeometry().top() - 24);

    // Space presses it: the request is declined.
    xdotool({ "key", "space" });
    EXPECT_TRUE(pumpUntil([&] { return posts(shell->backend, "/agent/support-deny/") == 1; }));
    EXPECT_EQ(posts(shell->backend, "/agent/support-approve/"), 0u);
    EXPECT_EQ(terminal->received(), "");
}

TEST_P(PopoverAndTheKeyboard, EscapeAndASecondClickOnTheIconLeaveTheKeysWithTheTerminalTheUserWorkedIn)
{
    // Two terminals, the user's opened first, then another one; the user works in theirs. (A window manager
    // that hands the keyboard of a window that closes to the window before it in its list, as spectrwm does,
    // gives it to the other one.)
    orvytest::Terminal terminal(desktop::environment->xvfb->display());
    ASSERT_TRUE(terminal.ok());
    orvytest::Terminal other(desktop::environment->xvfb->display(), { .geometry = "40x6+1200+1100" });
    ASSERT_TRUE(other.ok());
    ASSERT_TRUE(clickInto(other.window()));
    ASSERT_TRUE(clickInto(terminal.window()));

    std::string typed;
    for (const char* closing : { "Escape", "a second click on the icon" }) {
        SCOPED_TRACE(closing);
        clickIcon();
        ASSERT_TRUE(pumpUntil([&] { return popover().isShown(); }));
        ASSERT_TRUE(pumpUntil([&] { return focusedWindow() == popoverWindow(); })) << focusedWindow();
        if (closing == std::string("Escape"))
            xdotool({ "key", "Escape" });
        else
            clickIcon();
        ASSERT_TRUE(pumpUntil([&] { return !popover().isShown(); }));
        EXPECT_TRUE(pumpUntil([&] { return focusedWindow() == terminal.window(); })) << focusedWindow();
        type("ls");
        xdotool({ "key", "Return" });
        typed += "ls\r";
        EXPECT_TRUE(pumpUntil([&] { return terminal.received() == typed; })) << terminal.received();
    }
    EXPECT_EQ(other.received(), "");
}

TEST_P(PopoverAndTheKeyboard, ARequestArrivingWhileTheUserTypesATicketKeepsTheKeyboardAndTheDraftAndWaitsForAPress)
{
    const auto terminal = startTerminal();
    KeysSeen keys;
    // The user opens the popover from the icon, chooses "Open a ticket" and types its description.
    openFromTheIcon();
    shell->model.beginTicket();
    shell->model.screen = Screen::ticket;
    auto* ticket = static_cast<TicketView*>(shell->delegate->hosting().page(Screen::ticket));
    QPlainTextEdit* body = ticket->bodyEditor();
    ASSERT_TRUE(pumpUntil([&] { return body->isVisible() && !body->visibleRegion().isEmpty(); }));
    desktop::clickAt(body->mapToGlobal(body->rect().center()));
    ASSERT_TRUE(pumpUntil([&] { return body->hasFocus(); }));
    const QString draft = QStringLiteral("The printer on floor 15\nis out of paper");
    type("The printer on floor 15");
    xdotool({ "key", "Return" });
    type("is out of paper");
    ASSERT_TRUE(pumpUntil([&] { return body->toPlainText() == draft; })) << body->toPlainText().toStdString();

    // A technician asks while the user goes on typing, and then presses the keys that would answer it.
    technicianAsks();
    const int before = keys.count;
    type("since this morning");
    xdotool({ "key", "Return", "Tab", "Tab", "space", "Tab", "Return" });
    const int typedKeys = int(std::string("since this morning").size()) + 6;
    ASSERT_TRUE(pumpUntil([&] { return keys.count >= before + typedKeys; }))
        << keys.count - before << " keys arrived; the terminal has \"" << terminal->received() << "\", the popover is "
        << (popover().isShown() ? "shown" : "closed");
    EXPECT_EQ(terminal->received(), "");
    EXPECT_EQ(focusedWindow(), popoverWindow());
    EXPECT_TRUE(popover().isShown());
    EXPECT_EQ(shell->delegate->hosting().currentPage(),
        static_cast<QWidget*>(shell->delegate->hosting().page(Screen::accessRequest)));
    EXPECT_EQ(posts(shell->backend, "/agent/support-approve/"), 0u);
    EXPECT_EQ(posts(shell->backend, "/agent/support-deny/"), 0u);
    EXPECT_EQ(body->toPlainText(), draft);
    EXPECT_EQ(shell->model.tBody.get(), draft);

    // A press inside, on the request's title, and the user answers: Tab Tab Space is Allow.
    auto* request = static_cast<AccessRequestView*>(shell->delegate->hosting().page(Screen::accessRequest));
    TextLabel* title = request->titleLabel();
    desktop::clickAt(title->mapToGlobal(QPoint(8, title->height() / 2)));
    ASSERT_TRUE(pumpUntil([&] { return popover().userTurnedTo(); }));
    xdotool({ "key", "--delay", "40", "Tab", "Tab", "space" });
    EXPECT_TRUE(pumpUntil([&] { return posts(shell->backend, "/agent/support-approve/") == 1; }));
    EXPECT_EQ(posts(shell->backend, "/agent/support-deny/"), 0u);
    EXPECT_EQ(terminal->received(), "");
    EXPECT_EQ(shell->model.tBody.get(), draft);
}

TEST_P(PopoverAndTheKeyboard, TurningToThePopoverArmsNoControlAndTheFirstTabGoesToThePagesFirstControl)
{
    const auto terminal = startTerminal();
    KeysSeen keys;
    RootView& root = shell->delegate->hosting();
    // Space, and nothing happens: no site opened, no answer, the popover still on the same page.
    const auto spaceDoesNothing = [&](Screen page) {
        const int before = keys.count;
        xdotool({ "key", "space" });
        ASSERT_TRUE(pumpUntil([&] { return keys.count > before; }));
        QCoreApplication::processEvents();
        EXPECT_TRUE(shell->links.opened.empty()) << shell->links.opened.front().toString().toStdString();
        EXPECT_EQ(posts(shell->backend, "/agent/support-approve/") + posts(shell->backend, "/agent/support-deny/"), 0u);
        EXPECT_TRUE(popover().isShown());
        EXPECT_EQ(shell->model.screen.get(), page);
    };
    // Tab, and the focus is on the page's first control, ringed.
    const auto tabReachesTheFirstControl = [&](QWidget* first) {
        xdotool({ "key", "Tab" });
        ASSERT_TRUE(pumpUntil([&] { return QApplication::focusWidget() == first; }))
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
        EXPECT_TRUE(pumpUntil([&] { return ringedOnEverySide(*first); }));
    };

    // Opened from the icon, on the home page.
    openFromTheIcon();
    spaceDoesNothing(Screen::home);
    QWidget* home = root.page(Screen::home);
    QWidget* firstOnHome = home->nextInFocusChain();
    while (firstOnHome && !(firstOnHome->isVisible() && firstOnHome->focusPolicy() & Qt::TabFocus))
        firstOnHome = firstOnHome->nextInFocusChain();
    ASSERT_TRUE(firstOnHome && home->isAncestorOf(firstOnHome));
    tabReachesTheFirstControl(firstOnHome);
    xdotool({ "key", "Escape" });
    ASSERT_TRUE(pumpUntil([&] { return !popover().isShown() && focusedWindow() == terminal->window(); }));
    // The toolkit lets its window go as the focus window only a while after the keyboard left it, and a window it
    // has not let go that gets the keyboard again in that while stays inactive for its widgets.
    ASSERT_TRUE(pumpUntil([&] { return QGuiApplication::focusWindow() == nullptr; }));

    // Shown for a request, and pressed on a bare spot: its title.
    technicianAsks();
    auto* request = static_cast<AccessRequestView*>(root.page(Screen::accessRequest));
    TextLabel* title = request->titleLabel();
    const QPoint onTitle = title->mapToGlobal(QPoint(8, title->height() / 2));
    ASSERT_TRUE(pumpUntil([&] {
        return popover().isShown() && desktop::pointAt(onTitle).topLevel == X11Windows::topLevelOf(popoverWindow());
    }));
    desktop::clickAt(onTitle);
    ASSERT_TRUE(pumpUntil([&] { return focusedWindow() == popoverWindow(); })) << focusedWindow();
    spaceDoesNothing(Screen::accessRequest);
    tabReachesTheFirstControl(request->notNowButton());

    // Back from there, the footer's link, ringed as plainly as a button.
    TextLinkButton* link = root.footer()->link();
    xdotool({ "key", "shift+Tab" });
    ASSERT_TRUE(pumpUntil([&] { return QApplication::focusWidget() == link; }));
    ASSERT_TRUE(pumpUntil([&] { return link->focusRing() && link->focusRing()->isVisible(); }));
    EXPECT_TRUE(pumpUntil([&] { return ringedOnEverySide(*link->focusRing()); }));
    saveShot(QStringLiteral("shell-footer-link-focus-ring"), popover().frameGeometry().bottom() - 120);
    EXPECT_TRUE(shell->links.opened.empty());
    EXPECT_EQ(terminal->received(), "");
}

// Window managers that ignore the popover's hints: one gives it the keyboard as it maps it, another first takes the
// keyboard to a window of its own and then offers it to the popover. Either way the keyboard goes back to the
// terminal, and no key typed there is lost.
TEST_P(PopoverAndTheKeyboard, AKeyboardAWindowManagerGivesTheRequestAnywayGoesBackToTheTerminal)
{
    const auto terminal = startTerminal();
    AnotherClient windowManager;
    std::string typed;
    for (const std::string way : { "given", "offered" }) {
        SCOPED_TRACE(way);
        // Under mutter the X server refuses another client's focus change as of a time it has just told that
        // client (mutter's own changes carry later times): there the second window manager cannot be played.
        if (way == "offered" && GetParam().windowManager == Wm::mutter)
            continue;
        type("ls " + way);
        xdotool({ "key", "Return" });
        typed += "ls " + way + "\r";
        ASSERT_TRUE(orvytest::waitFor([&] { return terminal->received() == typed; })) << terminal->received();
        technicianAsks();
        ASSERT_TRUE(pumpUntil([&] { return popover().isShown() && popover().windowHandle()->isExposed(); }));
        if (way == "given") {
            windowManager.focus(popoverWindow());
        } else {
            const xcb_timestamp_t now = windowManager.serverTime();
            windowManager.focus(windowManager.ownWindow(), now);
            ASSERT_TRUE(pumpUntil([&] { return focusedWindow() == windowManager.ownWindow(); })) << focusedWindow();
            windowManager.offerKeyboard(popoverWindow(), now);
        }
        EXPECT_TRUE(pumpUntil([&] { return focusedWindow() == terminal->window(); })) << focusedWindow();
        type("cd " + way);
        xdotool({ "key", "Return" });
        typed += "cd " + way + "\r";
        EXPECT_TRUE(orvytest::waitFor([&] { return terminal->received() == typed; })) << terminal->received();
        EXPECT_TRUE(popover().isShown());
        EXPECT_EQ(posts(shell->backend, "/agent/support-approve/") + posts(shell->backend, "/agent/support-deny/"), 0u);
        // The request goes, and the next one shows the popover anew.
        shell->model.accessRequestPending = false;
        ASSERT_TRUE(pumpUntil([&] { return !popover().isShown(); }));
    }
}

// Keys that reach the popover the agent showed before the user pressed inside it (sent to its window, as a
// window manager's own key handling or a program may) press none of its buttons, whichever has the focus.
TEST_P(PopoverAndTheKeyboard, KeysSentToARequestBeforeAPressInsideAnswerNothing)
{
    const auto terminal = startTerminal();
    KeysSeen keys;
    technicianAsks();
    ASSERT_TRUE(pumpUntil([&] { return popover().isShown() && popover().windowHandle()->isExposed(); }));
    auto* request = static_cast<AccessRequestView*>(shell->delegate->hosting().page(Screen::accessRequest));
    for (QAbstractButton* button : { static_cast<QAbstractButton*>(request->allowButton()),
             static_cast<QAbstractButton*>(request->notNowButton()) }) {
        SCOPED_TRACE(button->text().toStdString());
        button->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(popover().focusWidget(), button);
        const int before = keys.count;
        xdotool({ "key", "--window", std::to_string(popoverWindow()), "space", "Return" });
        ASSERT_TRUE(pumpUntil([&] { return keys.count >= before + 2; })) << keys.count - before;
        QCoreApplication::processEvents();
        EXPECT_EQ(posts(shell->backend, "/agent/support-approve/"), 0u);
        EXPECT_EQ(posts(shell->backend, "/agent/support-deny/"), 0u);
        EXPECT_TRUE(popover().isShown());
    }
    EXPECT_EQ(terminal->received(), "");
}

INSTANTIATE_TEST_SUITE_P(Desktops, PopoverAndTheKeyboard,
    ::testing::Values(PopoverDesktopKind { Wm::openbox, 2 }, PopoverDesktopKind { Wm::icewm, 2 },
        PopoverDesktopKind { Wm::fluxbox, 2 }, PopoverDesktopKind { Wm::i3, 2 }, PopoverDesktopKind { Wm::awesome, 2 },
        PopoverDesktopKind { Wm::spectrwm, 2 }, PopoverDesktopKind { Wm::mutter, 2 },
        PopoverDesktopKind { Wm::windowMaker, 2 }, PopoverDesktopKind { Wm::herbstluftwm, 2 }),
    nameOf);

} // namespace
