// The sign-in code page on virtual time: states and texts from the backend's replies, and the one poll
// that runs while a request waits.
#include "FormTestSupport.h"
#include "fakes/ModelHarness.h"
#include "fakes/QtPrinters.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Drives the sign-in code page through a fake backend whose calls are answered one at a time with
// answerOldest, on a virtual scheduler, so each test decides when replies and poll timers land.
// The ask and the checks share one endpoint; LockoutHarness counts calls to it by HTTP method, all
// of them or only those still unanswered. The checks are GETs and the ask is not, so GET counts
// measure the poll alone.
const QString lockoutPath = QStringLiteral("/agent/m365-lockout/");

struct LockoutHarness : ModelHarness {
    // Lock-out requests still waiting for an answer.
    int outstanding(const QString& method) const
    {
        int count = 0;
        // Adds a bool per call, so each call meeting all three conditions counts one.
        for (const auto& call : backend.calls)
            count += !call.answered() && call.path == lockoutPath && call.method == method;
        return count;
    }
    int requests(const QString& method) const
    {
        int count = 0;
        for (const auto& call : backend.calls)
            count += call.path == lockoutPath && call.method == method;
        return count;
    }
};

} // namespace

// One story on virtual time: the ask, the poll's rounds, the code, leaving and coming back, expiry, a
// new ask. At every step at most one poll check is out and at most one poll timer waits.
TEST(SignInCode, SequenceKeepsOnePollAndTheCodeSurvivesReopening)
{
    LockoutHarness h;
    h.model.beginLockout();
    EXPECT_EQ(h.model.screen.get(), Screen::lockout);
    // Opening the page sends a check at once; its "none" reply clears it so the table starts with
    // nothing outstanding.
    answerOldest(h.backend, R"({"ok":true,"status":"none"})");

    // Each step acts, then checks the lock state, the active timers, all of them poll waits, and
    // unanswered checks. A "requested" or "approved" reply arms one 5 s timer; when it fires the
    // timer is gone and one check is out, and none starts until that one is answered, however
    // long. Reopening adds a check but no second timer; a "code" reply ends the poll.
    struct Step {
        const char* what;
        std::function<void()> act;
        const char* state;
        int pollTimers; // poll waits pending
        int pollChecks; // checks out
    } steps[] = {
        { "ask", [&] { h.model.askLockout(); }, "intro", 0, 0 },
        { "ask answered: requested", [&] { answerOldest(h.backend, R"({"ok":true,"status":"requested"})"); },
            "waiting", 1, 0 },
        { "4 s: nothing yet", [&] { h.scheduler.advance(4s); }, "waiting", 1, 0 },
        { "5 s: the first check", [&] { h.scheduler.advance(1s); }, "waiting", 0, 1 },
        { "a long wait for the answer starts no second check", [&] { h.scheduler.advance(20s); }, "waiting", 0, 1 },
        { "approved", [&] { answerOldest(h.backend, R"({"ok":true,"status":"approved"})"); }, "waiting", 1, 0 },
        { "page reopened while waiting: one extra check, no second poll", [&] { h.model.beginLockout(); },
            "waiting", 1, 1 },
        { "its answer keeps waiting", [&] { answerOldest(h.backend, R"({"ok":true,"status":"requested"})"); },
            "waiting", 1, 0 },
        { "next round", [&] { h.scheduler.advance(5s); }, "waiting", 0, 1 },
        { "code", [&] {
              // The code reply sets code, email and expiry together; reopening later sends a check
              // but keeps the code even when it comes back collected.
              answerOldest(h.backend, 
                  R"({"ok":true,"status":"code","code":"482 913","email":"sam@example.com","expires_epoch":1772449200})");
          },
            "code", 0, 0 },
        { "no poll after the code", [&] { h.scheduler.advance(30s); }, "code", 0, 0 },
        { "leave and reopen", [&] {
              h.model.screen = Screen::home;
              h.model.beginLockout();
          },
            "code", 0, 1 },
        { "the check finds it collected: the code stays", [&] { answerOldest(h.backend, R"({"ok":true,"status":"collected"})"); },
            "code", 0, 0 },
    };
    for (const Step& step : steps) {
        step.act();
        SCOPED_TRACE(step.what);
        EXPECT_EQ(h.model.lockState.get(), QString::fromLatin1(step.state));
        EXPECT_EQ(h.scheduler.activeTimers(), step.pollTimers);
        EXPECT_EQ(h.outstanding("GET"), step.pollChecks);
    }
    EXPECT_EQ(h.model.lockCode.get(), QStringLiteral("482 913"));
    EXPECT_EQ(h.model.lockEmail.get(), QStringLiteral("sam@example.com"));
    EXPECT_EQ(h.model.lockExpires.get(), std::optional<double>(1772449200));
}

TEST(SignInCode, AWaitEndedByExpiryStartsAFreshPollOnTheNextAsk)
{
    LockoutHarness h;
    h.model.askLockout();
    answerOldest(h.backend, R"({"ok":true,"status":"requested"})");
    h.scheduler.advance(5s);
    // Expired sends the page back to intro with no timer and lockPoll cleared, so the next ask
    // must arm a new poll.
    answerOldest(h.backend, R"({"ok":true,"status":"expired"})");
    EXPECT_EQ(h.model.lockState.get(), QStringLiteral("intro"));
    EXPECT_EQ(h.scheduler.activeTimers(), 0);
    EXPECT_FALSE(h.model.lockPoll);

    h.model.askLockout();
    answerOldest(h.backend, R"({"ok":true,"status":"requested"})");
    EXPECT_EQ(h.scheduler.activeTimers(), 1);
    h.scheduler.advance(5s);
    EXPECT_EQ(h.outstanding("GET"), 1);
    // A check without a status while waiting also ends the wait.
    answerOldest(h.backend, R"({"ok":true})");
    EXPECT_EQ(h.model.lockState.get(), QStringLiteral("intro"));
    // Sixty virtual seconds bring no further check: two GETs in all, one from each wait.
    h.scheduler.advance(60s);
    EXPECT_EQ(h.requests("GET"), 2);
}

TEST(SignInCode, FailedChecksAreSilentAndThePollTriesAgain)
{
    LockoutHarness h;
    h.model.askLockout();
    answerOldest(h.backend, R"({"ok":true,"status":"requested"})");
    h.scheduler.advance(5s);
    // A transport failure and an unparseable body each leave the state as it was, and the poll
    // rearms, giving three checks by 15 s.
    answerOldest(h.backend, BackendResult::failure(BackendError::Kind::Transport));
    h.scheduler.advance(5s);
    answerOldest(h.backend, "not json");
    EXPECT_EQ(h.model.lockState.get(), QStringLiteral("waiting"));
    h.scheduler.advance(5s);
    EXPECT_EQ(h.requests("GET"), 3);
}

// Every state's texts, from the ask's reply (and busy around it).
TEST(SignInCode, StatesAndTexts)
{
    // The ask's reply alone sets state and message: a failed request and a non-JSON body give the
    // same connection error; ok false uses the reply's error, else a generic text; declined and
    // failed use a non-empty note, else a default; none and unknown statuses return to intro with
    // no message. No case arms a timer, and lockCode keeps its earlier value in every case.
    struct Case {
        const char* reply; // nullptr: the request fails
        const char* state;
        const char* message;
    } cases[] = {
        { nullptr, "error", "Could not reach Orvy. Check the internet connection and try again." },
        { "<html>", "error", "Could not reach Orvy. Check the internet connection and try again." },
        { R"({"ok":false})", "error", "Orvy could not ask your IT team. Try again, or contact them directly." },
        { R"({"ok":false,"error":"Sign-in codes are off for your company."})", "error",
            "Sign-in codes are off for your company." },
        { R"({"ok":true,"status":"declined","note":""})", "declined", "Your IT team will be in touch." },
        { R"({"ok":true,"status":"declined","note":"Call Sam on 0123."})", "declined", "Call Sam on 0123." },
        { R"({"ok":true,"status":"failed"})", "error", "Orvy could not make a code. Your IT team will be in touch." },
        { R"({"ok":true,"status":"failed","note":"The directory is down."})", "error", "The directory is down." },
        { R"({"ok":true,"status":"none"})", "intro", "" },
        { R"({"ok":true,"status":"something new"})", "intro", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply ? c.reply : "failure");
        LockoutHarness h;
        h.model.lockCode = QStringLiteral("kept");
        h.model.askLockout();
        // busy holds from the ask until its reply has been handled.
        EXPECT_TRUE(h.model.busy.get());
        if (c.reply)
            answerOldest(h.backend, c.reply);
        else
            answerOldest(h.backend, BackendResult::failure(BackendError::Kind::Transport));
        EXPECT_FALSE(h.model.busy.get());
        EXPECT_EQ(h.model.lockState.get(), QString::fromUtf8(c.state));
        EXPECT_EQ(h.model.lockMessage.get(), QString::fromUtf8(c.message));
        EXPECT_EQ(h.model.lockCode.get(), QStringLiteral("kept"));
        EXPECT_EQ(h.scheduler.activeTimers(), 0);
    }
}

TEST(SignInCode, ARefusalWhileWaitingStopsThePoll)
{
    LockoutHarness h;
    h.model.askLockout();
    answerOldest(h.backend, R"({"ok":true,"status":"requested"})");
    h.scheduler.advance(5s);
    // ok false takes precedence over the status, so "requested" here does not keep the page
    // waiting.
    answerOldest(h.backend, R"({"ok":false,"status":"requested","error":"Requests are closed."})");
    EXPECT_EQ(h.model.lockState.get(), QStringLiteral("error"));
    EXPECT_EQ(h.model.lockMessage.get(), QStringLiteral("Requests are closed."));
    h.scheduler.advance(30s);
    // Still only the first check: the refusal stopped the poll.
    EXPECT_EQ(h.requests("GET"), 1);
}

TEST(SignInCode, OpeningThePageResetsItsTextsButKeepsACode)
{
    LockoutHarness h;
    h.model.lockState = QStringLiteral("declined");
    h.model.lockMessage = QStringLiteral("old");
    h.model.errorText = QStringLiteral("old");
    // Opening the page resets state, message and errorText and sends exactly one check.
    h.model.beginLockout();
    EXPECT_EQ(h.model.lockState.get(), QStringLiteral("intro"));
    EXPECT_EQ(h.model.lockMessage.get(), QString());
    EXPECT_FALSE(h.model.errorText.get());
    EXPECT_EQ(h.requests("GET"), 1);
}

TEST(SignInCode, CopyPutsTheCodeOnTheClipboard)
{
    LockoutHarness h;
    h.model.lockCode = QStringLiteral("482 913");
    h.model.copyLockCode();
    EXPECT_EQ(h.clipboard.writes, QStringList { QStringLiteral("482 913") });
}

TEST(SignInCode, APollOfAModelThatHasGoneDoesNothing)
{
    auto h = std::make_unique<LockoutHarness>();
    h->model.askLockout();
    answerOldest(h->backend, R"({"ok":true,"status":"requested"})");
    h->scheduler.advance(5s);
    // The first check is out and no timer remains, so its reply is the only pending work.
    EXPECT_EQ(h->scheduler.activeTimers(), 0);
    // The answer arrives after the model has gone: nothing may run.
    auto done = h->backend.calls.back().done;
    h.reset();
    done(BackendResult::success(R"({"ok":true,"status":"requested"})"));
}
