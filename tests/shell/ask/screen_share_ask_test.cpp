// The permission ask on virtual time: forced showings, the evaluation's stops, the guide's tick (its
// settings re-opening and its probes), the relaunch with status 75, and the configuration file.
#include "../../ui/UiTest.h"
#include "AskHarness.h"

#include "ui/design/Buttons.h"
#include "shell/ask/ScreenShareViews.h"

#include <QScreen>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

void pressTurnOn(ScreenShareAsk& ask)
{
    ASSERT_TRUE(ask.askWindow());
    // The ask window is an `AskCard` whose view is a `ScreenShareAskView`, and these unchecked
    // casts rely on that.
    auto* view = static_cast<ScreenShareAskView*>(static_cast<AskCard*>(ask.askWindow())->view());
    view->turnOnButton()->click();
}

// An unforced ask answered with "Turn on": the guide is up from this moment.
void openGuide(AskHarness& h)
{
    // The fake permission starts ungranted, so an unforced evaluation shows the ask window for
    // `pressTurnOn` to answer.
    h.ask.evaluate(false);
    pressTurnOn(h.ask);
    ASSERT_TRUE(h.ask.guide());
}

} // namespace

TEST(ScreenShareAsk, ANewNonceForcesOneShowingWhateverElseHolds)
{
    AskHarness h;
    h.writeAskConfig(R"({"enabled": false, "force_nonce": "n1"})");
    h.fakePermission.granted = true;
    h.model.techConnected = true;
    h.ask.start();

    h.advance(11999ms);
    EXPECT_FALSE(h.ask.askWindow());
    // At 11999 ms nothing is shown, and at exactly 12000 ms the forced check fires even though the
    // configuration disables the ask and a technician is connected.
    h.advance(1ms); // the forced check at 12 s
    ASSERT_TRUE(h.ask.askWindow());
    EXPECT_TRUE(h.ask.askWindow()->isVisible());
    EXPECT_TRUE(h.ask.forced());
    EXPECT_TRUE(h.logged("shown for a test (n1)"));
    // The shown nonce is stored in defaults, and that stored value is what stops it showing a
    // second time.
    EXPECT_EQ(h.defaults.value(ScreenShareAsk::forcedNonceKey).toString(), "n1");

    // While it is shown, later evaluations do nothing, even for another nonce.
    h.writeAskConfig(R"({"force_nonce": "n2"})");
    h.advance(300s);
    // The stored nonce stays "n1" because evaluations made while the window is up do nothing, so
    // "n2" is never recorded.
    EXPECT_EQ(h.defaults.value(ScreenShareAsk::forcedNonceKey).toString(), "n1");
    EXPECT_EQ(h.log.countStartingWith("OrvySupport: screen sharing ask: shown for a test"), 1u);
}

TEST(ScreenShareAsk, TheSameNonceNeverShowsAgainAndAnEmptyOneNever)
{
    AskHarness h;
    h.fakePermission.granted = true;
    h.defaults.setValue(ScreenShareAsk::forcedNonceKey, "n1");
    h.writeAskConfig(R"({"force_nonce": "n1"})");
    h.ask.start();
    h.advance(3600s);
    // An hour of evaluations with the already stored nonce shows nothing.
    EXPECT_FALSE(h.ask.askWindow());

    h.writeAskConfig(R"({"force_nonce": ""})");
    // Even a forced evaluation shows nothing when the nonce is empty.
    h.ask.evaluate(true);
    EXPECT_FALSE(h.ask.askWindow());

    h.writeAskConfig(R"({"force_nonce": "n2"})"); // read afresh: no restart needed
    h.advance(300s);
    // The file is read again at each evaluation, so the new nonce shows within the next 300 s
    // without restarting.
    EXPECT_TRUE(h.ask.askWindow());
}

TEST(ScreenShareAsk, TurnOnOnAForcedRehearsalSkipsThePromptAndConfirmsAfterSixSeconds)
{
    AskHarness h;
    h.fakePermission.granted = true;
    h.writeAskConfig(R"({"force_nonce": "n1"})");
    h.ask.evaluate(true);
    pressTurnOn(h.ask);

    // A forced rehearsal skips the system prompt, so `requests` stays 0 and `requestedOnceKey`
    // stays unset. The unfinished flag is still set, and the settings page opens once.
    EXPECT_FALSE(h.ask.askWindow());
    EXPECT_EQ(h.fakePermission.requests, 0);
    EXPECT_FALSE(h.defaults.value(ScreenShareAsk::requestedOnceKey).isValid());
    EXPECT_TRUE(h.defaults.value(ScreenShareAsk::unfinishedKey).toBool());
    ASSERT_TRUE(h.ask.guide());
    EXPECT_EQ(h.settings.opened, 1);
    EXPECT_TRUE(h.logged("Turn on pressed"));
    EXPECT_TRUE(h.logged("guide shown"));

    h.advance(6s);
    EXPECT_TRUE(h.ask.guide());
    EXPECT_FALSE(h.ask.done());
    // The permission is already granted, yet the guide survives the tick at 6 s and is confirmed
    // only at the 7 s tick, the first one past 6 s.
    h.advance(1s); // the first tick past 6 s
    EXPECT_FALSE(h.ask.guide());
    ASSERT_TRUE(h.ask.done());
    EXPECT_TRUE(h.logged("Screen Recording allowed"));
    EXPECT_FALSE(h.defaults.value(ScreenShareAsk::unfinishedKey).isValid());
    EXPECT_FALSE(h.ask.forced());
    EXPECT_TRUE(h.runner.runs.empty()); // the permission is held: nothing to probe

    h.advance(3999ms);
    EXPECT_TRUE(h.ask.done());
    h.advance(1ms);
    // The done panel stays 4 s: it is still up at 3999 ms and gone at 4000 ms.
    EXPECT_FALSE(h.ask.done());
}

TEST(ScreenShareAsk, AMissingPermissionIsAskedForAtTheFirstEvaluationAndPromptedOnce)
{
    AskHarness h;
    h.ask.start();
    h.advance(59s);
    EXPECT_FALSE(h.ask.askWindow());
    // The first unforced evaluation comes 60 s after `start()`.
    h.advance(1s);
    ASSERT_TRUE(h.ask.askWindow());
    EXPECT_FALSE(h.ask.forced());
    EXPECT_TRUE(h.logged("Screen Recording is off; asking"));
    // Before asking, one probe runs the executable with `--sr-check` to see whether a fresh
    // process would already hold the permission.
    ASSERT_EQ(h.runner.runs.size(), 1u); // the relaunch check came first
    EXPECT_EQ(h.runner.runs[0].command,
              (ProcessCommand { "/opt/orvysupport/bin/orvysupport", { "--sr-check" }, {} }));
    EXPECT_EQ(h.runner.runs[0].timeout, ScreenShareAskPeriods {}.probeTimeout);

    pressTurnOn(h.ask);
    // The first "Turn on" raises the system prompt once and records `requestedOnceKey`, so later
    // asks only open the settings page.
    EXPECT_EQ(h.fakePermission.requests, 1);
    EXPECT_TRUE(h.defaults.value(ScreenShareAsk::requestedOnceKey).toBool());

    // Once the user switches it on, the next tick confirms.
    h.fakePermission.granted = true;
    h.advance(1s);
    EXPECT_TRUE(h.ask.done());
    h.advance(4s);

    // A later ask only opens the settings page.
    h.fakePermission.granted = false;
    h.advance(300s - 6s); // the 300 s timer
    ASSERT_TRUE(h.ask.askWindow());
    pressTurnOn(h.ask);
    // Because `requestedOnceKey` is stored, the prompt count stays at 1 while the settings page is
    // opened a second time.
    EXPECT_EQ(h.fakePermission.requests, 1);
    EXPECT_EQ(h.settings.opened, 2);
}

TEST(ScreenShareAsk, SwitchedOffTheEvaluationStopsBeforeThePermissionButTheResumeRuns)
{
    AskHarness h;
    h.writeAskConfig(R"({"enabled": false})");
    h.defaults.setValue(ScreenShareAsk::unfinishedKey, true);
    h.fakePermission.granted = true;
    h.ask.evaluate(false);
    // When the ask is switched off, the evaluation stops before the permission is read, so a
    // granted permission does not clear the unfinished flag as it does in the held-permission
    // case.
    EXPECT_TRUE(h.defaults.value(ScreenShareAsk::unfinishedKey).toBool());

    h.fakePermission.granted = false;
    h.ask.start();
    h.advance(4s); // the resume of the unfinished ask reads no configuration
    EXPECT_TRUE(h.ask.guide());
    EXPECT_FALSE(h.ask.askWindow());
}

TEST(ScreenShareAsk, NoUnforcedAskWhereThePermissionCannotBeGranted)
{
    AskHarness h;
    h.fakePermission.canBeGranted = false;
    h.ask.start();
    // With `canBeGranted` false, eleven minutes of unforced evaluations show neither the ask nor
    // the guide.
    h.advance(std::chrono::minutes(11));
    EXPECT_FALSE(h.ask.askWindow());
    EXPECT_FALSE(h.ask.guide());

    // A forced showing is a rehearsal: it still shows.
    h.writeAskConfig(R"({"force_nonce": "try-1"})");
    h.ask.evaluate(true);
    EXPECT_TRUE(h.ask.askWindow());
}

TEST(ScreenShareAsk, AHeldPermissionClearsAnUnfinishedAsk)
{
    AskHarness h;
    h.defaults.setValue(ScreenShareAsk::unfinishedKey, true);
    h.fakePermission.granted = true;
    h.ask.evaluate(false);
    // A granted permission removes the unfinished key entirely rather than setting it to false.
    EXPECT_FALSE(h.defaults.value(ScreenShareAsk::unfinishedKey).isValid());
    EXPECT_FALSE(h.ask.askWindow());
}

TEST(ScreenShareAsk, NoUnforcedAskDuringASessionOrTheDesktopsScreenSharing)
{
    struct Case {
        const char* what;
        std::function<void(AskHarness&)> arrange;
    } cases[] = {
        { "technician connected", [](AskHarness& h) { h.model.techConnected = true; } },
        { "technician viewing", [](AskHarness& h) { h.model.techViewing = true; } },
        { "request pending", [](AskHarness& h) { h.model.accessRequestPending = true; } },
        { "screen-sharing daemon", [](AskHarness& h) { h.processes.running.insert("screensharingd"); } },
        { "desktop sharing agent", [](AskHarness& h) { h.processes.running.insert("gnome-remote-desktop-daemon"); } },
    };
    for (const auto& c : cases) {
        // Each case gets a fresh harness, so only its own condition makes `busy()` true.
        AskHarness h;
        c.arrange(h);
        EXPECT_TRUE(h.ask.busy()) << c.what;
        h.ask.evaluate(false);
        EXPECT_FALSE(h.ask.askWindow()) << c.what;
    }
    AskHarness idle;
    EXPECT_FALSE(idle.ask.busy());
}

TEST(ScreenShareAsk, AClosedSettingsPageIsOpenedAgainAtTheFirstTickPastTheInterval)
{
    struct Case {
        const char* config;
        double reopenEvery;
        int firstReopenSecond; // 0: never
    } cases[] = {
        { "{}", 300, 301 },
        { R"({"reopen_minutes": 0.5})", 60, 61 },
        { R"({"reopen_minutes": 2})", 120, 121 },
        { R"({"reopen_minutes": 0})", 0, 0 },
        { R"({"reopen_minutes": -3})", 0, 0 },
    };
    for (const auto& c : cases) {
        AskHarness h;
        h.writeAskConfig(c.config);
        openGuide(h);
        // `reopenEvery()` is in seconds: a `reopen_minutes` of 0.5 gives 60. No key gives 300, and
        // zero or a negative value gives 0, which turns reopening off.
        EXPECT_EQ(h.ask.reopenEvery(), c.reopenEvery) << c.config;
        if (c.firstReopenSecond == 0) {
            h.advance(3600s);
            EXPECT_EQ(h.settings.opened, 1) << c.config;
            continue;
        }
        // Ticks come each second and the reopening fires at the first tick past the interval. With
        // 120 the page is still opened once at 120 s and a second time at 121 s.
        h.advance(std::chrono::seconds(c.firstReopenSecond - 1));
        EXPECT_EQ(h.settings.opened, 1) << c.config;
        h.advance(1s);
        EXPECT_EQ(h.settings.opened, 2) << c.config;
        EXPECT_TRUE(h.logged("Settings had been closed; opening it again"));
    }
}

TEST(ScreenShareAsk, AnOpenSettingsApplicationPostponesTheReopeningBy30Seconds)
{
    AskHarness h;
    openGuide(h);
    h.processes.running.insert("gnome-control-center");
    // At 301 s the settings application is running, so the reopening is put off by 30 s to 331 s
    // instead of happening.
    h.advance(301s);
    EXPECT_EQ(h.settings.opened, 1);
    h.advance(20s);
    h.processes.running.clear(); // closed at 321 s
    h.advance(10s);
    EXPECT_EQ(h.settings.opened, 1); // 331 s: due again only past 331
    h.advance(1s);
    EXPECT_EQ(h.settings.opened, 2);
}

TEST(ScreenShareAsk, TheGuideProbesEveryTenSecondsAndAGrantEndsTheProcessWith75)
{
    AskHarness h;
    openGuide(h);
    const size_t before = h.runner.runs.size();
    // Probes run every 10 s from the guide's start: none by 9 s, one at 10 s, and a second at 20
    // s.
    h.advance(9s);
    EXPECT_EQ(h.runner.runs.size(), before);
    h.advance(1s);
    EXPECT_EQ(h.runner.runs.size(), before + 1);
    h.advance(19s);
    EXPECT_EQ(h.runner.runs.size(), before + 2); // at 20 s, none at 21 ... 29

    // A successful run printing " 1\n" counts as granted, so surrounding whitespace is accepted.
    // The failure cases show that "0" and "11" are not.
    h.runner.result = { true, 0, " 1\n" };
    h.advance(1s); // 30 s
    EXPECT_TRUE(h.logged("allowed for new processes; restarting Orvy Help to pick it up"));
    // The unfinished flag stays set across the restart so the next process resumes the ask.
    EXPECT_TRUE(h.defaults.value(ScreenShareAsk::unfinishedKey).toBool());
    h.advance(499ms);
    EXPECT_TRUE(h.exits.empty());
    h.advance(1ms);
    // The exit with status 75 comes exactly 500 ms after the granted probe.
    EXPECT_EQ(h.exits, std::vector<int> { 75 });

    // Should the process live on, no second decision comes within 120 s.
    const size_t afterDecision = h.runner.runs.size();
    h.advance(120s);
    // After the restart decision, probing pauses for 120 s and resumes with the next 10 s tick, at
    // 130 s.
    EXPECT_EQ(h.runner.runs.size(), afterDecision);
    h.advance(10s);
    EXPECT_EQ(h.runner.runs.size(), afterDecision + 1);
}

TEST(ScreenShareAsk, AProbeThatHangsOrFailsCountsAsNotGranted)
{
    const ProcessResult answers[] = {
        { false, -1, "1\n" }, // killed at the time-out
        { false, -1, {} },    // could not be started
        { true, 0, "0\n" },
        { true, 0, "\xff\xfe" }, // not UTF-8
        { true, 0, "11\n" },
    };
    for (const auto& answer : answers) {
        AskHarness h;
        h.runner.result = answer;
        // Each answer, whether timed out, unstarted, zero, not UTF-8 or "11", counts as not
        // granted. The evaluation then shows the ask and never requests an exit.
        EXPECT_FALSE(h.ask.freshProcessGranted()) << answer.output.toHex().constData();
        h.ask.evaluate(false);
        EXPECT_TRUE(h.ask.askWindow());
        EXPECT_TRUE(h.exits.empty());
    }
}

TEST(ScreenShareAsk, TheNextProcessResumesAnUnfinishedAskAfterFourSeconds)
{
    for (bool granted : { true, false }) {
        AskHarness h;
        h.defaults.setValue(ScreenShareAsk::unfinishedKey, true);
        h.fakePermission.granted = granted;
        h.ask.start();
        h.advance(3999ms);
        EXPECT_FALSE(h.ask.done() || h.ask.guide());
        h.advance(1ms);
        // After 4 s the resumed ask shows the done panel when the permission is held and the guide
        // otherwise. The unfinished flag survives only in the second case.
        EXPECT_EQ(bool(h.ask.done()), granted);
        EXPECT_EQ(bool(h.ask.guide()), !granted);
        EXPECT_EQ(h.defaults.value(ScreenShareAsk::unfinishedKey).toBool(), !granted);
    }
}

TEST(ScreenShareAsk, ASecondGuideReplacesTheFirstAndRestartsItsTick)
{
    AskHarness h;
    openGuide(h);
    QWidget* first = h.ask.guide();
    h.advance(5s);
    h.ask.showGuide(true);
    EXPECT_NE(h.ask.guide(), first);
    // Showing a second guide hides the first one and puts a new window in its place.
    EXPECT_FALSE(first->isVisible());
    const size_t before = h.runner.runs.size();
    h.advance(5s); // 10 s after the first guide, 5 s after the second
    // The probe tick restarts with the new guide: none at 10 s after the first guide, and the next
    // at 10 s after the second.
    EXPECT_EQ(h.runner.runs.size(), before);
    h.advance(5s);
    EXPECT_EQ(h.runner.runs.size(), before + 1);
}

TEST(ScreenShareAsk, PanelsSitAtTheTopRightWithoutTakingTheFocus)
{
    AskHarness h;
    openGuide(h);
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget* guide = h.ask.guide();
    EXPECT_EQ(guide->width(), ScreenShareGuideView::width);
    // Panels sit 24 in from the right edge and 200 below the top of the primary screen's available
    // area, and they show without taking focus.
    EXPECT_EQ(guide->geometry().right(), free.right() - 24);
    EXPECT_EQ(guide->y(), free.top() + 200);
    EXPECT_TRUE(guide->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(guide->windowFlags() & Qt::WindowDoesNotAcceptFocus);

    h.fakePermission.granted = true;
    h.advance(1s);
    ASSERT_TRUE(h.ask.done());
    EXPECT_EQ(h.ask.done()->geometry().right(), free.right() - 24);
    EXPECT_EQ(h.ask.done()->y(), free.top() + 200);
}

TEST(ScreenShareAskConfig, AnythingButTheRecordReadsAsNoConfiguration)
{
    AskHarness h;
    // With no file at all, the configuration is absent.
    EXPECT_EQ(h.ask.config(), std::nullopt); // no file

    struct Case {
        QByteArray file;
        std::optional<ScreenShareAskConfig> expected;
    } cases[] = {
        { R"({})", ScreenShareAskConfig {} },
        { R"({"enabled": true, "force_nonce": "x", "reopen_minutes": 7, "other": 1})",
          ScreenShareAskConfig { true, QStringLiteral("x"), 7.0 } },
        { R"({"enabled": "no", "force_nonce": "x"})", std::nullopt },
        { R"({"reopen_minutes": "5"})", std::nullopt },
        { R"(["force_nonce"])", std::nullopt },
        { R"({"force_nonce": "x")", std::nullopt },
        { "", std::nullopt },
        { R"({"force_nonce": "x"})" + QByteArray(70 * 1024, ' '), std::nullopt }, // far larger than such a file
    };
    for (const auto& c : cases) {
        h.writeAskConfig(c.file);
        EXPECT_EQ(h.ask.config(), c.expected) << c.file.left(60).constData();
    }

    QFile::remove(ScreenShareAsk::configPath());
    ASSERT_TRUE(QDir().mkpath(ScreenShareAsk::configPath())); // not a file
    // A directory at the configuration path is read as no configuration.
    EXPECT_EQ(h.ask.config(), std::nullopt);
}
