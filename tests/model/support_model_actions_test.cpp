// A technician's access request, the user's own request, the end of a session, notes and show-me, on a
// scripted backend and virtual time.
#include "fakes/ModelHarness.h"
#include "fakes/NotificationLog.h"
#include "fakes/QtPrinters.h"
#include "orvytest/ScopedEnv.h"

#include <QFile>
#include <chrono>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace std::chrono_literals;
using json = nlohmann::json;

namespace {

const QString couldNotReach = QStringLiteral("Could not reach Orvy. Check the internet connection and try again.");

// A model with a configuration and its trace log in the harness's own folder; not started, so the only
// backend calls are the ones the test causes.
struct ActionsHarness : ModelHarness {
    ActionsHarness()
    {
        writeValidConfig();
        model.loadConfig();
    }

    QString traceLogPath() const { return QString::fromStdString(mdm.path()) + QStringLiteral("/trace.log"); }
    orvytest::ScopedEnv movedLog { "ORVY_TRACE_LOG", mdm.path() + "/trace.log" };
    QByteArray traceLog() const
    {
        QFile file(traceLogPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // "METHOD path" of every backend call, in order.
    std::vector<std::string> calls() const
    {
        std::vector<std::string> out;
        for (const auto& call : backend.calls)
            out.push_back((call.method + QLatin1Char(' ') + call.path).toStdString());
        return out;
    }
    // Answers the oldest call still waiting.
    void answer(const json& reply) { backend.answer(oldestPending(), BackendResult::success(QByteArray::fromStdString(reply.dump()))); }
    void fail() { backend.answer(oldestPending(), BackendResult::failure(BackendError::Kind::Transport)); }
    size_t oldestPending() const
    {
        for (size_t i = 0; i < backend.calls.size(); ++i)
            if (!backend.calls[i].answered())
                return i;
        ADD_FAILURE() << "no call is waiting";
        return backend.calls.size();
    }

    void startServers()
    {
        screenServer.start(5901, "old");
        streamServer.start(5902, "old");
    }
};

const std::string statusPoll = "GET /agent/support-status/";

SessionInfo sessionWith(const QString& status, std::optional<NoteInfo> note = std::nullopt)
{
    SessionInfo session;
    session.status = status;
    session.note = std::move(note);
    return session;
}

NoteInfo noteSaying(const QString& text)
{
    NoteInfo note;
    note.text = text;
    return note;
}

ShowMeInfo offer(std::optional<QString> token, std::optional<QString> phoneUrl = std::nullopt)
{
    ShowMeInfo info;
    info.token = std::move(token);
    info.phone_url = std::move(phoneUrl);
    return info;
}

} // namespace

TEST(AccessRequest, ChimesEvery30sAndTimesOutAt300sThenPollsWhateverTheBackendSaid)
{
    for (const bool backendAnswers : { true, false }) {
        SCOPED_TRACE(backendAnswers ? "time-out accepted" : "time-out failed");
        ActionsHarness h;
        NotificationLog log(h.model);
        h.model.accessRequestPending = true;
        ASSERT_EQ(log.count(orvyAccessRequest), 1);
        EXPECT_EQ(log.posts.back().object, QVariant(true));
        EXPECT_TRUE(h.traceLog().contains(" accessRequestPending -> true (ting begins)\n"));

        h.scheduler.advance(0s);
        EXPECT_EQ(h.sounds.played.size(), 1);
        h.scheduler.advance(30s);
        EXPECT_EQ(h.sounds.played.size(), 2);
        h.scheduler.advance(269s); // 299 s: chimes at 0, 30, ... 270
        EXPECT_EQ(h.sounds.played.size(), 10);
        EXPECT_EQ(h.volume.checks, 10);
        EXPECT_TRUE(h.backend.calls.empty());

        h.scheduler.advance(1s);
        ASSERT_EQ(h.calls(), (std::vector<std::string> { "POST /agent/support-timeout/" }));
        EXPECT_TRUE(h.backend.calls[0].form.empty());
        EXPECT_TRUE(h.model.accessRequestPending.get()); // until the backend has been told
        if (backendAnswers)
            h.answer({ { "ok", true } });
        else
            h.fail();

        EXPECT_FALSE(h.model.accessRequestPending.get());
        EXPECT_EQ(log.count(orvyAccessRequest), 2);
        EXPECT_EQ(log.posts.back().object, QVariant(false));
        EXPECT_EQ(h.calls().back(), statusPoll);
        const auto chimes = h.sounds.played.size();
        h.scheduler.advance(10min);
        EXPECT_EQ(h.sounds.played.size(), chimes);
        EXPECT_EQ(h.backend.calls.size(), 2u);
    }
}

TEST(AccessRequest, TimersCountFromTheLatestStartAndRepeatedTrueChangesNothing)
{
    ActionsHarness h;
    NotificationLog log(h.model);
    h.model.accessRequestPending = true;
    h.scheduler.advance(100s);
    const auto chimes = h.sounds.played.size();

    h.model.accessRequestPending = true; // a poll that still sees the request
    h.scheduler.advance(0s);
    EXPECT_EQ(log.count(orvyAccessRequest), 1);
    EXPECT_EQ(h.sounds.played.size(), chimes);
    h.scheduler.advance(200s); // 300 s after the first write
    EXPECT_EQ(h.calls(), (std::vector<std::string> { "POST /agent/support-timeout/" }));

    ActionsHarness again;
    again.model.accessRequestPending = true;
    again.scheduler.advance(100s);
    again.model.accessRequestPending = false;
    const auto chimesBeforeClear = again.sounds.played.size();
    again.scheduler.advance(50s);
    EXPECT_EQ(again.sounds.played.size(), chimesBeforeClear);
    again.model.accessRequestPending = true; // a new request at 150 s times out at 450 s
    again.scheduler.advance(299s);
    EXPECT_TRUE(again.backend.calls.empty());
    again.scheduler.advance(1s);
    EXPECT_EQ(again.calls(), (std::vector<std::string> { "POST /agent/support-timeout/" }));
}

TEST(AccessRequest, ChimeIsQueuedAndFallsBackFromGlassToPingToTink)
{
    const struct {
        QStringList available;
        QStringList attempts;
        QStringList played;
    } cases[] = {
        { { "Glass", "Ping", "Tink" }, { "Glass" }, { "Glass" } },
        { { "Ping", "Tink" }, { "Glass", "Ping" }, { "Ping" } },
        { { "Tink" }, { "Glass", "Ping", "Tink" }, { "Tink" } },
        { {}, { "Glass", "Ping", "Tink" }, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.available.join(',').toStdString());
        ActionsHarness h;
        h.sounds.available = c.available;
        h.model.playTing();
        EXPECT_EQ(h.volume.checks, 0); // not inside the caller
        h.scheduler.advance(0s);
        EXPECT_EQ(h.volume.checks, 1);
        EXPECT_EQ(h.sounds.attempts, c.attempts);
        EXPECT_EQ(h.sounds.played, c.played);
    }
}

TEST(AccessActions, WithoutAConfigurationDoNothingAtAll)
{
    const struct {
        const char* name;
        std::function<void(SupportModel&, std::function<void()>)> run;
    } actions[] = {
        { "approve", [](SupportModel& m, auto done) { m.approveAccess(done); } },
        { "deny", [](SupportModel& m, auto done) { m.denyAccess(done); } },
        { "time-out", [](SupportModel& m, auto done) { m.timeoutAccess(done); } },
        { "note", [](SupportModel& m, auto done) { m.ackNote("thumbsup", done); } },
    };
    for (const auto& action : actions) {
        SCOPED_TRACE(action.name);
        ActionsHarness h;
        h.model.accessRequestPending = true;
        h.startServers();
        h.removeConfig();
        h.model.loadConfig();
        h.model.screen = Screen::accessRequest;
        h.model.lastDismissedNote = QStringLiteral("earlier");

        bool done = false;
        action.run(h.model, [&] { done = true; });
        EXPECT_TRUE(done);
        EXPECT_TRUE(h.backend.calls.empty());
        EXPECT_TRUE(h.model.accessRequestPending.get());
        EXPECT_FALSE(h.model.busy.get());
        EXPECT_TRUE(h.screenServer.running);
        EXPECT_EQ(h.model.lastDismissedNote.get(), QStringLiteral("earlier"));
        h.scheduler.advance(30s);
        EXPECT_EQ(h.sounds.played.size(), 2); // the reminder still runs
    }
}

TEST(AccessActions, ApproveStartsServersOnlyWithAPasswordAndShowsLiveOnlyWhenAccepted)
{
    const struct {
        const char* name;
        std::optional<json> reply; // none: the request fails
        bool serves;
        bool live;
    } cases[] = {
        { "password and port", json { { "ok", true }, { "vnc_password", "pw-9" }, { "local_port", 5901 } }, true, true },
        { "no password", json { { "ok", true } }, false, true },
        { "empty password", json { { "ok", true }, { "vnc_password", "" } }, false, true },
        { "refused", json { { "ok", false }, { "vnc_password", "pw-9" } }, false, false },
        { "unreadable", json("not a record"), false, false },
        { "failed", std::nullopt, false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ActionsHarness h;
        h.model.accessRequestPending = true;
        h.model.screen = Screen::accessRequest;
        h.model.errorText = QStringLiteral("earlier");

        bool done = false;
        h.model.approveAccess([&] { done = true; });
        EXPECT_TRUE(h.model.busy.get());
        ASSERT_EQ(h.calls(), (std::vector<std::string> { "POST /agent/support-approve/" }));
        EXPECT_TRUE(h.backend.calls[0].form.empty());
        if (c.reply)
            h.answer(*c.reply);
        else
            h.fail();

        EXPECT_EQ(h.screenServer.running, c.serves);
        EXPECT_EQ(h.streamServer.isRunning(), c.serves);
        if (c.serves) {
            EXPECT_EQ(h.screenServer.password, "pw-9");
            EXPECT_EQ(h.streamServer.base.port, 5902);
        }
        EXPECT_EQ(h.model.screen.get(), c.live ? Screen::live : Screen::accessRequest);
        EXPECT_FALSE(h.model.accessRequestPending.get());
        EXPECT_EQ(h.model.errorText.get(), QStringLiteral("earlier"));
        ASSERT_EQ(h.calls().back(), statusPoll);
        EXPECT_TRUE(h.model.busy.get()); // until the poll has ended
        EXPECT_FALSE(done);
        h.fail();
        EXPECT_FALSE(h.model.busy.get());
        EXPECT_TRUE(done);
    }
}

TEST(AccessActions, DenyStopsServingAndForgetsTheSessionEvenWhenTheBackendIsDown)
{
    ActionsHarness h;
    h.model.accessRequestPending = true;
    h.startServers();
    h.model.session = sessionWith("pending");

    h.model.denyAccess();
    EXPECT_FALSE(h.model.busy.get());
    ASSERT_EQ(h.calls(), (std::vector<std::string> { "POST /agent/support-deny/" }));
    EXPECT_TRUE(h.backend.calls[0].form.empty());
    h.fail();

    EXPECT_FALSE(h.model.accessRequestPending.get());
    EXPECT_FALSE(h.screenServer.running);
    EXPECT_FALSE(h.streamServer.isRunning());
    EXPECT_FALSE(h.model.session.get());
    EXPECT_EQ(h.calls().back(), statusPoll);
}

TEST(SupportRequest, BeginResetsTheFormShowsPickAndPreselectsTheFirstTicket)
{
    ActionsHarness h;
    h.model.errorText = QStringLiteral("old");
    h.model.selectedTicketId = 7;
    h.model.note = QStringLiteral("old note");
    h.model.duration = 30;

    h.model.beginRequest();
    EXPECT_FALSE(h.model.errorText.get());
    EXPECT_FALSE(h.model.selectedTicketId.get());
    EXPECT_EQ(h.model.note.get(), QString());
    EXPECT_EQ(h.model.duration.get(), 60);
    EXPECT_EQ(h.model.screen.get(), Screen::pick);
    EXPECT_TRUE(h.model.ticketsLoading.get());
    ASSERT_EQ(h.calls(), (std::vector<std::string> { "GET /agent/support-tickets/" }));
    EXPECT_EQ(h.backend.calls[0].query, QString());

    const json three = { { "ok", false }, { "error", "ignored" },
        { "tickets",
            { { { "id", 11 }, { "ticket_no", "T-1" }, { "subject", "a" }, { "status", "Open" } },
                { { "id", 12 }, { "ticket_no", "T-2" }, { "subject", "b" }, { "status", "Open" } },
                { { "id", 13 }, { "ticket_no", "T-3" }, { "subject", "c" }, { "status", "Open" } } } } };
    h.answer(three);
    EXPECT_FALSE(h.model.ticketsLoading.get());
    ASSERT_EQ(h.model.tickets->size(), 3u);
    EXPECT_EQ(h.model.selectedTicketId.get(), 11);

    // A selection already made stays, even when the list no longer has it.
    h.model.selectedTicketId = 99;
    h.model.fetchTickets();
    h.answer(three);
    EXPECT_EQ(h.model.selectedTicketId.get(), 99);

    for (const bool failed : { true, false }) {
        h.model.fetchTickets();
        if (failed)
            h.fail();
        else
            h.answer(json::array());
        EXPECT_TRUE(h.model.tickets->empty());
        EXPECT_FALSE(h.model.ticketsLoading.get());
    }
}

TEST(SupportRequest, FormCarriesNoteAsTypedMinutesAndTheTicketOnlyWhenSelected)
{
    const struct {
        std::optional<std::int64_t> ticket;
        BackendForm form;
    } cases[] = {
        { std::nullopt, { { "note", " Printer & scanner " }, { "duration_minutes", "60" } } },
        { 42, { { "note", " Printer & scanner " }, { "duration_minutes", "60" }, { "ticket_id", "42" } } },
    };
    for (const auto& c : cases) {
        ActionsHarness h;
        h.model.note = QStringLiteral(" Printer & scanner ");
        h.model.selectedTicketId = c.ticket;
        h.model.submitRequest();
        ASSERT_EQ(h.calls(), (std::vector<std::string> { "POST /agent/support-request/" }));
        auto sent = h.backend.calls[0].form;
        std::sort(sent.begin(), sent.end());
        auto expected = c.form;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(sent, expected);
    }
}

TEST(SupportRequest, FailureAndRefusalShowTheirTextsKeepThePageAndDoNotPoll)
{
    const struct {
        const char* name;
        std::optional<json> reply;
        QString text;
    } cases[] = {
        { "failed", std::nullopt, couldNotReach },
        { "unreadable", json("<html>"), couldNotReach },
        { "refused with reason", json { { "ok", false }, { "error", "No technician is free before 14:00." } },
            "No technician is free before 14:00." },
        { "refused without reason", json { { "ok", false } }, "Orvy could not create the session." },
        { "refused with an empty reason", json { { "ok", false }, { "error", "" } }, "Orvy could not create the session." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ActionsHarness h;
        h.model.screen = Screen::consent;
        h.model.errorText = QStringLiteral("earlier");
        bool done = false;
        h.model.submitRequest([&] { done = true; });
        EXPECT_TRUE(h.model.busy.get());
        EXPECT_FALSE(h.model.errorText.get());
        if (c.reply)
            h.answer(*c.reply);
        else
            h.fail();
        EXPECT_EQ(h.model.errorText.get(), c.text);
        EXPECT_FALSE(h.model.busy.get());
        EXPECT_TRUE(done);
        EXPECT_EQ(h.model.screen.get(), Screen::consent);
        EXPECT_FALSE(h.model.session.get());
        EXPECT_FALSE(h.screenServer.running);
        EXPECT_EQ(h.backend.calls.size(), 1u);
    }
}

TEST(SupportRequest, AcceptedRequestHoldsALocalSessionServesShowsLiveAndPolls)
{
    ActionsHarness h;
    h.model.screen = Screen::consent;
    h.model.submitRequest();
    h.answer({ { "ok", true }, { "code", "482913" }, { "ticket_no", "T-77" }, { "duration", 60 },
        { "expires_epoch", 1772449200.0 }, { "vnc_password", "pw-5" }, { "local_port", 5903 } });

    SessionInfo expected;
    expected.status = "pending";
    expected.expires_epoch = 1772449200.0;
    expected.started_epoch = double(h.scheduler.now().toMSecsSinceEpoch()) / 1000.0;
    expected.support_code = "482913";
    expected.ticket_no = "T-77";
    expected.tunnel_ready = false;
    expected.vnc_password = "pw-5";
    expected.local_port = 5903;
    expected.initiated_by = "user";
    expected.engineer_has_avatar = false;
    EXPECT_EQ(h.model.session.get(), expected);
    EXPECT_EQ(h.streamServer.base.calls, (std::vector<std::string> { "startBridge 5903" }));
    EXPECT_EQ(h.streamServer.vncPassword, "pw-5");
    EXPECT_EQ(h.model.screen.get(), Screen::live);
    EXPECT_FALSE(h.model.errorText.get());
    EXPECT_EQ(h.calls().back(), statusPoll);
    EXPECT_TRUE(h.model.busy.get());
    h.fail();
    EXPECT_FALSE(h.model.busy.get());

    // Without a password the session is still held and shown, but nothing serves.
    ActionsHarness bare;
    bare.model.submitRequest();
    bare.answer({ { "ok", true }, { "code", "1" } });
    EXPECT_EQ(bare.model.screen.get(), Screen::live);
    EXPECT_FALSE(bare.model.session.get()->expires_epoch);
    EXPECT_TRUE(bare.streamServer.base.calls.empty());
    EXPECT_TRUE(bare.screenServer.calls.empty());
}

TEST(SessionEnd, BackendDownStillStopsBothServersPostsEndedClearsChatAndGoesHome)
{
    ActionsHarness h;
    NotificationLog log(h.model);
    h.startServers();
    h.model.session = sessionWith("active");
    h.model.chat = std::vector<ChatMsg> { ChatMsg {} };
    h.model.chatAfter = 5;
    h.model.screen = Screen::live;

    bool done = false;
    h.model.endSession([&] { done = true; });
    EXPECT_TRUE(h.model.busy.get());
    ASSERT_EQ(h.calls(), (std::vector<std::string> { "POST /agent/support-end/" }));
    EXPECT_TRUE(h.backend.calls[0].form.empty());
    h.fail();

    EXPECT_EQ(h.screenServer.calls.back(), "stop");
    EXPECT_EQ(h.streamServer.base.calls.back(), "stop");
    EXPECT_EQ(log.count(orvySessionEnded), 1);
    EXPECT_FALSE(h.model.session.get());
    EXPECT_TRUE(h.model.chat->empty());
    EXPECT_EQ(h.model.chatAfter, 0);
    EXPECT_EQ(h.model.screen.get(), Screen::home);
    EXPECT_EQ(h.calls().back(), statusPoll);
    EXPECT_TRUE(h.model.busy.get());
    h.fail();
    EXPECT_FALSE(h.model.busy.get());
    EXPECT_TRUE(done);
}

TEST(SessionNote, AcknowledgementHidesTheNoteAtOncePostsItsKindAndPolls)
{
    const struct {
        std::optional<SessionInfo> session;
        QString dismissed;
    } cases[] = {
        { sessionWith("active", noteSaying("Please restart tonight.")),
            "Please restart tonight." },
        { sessionWith("active"), "" },
        { std::nullopt, "" },
    };
    for (const auto& c : cases) {
        ActionsHarness h;
        h.model.session = c.session;
        h.model.lastDismissedNote = QStringLiteral("earlier");
        h.model.ackNote(QStringLiteral("thumbsup"));
        EXPECT_EQ(h.model.lastDismissedNote.get(), c.dismissed);
        ASSERT_EQ(h.calls(), (std::vector<std::string> { "POST /agent/support-note-ack/" }));
        EXPECT_EQ(h.backend.calls[0].form, (BackendForm { { "kind", "thumbsup" } }));
        h.fail();
        EXPECT_EQ(h.calls().back(), statusPoll);
    }
}

TEST(SessionBanners, DismissingClearsTheEndedBannerAndRemembersTheShowMeToken)
{
    ActionsHarness h;
    h.model.sessionEndedBy = QStringLiteral("Sam");
    h.model.sessionEndedTimer = h.scheduler.singleShot(10s, [] { FAIL() << "the banner timer still ran"; });
    h.model.dismissEndedBanner();
    EXPECT_FALSE(h.model.sessionEndedBy.get());
    EXPECT_FALSE(h.model.sessionEndedTimer);
    h.scheduler.advance(10s);

    h.model.showme = offer("tok-1");
    h.model.dismissShowMe();
    EXPECT_EQ(h.model.showmeDismissedToken.get(), QStringLiteral("tok-1"));
    EXPECT_TRUE(h.model.showme.get()); // the offer itself stays
    h.model.showme = offer(std::nullopt, "https://relay.example.com/p");
    h.model.dismissShowMe();
    EXPECT_FALSE(h.model.showmeDismissedToken.get());
    h.model.showmeDismissedToken = QStringLiteral("tok-1");
    h.model.showme = std::nullopt;
    h.model.dismissShowMe();
    EXPECT_FALSE(h.model.showmeDismissedToken.get());
}

TEST(ShowMeRelay, EndAddressKeepsOnlySchemeAndHostOfThePhoneLink)
{
    const struct {
        const char* phoneUrl;
        std::optional<QString> relay;
    } cases[] = {
        { "https://relay.example.com:8443/p/abc?t=1&x=2#top", "https://relay.example.com/api/relay/showme-end" },
        { "http://user:secret@10.0.0.5:8080/p", "http://10.0.0.5/api/relay/showme-end" },
        { "https://[2001:db8::1]:9/x", "https://[2001:db8::1]/api/relay/showme-end" },
        { "relay.example.com/p/abc", std::nullopt }, // no scheme
        { "mailto:someone@example.com", std::nullopt }, // no host
        { "https://relay example.com/p", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& c : cases) {
        const auto relay = showMeRelayEndUrl(QString::fromUtf8(c.phoneUrl));
        ASSERT_EQ(relay.has_value(), c.relay.has_value()) << c.phoneUrl;
        if (relay) {
            EXPECT_EQ(relay->toString(QUrl::FullyEncoded), *c.relay);
        }
    }
}

TEST(ShowMeRelay, EndPhoneShareTellsTheRelayThenDropsTheOfferAndPolls)
{
    ActionsHarness h;
    h.model.showme = offer("tok-1", "https://relay.example.com:8443/p/tok-1?x=1");
    bool done = false;
    h.model.endPhoneShare([&] { done = true; });

    ASSERT_EQ(h.showMeRelay.sent.size(), 1u);
    EXPECT_EQ(h.showMeRelay.sent[0].url.toString(), QStringLiteral("https://relay.example.com/api/relay/showme-end"));
    EXPECT_EQ(json::parse(h.showMeRelay.sent[0].body.toStdString()), (json { { "token", "tok-1" }, { "by", "user" } }));
    EXPECT_TRUE(h.backend.calls.empty()); // the relay is not the backend
    EXPECT_TRUE(h.model.showme.get());
    h.showMeRelay.complete();
    EXPECT_FALSE(h.model.showme.get());
    EXPECT_EQ(h.calls(), (std::vector<std::string> { statusPoll }));
    h.fail();
    EXPECT_TRUE(done);
}

TEST(ShowMeRelay, AnOfferThatCannotBeEndedIsOnlyDropped)
{
    const std::optional<ShowMeInfo> offers[] = {
        std::nullopt,
        offer("tok-1"),
        offer(std::nullopt, "https://relay.example.com/p"),
        offer("tok-1", "not a link"),
    };
    for (const auto& offer : offers) {
        ActionsHarness h;
        h.model.showme = offer;
        bool done = false;
        h.model.endPhoneShare([&] { done = true; });
        EXPECT_FALSE(h.model.showme.get());
        EXPECT_TRUE(h.showMeRelay.sent.empty());
        EXPECT_TRUE(h.backend.calls.empty());
        EXPECT_TRUE(done);
    }
}
