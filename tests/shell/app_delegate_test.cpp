// The shell on fakes: the popover's toggle, placement and closing rules, reopen, wake, the login item,
// the status item's four states and the upgrade relaunch.
#include "../ui/UiTest.h"
#include "ShellHarness.h"
#include "fakes/PumpUntil.h"
#include "fakes/QtPrinters.h"
#include "orvytest/TraceFile.h"

#include "shell/ask/ScreenShareAsk.h"
#include "shell/OrvyMenuIcon.h"
#include "ui/screens/ModelPage.h"
#include "ui/screens/RootView.h"

#include <QCursor>
#include <QFile>
#include <QScreen>

using namespace std::chrono_literals;

namespace {

class Shell : public ::testing::Test {
protected:
    void SetUp() override
    {
        shell.writeValidConfig();
    }

    QString traceLog() const { return QString::fromStdString(trace.text()); }
    int refreshes() { return shell.model.startedOperations().refresh; }
    // Launched with a StatusNotifierItem, whose host draws the icon itself and does not say where, and past
    // the reopen grace.
    void launchWithStatusNotifierItem()
    {
        shell.statusItem.statusNotifierItem = true;
        shell.statusItem.iconGeometry = QRect();
        shell.launch();
        shell.scheduler.advance(9s);
    }

    orvytest::TraceFile trace;
    ShellHarness shell;
};

TEST_F(Shell, ClicksToggleThePopoverBelowTheIconAndEachOpeningPolls)
{
    shell.launch();
    ASSERT_TRUE(shell.statusItem.shown);
    EXPECT_EQ(shell.statusItem.toolTip(), "Orvy Help");
    const int atLaunch = refreshes();

    shell.statusItem.click();
    settle();
    ASSERT_TRUE(shell.popover().isShown());
    EXPECT_EQ(refreshes(), atLaunch + 1);
    EXPECT_EQ(shell.panelOpened.posted, std::vector<QString> { "com.corvane.orvysupport" });
    EXPECT_EQ(shell.delegate->hosting().currentPage(), static_cast<QWidget*>(shell.delegate->hosting().page(Screen::home)));
    // Below the icon, centred on it where the screen allows, as tall as the page.
    const QRect frame = shell.popover().geometry();
    EXPECT_GT(frame.top(), shell.statusItem.iconGeometry.bottom());
    EXPECT_LE(frame.left(), shell.statusItem.iconGeometry.center().x());
    EXPECT_GE(frame.right(), shell.statusItem.iconGeometry.center().x());
    EXPECT_EQ(frame.size(), shell.delegate->hosting().sizeHint());

    shell.statusItem.click();
    EXPECT_FALSE(shell.popover().isShown());
    // The next click opens it as transient again.
    shell.popover().setBehavior(Popover::Behavior::applicationDefined);
    shell.statusItem.click();
    settle();
    EXPECT_TRUE(shell.popover().isShown());
    EXPECT_EQ(shell.popover().behavior(), Popover::Behavior::transient);
    EXPECT_EQ(refreshes(), atLaunch + 2);
    EXPECT_EQ(traceLog().count("showPopover called (refresh=true)"), 2);
}

TEST(ShellPopoverPlace, BelowTheIconWhereTheTraySaysElseTheTopRightCornerForEveryReason)
{
    const std::optional<QString> restart = QStringLiteral("orvy.restart");
    struct Reason {
        const char* what;
        std::function<void(ShellHarness&)> show;
    } reasons[] = {
        { "a second start", [](ShellHarness& shell) { shell.instance.reopen(); } },
        { "a technician's request", [](ShellHarness& shell) { shell.model.accessRequestPending = true; } },
        { "a click on a notification",
            [&](ShellHarness& shell) {
                shell.notifications.respond({ "orvy.restart.nudge", restart, UserNotificationCenter::defaultActionIdentifier });
            } },
        { "the pages' own request", [](ShellHarness& shell) { shell.model.notifications().post(orvyShowPopover); } },
    };
    struct Tray {
        const char* what;
        bool present;
        QRect icon;
    } trays[] = {
        { "XEmbed tray", true, { 600, 0, 24, 24 } },
        { "StatusNotifierItem host", true, {} },
        { "no tray", false, {} },
    };
    QCursor::setPos(200, 300); // never the place: it is wherever the user works
    for (const Tray& tray : trays) {
        for (const Reason& reason : reasons) {
            ShellHarness shell;
            shell.writeValidConfig();
            shell.statusItem.trayPresent = tray.present;
            shell.statusItem.iconGeometry = tray.icon;
            shell.launch();
            shell.scheduler.advance(9s); // past the reopen grace
            const int atLaunch = shell.model.startedOperations().refresh;
            reason.show(shell);
            settle();
            ASSERT_TRUE(shell.popover().isShown()) << tray.what << ", " << reason.what;
            const QRect frame = shell.popover().geometry();
            const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
            if (tray.icon.isEmpty()) {
                EXPECT_EQ(frame.topRight(), QPoint(area.right() - Popover::gap, area.top() + Popover::gap))
                    << tray.what << ", " << reason.what;
            } else {
                EXPECT_EQ(frame.top(), tray.icon.bottom() + 1 + Popover::gap) << tray.what << ", " << reason.what;
                EXPECT_EQ(frame.center().x(), tray.icon.center().x()) << tray.what << ", " << reason.what;
            }
            EXPECT_EQ(shell.panelOpened.posted, std::vector<QString> { "com.corvane.orvysupport" });
            if (std::string(reason.what) == "a second start") {
                EXPECT_EQ(shell.model.startedOperations().refresh, atLaunch + 1) << tray.what;
            }
        }
    }
}

TEST_F(Shell, AStatusNotifierItemClickAnchorsThePopoverAtThePointerAndLaterShowingsThere)
{
    // A host on a bottom panel.
    launchWithStatusNotifierItem();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint pointer(area.right() - 200, area.bottom() - 4);
    QCursor::setPos(200, 300); // where the user works by the time a later reason shows it: never the place
    auto expectAbovePointer = [&](const char* what) {
        settle();
        ASSERT_TRUE(shell.popover().isShown()) << what;
        const QRect frame = shell.popover().geometry();
        EXPECT_EQ(frame.bottom(), pointer.y() - 1 - Popover::gap) << what;
        EXPECT_EQ(frame.left() + frame.width() / 2, pointer.x()) << what;
    };
    shell.statusItem.clickAt(pointer);
    expectAbovePointer("the click");
    shell.statusItem.clickAt(pointer);
    ASSERT_FALSE(shell.popover().isShown());
    shell.instance.reopen();
    expectAbovePointer("a second start");
    shell.popover().performClose();
    shell.model.notifications().post(orvyShowPopover);
    expectAbovePointer("the pages' own request");
}

TEST_F(Shell, EveryShowingAfterAClickOnAPanelThatReservesNoRoomOpensOffThatPanel)
{
    // A host on a bottom panel that reserves no room, the pointer on the right half of the icon at its end:
    // nearer the screen's right edge than its bottom.
    launchWithStatusNotifierItem();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect panel(area.left(), area.bottom() - 27, area.width(), 28);
    const QPoint pointer(area.right() - 8, panel.top() + 14);
    auto expectAbovePanel = [&](const char* what) {
        settle();
        ASSERT_TRUE(shell.popover().isShown()) << what;
        EXPECT_EQ(shell.popover().geometry().bottom(), panel.top() - 1 - Popover::gap) << what;
        shell.popover().performClose();
    };
    shell.statusItem.clickAt(pointer, panel);
    expectAbovePanel("the click");
    shell.instance.reopen();
    expectAbovePanel("a second start");
    shell.model.accessRequestPending = true;
    expectAbovePanel("a technician's request");
}

TEST_F(Shell, ThePopoverAboveABottomTrayIsPlacedAgainWhenItsContentGrows)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    shell.statusItem.iconGeometry = QRect(area.right() - 100, area.bottom() - 23, 24, 24);
    shell.launch();
    shell.model.screen = Screen::restart;
    settle();
    shell.statusItem.click();
    settle();
    ASSERT_TRUE(shell.popover().isShown());
    const int before = shell.popover().height();
    EXPECT_EQ(shell.popover().geometry().bottom(), shell.statusItem.iconGeometry.top() - 1 - Popover::gap);

    shell.model.screen = Screen::home;
    settle();
    ASSERT_GT(shell.popover().height(), before) << "a taller page";
    EXPECT_EQ(shell.popover().geometry().bottom(), shell.statusItem.iconGeometry.top() - 1 - Popover::gap);
    EXPECT_TRUE(area.contains(shell.popover().geometry()));
}

TEST(ShellLaunch, RunsTheScreenRecordingAskOnlyWhenGivenIt)
{
    ShellHarness without;
    without.launch();
    EXPECT_EQ(without.delegate->screenShareAsk(), nullptr);

    ShellHarness shell(QStringLiteral("1.0.0"), true);
    shell.capturePermission.granted = true;
    QFile config(ScreenShareAsk::configPath());
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(R"({"force_nonce": "launch-1"})");
    config.close();
    shell.launch();
    ASSERT_NE(shell.delegate->screenShareAsk(), nullptr);
    shell.scheduler.advance(12s); // the forced check of the started ask
    EXPECT_NE(shell.delegate->screenShareAsk()->askWindow(), nullptr);
}

TEST(PopoverPlacement, AwayFromThePanelEdgeNearestTheAnchorAndAlwaysOnTheScreen)
{
    const QSize size(372, 300);
    auto pointer = [](int x, int y) { return QRect(x, y, 1, 1); };
    struct Case {
        const char* what;
        std::optional<Popover::Anchor> anchor;
        QPoint expected;
        QRect area = QRect(0, 0, 1024, 768);
    } cases[] = {
        { "top panel, centred", QRect(500, 0, 24, 24), { 512 - 186, 24 + Popover::gap } },
        { "kept inside the right edge", QRect(1000, 0, 24, 24), { 1024 - 372, 24 + Popover::gap } },
        { "and the left edge", QRect(0, 0, 24, 24), { 0, 24 + Popover::gap } },
        { "bottom panel: above", QRect(500, 744, 24, 24), { 512 - 186, 744 - Popover::gap - 300 } },
        { "no anchor: the top-right corner", std::nullopt, { 1024 - Popover::gap - 372, Popover::gap } },
        { "pointer on a top panel: below", pointer(700, 10), { 700 - 186, 11 + Popover::gap } },
        { "pointer on a bottom panel: above", pointer(900, 760), { 1024 - 372, 760 - Popover::gap - 300 } },
        { "pointer on a left panel: right of it", pointer(10, 400), { 11 + Popover::gap, 400 - 150 } },
        { "pointer on a right panel: left of it", pointer(1015, 300), { 1015 - Popover::gap - 372, 300 - 150 } },
        // A panel that reserves its room lies outside the usable area: its edge is the nearest even where
        // the pointer is nearer another, and the popover stays off the panel.
        { "pointer on a reserved bottom panel near the left", pointer(20, 755), { 0, 740 - 300 }, QRect(0, 0, 1024, 740) },
        { "pointer on a reserved left panel near the top", pointer(30, 5), { 48, 0 },
            QRect(48, 0, 976, 768) },
        // A tray in the top corner of a panel that reserves its room on the right: the edge the icon lies beyond
        // decides, though the tray's shape alone would count as the top edge's.
        { "icon on a reserved right panel's tray in the top corner",
            Popover::Anchor(QRect(1000, 8, 24, 24), QRect(992, 0, 32, 48)), { 992 - Popover::gap - 372, 0 },
            QRect(0, 0, 992, 768) },
        // An icon on a side panel: beside the icon's middle.
        { "icon on a left panel", QRect(0, 400, 24, 24), { 24 + Popover::gap, 412 - 150 } },
        { "icon on a right panel", QRect(1000, 300, 24, 24), { 1000 - Popover::gap - 372, 312 - 150 } },
        // 2560x1600 at scale 2, a tray in the top-right corner that reserves no room: the toolkit's rounding
        // puts the icon flush with the right edge and 1 px from the top. A corner is the top edge's.
        { "icon flush with the top-right corner at scale 2", QRect(1258, 1, 22, 23), { 1280 - 372, 24 + Popover::gap },
            QRect(0, 0, 1280, 800) },
        { "and on its tray, taller than the icon", Popover::Anchor(QRect(1258, 1, 22, 23), QRect(1257, 0, 23, 30)),
            { 1280 - 372, 30 + Popover::gap }, QRect(0, 0, 1280, 800) },
        // A bottom panel that reserves no room: the pointer is nearer the right edge on the icon's right half,
        // nearer the bottom on its left half, and the panel's edge decides for both, with the popover off it.
        { "pointer on the right half of an icon on a bottom panel",
            Popover::Anchor(pointer(1270, 786), QRect(0, 772, 1280, 28)), { 1280 - 372, 772 - Popover::gap - 300 },
            QRect(0, 0, 1280, 800) },
        { "and on its left half", Popover::Anchor(pointer(1256, 786), QRect(0, 772, 1280, 28)),
            { 1280 - 372, 772 - Popover::gap - 300 }, QRect(0, 0, 1280, 800) },
        // A side panel reaches the top and bottom corners and lies along its length.
        { "pointer near the top of a left panel", Popover::Anchor(pointer(20, 12), QRect(0, 0, 40, 768)),
            { 40 + Popover::gap, 0 } },
        // A panel the icon is no longer on says nothing.
        { "panel away from the icon", Popover::Anchor(QRect(500, 0, 24, 24), QRect(0, 728, 1024, 40)),
            { 512 - 186, 24 + Popover::gap } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QRect frame = Popover::placement(size, c.anchor, c.area);
        EXPECT_EQ(frame.topLeft(), c.expected);
        EXPECT_TRUE(c.area.contains(frame));
    }
    // The corner of the usable area: below a top bar, left of a panel on the right, on the second screen too.
    EXPECT_EQ(Popover::placement(size, std::nullopt, QRect(1024, 28, 1200, 900)).topRight(),
        QPoint(1024 + 1200 - 1 - Popover::gap, 28 + Popover::gap));
}

TEST_F(Shell, PanelOpenedElsewhereAndLeavingTheApplicationCloseOnlyATransientPopover)
{
    shell.launch();
    struct Case {
        std::optional<QString> sender;
        bool closes;
    } cases[] = {
        { QStringLiteral("com.corvane.orvysupport"), false },
        { QStringLiteral("org.example.other"), true },
        { std::nullopt, true },
        { QString(), true },
    };
    for (const Case& c : cases) {
        shell.delegate->showPopover(false, Popover::ShownBy::agent);
        shell.panelOpened.receive(c.sender);
        EXPECT_EQ(shell.popover().isShown(), !c.closes) << c.sender.value_or("(none)").toStdString();
    }
    shell.delegate->showPopover(false, Popover::ShownBy::agent);
    shell.popover().setBehavior(Popover::Behavior::applicationDefined);
    shell.panelOpened.receive(QStringLiteral("org.example.other"));
    EXPECT_TRUE(shell.popover().isShown());
}

// The toolkit tells of the focus leaving the application a moment late: a popover shown in that moment is not
// the one the user turned away from, and stays; once it has had the focus, the user leaving closes it.
TEST_F(Shell, OnlyALossOfFocusAfterThePopoverHadItClosesIt)
{
    shell.launch();
    auto focusLeaves = [] { emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive); };
    shell.statusItem.click();
    ASSERT_TRUE(shell.popover().isShown());
    ASSERT_FALSE(shell.popover().activeSinceShown());
    focusLeaves();
    EXPECT_TRUE(shell.popover().isShown());

    ASSERT_TRUE(pumpUntil([&] { return shell.popover().activeSinceShown(); }));
    focusLeaves();
    EXPECT_FALSE(shell.popover().isShown());
}

TEST_F(Shell, AReopenShowsThePopoverWithARefreshOnlyAfterTheFirstEightSeconds)
{
    shell.launch();
    const int atLaunch = refreshes();
    shell.scheduler.advance(8s);
    shell.instance.reopen();
    settle();
    EXPECT_FALSE(shell.popover().isShown());
    EXPECT_EQ(refreshes(), atLaunch);

    shell.scheduler.advance(1ms);
    shell.model.screen = Screen::notConnected;
    shell.instance.reopen();
    settle();
    EXPECT_TRUE(shell.popover().isShown());
    EXPECT_EQ(refreshes(), atLaunch + 1);
    // The configuration was read again first: the page is home, no longer the not-connected one.
    EXPECT_EQ(shell.model.screen.get(), Screen::home);
}

TEST_F(Shell, WakeRefreshesAndTheLoginItemIsRegisteredOnlyWhenMissing)
{
    shell.loginItem.enableSucceeds = false; // a failure is not reported and not retried
    shell.launch();
    EXPECT_EQ(shell.loginItem.enableCalls, 1);
    const int atLaunch = refreshes();
    shell.wake.wake();
    settle();
    EXPECT_EQ(refreshes(), atLaunch + 1);

    ShellHarness enabled;
    enabled.loginItem.enabled = true;
    enabled.launch();
    EXPECT_EQ(enabled.loginItem.enableCalls, 0);
}

TEST_F(Shell, TheStatusItemShowsTheFourStatesRedBeforeOrange)
{
    shell.launch();
    struct Case {
        bool access, connected, viewing, vault;
        const char* toolTip;
        std::optional<QColor> dot;
    } cases[] = {
        { false, false, false, false, "Orvy Help", std::nullopt },
        { false, false, false, true, "Orvy Help: your Orvy Vault is ready", Orvy::shade::systemOrange },
        { true, false, false, true, "Your IT team is asking to connect", Orvy::shade::systemOrange },
        { true, true, false, true, "Your screen is being shared with your IT team", Orvy::shade::systemRed },
        { false, false, true, false, "Your screen is being shared with your IT team", Orvy::shade::systemRed },
        { false, false, false, false, "Orvy Help", std::nullopt },
    };
    for (const Case& c : cases) {
        shell.model.accessRequestPending = c.access;
        shell.model.techConnected = c.connected;
        shell.model.techViewing = c.viewing;
        shell.model.vaultNudgeVisible = c.vault;
        settle();
        EXPECT_EQ(shell.statusItem.toolTip(), c.toolTip);
        // The dot, where there is one, in its own colour at the image's lower right.
        const QImage image = shell.statusItem.icon.pixmap(QSize(18, 18)).toImage();
        const QColor probe = image.pixelColor(int(14.6 * image.width() / 18), int(14.6 * image.height() / 18));
        if (c.dot)
            EXPECT_TRUE(orvyui::sameColor(probe, *c.dot, 8)) << c.toolTip << " " << probe.name().toStdString();
        else
            EXPECT_FALSE(probe.alpha() > 0 && (orvyui::sameColor(probe, Orvy::shade::systemRed, 8)
                             || orvyui::sameColor(probe, Orvy::shade::systemOrange, 8)));
    }
}

TEST(ShellRelaunch, AnUpgradeRelaunchesOnlyOnAVersionChangeAndNotDuringALiveSession)
{
    // Started otherwise, the agent starts the installed program and ends once that one has the place; under
    // systemd's user unit it ends with 75 and the unit starts the installed program.
    for (const bool runByUserUnit : { false, true }) {
        SCOPED_TRACE(runByUserUnit ? "user unit" : "started otherwise");
        ShellHarness shell(QStringLiteral("1.0.0"), false, nullptr, runByUserUnit);
        shell.writeValidConfig();
        shell.launch();
        ASSERT_EQ(shell.delegate->runningVersion(), "1.0.0");
        shell.scheduler.advance(60s);
        EXPECT_TRUE(shell.processes.detached.empty()) << "same version";

        // Any other version counts, an older one too; but not while the live page shows.
        shell.writeInstalledVersion("0.9.0");
        shell.model.screen = Screen::live;
        shell.scheduler.advance(60s);
        EXPECT_TRUE(shell.processes.detached.empty());
        EXPECT_TRUE(shell.terminations.empty());

        shell.model.screen = Screen::home;
        shell.scheduler.advance(60s);
        if (runByUserUnit) {
            EXPECT_TRUE(shell.processes.detached.empty());
            EXPECT_EQ(shell.instance.handOvers, 0);
            EXPECT_EQ(shell.terminations, std::vector<int> { 75 });
            continue;
        }
        ASSERT_EQ(shell.processes.detached.size(), 1u);
        EXPECT_EQ(shell.processes.detached[0].program, "/opt/orvy/bin/orvysupport");
        EXPECT_EQ(shell.instance.handOvers, 1);
        settle(); // the successor took over
        EXPECT_TRUE(shell.terminations.empty());
        shell.scheduler.advance(999ms);
        EXPECT_TRUE(shell.terminations.empty());
        shell.scheduler.advance(1ms);
        EXPECT_EQ(shell.terminations, std::vector<int> { 0 });
    }
}

TEST_F(Shell, AFailedRelaunchKeepsThisInstanceAndTheNextCheckTriesAgain)
{
    shell.launch();
    shell.writeInstalledVersion("1.1.0");
    shell.instance.successorTakesOver = false;
    shell.scheduler.advance(60s);
    settle();
    shell.scheduler.advance(10s);
    EXPECT_TRUE(shell.terminations.empty());
    EXPECT_EQ(shell.instance.handOvers, 1);

    QFile::remove(shell.versionPath()); // unreadable: nothing happens
    shell.scheduler.advance(60s);
    EXPECT_EQ(shell.instance.handOvers, 1);

    shell.writeInstalledVersion("1.1.0");
    shell.instance.successorTakesOver = true;
    shell.scheduler.advance(60s);
    settle();
    shell.scheduler.advance(1s);
    EXPECT_EQ(shell.instance.handOvers, 2);
    EXPECT_EQ(shell.terminations, std::vector<int> { 0 });
}

} // namespace
