// The shell's reactions on fakes and virtual time: the chat pill and the cards after the model's
// notifications and fields, the popover's page and visibility, the chat toast, the answers to our
// notifications and the restart nudge's schedule.
#include "../ui/UiTest.h"
#include "ShellHarness.h"
#include "orvytest/TraceFile.h"

#include "shell/ChatToast.h"

#include <QBoxLayout>
#include <QScreen>

using namespace std::chrono_literals;

namespace {

using Calls = std::vector<std::string>;

// Fixture for the shell's reactions: each test starts from a shell launched on a valid
// configuration, with the panels' call log emptied afterwards. An expected call list therefore
// holds only what the test itself sets off, not the updates that launching records.
class Wiring : public ::testing::Test {
protected:
    void SetUp() override
    {
        shell.writeValidConfig();
        shell.launch();
        // Launch records the cards' first updates and a pill hide (see the fresh harness below),
        // so without this every expectation on panels.calls would have to start with them.
        shell.panels.calls.clear();
    }

    // Posts through the model's notification centre, then settles so that reactions queued on the
    // event loop have run before the test looks.
    void post(const QString& name, const QVariant& object = QVariant())
    {
        shell.model.notifications().post(name, object);
        settle();
    }
    // The state before a reaction; what setting it up sets off is done and forgotten.
    struct State {
        bool accessRequestPending = false;
        bool techConnected = false;
        bool techViewing = false;
        bool sessionWoundDown = false;
        std::optional<QString> sessionEndedBy;
        bool popoverShown = false;
        bool pillShown = false;
        // Transient is the default; applicationDefined is what reactionTo reports as "popover
        // pinned".
        Popover::Behavior behavior = Popover::Behavior::transient;
    };
    // Puts the shell in a given state in a fixed order. First the model fields, then settling and
    // ten seconds of virtual time, so the reactions and timers those assignments start are spent.
    // Only then is the popover closed and reopened if wanted, the pill shown and the behaviour
    // set. Last, the call log is cleared. Every one of the five model fields is written each time,
    // so a case never inherits another case's model values.
    void enter(const State& state)
    {
        shell.model.accessRequestPending = state.accessRequestPending;
        shell.model.techConnected = state.techConnected;
        shell.model.techViewing = state.techViewing;
        shell.model.sessionWoundDown = state.sessionWoundDown;
        shell.model.sessionEndedBy = state.sessionEndedBy;
        settle();
        shell.scheduler.advance(10s); // toasts and the viewer's popover check have run
        // Closing comes after the timers, so a popover the model changes opened does not count as
        // the case's starting state; it is reopened only when the state asks for it.
        popover().performClose();
        if (state.popoverShown)
            shell.delegate->showPopover(false, Popover::ShownBy::agent);
        if (state.pillShown)
            shell.panels.chatPill().show();
        popover().setBehavior(state.behavior);
        settle();
        shell.panels.calls.clear();
    }
    // Everything a reaction can do that the test sees, as one list: the panels' calls, then the
    // popover, the toast, the notifications and the polls it set off.
    Calls reactionTo(const QString& name, const QVariant& object)
    {
        // Snapshot before the post, so only changes are reported. userTurnedTo is compared only
        // when the popover was shown before, because a popover that was closed before already
        // reports a change through isShown.
        const bool shown = popover().isShown(), turnedTo = popover().userTurnedTo();
        const Popover::Behavior behavior = popover().behavior();
        // Notifications at or past this index in the added list are the ones the post set off.
        const size_t notified = shell.notifications.added.size();
        const int refreshes = shell.model.startedOperations().refresh;
        post(name, object);
        // The order of the list is fixed: panel calls, then a behaviour change, then a popover
        // change, then the toast, the notifications and a refresh. For example, unpinning yields
        // "popover transient" before "popover shown to the user", and the case tables must follow
        // this order.
        Calls seen = shell.panels.calls;
        if (popover().behavior() != behavior)
            seen.push_back(popover().behavior() == Popover::Behavior::transient ? "popover transient" : "popover pinned");
        // Shown for the user, it takes the keys; shown by the agent, it waits for the user's press.
        if (popover().isShown() != shown || (shown && popover().userTurnedTo() != turnedTo))
            seen.push_back(!popover().isShown() ? "popover closed"
                    : popover().userTurnedTo()  ? "popover shown to the user"
                                                : "popover shown");
        // Any toast present after the post is reported by its text, such as "toast Your IT team:
        // Try now".
        if (toast())
            seen.push_back("toast " + toast()->text().toStdString());
        for (size_t i = notified; i < shell.notifications.added.size(); ++i)
            seen.push_back("notification " + shell.notifications.added[i].identifier.toStdString());
        if (shell.model.startedOperations().refresh != refreshes)
            seen.push_back("refresh");
        return seen;
    }
    // Tests search this text for the shell's trace lines, such as the sink lines that record what
    // a model change did to the popover.
    QString traceLog() const { return QString::fromStdString(trace.text()); }
    // A technician's request that the user leaves unanswered in the popover; answers its notification.
    UserNotificationRequest requestLeftUnanswered()
    {
        shell.model.accessRequestPending = true;
        settle();
        popover().performClose();
        settle();
        EXPECT_EQ(shell.notifications.added.back().identifier, "orvy.access.request");
        return shell.notifications.added.back();
    }
    // Withdraws the request and lets its reactions run, so the next requestLeftUnanswered starts a
    // new request.
    void endRequest()
    {
        shell.model.accessRequestPending = false;
        settle();
    }
    // Counts the fake backend's recorded calls whose path equals the given one; answers to a
    // request are checked by these counts.
    long backendCalls(const char* path) const
    {
        return std::count_if(shell.backend.calls.begin(), shell.backend.calls.end(),
            [path](const auto& call) { return call.path == path; });
    }
    Popover& popover() { return shell.popover(); }
    // Null when no toast window exists, so tests use it both as the toast and as a check that one
    // is shown.
    ChatToast* toast() { return shell.delegate->toastWindow(); }

    // Declared before shell, so it is constructed first and destroyed last, and it captures the
    // trace from the harness's construction and launch onward.
    orvytest::TraceFile trace;
    ShellHarness shell;
};

TEST_F(Wiring, EveryNotificationGetsItsReactionAsTheModelStands)
{
    const QString ended = QStringLiteral("engineer");
    // One row per notification: the state it arrives in, its name and object, and the reaction
    // list reactionTo must return. An empty reaction means nothing the test can see happens.
    struct Case {
        const char* what;
        State state;
        QString name;
        QVariant object;
        // Case rows also pin down what counts as true: the text "true" and a missing object both
        // hide the pill, as false does.
        Calls reaction;
    } cases[] = {
        { "session ended, no banner", {}, orvySessionEnded, {}, { "chatPill.hide" } },
        { "session ended while the banner shows", { .sessionEndedBy = ended }, orvySessionEnded, {}, {} },
        { "connected while away", {}, orvyConnectedWhileAway, {}, { "notification orvy.access.away" } },
        { "viewer disconnected", {}, orvyViewerDisconnected, {}, { "refresh" } },
        { "hide popover", { .popoverShown = true }, orvyHidePopover, {}, { "popover closed" } },
        { "hide popover, pinned", { .popoverShown = true, .behavior = Popover::Behavior::applicationDefined },
            orvyHidePopover, {}, { "popover closed" } },
        { "show popover", {}, orvyShowPopover, {}, { "popover shown" } },
        { "technician connected", {}, orvyTechConnected, true, { "chatPill.show" } },
        { "connected while still asking", { .accessRequestPending = true }, orvyTechConnected, true, { "chatPill.hide" } },
        { "connected while asking, viewer there", { .accessRequestPending = true, .techViewing = true },
            orvyTechConnected, true, {} },
        { "technician gone, viewer there", { .techViewing = true }, orvyTechConnected, false, {} },
        { "a text is not true", {}, orvyTechConnected, QStringLiteral("true"), { "chatPill.hide" } },
        { "no object is not true", {}, orvyTechConnected, {}, { "chatPill.hide" } },
        { "access asked", {}, orvyAccessRequest, true, {} },
        { "access withdrawn", {}, orvyAccessRequest, false, { "chatPill.hide" } },
        { "access withdrawn, technician connected", { .techConnected = true }, orvyAccessRequest, false, {} },
        { "access withdrawn, viewer there", { .techViewing = true }, orvyAccessRequest, false, {} },
        { "chat without a text", {}, orvyChatIncoming, {}, { "toast Your IT team: New message" } },
        { "chat", {}, orvyChatIncoming, QStringLiteral("Try now"), { "toast Your IT team: Try now" } },
        { "chat, popover open", { .popoverShown = true }, orvyChatIncoming, QStringLiteral("Try now"), {} },
        { "chat, viewer there", { .techViewing = true }, orvyChatIncoming, QStringLiteral("Try now"), {} },
        { "chat, pill shown", { .pillShown = true }, orvyChatIncoming, QStringLiteral("Dana Tech disconnected"), {} },
        { "viewer connected", {}, orvyViewerConnected, true, { "chatPill.show" } },
        { "viewer gone", {}, orvyViewerConnected, false, { "chatPill.hide" } },
        { "viewer gone, technician connected", { .techConnected = true }, orvyViewerConnected, false, {} },
        { "viewer gone, still asking", { .accessRequestPending = true }, orvyViewerConnected, false, {} },
        { "ensure pill", {}, orvyEnsurePill, true, { "chatPill.show" } },
        { "ensure pill while asking", { .accessRequestPending = true }, orvyEnsurePill, true, {} },
        { "ensure pill, wound down", { .sessionWoundDown = true }, orvyEnsurePill, true, {} },
        { "ensure pill, wound down, viewer there", { .techViewing = true, .sessionWoundDown = true }, orvyEnsurePill,
            true, { "chatPill.show" } },
        { "hide pill", { .techViewing = true }, orvyHidePill, {}, { "chatPill.hide" } },
        { "pin", { .popoverShown = true }, orvyPinPopover, {}, { "popover pinned" } },
        { "unpin, popover gone", { .behavior = Popover::Behavior::applicationDefined }, orvyUnpinPopover, {},
            { "popover transient", "popover shown to the user" } },
        { "unpin, popover open", { .popoverShown = true, .behavior = Popover::Behavior::applicationDefined },
            orvyUnpinPopover, {}, { "popover transient", "popover shown to the user" } },
    };
    // All cases share one shell; enter rewrites the model fields and clears the call log, so each
    // row is judged only on its own reaction.
    for (const Case& c : cases) {
        enter(c.state);
        EXPECT_EQ(reactionTo(c.name, c.object), c.reaction) << c.what;
    }
}

// With an installed version written to disk, the end of a session leads to exactly one hand-over
// to the instance.
TEST_F(Wiring, TheSessionEndingChecksForAnUpgrade)
{
    shell.writeInstalledVersion("2.0.0");
    post(orvySessionEnded);
    EXPECT_EQ(shell.instance.handOvers, 1);
}

TEST_F(Wiring, TheEndedBannerShowsThePillAndItsEndHidesItUnlessSomeoneIsStillThere)
{
    shell.model.sessionEndedBy = QStringLiteral("Sam");
    settle();
    // The second assignment of an equal value sets off no second show, so exactly one call is
    // recorded.
    shell.model.sessionEndedBy = QStringLiteral("Sam"); // a repeat changes nothing
    settle();
    EXPECT_EQ(shell.panels.calls, Calls { "chatPill.show" });

    // With a technician still connected, clearing the banner must not hide the pill, so the log
    // stays empty.
    shell.model.techConnected = true;
    settle();
    shell.panels.calls.clear();
    shell.model.sessionEndedBy = std::nullopt;
    settle();
    EXPECT_EQ(shell.panels.calls, Calls {});

    // Starting from the banner alone through enter, which clears the log, clearing the banner
    // hides the pill.
    enter({ .sessionEndedBy = QStringLiteral("Sam") });
    shell.model.sessionEndedBy = std::nullopt;
    settle();
    EXPECT_EQ(shell.panels.calls, Calls { "chatPill.hide" });
}

TEST_F(Wiring, TheCardsUpdateOnEveryAssignmentTheShowMeCardNotOnRepeats)
{
    // A harness of its own without writeValidConfig and without a cleared log, so the calls made
    // at launch can be seen.
    ShellHarness fresh;
    fresh.launch();
    // Once each at launch, in the order of subscription; no ended banner means no pill.
    EXPECT_EQ(fresh.panels.calls, (Calls { "stickyNote.update", "showMe.update", "chatPill.hide" }));

    // SetUp emptied the log, so the two sticky-note updates counted here follow these two
    // assignments of unchanged values.
    shell.model.lastDismissedNote = shell.model.lastDismissedNote.get(); // equal values count for the note
    shell.model.session = shell.model.session.get();
    settle();
    EXPECT_EQ(shell.panels.count("stickyNote.update"), 2);

    const ShowMeInfo offer { QStringLiteral("tok"), QStringLiteral("Sam"), std::nullopt, false, std::nullopt };
    // The first offer gives one showMe update. Then an equal offer and a dismissed token that is
    // already empty give none, so the count stays at 1.
    shell.model.showme = offer;
    settle();
    shell.model.showme = offer;
    shell.model.showmeDismissedToken = std::nullopt;
    settle();
    EXPECT_EQ(shell.panels.count("showMe.update"), 1);
    // A new dismissed token gives the second update, and an offer that differs in one field gives
    // the third, for a count of 3.
    shell.model.showmeDismissedToken = QStringLiteral("tok");
    settle();
    shell.model.showme = ShowMeInfo { QStringLiteral("tok"), QStringLiteral("Sam"), std::nullopt, true, std::nullopt };
    settle();
    EXPECT_EQ(shell.panels.count("showMe.update"), 3);
}

TEST(WiringAtLaunch, ARequestNotificationLeftByAnEarlierRunGoes)
{
    orvytest::TraceFile trace;
    ShellHarness shell;
    // A request notification placed on the fake server before launch stands for one left by an
    // earlier run; launching with no pending request must remove it.
    shell.notifications.onScreen.insert_or_assign(QStringLiteral("orvy.access.request"),
        UserNotificationRequest { "orvy.access.request", QStringLiteral("orvy.access"), "Sam would like to help", "" });
    shell.launch();
    EXPECT_TRUE(shell.notifications.onScreen.empty());
    EXPECT_TRUE(QString::fromStdString(trace.text()).contains("sink accessRequestPending=false -> popover(transient)"));
}

TEST_F(Wiring, AnAccessRequestOpensItsPageAndItsNotificationStandsInOnlyWhileThePopoverDoesNotShowIt)
{
    const auto requestOnScreen = [&] { return shell.notifications.onScreen.contains("orvy.access.request"); };
    // Starting pinned makes it visible that a request switches the popover to transient.
    popover().setBehavior(Popover::Behavior::applicationDefined);
    shell.model.accessRequestPending = true;
    settle();
    shell.model.accessRequestPending = true; // repeats are dropped
    settle();
    EXPECT_EQ(shell.model.screen.get(), Screen::accessRequest);
    EXPECT_TRUE(popover().isShown());
    EXPECT_EQ(popover().behavior(), Popover::Behavior::transient);
    EXPECT_TRUE(traceLog().contains("sink accessRequestPending=true -> popover(transient)"));
    // While the popover itself shows the request, no notification is added.
    EXPECT_TRUE(shell.notifications.added.empty()) << "one prompt at a time: the popover asks";

    // Closed unanswered: the notification asks.
    popover().performClose();
    // Closing unanswered adds the first notification and puts it on screen.
    settle();
    ASSERT_EQ(shell.notifications.added.size(), 1u);
    ASSERT_TRUE(requestOnScreen());
    const UserNotificationRequest& request = shell.notifications.onScreen.at("orvy.access.request");
    EXPECT_EQ(request.category, std::optional<QString>("orvy.access"));
    EXPECT_EQ(request.title, "Your IT team would like to help on your computer");
    EXPECT_EQ(request.body, "They are asking to see your screen and help. Choose Allow to let them in.");
    EXPECT_TRUE(request.critical);
    // This is a second body, worded to name the application instead of the Allow button.
    EXPECT_EQ(request.bodyWithoutButtons,
        std::optional<QString>("They are asking to see your screen and help. Choose Allow in Orvy Help to let them in."));

    // The popover shows the request again, from the icon: the notification goes. It turns to another page
    // while shown: the notification asks again, and goes when the popover shows the request once more.
    shell.statusItem.click();
    // Showing the request again from the icon takes the notification away. Changing the page
    // brings it back, and returning to the request page takes it away again.
    settle();
    ASSERT_TRUE(popover().isShown());
    EXPECT_FALSE(requestOnScreen());
    shell.model.screen = Screen::ticket;
    settle();
    EXPECT_TRUE(requestOnScreen());
    shell.model.screen = Screen::accessRequest;
    settle();
    EXPECT_FALSE(requestOnScreen());
    // So does a window manager minimising the popover and bringing it back.
    popover().setWindowState(Qt::WindowMinimized);
    settle();
    EXPECT_TRUE(requestOnScreen());
    popover().setWindowState(Qt::WindowNoState);
    settle();
    EXPECT_FALSE(requestOnScreen());
    // Three notifications have been added: after the close, after the page change and after the
    // minimising.
    EXPECT_EQ(shell.notifications.added.size(), 3u);

    // Answered while it asks: nothing is left, and the popover closing after the answer posts nothing.
    popover().performClose();
    // This close adds the fourth, which is on screen when the answer arrives.
    settle();
    ASSERT_TRUE(requestOnScreen());
    shell.model.accessRequestPending = false;
    settle();
    EXPECT_FALSE(requestOnScreen());
    EXPECT_EQ(shell.model.screen.get(), Screen::home);
    EXPECT_FALSE(popover().isShown());
    // The request arrives again and is withdrawn while the popover shows it. The popover closes
    // and nothing is added, so the count stays at 4.
    shell.model.accessRequestPending = true;
    settle();
    shell.model.accessRequestPending = false;
    settle();
    EXPECT_FALSE(popover().isShown());
    EXPECT_FALSE(requestOnScreen());
    EXPECT_EQ(shell.notifications.added.size(), 4u);

    // Withdrawn after the user had moved on to another page: that page stays.
    shell.model.accessRequestPending = true;
    settle();
    // The user has moved to the ticket page before the withdrawal, so the page and the shown
    // popover stay, and no notification remains.
    shell.model.screen = Screen::ticket;
    shell.model.accessRequestPending = false;
    settle();
    EXPECT_EQ(shell.model.screen.get(), Screen::ticket);
    EXPECT_TRUE(popover().isShown());
    EXPECT_TRUE(shell.notifications.onScreen.empty());
}

TEST_F(Wiring, APinnedPopoverStaysWhenAnotherPanelOpens)
{
    post(orvyShowPopover);
    post(orvyPinPopover);
    // Another panel opening leaves a pinned popover shown, and closes it once it is unpinned.
    shell.panelOpened.receive(QStringLiteral("org.example.other"));
    EXPECT_TRUE(popover().isShown());
    post(orvyUnpinPopover);
    shell.panelOpened.receive(QStringLiteral("org.example.other"));
    EXPECT_FALSE(popover().isShown());
}

TEST_F(Wiring, AViewerWhoStaysFiveSecondsClosesThePopover)
{
    shell.delegate->showPopover(false, Popover::ShownBy::agent);
    shell.model.techViewing = true;
    settle();
    // At 4999 ms the viewer's check has not yet fired; one more millisecond reaches five seconds
    // and the popover closes.
    shell.scheduler.advance(4999ms);
    EXPECT_TRUE(popover().isShown());
    shell.scheduler.advance(1ms);
    EXPECT_FALSE(popover().isShown());

    // One who leaves within the five seconds leaves the popover open.
    shell.model.techViewing = false;
    settle();
    shell.delegate->showPopover(false, Popover::ShownBy::agent);
    shell.model.techViewing = true;
    settle();
    shell.scheduler.advance(2s);
    // The viewer leaves after 2 s. Three more seconds reach the five-second mark, and the popover
    // is still shown, so leaving cancels the pending close.
    shell.model.techViewing = false;
    settle();
    shell.scheduler.advance(3s);
    EXPECT_TRUE(popover().isShown());
}

TEST_F(Wiring, ANewToastReplacesTheOldAndTheOldestTimerTakesTheCurrentOne)
{
    post(orvyChatIncoming);
    ASSERT_TRUE(toast());
    EXPECT_EQ(toast()->text(), "Your IT team: New message");
    EXPECT_TRUE(toast()->isVisible());

    // Five seconds later a second one replaces it; the first one's timer takes it away two seconds on.
    shell.scheduler.advance(5s);
    const QString longText = QString(100, QLatin1Char('x'));
    post(orvyChatIncoming, longText);
    ASSERT_TRUE(toast());
    // The text is cut to 80 characters including the prefix. "Your IT team: " takes 14, so 66 of
    // the 100 x's remain.
    EXPECT_EQ(toast()->text(), ("Your IT team: " + longText).left(80));
    // Seven seconds after the first post, the first toast's timer removes whichever toast is
    // current, here the second one.
    shell.scheduler.advance(2s);
    EXPECT_FALSE(toast());
    shell.scheduler.advance(10s); // the second one's timer finds nothing to take away
    EXPECT_FALSE(toast());
}

// The pill lies where the toast does and holds its message: however it comes back, the toast goes for good.
TEST_F(Wiring, ThePillTakesTheToastAwayWhateverShowsIt)
{
    // Four ways the pill can come back, each run in the same toast situation by the loop below.
    const std::pair<const char*, std::function<void()>> showings[] = {
        { "a viewer connects",
            [&] {
                shell.model.techViewing = true;
                post(orvyViewerConnected, true);
            } },
        { "a poll ensures the pill",
            [&] {
                shell.model.sessionWoundDown = false;
                post(orvyEnsurePill, true);
            } },
        { "the technician connects again", [&] { post(orvyTechConnected, true); } },
        { "the session ends",
            [&] {
                shell.model.sessionEndedBy = QStringLiteral("Sam");
                settle();
            } },
    };
    for (const auto& [what, showPill] : showings) {
        // The technician stayed 30 s without viewing: the pill went.
        enter({ .techConnected = true, .sessionWoundDown = true });
        post(orvyHidePill);
        post(orvyChatIncoming, QStringLiteral("Can you open Settings?"));
        ASSERT_TRUE(toast()) << what;

        // Three seconds in, before the toast's own timer, the pill comes back and must take the
        // toast with it.
        shell.scheduler.advance(3s);
        showPill();
        EXPECT_TRUE(shell.panels.pillShown()) << what;
        EXPECT_FALSE(toast()) << what;
        shell.scheduler.advance(10s); // the toast's own timer has run
        EXPECT_FALSE(toast()) << what;
    }
}

TEST(ChatToastText, CutsAtCharactersNeverInsideOne)
{
    // The count is of characters as the reader sees them. A character made of several code points
    // is kept whole or dropped whole, never split, and empty text gives empty text.
    const QString family = QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7");
    struct Case {
        QString text;
        int count;
        QString expected;
    } cases[] = {
        { "short", 80, "short" },
        { "abcdef", 3, "abc" },
        { "ab" + family + "cd", 3, "ab" + family }, // one character of three code points
        { QString::fromUtf8("e\xCC\x81xyz"), 1, QString::fromUtf8("e\xCC\x81") },
        { {}, 80, {} },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChatToast::firstCharacters(c.text, c.count), c.expected) << c.text.toStdString();
}

TEST(ChatToastPlacement, TopCentreEightBelowTheUsableArea)
{
    // The x position centres the toast: (1024 - 300) / 2 = 362. The y position is 8 below the
    // area's top at 28, giving 36.
    EXPECT_EQ(ChatToast::placement(QSize(300, 34), QRect(0, 28, 1024, 740)), QPoint(362, 36));
    // On an area offset to 1920, (1280 - 301) / 2 = 489.5 is rounded down to 489, and y is 0 + 8.
    EXPECT_EQ(ChatToast::placement(QSize(301, 34), QRect(1920, 0, 1280, 1024)), QPoint(1920 + 489, 8));
}

TEST_F(Wiring, AnswersToOurNotificationsDoWhatTheUserChose)
{
    const std::optional<QString> restart = QStringLiteral("orvy.restart");

    UserNotificationRequest request = requestLeftUnanswered();
    shell.panels.calls.clear();
    // The default action of a request notification shows the pill.
    shell.notifications.respondTo(request, UserNotificationCenter::defaultActionIdentifier);
    settle();
    EXPECT_EQ(shell.panels.calls, Calls { "chatPill.show" });
    shell.notifications.respondTo(request, "orvy.access.approve");
    // The approval reaches the backend only once the event loop runs, not inside respondTo.
    EXPECT_EQ(backendCalls("/agent/support-approve/"), 0) << "started after the answer, not within it";
    settle();
    EXPECT_EQ(backendCalls("/agent/support-approve/"), 1);
    endRequest();
    request = requestLeftUnanswered();
    shell.notifications.respondTo(request, "orvy.access.decline");
    settle();
    EXPECT_EQ(backendCalls("/agent/support-deny/"), 1);
    endRequest();

    // "Later" stores the snooze date, which the schedule test reads under the same key.
    shell.notifications.respond({ "orvy.restart.nudge", restart, "orvy.restart.later" });
    EXPECT_TRUE(shell.defaults.date("restartNudgeSnoozedAt"));
    shell.notifications.respond({ "orvy.restart.nudge", restart, "orvy.restart.now" });
    ASSERT_EQ(shell.restarter.requests(), 1);
    // A failed restart leaves an error in the model, which the next opening of the restart page
    // must clear.
    shell.restarter.answer({ RestartResult::Outcome::failed, QStringLiteral("no") });
    settle();
    ASSERT_TRUE(shell.model.restartError.get());
    popover().performClose();
    shell.notifications.respond({ "orvy.restart.nudge", restart, UserNotificationCenter::defaultActionIdentifier });
    settle();
    EXPECT_EQ(shell.model.screen.get(), Screen::restart);
    EXPECT_FALSE(shell.model.restartError.get()) << "no old error on the restart page";
    EXPECT_TRUE(popover().isShown());

    // "Connected while you were away" opens the popover, where the session can be ended.
    popover().performClose();
    // The away notification has no category, so it has no buttons; its default action opens the
    // popover.
    post(orvyConnectedWhileAway);
    ASSERT_EQ(shell.notifications.addedCount("orvy.access.away"), 1);
    const UserNotificationRequest& away = shell.notifications.added.back();
    EXPECT_FALSE(away.category);
    EXPECT_EQ(away.title, "Your IT team connected to help");
    EXPECT_EQ(away.body,
        "Your computer had not been used for a few minutes, so they connected without asking. You can end the session at "
        "any time from Orvy Help.");
    shell.notifications.respond({ "orvy.access.away", std::nullopt, UserNotificationCenter::defaultActionIdentifier });
    EXPECT_TRUE(popover().isShown());
}

TEST_F(Wiring, AButtonOfAnyNotificationOfTheWaitingRequestAnswersItOnceOneOfAnEndedRequestDoesNothing)
{
    // Posted, withdrawn while the popover shows the request, posted again: the server may still show the first.
    const UserNotificationRequest first = requestLeftUnanswered();
    shell.statusItem.click();
    settle();
    ASSERT_FALSE(shell.notifications.onScreen.contains("orvy.access.request"));
    // Closing adds a second notification for the same request, while the fake server still keeps
    // the first; the count is 2.
    popover().performClose();
    settle();
    ASSERT_EQ(shell.notifications.addedCount("orvy.access.request"), 2);
    const UserNotificationRequest second = shell.notifications.added.back();

    shell.notifications.respondTo(first, "orvy.access.approve");
    settle();
    EXPECT_EQ(backendCalls("/agent/support-approve/"), 1);
    // Answered: another of its notifications asks nothing more, while the answer is on its way too.
    shell.notifications.respondTo(second, "orvy.access.decline");
    shell.notifications.respondTo(second, "orvy.access.approve");
    settle();
    EXPECT_EQ(backendCalls("/agent/support-deny/"), 0);
    EXPECT_EQ(backendCalls("/agent/support-approve/"), 1);

    // Ended, and a new request waits: the old request's notifications do nothing, its own answer it.
    endRequest();
    const UserNotificationRequest next = requestLeftUnanswered();
    shell.panels.calls.clear();
    // Every button of the ended request's notifications, the default action included, does
    // nothing; at 733 the default action showed the pill, and here the log stays empty.
    for (const QString& action : { QStringLiteral("orvy.access.approve"), QStringLiteral("orvy.access.decline"),
             UserNotificationCenter::defaultActionIdentifier }) {
        shell.notifications.respondTo(first, action);
        shell.notifications.respondTo(second, action);
    }
    settle();
    EXPECT_EQ(backendCalls("/agent/support-approve/"), 1);
    EXPECT_EQ(backendCalls("/agent/support-deny/"), 0);
    EXPECT_TRUE(shell.panels.calls.empty());
    EXPECT_TRUE(traceLog().contains("notification action orvy.access.approve of an access request that has ended: ignored"));
    shell.notifications.respondTo(next, "orvy.access.decline");
    settle();
    EXPECT_EQ(backendCalls("/agent/support-deny/"), 1);

    // With no request waiting at all, nothing either.
    endRequest();
    // With no request waiting, an approval changes nothing, and the approval count stays at 1.
    shell.notifications.respondTo(next, "orvy.access.approve");
    settle();
    EXPECT_EQ(backendCalls("/agent/support-approve/"), 1);
}

TEST_F(Wiring, TheCategoriesAreRegisteredAtLaunchWithTheirButtons)
{
    using Buttons = std::vector<std::pair<QString, QString>>;
    // Compared as a vector, so the order of the categories and of their buttons is part of the
    // expectation.
    const std::vector<std::pair<QString, Buttons>> expected {
        { "orvy.restart", { { "orvy.restart.now", "Restart now" }, { "orvy.restart.later", "Remind me tomorrow" } } },
        { "orvy.access", { { "orvy.access.approve", "Allow" }, { "orvy.access.decline", "Not now" } } },
    };
    std::vector<std::pair<QString, Buttons>> registered;
    for (const UserNotificationCategory& category : shell.notifications.categories) {
        Buttons buttons;
        for (const UserNotificationAction& action : category.actions)
            buttons.emplace_back(action.identifier, action.title);
        registered.emplace_back(category.identifier, buttons);
    }
    EXPECT_EQ(registered, expected);
    // Authorisation is asked for once at launch.
    EXPECT_EQ(shell.notifications.authorizationRequests, 1);
}

// The restart nudge's schedule, each case on a shell of its own whose clock starts at `now` (UTC is the
// shell's calendar here). 2026-03-09 is a Monday.
TEST(RestartNudge, PostsOnlyOnWorkingHoursAfterTwentyTwoQuietHours)
{
    // Dates in one fixed month, all in UTC, so the weekday and hour rules are checked without a
    // local time zone.
    const auto at = [](int day, int hour, int minute = 0) {
        return QDateTime(QDate(2026, 3, day), QTime(hour, minute), Qt::UTC);
    };
    const QDateTime monday10 = at(9, 10);
    struct Case {
        const char* what;
        QDateTime now;
        // 12.7 days is why a posted nudge's body says 12 days; 9.99 days is too few.
        double uptimeDays = 12.7;
        Screen screen = Screen::home;
        bool authorised = true;
        std::optional<QString> key;
        // A negative value places the stored date in the future.
        qint64 secondsAgo = 0;
        QVariant notADate; // stored under `key` instead of a date
        bool posts;
    } cases[] = {
        { .what = "working hours", .now = monday10, .posts = true },
        { .what = "nine days up", .now = monday10, .uptimeDays = 9.99, .posts = false },
        { .what = "live page", .now = monday10, .screen = Screen::live, .posts = false },
        { .what = "not authorised", .now = monday10, .authorised = false, .posts = false },
        { .what = "Saturday", .now = at(14, 10), .posts = false },
        { .what = "Sunday", .now = at(15, 10), .posts = false },
        { .what = "Friday", .now = at(13, 16, 59), .posts = true },
        { .what = "08:59", .now = at(10, 8, 59), .posts = false },
        { .what = "09:00", .now = at(10, 9, 0), .posts = true },
        { .what = "16:59", .now = at(10, 16, 59), .posts = true },
        { .what = "17:00", .now = at(10, 17, 0), .posts = false },
        { .what = "nudged 22 h less a second ago", .now = monday10, .key = "restartNudgedAt", .secondsAgo = 79199, .posts = false },
        { .what = "nudged 22 h ago", .now = monday10, .key = "restartNudgedAt", .secondsAgo = 79200, .posts = true },
        { .what = "snoozed within", .now = monday10, .key = "restartNudgeSnoozedAt", .secondsAgo = 3600, .posts = false },
        { .what = "snoozed beyond", .now = monday10, .key = "restartNudgeSnoozedAt", .secondsAgo = 80000, .posts = true },
        { .what = "restart asked within", .now = monday10, .key = "restartRequestedAt", .secondsAgo = 60, .posts = false },
        { .what = "restart asked beyond", .now = monday10, .key = "restartRequestedAt", .secondsAgo = 90000, .posts = true },
        { .what = "a date in the future", .now = monday10, .key = "restartNudgedAt", .secondsAgo = -3600, .posts = false },
        { .what = "not a date", .now = monday10, .key = "restartNudgedAt", .notADate = QStringLiteral("yesterday"),
            .posts = true },
    };
    for (const Case& c : cases) {
        // The first check runs 120 s after launch.
        ShellHarness shell;
        shell.writeValidConfig();
        // Moves the shell's clock so that launch happens 120 s before `now`; the first check then
        // runs exactly at `now`.
        shell.scheduler.advance(std::chrono::milliseconds(c.now.toMSecsSinceEpoch() - 120'000
            - shell.scheduler.now().toMSecsSinceEpoch()));
        // Uptime is in seconds: 12.7 × 86400 = 1,097,280.
        shell.system.uptime = c.uptimeDays * 86400;
        shell.notifications.authorised = c.authorised;
        // A value that is not a date is stored as is and counts as no date, so the nudge still
        // posts.
        if (c.key && c.notADate.isValid())
            shell.defaults.setValue(*c.key, c.notADate);
        else if (c.key)
            shell.defaults.setDate(*c.key, c.now.addSecs(-c.secondsAgo));
        shell.launch();
        // Set after launch, so the first check sees the page the case asks for.
        shell.model.screen = c.screen;
        shell.scheduler.advance(120s);
        // Guards the clock arithmetic above; a wrong offset would move the check outside the
        // intended hour.
        ASSERT_EQ(shell.scheduler.now(), c.now) << c.what;
        ASSERT_EQ(shell.notifications.addedCount("orvy.restart.nudge"), c.posts ? 1 : 0) << c.what;
        if (!c.posts)
            continue;
        const UserNotificationRequest& nudge = shell.notifications.added.back();
        EXPECT_EQ(nudge.category, std::optional<QString>("orvy.restart"));
        EXPECT_EQ(nudge.title, "Your computer deserves a quick restart");
        EXPECT_EQ(nudge.body, "It has been running for 12 days. A restart keeps it fast and secure and takes about a "
                              "minute. Your apps will ask you to save first.");
        // Posting stamps the time of the nudge, which the next checks measure their 22 quiet hours
        // from.
        EXPECT_EQ(shell.defaults.date("restartNudgedAt"), c.now);
    }
}

TEST(RestartNudge, ChecksEveryHalfHourAndNudgesAtMostOnceInTwentyTwoHours)
{
    // With no clock moved, the harness starts on Monday at 10:00.
    ShellHarness shell; // Monday 10:00
    shell.system.uptime = 30 * 86400;
    // Without authorisation the first check posts nothing and asks again, making two requests.
    shell.notifications.authorised = false;
    shell.launch();
    shell.scheduler.advance(120s);
    EXPECT_EQ(shell.notifications.authorizationRequests, 2) << "the launch's and the first check's";
    shell.notifications.authorised = true; // the next check asks again
    // Checks fall on the half hour after launch, so the 10:30 check posts the nudge.
    shell.scheduler.advance(1800s - 120s);
    EXPECT_EQ(shell.notifications.addedCount("orvy.restart.nudge"), 1);
    // 21 hours on, Tuesday 07:30, less than 22 hours have passed.
    shell.scheduler.advance(21h);
    EXPECT_EQ(shell.notifications.addedCount("orvy.restart.nudge"), 1);
    // Tuesday's first check in working hours, 09:00, is 22.5 hours after the nudge.
    shell.scheduler.advance(2h);
    EXPECT_EQ(shell.notifications.addedCount("orvy.restart.nudge"), 2);
}

} // namespace

namespace {

TEST(ConnectedBannerLook, InkCapsuleWithTheMintDotTheEyeAndOneLine)
{
    // On a light desktop, once short and once at the longest a toast gets.
    QWidget desktop;
    desktop.setAutoFillBackground(true);
    QPalette colours = desktop.palette();
    colours.setColor(QPalette::Window, QColor(236, 239, 241));
    desktop.setPalette(colours);
    auto* column = new QVBoxLayout(&desktop);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    auto* shortBanner = new ConnectedBanner(QStringLiteral("Your IT team: Thanks, I can see it now"));
    column->addWidget(shortBanner, 0, Qt::AlignHCenter);
    // Cut at maxCharacters, the longest text a toast shows.
    column->addWidget(new ConnectedBanner(ChatToast::firstCharacters(
                          QStringLiteral("Your IT team: I am restarting the print spooler, your documents will come "
                                         "out in a minute or two"),
                          ChatToast::maxCharacters)),
        0, Qt::AlignHCenter);
    // Saves the desktop widget as a screen image on this background colour, then samples it.
    const QImage image = orvyui::saveScreen(desktop, QStringLiteral("shell-chat-toast"), 0, QColor(236, 239, 241));

    // 16 points of padding to the 9-point dot, vertically centred; the capsule's ink around it.
    const QPoint origin = shortBanner->mapTo(&desktop, QPoint(0, 0));
    const qreal middle = origin.y() + shortBanner->height() / 2.0;
    // The dot's centre lies 16 points of padding plus half of 9 from the banner's left edge, on
    // its vertical middle.
    EXPECT_TRUE(orvyui::sameColor(orvyui::pixelAt(image, origin.x() + 16 + 4.5, middle), Orvy::mintDark, 6));
    // At 12 points in, inside the padding and left of the dot, the pixel must be the capsule's
    // ink.
    const QColor ink = orvyui::pixelAt(image, origin.x() + 12, middle);
    EXPECT_TRUE(orvyui::sameColor(ink, Orvy::ink, 14)) << ink.name().toStdString();
    EXPECT_GE(shortBanner->height(), 9 + 9 + 12);
}

} // namespace
