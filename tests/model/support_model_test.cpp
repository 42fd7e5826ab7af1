// Start-up, timers on virtual time, viewer counts and the configuration file.
#include "fakes/ModelHarness.h"
#include "fakes/NotificationLog.h"
#include "fakes/QtPrinters.h"

#include <QCoreApplication>
#include <QThread>
#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Seconds since the epoch as a double, the form the session's expiry and the stored seconds use.
double epochOf(const QDateTime& t)
{
    return double(t.toMSecsSinceEpoch()) / 1000.0;
}

// Builds a session with only a status and an optional expiry. Every other field keeps its default.
SessionInfo sessionWith(const QString& status, std::optional<double> expires)
{
    SessionInfo s;
    s.status = status;
    s.expires_epoch = expires;
    return s;
}

} // namespace

// A model that is never started keeps its defaults even with a valid configuration file on disk.
// It starts no timers, its clock does not follow the scheduler, it leaves no viewer callback on
// the screen server and it sends no request.
TEST(SupportModelStart, AnUnstartedModelKeepsItsInitialValuesAndDoesNothing)
{
    ModelHarness h;
    h.writeValidConfig();
    const QDateTime created = h.model.now;
    h.scheduler.advance(60s);

    const auto& m = h.model;
    EXPECT_FALSE(m.config.get());
    EXPECT_EQ(m.screen.get(), Screen::home);
    EXPECT_EQ(m.tSeverity.get(), 4);
    EXPECT_EQ(m.tCategory.get(), "Mac & Hardware");
    EXPECT_TRUE(m.tIncludeShot.get());
    EXPECT_EQ(m.duration.get(), 60);
    EXPECT_EQ(m.lockState.get(), "intro");
    EXPECT_EQ(m.now.get(), created);
    EXPECT_EQ(h.scheduler.activeTimers(), 0);
    EXPECT_EQ(m.startedOperations().refresh, 0);
    EXPECT_EQ(m.startedOperations().pollChat, 0);
    EXPECT_FALSE(h.screenServer.onViewerChange);
    EXPECT_TRUE(h.backend.calls.empty()); // no request before start()
}

// Schedule: a poll at start and then every 10 s, chat every 4 s, live stats every 5 s and the
// thumbnail every 12 s, none of them at zero. At 60 s that makes refresh 7 (0, 10 through 60),
// chat 15, stats 12 and thumbnail 5 (12, 24, 36, 48, 60).
TEST(SupportModelStart, FirstPollAtOnceThenEveryTenSecondsAndThePushesNeverAtZero)
{
    ModelHarness h;
    h.writeValidConfig();
    h.model.start();
    // A reference to the model's counters, so each check reads the current values.
    const auto& started = h.model.startedOperations();

    EXPECT_TRUE(h.model.config.get()); // loaded during start()
    EXPECT_EQ(started.refresh, 1);
    // Advancing by zero fires nothing, so the first poll came from start() itself.
    h.scheduler.advance(0ms);
    EXPECT_EQ(started.refresh, 1);
    EXPECT_EQ(started.pushLiveStats + started.pushThumb + started.pollChat, 0);

    h.scheduler.advance(3999ms);
    EXPECT_EQ(started.pollChat, 0);
    h.scheduler.advance(1ms); // 4 s
    EXPECT_EQ(started.pollChat, 1);
    EXPECT_EQ(started.pushLiveStats, 0);
    h.scheduler.advance(1s); // 5 s
    EXPECT_EQ(started.pushLiveStats, 1);
    h.scheduler.advance(4999ms);
    EXPECT_EQ(started.refresh, 1);
    h.scheduler.advance(1ms); // 10 s
    EXPECT_EQ(started.refresh, 2);
    EXPECT_EQ(started.pushThumb, 0);
    h.scheduler.advance(2s); // 12 s
    EXPECT_EQ(started.pushThumb, 1);

    h.scheduler.advance(48s); // 60 s
    EXPECT_EQ(started.refresh, 7);
    EXPECT_EQ(started.pollChat, 15);
    EXPECT_EQ(started.pushLiveStats, 12);
    EXPECT_EQ(started.pushThumb, 5);
}

TEST(SupportModelStart, ClockTickAdvancesNowEverySecond)
{
    ModelHarness h;
    h.model.start();
    int willChange = 0;
    // The subscription object has to stay alive for the counting callback to keep running.
    auto sub = h.model.onWillChange([&] { ++willChange; });
    h.scheduler.advance(3s);
    EXPECT_EQ(h.model.now.get(), h.scheduler.now());
    // Three ticks in 3 s give three notices, one each second.
    EXPECT_EQ(willChange, 3); // each tick tells the screens, which redraw the countdown
}

// The one-second tick adds a poll only on the live page with an active or pending session whose
// expiry has passed or is missing. Five extra polls in 5 s means one per tick. The 10 s poll does
// not fall within the window, so the base count is the poll from start().
TEST(SupportModelStart, TickPollsOnlyOnTheLivePageWithALiveSessionOutOfTime)
{
    struct Case {
        const char* what;
        Screen screen;
        std::optional<QString> status; // none: no session
        double expiresIn; // seconds after start
        int extraPollsIn5s;
    };
    const Case cases[] = {
        { "live page, active, expired", Screen::live, "active", -1, 5 },
        { "live page, pending, no expiry", Screen::live, "pending", NAN, 5 },
        { "live page, active, time left", Screen::live, "active", 3600, 0 },
        { "home page, active, expired", Screen::home, "active", -1, 0 },
        { "live page, ended, expired", Screen::live, "ended", -1, 0 },
        { "live page, no session", Screen::live, std::nullopt, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModelHarness h;
        h.writeValidConfig();
        h.model.start();
        h.model.screen = c.screen;
        if (c.status) {
            std::optional<double> expires;
            // NAN marks a session with no expiry. For the no-session case expiresIn is never read.
            if (!std::isnan(c.expiresIn))
                expires = epochOf(h.scheduler.now()) + c.expiresIn;
            h.model.session = sessionWith(*c.status, expires);
        }
        h.scheduler.advance(5s);
        EXPECT_EQ(h.model.startedOperations().refresh, 1 + c.extraPollsIn5s);
    }
}

// The expiry is 3.5 s away. The ticks at 1, 2 and 3 s leave 2.5, 1.5 and 0.5 s, and only the third
// polls, giving 2. The ticks at 4 and 5 s add two more, giving 4.
TEST(SupportModelStart, TickStartsPollingOnceTheTimeRunsOut)
{
    ModelHarness h;
    h.writeValidConfig();
    h.model.start();
    h.model.screen = Screen::live;
    h.model.session = sessionWith("active", epochOf(h.scheduler.now()) + 3.5);
    h.scheduler.advance(3s); // 0.5 s left at the third tick: below one second counts as none left
    EXPECT_EQ(h.model.startedOperations().refresh, 2);
    h.scheduler.advance(2s);
    EXPECT_EQ(h.model.startedOperations().refresh, 4);
}

TEST(SupportModelStart, TimersAndViewerCallbacksDoNothingOnceTheModelIsGone)
{
    // Only the inner model starts, so every active timer belongs to it.
    ModelHarness h; // its own model is never started: the one below is the only one with timers
    h.writeValidConfig();
    {
        SupportModel model { h.servicesWith({}) };
        model.start();
        EXPECT_EQ(h.scheduler.activeTimers(), 5);
        // Answers the first backend call with an active session that expires far in the future,
        // which moves the model to the live page.
        h.backend.answer(0, BackendResult::success(R"({"ok":true,"session":{"status":"active","expires_epoch":1e12}})"));
        ASSERT_EQ(model.screen.get(), Screen::live); // so the live-page timers would send if they ran
    }
    // Destroying the model removes all five of its timers.
    EXPECT_EQ(h.scheduler.activeTimers(), 0);
    const std::size_t sent = h.backend.calls.size();
    h.scheduler.advance(30s);
    h.screenServer.setViewers(1);
    h.streamServer.setViewers(1);
    EXPECT_EQ(h.backend.calls.size(), sent) << "no poll, push or chat request from a model that is gone";
}

// techViewing is true while either server counts a viewer. orvyViewerConnected is posted only when
// that combined value flips, with true or false as its object.
TEST(SupportModelViewers, RfbCountZeroWhileAStreamViewerRemainsKeepsViewing)
{
    ModelHarness h;
    NotificationLog log(h.model);
    h.model.start();

    h.streamServer.setViewers(1);
    EXPECT_TRUE(h.model.techViewing.get());
    h.screenServer.setViewers(1);
    h.screenServer.setViewers(0);
    EXPECT_TRUE(h.model.techViewing.get());
    ASSERT_EQ(log.count(orvyViewerConnected), 1);

    // A stopped server reports zero viewers, but the stream's viewer still keeps techViewing true.
    h.screenServer.stop(); // a stopped server reports 0 again; the stream viewer still counts
    EXPECT_TRUE(h.model.techViewing.get());
    h.streamServer.setViewers(0);
    EXPECT_FALSE(h.model.techViewing.get());
    ASSERT_EQ(log.count(orvyViewerConnected), 2);
    EXPECT_EQ(log.posts.front().object, QVariant(true));
    EXPECT_EQ(log.posts.back().object, QVariant(false));
}

// Setting an equal viewer count still republishes techViewing and marks the session attached and
// not wound down. The notification is posted only when the value changes, so there are 2 publishes
// for two counts of 1 and 4 after two counts of 0.
TEST(SupportModelViewers, ARepeatedEqualCountStillPublishesAndMarksTheSessionAttached)
{
    ModelHarness h;
    NotificationLog log(h.model);
    h.model.start();
    int published = 0;
    auto sub = h.model.techViewing.subscribe([&](const bool&) { ++published; });

    h.screenServer.setViewers(1);
    h.model.hasAttachedThisSession = false;
    h.model.sessionWoundDown = true;
    h.screenServer.setViewers(1);
    EXPECT_EQ(published, 2);
    EXPECT_TRUE(h.model.hasAttachedThisSession.get());
    EXPECT_FALSE(h.model.sessionWoundDown.get());
    EXPECT_EQ(log.count(orvyViewerConnected), 1);

    h.screenServer.setViewers(0);
    h.screenServer.setViewers(0);
    EXPECT_EQ(published, 4);
    EXPECT_EQ(log.count(orvyViewerConnected), 2);
    EXPECT_TRUE(h.model.hasAttachedThisSession.get()); // only a poll clears it
}

// Assigning the same value twice posts once. The model is never started, so these are the log's
// only posts.
TEST(SupportModelViewers, TechConnectedPostsOnlyWhenItChanges)
{
    ModelHarness h;
    NotificationLog log(h.model);
    h.model.techConnected = true;
    h.model.techConnected = true;
    EXPECT_EQ(log.count(orvyTechConnected), 1);
    h.model.techConnected = false;
    ASSERT_EQ(log.count(orvyTechConnected), 2);
    EXPECT_EQ(log.posts[0].object, QVariant(true));
    EXPECT_EQ(log.posts[1].object, QVariant(false));
}

// A configuration needs device_id, support_token and base_url as strings, and only the token must
// be non-empty. A valid file moves only the not-connected page home, while any failure sends every
// page to not connected.
TEST(SupportModelConfig, LoadConfigSetsConfigAndPage)
{
    const QByteArray valid = R"({"device_id":"d","support_token":"t","base_url":"https://h/"})";
    struct Case {
        const char* what;
        std::optional<QByteArray> file; // none: no file
        Screen before;
        bool connected;
        Screen after;
    };
    const Case cases[] = {
        { "valid while not connected goes home", valid, Screen::notConnected, true, Screen::home },
        { "valid while on the ticket form stays", valid, Screen::ticket, true, Screen::ticket },
        { "valid while live stays", valid, Screen::live, true, Screen::live },
        { "empty device and base URL are accepted", R"({"device_id":"","support_token":"t","base_url":""})",
            Screen::notConnected, true, Screen::home },
        { "unknown keys and a null optional read",
            R"({"device_id":"d","support_token":"t","base_url":"u","help_email":null,"extra":[1]})", Screen::home, true,
            Screen::home },
        { "empty token", R"({"device_id":"d","support_token":"","base_url":"https://h/"})", Screen::home, false,
            Screen::notConnected },
        { "missing file while live", std::nullopt, Screen::live, false, Screen::notConnected },
        { "not JSON", "device_id=d", Screen::ticket, false, Screen::notConnected },
        { "missing required key", R"({"device_id":"d","support_token":"t"})", Screen::home, false,
            Screen::notConnected },
        { "token of the wrong type", R"({"device_id":"d","support_token":5,"base_url":"u"})", Screen::home, false,
            Screen::notConnected },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModelHarness h;
        if (c.file)
            h.writeConfig(*c.file);
        h.model.screen = c.before;
        h.model.loadConfig();
        EXPECT_EQ(h.model.config.get().has_value(), c.connected);
        EXPECT_EQ(h.model.screen.get(), c.after);
    }
}

// Each loadConfig reads the file again. An optional key left out of the new file is cleared, not
// kept from the last read.
TEST(SupportModelConfig, FileIsReadAfreshAndItsRemovalWhileLiveDisconnects)
{
    ModelHarness h;
    h.writeConfig(R"({"device_id":"d","support_token":"one","base_url":"u","help_email":"it@example.com"})");
    h.model.loadConfig();
    ASSERT_TRUE(h.model.config.get());
    EXPECT_EQ(h.model.config.get()->help_email, "it@example.com");

    h.writeConfig(R"({"device_id":"d","support_token":"two","base_url":"u"})");
    h.model.loadConfig();
    EXPECT_EQ(h.model.config.get()->support_token, "two");
    EXPECT_FALSE(h.model.config.get()->help_email);

    h.model.screen = Screen::live;
    h.removeConfig();
    int screenAssignments = 0;
    auto sub = h.model.screen.subscribe([&](const Screen&) { ++screenAssignments; });
    h.model.loadConfig();
    EXPECT_FALSE(h.model.config.get());
    EXPECT_EQ(h.model.screen.get(), Screen::notConnected);
    h.model.loadConfig(); // still missing: assigned again, published again
    // Two loads give two assignments even though the screen stays the same, because the screen is
    // assigned on every load, changed or not.
    EXPECT_EQ(screenAssignments, 2);
}

TEST(SupportModelConfig, LoginWindowInstanceIsTheRootOne)
{
    ModelHarness h;
    EXPECT_FALSE(h.model.isLoginWindowInstance());
    // Only uid 0 on the harness's system fake counts as the login-window instance.
    h.system.uid = 0;
    EXPECT_TRUE(h.model.isLoginWindowInstance());
}

TEST(SupportModelNotifications, APostFromAnotherThreadReachesListenersOnTheMainThread)
{
    int argc = 0;
    // argc is declared before app, so it outlives the application, which keeps a reference to it.
    std::optional<QCoreApplication> app; // one per process: another test may have made it already
    if (!QCoreApplication::instance())
        app.emplace(argc, nullptr);
    NotificationHub hub;
    QThread* deliveredOn = nullptr;
    QObject::connect(&hub, &NotificationHub::posted, [&](const QString& name, const QVariant&) {
        if (name == orvyViewerDisconnected)
            deliveredOn = QThread::currentThread();
    });
    std::thread engine([&] { hub.post(orvyViewerDisconnected); });
    engine.join();
    // Still null after the thread has joined, because the post was queued rather than delivered on
    // the posting thread.
    EXPECT_EQ(deliveredOn, nullptr); // queued, not called on the engine's thread
    QCoreApplication::processEvents();
    // processEvents delivers the queued post on the main thread.
    EXPECT_EQ(deliveredOn, QThread::currentThread());
}
