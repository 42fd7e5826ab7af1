// The status poll on a scripted backend and virtual time: the query, the session state machine, the
// server start rule, the ended banner and the wind-down.
#include "fakes/ModelHarness.h"
#include "fakes/NotificationLog.h"
#include "fakes/QtPrinters.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace std::chrono_literals;
using json = nlohmann::json;

namespace {

// A model started on fakes, with helpers that run one poll and answer it.
struct PollHarness : ModelHarness {
    // The configuration is written before start() because, without one, a refresh sends no request
    // and ends at once. With it, the first poll goes out here, and the first call to poll() or
    // answer() answers that poll.
    PollHarness()
    {
        writeValidConfig();
        model.start(); // the first poll is sent now; tests answer it with their first reply
    }

    // The scheduler's virtual clock is converted from milliseconds to seconds, so expiries follow
    // the virtual clock. For example, 5,000 ms gives 5.0, and session() then expires at 3605.0.
    double epochNow() const { return double(scheduler.now().toMSecsSinceEpoch()) / 1000.0; }

    // A session as the backend sends it, one hour from expiry.
    json session(const char* initiatedBy, const char* consent = nullptr, const char* password = "pw-1")
    {
        // "Sam" is the engineer whose name the ended banner and lastLiveEngineer are later checked
        // against.
        json s = { { "status", "active" }, { "expires_epoch", epochNow() + 3600 }, { "initiated_by", initiatedBy },
            { "engineer_name", "Sam" } };
        // A null consent leaves the key out, which is how the user-started sessions below are
        // built. Technician sessions pass "requested", "approved" or "denied".
        if (consent)
            s["consent_state"] = consent;
        // A null password leaves vnc_password out. The default "pw-1" is the password the servers
        // are later expected to start with.
        if (password)
            s["vnc_password"] = password;
        return s;
    }
    static json replyWith(const json& session)
    {
        // A null session leaves "session" out of the reply, which the tests use as the backend
        // reporting no session at all.
        json reply = { { "ok", true }, { "device", json::object() } };
        if (!session.is_null())
            reply["session"] = session;
        return reply;
    }

    // Answers the oldest request still waiting, leaving the chat poll and the pushes of the live-session
    // timers unanswered.
    std::optional<std::size_t> oldestWaiting() const
    {
        // The calls are scanned in order, so the earliest unanswered request wins. The returned
        // index is the position in backend.calls that backend.answer() takes.
        for (std::size_t i = 0; i < backend.calls.size(); ++i) {
            const auto& call = backend.calls[i];
            // The chat poll and status POSTs come from the live-session timers and from
            // pushLiveStats. Answering one of them in place of the intended poll would hand a
            // status reply to the wrong request.
            const bool timedTraffic = call.path == QLatin1String("/agent/support-chat/")
                || (call.method == QLatin1String("POST") && call.path == QLatin1String("/agent/support-status/"));
            if (!call.answered() && !timedTraffic)
                return i;
        }
        return std::nullopt;
    }
    void answerNext(const BackendResult& result)
    {
        // If nothing is waiting, FAIL() records a fatal failure and returns from this helper. The
        // test goes on, so later expectations still report.
        if (const auto i = oldestWaiting())
            return backend.answer(*i, result);
        FAIL() << "no request is waiting";
    }
    void answer(const json& reply) { answerNext(success(reply)); }
    // The JSON is serialised with dump() into the raw body that the model parses, as a real reply
    // would be.
    static BackendResult success(const json& reply) { return BackendResult::success(QByteArray::fromStdString(reply.dump())); }
    // One whole poll: started, answered, applied.
    void poll(const json& session)
    {
        // refresh() is called only when no request is waiting. The poll sent by start(), or one
        // sent by a timer, is otherwise answered first, so no extra request builds up.
        if (!oldestWaiting())
            model.refresh();
        answer(replyWith(session));
    }
};

} // namespace

// The uid picks the instance. 1000 (a user) reports sr, app, idle and locked, while 0 (the login
// window) reports only app and lw=1, whatever the probe says.
TEST(StatusPollQuery, UserInstanceReportsCaptureIdleAndLockLoginWindowOnlyTheVersion)
{
    const QString app = QStringLiteral(ORVY_VERSION);
    struct Case {
        const char* what;
        uid_t uid;
        bool capture;
        qint64 idle;
        LoginSessionState login;
        QString query;
    };
    // locked=1 comes from either flag. In the third case, login {false, false} is not locked but
    // is off the console, and it still yields locked=1.
    const Case cases[] = {
        { "unlocked at the console", 1000, true, 42, { true, false }, "sr=1&app=" + app + "&idle=42&locked=0" },
        { "locked", 1000, false, 0, { true, true }, "sr=0&app=" + app + "&idle=0&locked=1" },
        { "away from the console counts as locked", 1000, true, 7, { false, false },
            "sr=1&app=" + app + "&idle=7&locked=1" },
        { "login window", 0, true, 42, { true, true }, "app=" + app + "&lw=1" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh harness per case keeps the request count at exactly one. This harness is not a
        // PollHarness, so start() has sent nothing.
        ModelHarness h;
        h.writeValidConfig();
        h.system.uid = c.uid;
        h.sessionProbe.captureAllowed = c.capture;
        h.sessionProbe.idle = c.idle;
        h.sessionProbe.session = c.login;
        h.model.refresh();
        ASSERT_EQ(h.backend.calls.size(), 1u);
        EXPECT_EQ(h.backend.calls[0].method, "GET");
        EXPECT_EQ(h.backend.calls[0].path, "/agent/support-status/");
        EXPECT_EQ(h.backend.calls[0].query, c.query);
    }
}

TEST(StatusPollQuery, NoConfigurationSendsNothingAndAFileInstalledLaterIsPickedUp)
{
    ModelHarness h;
    int ended = 0;
    // With no configuration, the completion runs synchronously, exactly once, and the screen shows
    // notConnected.
    h.model.refresh([&] { ++ended; });
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(h.backend.calls.empty());
    EXPECT_EQ(h.model.screen.get(), Screen::notConnected);

    h.writeValidConfig();
    // The configuration file is read again on each refresh. This time a request goes out and the
    // completion waits for its reply.
    h.model.refresh([&] { ++ended; });
    EXPECT_EQ(h.backend.calls.size(), 1u);
    EXPECT_EQ(ended, 1); // still waiting for the reply
}

TEST(StatusPoll, AFailedOrUnreadableReplyChangesNothingAndEndsThePoll)
{
    // An empty body stands for a transport failure (see the answer below). The other two are an
    // unparseable body and a status of the wrong type. Each must still end the poll exactly once.
    for (const char* body : { "", "not json", R"({"ok":true,"session":{"status":5}})" }) {
        SCOPED_TRACE(body);
        PollHarness h;
        h.poll(h.session("user"));
        ASSERT_TRUE(h.model.session.get());
        NotificationLog log(h.model);
        int published = 0;
        // Counting onWillChange proves that no published property changed, not just the few read
        // afterwards.
        auto sub = h.model.onWillChange([&] { ++published; });
        int ended = 0;

        h.model.refresh([&] { ++ended; });
        h.answerNext(*body ? BackendResult::success(body) : BackendResult::failure(BackendError::Kind::Transport));
        EXPECT_EQ(ended, 1);
        EXPECT_EQ(published, 0);
        EXPECT_TRUE(log.posts.empty());
        EXPECT_TRUE(h.model.session.get());
        // The screen server must see no stop or restart from the bad reply, only the start made by
        // the earlier good poll.
        EXPECT_EQ(h.screenServer.calls.size(), 1u); // the one start of the first poll
    }
}

TEST(StatusPoll, TechnicianRequestPendingThenApprovedThenGone)
{
    PollHarness h;
    NotificationLog log(h.model);

    h.poll(h.session("tech", "requested"));
    EXPECT_TRUE(h.model.accessRequestPending.get());
    EXPECT_FALSE(h.model.techConnected.get());
    EXPECT_EQ(h.model.screen.get(), Screen::home);
    EXPECT_FALSE(h.screenServer.running);
    EXPECT_FALSE(h.streamServer.isRunning());
    // A request that is only pending must start no server and show no pill. Serving waits for
    // approval.
    EXPECT_EQ(log.count(orvyEnsurePill), 0);

    h.poll(h.session("tech", "approved"));
    EXPECT_FALSE(h.model.accessRequestPending.get());
    EXPECT_TRUE(h.model.techConnected.get());
    EXPECT_EQ(h.model.screen.get(), Screen::live);
    // Approval starts both servers with the vnc_password from the session.
    EXPECT_EQ(h.screenServer.calls, (std::vector<std::string> { "start 5901" }));
    EXPECT_EQ(h.screenServer.password, "pw-1");
    EXPECT_EQ(h.streamServer.base.calls, (std::vector<std::string> { "start 5902" }));
    EXPECT_EQ(h.streamServer.base.password, "pw-1");
    EXPECT_EQ(log.count(orvyTechConnected), 1);
    EXPECT_EQ(log.count(orvyEnsurePill), 1);
    EXPECT_EQ(log.count(orvyConnectedWhileAway), 0); // the request was shown here

    // Observers of the end already see who left.
    std::optional<QString> bannerAtEnd;
    // The handler is connected before the ending poll, so it reads sessionEndedBy at the moment
    // the end is posted. This proves the banner is set before observers hear of the end.
    QObject::connect(&h.model.notifications(), &NotificationHub::posted, [&](const QString& name, const QVariant&) {
        if (name == orvySessionEnded)
            bannerAtEnd = h.model.sessionEndedBy.get();
    });
    h.poll(nullptr);
    EXPECT_FALSE(h.model.techConnected.get());
    EXPECT_FALSE(h.screenServer.running);
    EXPECT_FALSE(h.streamServer.isRunning());
    EXPECT_EQ(log.count(orvySessionEnded), 1);
    EXPECT_EQ(bannerAtEnd, "Sam");
    EXPECT_EQ(h.model.screen.get(), Screen::home);

    // A second poll with no session finds nothing live. It posts no second end and does not
    // restart the banner timer.
    h.poll(nullptr); // nothing more to stop, and the banner is not set again
    EXPECT_EQ(log.count(orvySessionEnded), 1);
    // The banner lasts 10 s from the end: at 9,999 ms it still shows, and 1 ms later it is
    // cleared.
    h.scheduler.advance(9999ms);
    EXPECT_EQ(h.model.sessionEndedBy.get(), "Sam");
    h.scheduler.advance(1ms);
    EXPECT_FALSE(h.model.sessionEndedBy.get());
}

TEST(StatusPoll, ApprovedWithoutARequestShownHereIsToldOnce)
{
    PollHarness h;
    NotificationLog log(h.model);
    // Starting on the ticket page checks that approval moves only the home page to live. It also
    // makes approval a connection that was not requested on this page.
    h.model.screen = Screen::ticket;

    h.poll(h.session("tech", "approved"));
    h.poll(h.session("tech", "approved"));
    EXPECT_EQ(log.count(orvyConnectedWhileAway), 1);
    EXPECT_EQ(h.model.screen.get(), Screen::ticket); // only the home page moves to live
    EXPECT_TRUE(h.screenServer.running);

    // An approved session changed only in its password brings a second away notice. The screen
    // server already running keeps pw-1.
    h.poll(h.session("tech", "approved", "pw-2"));
    EXPECT_EQ(log.count(orvyConnectedWhileAway), 2);
    EXPECT_EQ(h.screenServer.password, "pw-1"); // running servers keep the password they started with
}

TEST(StatusPoll, SessionsThatAreNotLiveStopServingAndGoHome)
{
    struct Case {
        const char* what;
        json change; // merged into a user's session
    };
    // merge_patch deletes keys set to null (JSON merge patch), so "no expiry" removes
    // expires_epoch. 1000.0 is an expiry that the test expects to count as past.
    const Case cases[] = {
        { "expired", { { "expires_epoch", 1000.0 } } },
        { "no expiry", { { "expires_epoch", nullptr } } },
        { "ended", { { "status", "ended" } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PollHarness h;
        NotificationLog log(h.model);
        h.poll(h.session("user"));
        ASSERT_EQ(h.model.screen.get(), Screen::live);
        json stale = h.session("user");
        stale.merge_patch(c.change);
        h.poll(stale);
        EXPECT_FALSE(h.screenServer.running);
        EXPECT_FALSE(h.streamServer.isRunning());
        EXPECT_EQ(log.count(orvySessionEnded), 1);
        EXPECT_EQ(h.model.screen.get(), Screen::home);
        // Each way of ending leaves the banner naming the engineer of the session that ended.
        EXPECT_EQ(h.model.sessionEndedBy.get(), "Sam");
    }
}

TEST(StatusPoll, ARequestPendingWhileTheLastSessionEndsKeepsServersPageAndNoBanner)
{
    PollHarness h;
    NotificationLog log(h.model);
    h.poll(h.session("user"));
    ASSERT_TRUE(h.screenServer.running);

    // The live user session is replaced by a technician request. Servers, the live page and the
    // missing banner are expected to stay rather than count as an end.
    h.poll(h.session("tech", "requested", "pw-new"));
    EXPECT_TRUE(h.model.accessRequestPending.get());
    EXPECT_TRUE(h.screenServer.running);
    EXPECT_TRUE(h.streamServer.isRunning());
    EXPECT_EQ(log.count(orvySessionEnded), 0);
    EXPECT_FALSE(h.model.sessionEndedBy.get());
    EXPECT_EQ(h.model.screen.get(), Screen::live);
}

TEST(StatusPoll, AViewerStillConnectedWithoutALiveSessionIsCutOff)
{
    // Both cases leave a viewer connected with no live session. The first has no session at all,
    // and the second a technician session that was denied.
    for (const char* what : { "no session", "technician session denied" }) {
        SCOPED_TRACE(what);
        PollHarness h;
        h.poll(h.session("tech", "approved"));
        h.screenServer.setViewers(1);
        ASSERT_TRUE(h.model.techViewing.get());
        NotificationLog log(h.model);

        json gone = std::string(what) == "no session" ? json(nullptr) : h.session("tech", "denied");
        if (!gone.is_null())
            gone["engineer_name"] = "Kim";
        // With no session in the reply, the expected name falls back to "Your IT team". A denied
        // session gives its own engineer_name, Kim.
        const QString engineer = gone.is_null() ? "Your IT team" : "Kim";
        h.poll(gone);
        // Still live through the viewer: the engineer is taken again (from the new reply) and the pill
        // kept, yet serving ends.
        EXPECT_EQ(h.model.lastLiveEngineer, engineer);
        EXPECT_EQ(log.count(orvyEnsurePill), 1);
        EXPECT_FALSE(h.screenServer.running);
        EXPECT_FALSE(h.streamServer.isRunning());
        EXPECT_EQ(log.count(orvySessionEnded), 1);
        EXPECT_EQ(h.model.screen.get(), Screen::home);
        // The end is posted, but the banner stays unset while the viewer still counted as
        // connected during that poll.
        EXPECT_FALSE(h.model.sessionEndedBy.get());

        h.poll(nullptr); // the viewer went with the servers: now the end shows
        EXPECT_EQ(h.model.sessionEndedBy.get(), engineer);
    }
}

TEST(StatusPoll, RepliesApplyInOrderOfArrivalSoALateOneWinsUntilTheNextPoll)
{
    PollHarness h;
    // The start poll is answered first, so the two refreshes become calls 1 and 2 in
    // backend.calls.
    h.answer(PollHarness::replyWith(nullptr));
    h.model.refresh();
    h.model.refresh();
    ASSERT_EQ(h.backend.pendingCount(), 2u);

    json older = h.session("user");
    older["support_code"] = "older";
    json newer = h.session("user");
    newer["support_code"] = "newer";
    // The newer poll is answered before the older one. Each reply is applied as it arrives, with
    // no ordering by send time, so the older reply ends up in force.
    h.backend.answer(2, PollHarness::success(PollHarness::replyWith(newer)));
    EXPECT_EQ(h.model.session.get()->support_code, "newer");
    h.backend.answer(1, PollHarness::success(PollHarness::replyWith(older)));
    EXPECT_EQ(h.model.session.get()->support_code, "older");
}

TEST(StatusPoll, ShowMeIsAssignedOnlyWhenItChanges)
{
    PollHarness h;
    int assigned = 0;
    // The subscription counts assignments. Identical replies must not assign again, and only a
    // change in showme counts.
    auto sub = h.model.showme.subscribe([&](const std::optional<ShowMeInfo>&) { ++assigned; });
    json reply = PollHarness::replyWith(nullptr);
    reply["showme"] = { { "token", "t1" }, { "active", false } };
    h.answer(reply);
    h.model.refresh();
    // An identical showme block leaves the count at 1. Flipping active raises it to 2, and a reply
    // without showme clears it and raises it to 3.
    h.answer(reply);
    EXPECT_EQ(assigned, 1);
    reply["showme"]["active"] = true;
    h.model.refresh();
    h.answer(reply);
    EXPECT_EQ(assigned, 2);
    h.poll(nullptr);
    EXPECT_EQ(assigned, 3);
    EXPECT_FALSE(h.model.showme.get());
}

TEST(StatusPoll, WindDownAfterThirtySecondsWithNobodyViewing)
{
    PollHarness h;
    NotificationLog log(h.model);
    h.poll(h.session("tech", "approved"));
    // Timer polls during the 29 s are left unanswered, so only the wind-down timer armed by
    // approval can act. It fires at exactly 30 s.
    h.scheduler.advance(29s); // polls started by the timer stay unanswered: they change nothing
    EXPECT_FALSE(h.model.sessionWoundDown.get());
    h.scheduler.advance(1s);
    EXPECT_TRUE(h.model.sessionWoundDown.get());
    EXPECT_EQ(log.count(orvyHidePill), 1);
    EXPECT_EQ(h.model.connPhase(), SupportModel::ConnPhase::idle);

    // Once the session is wound down, an approved reply does not re-arm the timer. Sixty more
    // seconds bring no second hide.
    h.poll(h.session("tech", "approved")); // wound down: no new timer
    h.scheduler.advance(60s);
    EXPECT_EQ(log.count(orvyHidePill), 1);

    h.screenServer.setViewers(1); // a viewer wakes the session up again
    EXPECT_FALSE(h.model.sessionWoundDown.get());
}

// A wind-down firing while someone views stays held. A poll without a viewer neither clears it nor
// arms a new one. A poll that sees a viewer drops it, and the next viewerless poll arms a fresh 30
// s timer.
TEST(StatusPoll, AWindDownFiringWhileSomeoneViewsIsHeldUntilAPollDropsIt)
{
    PollHarness h;
    NotificationLog log(h.model);
    h.poll(h.session("tech", "approved"));
    h.scheduler.advance(10s);
    h.screenServer.setViewers(1);
    h.scheduler.advance(20s); // fires with a viewer there: nothing happens
    EXPECT_FALSE(h.model.sessionWoundDown.get());
    h.screenServer.setViewers(0);

    h.poll(h.session("tech", "approved")); // the fired timer is still held: no new one
    h.scheduler.advance(60s);
    EXPECT_EQ(log.count(orvyHidePill), 0);

    h.screenServer.setViewers(1);
    h.poll(h.session("tech", "approved")); // sees the viewer and drops the fired timer
    h.screenServer.setViewers(0);
    h.poll(h.session("tech", "approved"));
    h.scheduler.advance(30s);
    EXPECT_EQ(log.count(orvyHidePill), 1);
    EXPECT_TRUE(h.model.sessionWoundDown.get());
}

TEST(StatusPoll, OffTheConsoleStartsNoServer)
{
    PollHarness h;
    // Off the console, login {false, false} makes the query report locked=1 and stops any server
    // start, even though the session goes live.
    h.sessionProbe.session = { false, false };
    h.model.refresh();
    EXPECT_NE(h.backend.calls.back().query.indexOf("&locked=1"), -1);
    // This answers the extra refresh with no session, so the next poll() sends and answers its own
    // request.
    h.answer(PollHarness::replyWith(nullptr));
    h.poll(h.session("user"));
    EXPECT_EQ(h.model.screen.get(), Screen::live);
    EXPECT_TRUE(h.screenServer.calls.empty());
    EXPECT_TRUE(h.streamServer.base.calls.empty());
}

TEST(StartServers, TheRuleByInstancePortAndWhatRuns)
{
    // The stream server's state before the call: stopped, running normally, or running as a
    // bridge.
    enum class Stream { stopped, normal, bridge };
    struct Case {
        const char* what;
        uid_t uid;
        std::optional<std::int64_t> port;
        Stream before;
        std::vector<std::string> rfbCalls;
        std::vector<std::string> streamCalls;
    };
    // The rows expect the following for a user: a port other than 5903, or none, starts the screen
    // server and a normal stream, stopping a bridge first and leaving a normal stream running.
    // With 5903, only a bridge is started, after stopping a normal stream, and an existing bridge
    // is left alone. The login window starts only a bridge on 5903 and stops a bridge otherwise.
    const Case cases[] = {
        { "user, no port", 1000, std::nullopt, Stream::stopped, { "start 5901" }, { "start 5902" } },
        { "user, another port", 1000, 6000, Stream::stopped, { "start 5901" }, { "start 5902" } },
        { "user, bridge running", 1000, std::nullopt, Stream::bridge, { "start 5901" }, { "stop", "start 5902" } },
        { "user, normal stream running", 1000, std::nullopt, Stream::normal, { "start 5901" }, {} },
        { "user, 5903", 1000, 5903, Stream::stopped, {}, { "startBridge 5903" } },
        { "user, 5903 with a normal stream", 1000, 5903, Stream::normal, {}, { "stop", "startBridge 5903" } },
        { "user, 5903 with the bridge", 1000, 5903, Stream::bridge, {}, {} },
        { "login window, 5903", 0, 5903, Stream::stopped, {}, { "startBridge 5903" } },
        { "login window, no port", 0, std::nullopt, Stream::stopped, {}, {} },
        { "login window, another port stops the bridge", 0, 5901, Stream::bridge, {}, { "stop" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModelHarness h;
        h.system.uid = c.uid;
        if (c.before == Stream::normal)
            h.streamServer.start(5902, "old");
        if (c.before == Stream::bridge)
            h.streamServer.startBridge(5903, "old", "old");
        // The set-up calls are cleared, so only what startServers() issues is compared.
        h.streamServer.base.calls.clear();

        h.model.startServers("pw", c.port);
        EXPECT_EQ(h.screenServer.calls, c.rfbCalls);
        EXPECT_EQ(h.streamServer.base.calls, c.streamCalls);
        // A bridge start must hand the password both to the base server and as its VNC password.
        if (!c.streamCalls.empty() && c.streamCalls.back() == "startBridge 5903") {
            EXPECT_EQ(h.streamServer.base.password, "pw");
            EXPECT_EQ(h.streamServer.vncPassword, "pw");
        }
    }
}

TEST(StartServers, NothingOffTheConsole)
{
    ModelHarness h;
    h.sessionProbe.session = { false, false };
    // onConsole() is false for login {false, false}. Neither the 5903 form nor the no-port form
    // may start anything.
    EXPECT_FALSE(h.model.onConsole());
    h.model.startServers("pw", 5903);
    h.model.startServers("pw", std::nullopt);
    EXPECT_TRUE(h.screenServer.calls.empty());
    EXPECT_TRUE(h.streamServer.base.calls.empty());
}

TEST(StatusPoll, AReplyArrivingAfterTheModelIsGoneIsDropped)
{
    ModelHarness h;
    h.writeValidConfig();
    {
        // The model is destroyed at the closing brace while its refresh is still unanswered at
        // index 0.
        SupportModel model { h.servicesWith({}) };
        model.refresh();
    }
    h.backend.answer(
        0, BackendResult::success(R"({"ok":true,"session":{"status":"active","expires_epoch":1e12,"vnc_password":"pw"}})"));
    EXPECT_TRUE(h.screenServer.calls.empty());
}

// A poll that was in flight when the user acted on the session must not undo the action when its reply
// comes in later: no page, server, request, banner, chat message or notification comes back from it. The
// late poll is a status poll unless the row says chat; it goes out before the action or while the action's
// own request waits, and its reply comes after the action's closing poll or while the action still waits.
TEST(StatusPoll, AReplyToAPollStartedBeforeTheUsersLatestSessionActionIsDroppedWhole)
{
    // Late::beforeTheAction and Late::whileTheActionWaits say when the late poll is sent or
    // answered. afterTheClosingPoll means it is answered once the action's request and its closing
    // status poll are both answered.
    enum class Late { beforeTheAction, whileTheActionWaits, afterTheClosingPoll };
    struct Case {
        const char* what;
        std::function<json(PollHarness&)> before; // the session the user acts on
        std::function<void(PollHarness&)> act; // leaves the action's own request waiting
        const char* actionPath;
        std::function<json(PollHarness&)> after; // what the action's closing poll says
        Late sent = Late::beforeTheAction;
        Late answered = Late::afterTheClosingPoll;
        bool chatPoll = false;
    };
    const auto userSession = [](PollHarness& h) { return h.session("user"); };
    const auto request = [](PollHarness& h) { return h.session("tech", "requested"); };
    // This returns a null JSON value, so replyWith() omits the session.
    const auto nothing = [](PollHarness&) { return json(); };
    const auto end = [](PollHarness& h) { h.model.endSession(); };
    // The reminders chime on the way to the time-out.
    const auto timeOut = [](PollHarness& h) { h.scheduler.advance(SupportModelPeriods {}.accessTimeout); };
    const Case cases[] = {
        { "end", userSession, end, "/agent/support-end/", nothing },
        { "deny", request, [](PollHarness& h) { h.model.denyAccess(); }, "/agent/support-deny/", nothing },
        { "approve", request, [](PollHarness& h) { h.model.approveAccess(); }, "/agent/support-approve/",
            [](PollHarness& h) { return h.session("tech", "approved"); } },
        { "submit", nothing, [](PollHarness& h) { h.model.submitRequest(); }, "/agent/support-request/", userSession },
        { "the request's time-out", request, timeOut, "/agent/support-timeout/", nothing },
        // The request stays up until the time-out is answered, so a status reply meanwhile would only
        // restate it; a chat reply would still bring the technician's messages in.
        { "the time-out, a chat poll answered while it waits", request, timeOut, "/agent/support-timeout/", nothing,
            Late::beforeTheAction, Late::whileTheActionWaits, true },
        { "end, the poll sent while End waits", userSession, end, "/agent/support-end/", nothing,
            Late::whileTheActionWaits },
        { "end, the reply while End waits", userSession, end, "/agent/support-end/", nothing, Late::beforeTheAction,
            Late::whileTheActionWaits },
        { "end, a chat poll", userSession, end, "/agent/support-end/", nothing, Late::beforeTheAction,
            Late::afterTheClosingPoll, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PollHarness h;
        NotificationLog log(h.model);
        const json before = c.before(h);
        // This poll sets up the session the user acts on. Its reply is also what a late status
        // poll later restates.
        h.poll(before);
        std::optional<std::size_t> late;
        const auto sendLate = [&] {
            if (c.chatPoll)
                h.model.pollChat();
            else
                h.model.refresh(); // a timer's poll
            // refresh() and pollChat() each append one request, so the late poll is the last call
            // made.
            late = h.backend.calls.size() - 1;
        };

        if (c.sent == Late::beforeTheAction)
            sendLate();
        c.act(h);
        // The action's request is found by its path, because reminders and timers may have added
        // calls around it.
        const auto action = std::find_if(h.backend.calls.begin(), h.backend.calls.end(),
            [&](const ScriptedBackend::Call& call) { return call.path == QLatin1String(c.actionPath); });
        ASSERT_NE(action, h.backend.calls.end());
        const std::size_t actionCall = std::size_t(action - h.backend.calls.begin());
        if (c.sent == Late::whileTheActionWaits)
            sendLate();
        ASSERT_TRUE(late);
        if (c.answered == Late::afterTheClosingPoll) {
            // Answering the action sends its closing status poll. That poll is checked to be the
            // newest call and is answered with the case's after state.
            h.backend.answer(actionCall, PollHarness::success({ { "ok", true }, { "vnc_password", "pw-1" } }));
            const std::size_t closingPoll = h.backend.calls.size() - 1;
            ASSERT_EQ(h.backend.calls[closingPoll].path, "/agent/support-status/");
            h.backend.answer(closingPoll, PollHarness::success(PollHarness::replyWith(c.after(h))));
        }

        // Flushing chimes already queued before the snapshot makes the later comparison count only
        // what the late reply causes.
        h.scheduler.advance(0ms); // the chimes already queued
        const auto screen = h.model.screen.get();
        const bool serving = h.screenServer.running;
        const bool pending = h.model.accessRequestPending.get();
        const auto session = h.model.session.get();
        const auto banner = h.model.sessionEndedBy.get();
        const auto chat = h.model.chat.get();
        const std::int64_t unread = h.model.chatUnread;
        const std::int64_t pulse = h.model.incomingPulse;
        const std::size_t posts = log.posts.size();
        // Active timers and sound attempts are included, so a late reply that re-arms a reminder
        // or plays a chime is caught.
        const int timers = h.scheduler.activeTimers();
        const int chimes = int(h.sounds.attempts.size());

        // The chat reply holds one technician message that is not the user's own. The status reply
        // restates the session as it was before the action.
        const json lateReply = c.chatPoll
            ? json { { "ok", true },
                  { "messages", { { { "id", 1 }, { "sender", "Sam" }, { "body", "Still there?" }, { "mine", false } } } } }
            : PollHarness::replyWith(before);
        h.backend.answer(*late, PollHarness::success(lateReply));
        h.scheduler.advance(0ms); // a chime would be queued for the next turn
        EXPECT_EQ(h.model.screen.get(), screen);
        EXPECT_EQ(h.screenServer.running, serving);
        EXPECT_EQ(h.model.accessRequestPending.get(), pending);
        EXPECT_EQ(h.model.session.get(), session);
        EXPECT_EQ(h.model.sessionEndedBy.get(), banner);
        EXPECT_EQ(h.model.chat.get(), chat);
        EXPECT_EQ(h.model.chatUnread, unread);
        EXPECT_EQ(h.model.incomingPulse, pulse);
        EXPECT_EQ(log.posts.size(), posts);
        EXPECT_EQ(h.scheduler.activeTimers(), timers);
        EXPECT_EQ(int(h.sounds.attempts.size()), chimes);
    }
}

TEST(StatusPoll, TheVaultNudgeFlagSetsTheServersWishAndTheCardFollows)
{
    PollHarness h;
    // The app is registered under the first vault bundle ID with ".desktop", so the card can
    // appear whenever the server asks for it.
    h.applications.installed[SupportModel::vaultBundleIDs.front() + QStringLiteral(".desktop")] = QStringLiteral("/usr/share/applications/vault.desktop");
    const struct {
        json nudge; // null: absent
        bool shown;
    } replies[] = {
        { { { "show", true } }, true },
        { json::object(), false }, // no "show"
        { { { "show", true } }, true },
        { { { "show", false } }, false },
        { json(), false },
    };
    for (const auto& r : replies) {
        SCOPED_TRACE(r.nudge.dump());
        json reply = PollHarness::replyWith(nullptr);
        if (!r.nudge.is_null())
            reply["vault_nudge"] = r.nudge;
        // On the first row, this answers the poll sent by start() instead of adding a second one.
        if (!h.oldestWaiting())
            h.model.refresh();
        h.answer(reply);
        EXPECT_EQ(h.model.vaultNudgeServer, r.shown);
        EXPECT_EQ(h.model.vaultNudgeVisible.get(), r.shown);
    }
}

// What keeps `busy` set through approve, submit and end: their closing poll ends only after the avatars.
TEST(StatusPoll, APollEndsOnlyAfterTheAvatarFetch)
{
    PollHarness h;
    h.poll(nullptr);
    json withPicture = h.session("tech", "approved");
    withPicture["engineer_has_avatar"] = true;
    // The pending flag is set directly so that approveAccess() has a request to approve.
    h.model.accessRequestPending = true;

    h.model.approveAccess();
    // This answers the approve POST. Its closing poll then reports an engineer with an avatar,
    // which adds a fetch.
    h.answerNext(PollHarness::success({ { "ok", true } }));
    h.answer(PollHarness::replyWith(withPicture)); // the closing poll
    ASSERT_EQ(h.backend.calls.back().path, "/agent/support-avatar/");
    EXPECT_TRUE(h.model.busy.get()) << "the poll is still fetching the picture";
    // Even a failed avatar fetch ends the poll, and with it busy.
    h.answerNext(BackendResult::failure(BackendError::Kind::Transport));
    EXPECT_FALSE(h.model.busy.get());

    bool done = false;
    // The completion of a plain refresh also waits for the avatar fetch, not just for the status
    // reply.
    h.model.refresh([&] { done = true; });
    h.answer(PollHarness::replyWith(withPicture));
    EXPECT_FALSE(done);
    h.answerNext(BackendResult::failure(BackendError::Kind::Transport));
    EXPECT_TRUE(done);
}

TEST(StatusPoll, AShowingEndedBannerStaysWhenAnotherSessionEnds)
{
    PollHarness h;
    json first = h.session("user");
    json second = h.session("user");
    second["engineer_name"] = "Kim";

    h.poll(first);
    h.poll(nullptr);
    // The first end shows Sam's banner.
    ASSERT_EQ(h.model.sessionEndedBy.get(), std::optional<QString>("Sam"));

    // Six seconds into Sam's 10 s banner, a second session for Kim starts and ends.
    h.scheduler.advance(6s);
    h.poll(second);
    h.poll(nullptr);
    EXPECT_EQ(h.model.sessionEndedBy.get(), std::optional<QString>("Sam")) << "the banner on show is kept";
    // The banner clears at 10 s after Sam's end (6 s plus 4 s), not 10 s after Kim's.
    h.scheduler.advance(4s);
    EXPECT_FALSE(h.model.sessionEndedBy.get()) << "and goes at its own time";
}

// A statistics push carries a status reply too: one sent before End does not bring the session back.
TEST(StatusPoll, AStatisticsReplyFromBeforeTheUsersEndIsDropped)
{
    PollHarness h;
    h.poll(h.session("user"));
    ASSERT_EQ(h.model.screen.get(), Screen::live);
    // The statistics push is a POST to the status path. oldestWaiting() skips it, so answerNext()
    // below reaches the end request.
    h.model.pushLiveStats();
    const std::size_t push = h.backend.calls.size() - 1;
    ASSERT_EQ(h.backend.calls[push].method, "POST");

    h.model.endSession();
    h.answerNext(BackendResult::failure(BackendError::Kind::Transport)); // the end request
    h.answer(PollHarness::replyWith(nullptr)); // its closing poll
    // The push's reply carries a live user session and arrives after End and its closing poll. The
    // session must stay cleared.
    h.backend.answer(push, PollHarness::success(PollHarness::replyWith(h.session("user"))));
    EXPECT_FALSE(h.model.session.get());
    // Twelve virtual seconds pass, and the only status POST is still the first push, so no further
    // push follows the end.
    h.scheduler.advance(12s);
    EXPECT_TRUE(h.backend.callsTo("POST", "/agent/support-status/").size() == 1) << "no thumbnail of an ended session";
}
