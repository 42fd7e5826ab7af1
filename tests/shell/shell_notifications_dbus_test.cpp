// The shell's notifications against a notification server on a private session bus (dbusmock's
// notification daemon): what each request sends, what each answer does, the request taken away when
// it clears and kept off the screen while the popover shows it, a server without buttons, and no server
// at all; and against desktops' own servers: one that expires every notification of the default expiry,
// and one without buttons.
#include "DesktopShell.h" // the program's application object, on the test desktop
#include "ShellHarness.h"
#include "fakes/DBusMock.h"
#include "fakes/FakeUserDefaults.h"

#include "orvytest/DBusDaemon.h"
#include "orvytest/SkipOrFail.h"
#include "orvytest/TraceFile.h"
#include "orvytest/Xvfb.h"
#include "platform/UserNotificationCenter.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QFile>

#include <filesystem>
#include <map>
#include <memory>

using namespace std::chrono_literals;

namespace {

const QString notifications = QStringLiteral("org.freedesktop.Notifications");
const QString notificationsPath = QStringLiteral("/org/freedesktop/Notifications");

// One Notify call as the server received it.
struct Notified {
    QString appName;
    uint replacesId = 0;
    QString icon;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    int expireTimeout = 0;
};

// The program that plays the notification server.
struct ServerProgram {
    std::vector<std::string> command;
    std::map<std::string, std::string> env;
    bool needsDisplay = false;
};

ServerProgram dbusMock(const std::string& capabilities)
{
    return { { "/usr/bin/python3", "-m", "dbusmock", "--template", "notification_daemon", "-p",
        "{\"capabilities\": \"" + capabilities + "\"}" },
        {} };
}

// MATE's server, which expires a notification of the default expiry whatever its urgency (as lxqt-notificationd
// and notification-daemon do), with its built-in settings whatever the user's say.
const std::string mateServerPath = "/usr/lib/mate-notification-daemon/mate-notification-daemon";
ServerProgram mateServer()
{
    return { { mateServerPath }, { { "GSETTINGS_BACKEND", "memory" } }, true };
}

// A server without buttons that shows a never-expiring notification as a dialog, which it numbers 0: nothing can
// close it.
const std::string notifyOsdPath = "/usr/lib/x86_64-linux-gnu/notify-osd";
ServerProgram notifyOsd()
{
    return { { notifyOsdPath }, { { "GSETTINGS_BACKEND", "memory" } }, true };
}

// A shell whose notifications go to a private bus, with or without a server there. The shell plays the
// agent's process: it can end without a word, as when killed, and a new one start with the same settings.
class NotificationServer {
public:
    // `program`: none starts no server.
    explicit NotificationServer(std::optional<ServerProgram> program)
        : program_(std::move(program))
    {
        EXPECT_TRUE(bus.ok());
        if (program_ && program_->needsDisplay) {
            display = std::make_unique<orvytest::Xvfb>();
            EXPECT_TRUE(display->ok());
        }
        if (program_)
            startServer();
        startAgent();
    }
    ~NotificationServer()
    {
        killAgent();
        serverProcess.reset();
        QDBusConnection::disconnectFromBus(connectionName);
    }

    void startAgent()
    {
        center = std::make_unique<FreedesktopNotificationCenter>(
            QStringLiteral("Orvy Help"), QStringLiteral("com.corvane.orvysupport"), settings, connection, 10s);
        shell = std::make_unique<ShellHarness>(QStringLiteral("1.0.0"), false, center.get());
        shell->writeValidConfig();
    }
    // Nothing is closed or said on the way out.
    void killAgent()
    {
        shell.reset();
        center.reset();
    }
    // The server ends and a new one takes the name; it numbers its notifications from 1 again.
    void restartServer()
    {
        serverProcess.reset();
        ASSERT_TRUE(pumpUntil([&] { return !connection.interface()->isServiceRegistered(notifications).value(); }));
        startServer();
    }

    // A second server takes the name while the first still runs: the first is handed back, still
    // running, to be stopped by the caller.
    std::unique_ptr<orvytest::ChildProcess> takeOverServer()
    {
        auto first = std::move(serverProcess);
        startServer();
        return first;
    }
    QString serverOwner() { return connection.interface()->serviceOwner(notifications).value(); }

    QDBusMessage callMock(const QString& method, const QVariantList& arguments)
    {
        const QDBusMessage reply = callDBusMock(connection, notifications, notificationsPath, method, arguments);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        return reply;
    }
    // The arguments of every call of `method` the server received, oldest first.
    std::vector<QVariantList> calls(const QString& method)
    {
        return dbusMockCalls(callMock(QStringLiteral("GetMethodCalls"), { method }));
    }
    std::vector<Notified> notified()
    {
        std::vector<Notified> result;
        for (const QVariantList& a : calls(QStringLiteral("Notify"))) {
            result.push_back({ a.value(0).toString(), a.value(1).toUInt(), a.value(2).toString(), a.value(3).toString(),
                a.value(4).toString(), a.value(5).toStringList(), qdbus_cast<QVariantMap>(a.value(6)),
                a.value(7).toInt() });
        }
        return result;
    }
    // The server's id for the nth notification (1, 2, ...): the mock counts up from 1.
    void invokeAction(uint id, const QString& action)
    {
        callMock(QStringLiteral("EmitSignal"),
            { notifications, QStringLiteral("ActionInvoked"), QStringLiteral("us"), QVariantList { id, action } });
    }
    int backendCalls(const QString& path) const
    {
        return int(std::count_if(shell->backend.calls.begin(), shell->backend.calls.end(),
            [&](const auto& call) { return call.path == path; }));
    }

    // Another application's notification, straight to the server; answers its id.
    uint notifyAsAnotherApplication()
    {
        auto message = QDBusMessage::createMethodCall(notifications, notificationsPath, notifications, QStringLiteral("Notify"));
        message << QStringLiteral("Notes") << 0u << QString() << QStringLiteral("Reminder") << QString() << QStringList()
                << QVariantMap() << -1;
        const QDBusMessage reply = connection.call(message, QDBus::Block, 10000);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        return reply.arguments().value(0).toUInt();
    }

    orvytest::DBusDaemon bus;
    std::optional<ServerProgram> program_;
    std::unique_ptr<orvytest::Xvfb> display; // for a server that shows its notifications
    std::unique_ptr<orvytest::ChildProcess> serverProcess;
    QString connectionName = QStringLiteral("shell-notifications-%1").arg(quintptr(this));
    QDBusConnection connection = QDBusConnection::connectToBus(QString::fromStdString(bus.address()), connectionName);
    FakeUserDefaults settings; // the user's, outliving the agent's processes
    std::unique_ptr<FreedesktopNotificationCenter> center;
    std::unique_ptr<ShellHarness> shell;

private:
    // Returns once the new server owns the name (dbusmock takes it from any owner that lets it go).
    void startServer()
    {
        const QString before = serverOwner();
        orvytest::ChildProcess::Options options;
        options.env = program_->env;
        options.env["DBUS_SESSION_BUS_ADDRESS"] = bus.address();
        if (display)
            options.env["DISPLAY"] = display->display();
        options.stdoutPath = "/dev/null";
        serverProcess = std::make_unique<orvytest::ChildProcess>(program_->command, options);
        EXPECT_TRUE(orvytest::waitFor([&] {
            const QString owner = serverOwner();
            return !owner.isEmpty() && owner != before;
        }));
    }
};

// A technician's request that the user leaves unanswered in the popover: it asks, and the user closes it.
void requestLeftUnanswered(ShellHarness& shell)
{
    shell.model.accessRequestPending = true;
    settle();
    shell.popover().performClose();
}

TEST(ShellNotifications, TheThreeRequestsReachTheServerWithTheirTextsButtonsAndSound)
{
    NotificationServer server(dbusMock("body actions"));
    ShellHarness& shell = *server.shell;
    shell.system.uptime = 12.9 * 86400;
    shell.launch();
    shell.model.session = SessionInfo { .status = QStringLiteral("pending"), .engineer_name = QStringLiteral("Sam") };
    requestLeftUnanswered(shell);
    ASSERT_TRUE(pumpUntil([&] { return server.notified().size() == 1; }));
    shell.model.notifications().post(orvyConnectedWhileAway);
    ASSERT_TRUE(pumpUntil([&] { return server.notified().size() == 2; }));
    shell.model.screen = Screen::home;
    shell.scheduler.advance(120s); // Monday 10:02: the restart nudge
    ASSERT_TRUE(pumpUntil([&] { return server.notified().size() == 3; }));

    const std::vector<Notified> sent = server.notified();
    struct Expected {
        QString summary;
        QString body;
        QStringList actions;
    } expected[] = {
        { "Sam would like to help on your computer",
            "They are asking to see your screen and help. Choose Allow to let them in.",
            { "default", "", "orvy.access.approve", "Allow", "orvy.access.decline", "Not now" } },
        { "Your IT team connected to help",
            "Your computer had not been used for a few minutes, so they connected without asking. You can end the session "
            "at any time from Orvy Help.",
            { "default", "" } },
        { "Your computer deserves a quick restart",
            "It has been running for 12 days. A restart keeps it fast and secure and takes about a minute. Your apps "
            "will ask you to save first.",
            { "default", "", "orvy.restart.now", "Restart now", "orvy.restart.later", "Remind me tomorrow" } },
    };
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(sent[i].appName, "Orvy Help");
        EXPECT_EQ(sent[i].replacesId, 0u);
        EXPECT_EQ(sent[i].icon, "com.corvane.orvysupport");
        EXPECT_EQ(sent[i].summary, expected[i].summary);
        EXPECT_EQ(sent[i].body, expected[i].body);
        EXPECT_EQ(sent[i].actions, expected[i].actions);
        EXPECT_EQ(sent[i].hints.value("sound-name").toString(), "message");
        EXPECT_EQ(sent[i].hints.value("desktop-entry").toString(), "com.corvane.orvysupport");
    }
}

TEST(ShellNotifications, AnswersFromTheServerActOnlyOnOurOwnNotifications)
{
    NotificationServer server(dbusMock("body actions"));
    ShellHarness& shell = *server.shell;
    shell.launch();
    shell.model.notifications().post(orvyConnectedWhileAway);
    requestLeftUnanswered(shell);
    ASSERT_TRUE(pumpUntil([&] {
        return server.center->serverId("orvy.access.request") && server.center->serverId("orvy.access.away");
    }));
    const uint id = *server.center->serverId("orvy.access.request");
    const uint away = *server.center->serverId("orvy.access.away");
    shell.panels.calls.clear();

    // Another application's notification, and another client of the bus posing as the server: nothing.
    server.invokeAction(id + 41, QStringLiteral("orvy.access.approve"));
    const QString forgerName = server.connectionName + QStringLiteral("-forger");
    {
        QDBusConnection forger = QDBusConnection::connectToBus(QString::fromStdString(server.bus.address()), forgerName);
        auto forged = QDBusMessage::createSignal(notificationsPath, notifications, QStringLiteral("ActionInvoked"));
        forged << id << QStringLiteral("orvy.access.approve");
        EXPECT_TRUE(forger.send(forged));
        forger.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
            QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")));
    }
    QDBusConnection::disconnectFromBus(forgerName);

    // A click on the request itself brings up the pill.
    server.invokeAction(id, QStringLiteral("default"));
    ASSERT_TRUE(pumpUntil([&] { return !shell.panels.calls.empty(); }));
    EXPECT_EQ(shell.panels.calls, std::vector<std::string> { "chatPill.show" });
    EXPECT_EQ(server.backendCalls("/agent/support-approve/"), 0);

    server.invokeAction(id, QStringLiteral("orvy.access.approve"));
    ASSERT_TRUE(pumpUntil([&] { return server.backendCalls("/agent/support-approve/") == 1; }));

    // The request clears: its notification is closed at the server, and a late answer to it does nothing.
    shell.model.accessRequestPending = false;
    ASSERT_TRUE(pumpUntil([&] { return server.calls(QStringLiteral("CloseNotification")).size() == 1; }));
    EXPECT_EQ(server.calls(QStringLiteral("CloseNotification"))[0].value(0).toUInt(), id);
    server.invokeAction(id, QStringLiteral("orvy.access.approve"));
    server.invokeAction(id, QStringLiteral("orvy.access.decline"));
    // Signals arrive in order: once the click on the other notification has opened the popover, the late
    // answers have been seen too.
    server.invokeAction(away, QStringLiteral("default"));
    ASSERT_TRUE(pumpUntil([&] { return shell.popover().isShown(); }));
    EXPECT_EQ(server.backendCalls("/agent/support-approve/"), 1);
    EXPECT_EQ(server.backendCalls("/agent/support-deny/"), 0);
}

TEST(ShellNotifications, AllowOnANotificationTheAgentWithdrewAnswersTheRequestWhileItWaitsAndNeverAfter)
{
    orvytest::TraceFile trace;
    NotificationServer server(dbusMock("body actions"));
    ShellHarness& shell = *server.shell;
    shell.launch();
    const auto closed = [&] { return server.calls(QStringLiteral("CloseNotification")).size(); };

    // Posted; withdrawn when the popover shows the request again (the server says it closed it, and a
    // server such as notification-daemon leaves it on screen); posted again when the popover closes.
    requestLeftUnanswered(shell);
    ASSERT_TRUE(pumpUntil([&] { return server.center->serverId("orvy.access.request").has_value(); }));
    const uint first = *server.center->serverId("orvy.access.request");
    shell.statusItem.click();
    ASSERT_TRUE(pumpUntil([&] { return closed() == 1; }));
    shell.popover().performClose();
    ASSERT_TRUE(pumpUntil([&] { return server.center->serverId("orvy.access.request").value_or(first) != first; }));
    const uint second = *server.center->serverId("orvy.access.request");

    // Allow on the first: the request is approved, once.
    server.invokeAction(first, QStringLiteral("orvy.access.approve"));
    ASSERT_TRUE(pumpUntil([&] { return server.backendCalls("/agent/support-approve/") == 1; }));

    // The request ends and another waits: the notifications of the first do nothing, those of the new one
    // answer it. Signals arrive in order: once the new one's Not now is seen, so are the others.
    shell.model.accessRequestPending = false;
    ASSERT_TRUE(pumpUntil([&] { return closed() == 2; }));
    requestLeftUnanswered(shell);
    ASSERT_TRUE(pumpUntil([&] { return server.center->serverId("orvy.access.request").has_value(); }));
    const uint next = *server.center->serverId("orvy.access.request");
    server.invokeAction(second, QStringLiteral("orvy.access.approve"));
    server.invokeAction(first, QStringLiteral("orvy.access.decline"));
    server.invokeAction(next, QStringLiteral("orvy.access.decline"));
    ASSERT_TRUE(pumpUntil([&] { return server.backendCalls("/agent/support-deny/") == 1; }));
    EXPECT_EQ(server.backendCalls("/agent/support-approve/"), 1);
    const QString traced = QString::fromStdString(trace.text());
    EXPECT_TRUE(traced.contains("notification action orvy.access.approve of an access request that has ended: ignored"));
    EXPECT_TRUE(traced.contains("notification action orvy.access.decline of an access request that has ended: ignored"));
}

TEST(ShellNotifications, ARequestWithdrawnBeforeTheServerAnswersNeverStaysOnScreen)
{
    NotificationServer server(dbusMock("body actions"));
    ShellHarness& shell = *server.shell;
    shell.launch();
    requestLeftUnanswered(shell);
    settle(); // the request is on its way to the server
    shell.model.accessRequestPending = false;
    settle();
    // The away notification, posted after, is a marker that the server has answered everything before it.
    shell.model.notifications().post(orvyConnectedWhileAway);
    ASSERT_TRUE(pumpUntil([&] { return server.center->serverId("orvy.access.away").has_value(); }));
    const size_t notified = server.notified().size();
    EXPECT_EQ(server.calls(QStringLiteral("CloseNotification")).size(), notified - 1) << "shown only to be closed";
    EXPECT_FALSE(server.center->serverId("orvy.access.request"));
}

TEST(ShellNotifications, APostAgainReplacesItsOwnAndALaterProcessTakesDownWhatAKilledOneLeft)
{
    NotificationServer server(dbusMock("body actions"));
    server.shell->launch();
    requestLeftUnanswered(*server.shell);
    server.shell->model.notifications().post(orvyConnectedWhileAway);
    ASSERT_TRUE(pumpUntil([&] {
        return server.center->serverId("orvy.access.request") && server.center->serverId("orvy.access.away");
    }));
    const uint request = *server.center->serverId("orvy.access.request");
    const uint away = *server.center->serverId("orvy.access.away");
    // The same notice again takes the place of the one on screen.
    server.shell->model.notifications().post(orvyConnectedWhileAway);
    ASSERT_TRUE(pumpUntil([&] { return server.notified().size() == 3; }));
    EXPECT_EQ(server.notified()[2].replacesId, away);

    server.killAgent();
    server.startAgent();
    server.shell->launch();
    // The request the killed process left, with its buttons that reach nobody, goes at launch.
    ASSERT_TRUE(pumpUntil([&] { return server.calls(QStringLiteral("CloseNotification")).size() == 1; }));
    EXPECT_EQ(server.calls(QStringLiteral("CloseNotification"))[0].value(0).toUInt(), request);
    // Its notice is replaced by the new process's own, whose answers reach the new process.
    server.shell->model.notifications().post(orvyConnectedWhileAway);
    ASSERT_TRUE(pumpUntil([&] { return server.notified().size() == 4; }));
    EXPECT_EQ(server.notified()[3].replacesId, away);
    ASSERT_TRUE(pumpUntil([&] { return server.center->serverId("orvy.access.away") == away; }));
    server.invokeAction(away, QStringLiteral("default"));
    EXPECT_TRUE(pumpUntil([&] { return server.shell->popover().isShown(); }));
}

TEST(ShellNotifications, IdsOfANotificationServerThatWentAreNeverTakenForOurs)
{
    NotificationServer server(dbusMock("body actions"));
    server.shell->launch();
    requestLeftUnanswered(*server.shell);
    ASSERT_TRUE(pumpUntil([&] { return server.center->serverId("orvy.access.request").has_value(); }));
    const uint request = *server.center->serverId("orvy.access.request");

    // Withdrawn while the popover shows it and posted again: the server may still show the first as well.
    server.shell->statusItem.click();
    ASSERT_TRUE(pumpUntil([&] { return server.calls(QStringLiteral("CloseNotification")).size() == 1; }));
    server.shell->popover().performClose();
    ASSERT_TRUE(pumpUntil([&] { return server.center->serverId("orvy.access.request").value_or(request) != request; }));
    const uint postedAgain = *server.center->serverId("orvy.access.request");

    // While the agent runs and the request still waits: the new server gives our old ids to another application.
    server.restartServer();
    ASSERT_EQ(server.notifyAsAnotherApplication(), request);
    ASSERT_EQ(server.notifyAsAnotherApplication(), postedAgain);
    ASSERT_TRUE(pumpUntil([&] { return !server.center->serverId("orvy.access.request"); }));
    server.invokeAction(request, QStringLiteral("orvy.access.approve"));
    server.invokeAction(postedAgain, QStringLiteral("orvy.access.approve"));
    // The away notice is a marker: once its click has opened the popover, everything before has been seen.
    server.shell->model.notifications().post(orvyConnectedWhileAway);
    ASSERT_TRUE(pumpUntil([&] { return server.center->serverId("orvy.access.away").has_value(); }));
    server.invokeAction(*server.center->serverId("orvy.access.away"), QStringLiteral("default"));
    ASSERT_TRUE(pumpUntil([&] { return server.shell->popover().isShown(); }));
    EXPECT_EQ(server.backendCalls("/agent/support-approve/"), 0);
    server.shell->model.accessRequestPending = false;
    settle();
    EXPECT_TRUE(server.calls(QStringLiteral("CloseNotification")).empty());

    // While the agent is down: a later process leaves the other application's notification alone.
    requestLeftUnanswered(*server.shell);
    ASSERT_TRUE(pumpUntil([&] { return server.center->serverId("orvy.access.request").has_value(); }));
    server.killAgent();
    server.restartServer();
    ASSERT_EQ(server.notifyAsAnotherApplication(), 1u);
    ASSERT_EQ(server.notifyAsAnotherApplication(), 2u);
    server.startAgent();
    server.shell->launch();
    server.shell->model.notifications().post(orvyConnectedWhileAway);
    ASSERT_TRUE(pumpUntil([&] { return server.center->serverId("orvy.access.away").has_value(); }));
    EXPECT_TRUE(server.calls(QStringLiteral("CloseNotification")).empty());
    EXPECT_EQ(server.notified().back().replacesId, 0u);
}

TEST(ShellNotifications, AnIdFromAServerThatLostTheNameBeforeAnsweringIsNeverTakenForOurs)
{
    NotificationServer server(dbusMock("body actions"));
    FreedesktopNotificationCenter& center = *server.center;
    const UserNotificationRequest request { QStringLiteral("orvy.test.notice"), std::nullopt, QStringLiteral("Notice"),
        QString() };
    // The first server holds its answer to Notify until let go, then gives an id the next server does not.
    orvytest::TempDir dir;
    const std::string held = dir.path() + "/held";
    const std::string gate = dir.path() + "/gate";
    server.callMock(QStringLiteral("AddMethod"),
        { notifications, QStringLiteral("Notify"), QStringLiteral("susssasa{sv}i"), QStringLiteral("u"),
            dbusMockHoldCode(held, gate) + QStringLiteral("\nret = 41") });
    const QString first = server.serverOwner();
    center.add(request);
    ASSERT_TRUE(pumpUntil([&] { return QFile::exists(QString::fromStdString(held)); }));

    // Another server takes the name; then the first answers.
    const std::unique_ptr<orvytest::ChildProcess> firstServer = server.takeOverServer();
    QFile(QString::fromStdString(gate)).open(QIODevice::WriteOnly);
    // A server answers in order: once it answers this, its answer to Notify is on its way before it.
    ASSERT_EQ(callDBusMock(server.connection, first, notificationsPath, QStringLiteral("ClearCalls"), {}).type(),
        QDBusMessage::ReplyMessage);
    // A notification through the new server is a marker: its answer comes after the first server's.
    center.add({ QStringLiteral("orvy.test.marker"), std::nullopt, QStringLiteral("Marker"), QString() });
    ASSERT_TRUE(pumpUntil([&] { return center.serverId(QStringLiteral("orvy.test.marker")).has_value(); }));
    EXPECT_FALSE(center.serverId(request.identifier));

    // Posted again, it is a new notification at the new server, not the replacement of the other's 41; taken
    // down, only the new server's own id is closed.
    center.add(request);
    ASSERT_TRUE(pumpUntil([&] { return server.notified().size() == 2; }));
    EXPECT_EQ(server.notified()[1].replacesId, 0u);
    ASSERT_TRUE(pumpUntil([&] { return center.serverId(request.identifier).has_value(); }));
    const uint own = *center.serverId(request.identifier);
    center.remove(request.identifier);
    ASSERT_TRUE(pumpUntil([&] { return server.calls(QStringLiteral("CloseNotification")).size() == 1; }));
    EXPECT_EQ(server.calls(QStringLiteral("CloseNotification"))[0].value(0).toUInt(), own);
}

TEST(ShellNotifications, WhileThePopoverShowsTheRequestItsNotificationIsNotOnScreen)
{
    NotificationServer server(dbusMock("body actions"));
    ShellHarness& shell = *server.shell;
    shell.launch();
    // A notice posted after the request is a marker: once the server has it, it has whatever came before.
    const auto serverHasEverythingPosted = [&] {
        shell.model.notifications().post(orvyConnectedWhileAway);
        EXPECT_TRUE(pumpUntil([&] {
            const std::vector<Notified> sent = server.notified();
            return !sent.empty() && sent.back().summary == "Your IT team connected to help";
        }));
    };
    const auto requestsNotified = [&] {
        const std::vector<Notified> sent = server.notified();
        return std::count_if(sent.begin(), sent.end(), [](const Notified& n) { return n.summary.endsWith("on your computer"); });
    };
    const auto closed = [&] { return server.calls(QStringLiteral("CloseNotification")).size(); };

    shell.model.accessRequestPending = true;
    settle();
    ASSERT_TRUE(shell.popover().isShown());
    serverHasEverythingPosted();
    EXPECT_EQ(requestsNotified(), 0) << "a notification over the popover's own request";

    // Closed unanswered: the notification asks, until the popover shows the request again.
    shell.popover().performClose();
    ASSERT_TRUE(pumpUntil([&] { return server.center->serverId("orvy.access.request").has_value(); }));
    const uint id = *server.center->serverId("orvy.access.request");
    EXPECT_EQ(server.notified().back().actions,
        QStringList({ "default", "", "orvy.access.approve", "Allow", "orvy.access.decline", "Not now" }));
    shell.statusItem.click();
    ASSERT_TRUE(pumpUntil([&] { return closed() == 1; }));
    EXPECT_EQ(server.calls(QStringLiteral("CloseNotification"))[0].value(0).toUInt(), id);
    EXPECT_TRUE(shell.popover().isShown());
    serverHasEverythingPosted();
    EXPECT_EQ(requestsNotified(), 1);

    // Answered in the popover: the popover closes and nothing more is posted or left.
    shell.model.accessRequestPending = false;
    settle();
    EXPECT_FALSE(shell.popover().isShown());
    serverHasEverythingPosted();
    EXPECT_EQ(requestsNotified(), 1);
    EXPECT_FALSE(server.center->serverId("orvy.access.request"));
}

TEST(ShellNotifications, AServerWithoutButtonsGetsTheTextsTheDefaultExpiryAndNoWordOfAButtonItLacks)
{
    NotificationServer server(dbusMock("body"));
    server.shell->launch();
    server.shell->model.notifications().post(orvyConnectedWhileAway);
    ASSERT_TRUE(pumpUntil([&] { return server.notified().size() == 1; }));
    EXPECT_EQ(server.notified()[0].summary, "Your IT team connected to help");
    EXPECT_TRUE(server.notified()[0].actions.isEmpty());

    // A never-expiring request would become a dialog the agent cannot take away, naming an Allow it lacks.
    requestLeftUnanswered(*server.shell);
    ASSERT_TRUE(pumpUntil([&] { return server.notified().size() == 2; }));
    const Notified request = server.notified()[1];
    EXPECT_EQ(request.summary, "Your IT team would like to help on your computer");
    EXPECT_TRUE(request.actions.isEmpty());
    EXPECT_EQ(request.expireTimeout, -1);
    EXPECT_EQ(request.body, "They are asking to see your screen and help. Choose Allow in Orvy Help to let them in.");
}

TEST(ShellNotifications, ADesktopServerWithoutButtonsShowsTheRequestAsANotificationTheAgentCanTakeAway)
{
    if (!std::filesystem::exists(notifyOsdPath))
        return orvytest::skipOrFailUnderCI(notifyOsdPath + " is not installed (scripts/install-deps installs it)");
    NotificationServer server(notifyOsd());
    ShellHarness& shell = *server.shell;
    shell.launch();
    requestLeftUnanswered(shell);
    ASSERT_TRUE(pumpUntil([&] { return server.center->serverId("orvy.access.request").has_value(); }));
    EXPECT_NE(*server.center->serverId("orvy.access.request"), 0u) << "shown as a dialog that nothing closes";
}

TEST(ShellNotifications, WithoutAServerNothingIsPostedAndTheNudgeIsNotRecorded)
{
    NotificationServer server(std::nullopt);
    ShellHarness& shell = *server.shell;
    shell.system.uptime = 30 * 86400;
    shell.launch();
    bool answered = false, granted = true;
    server.center->requestAuthorization([&](bool value) {
        answered = true;
        granted = value;
    });
    ASSERT_TRUE(pumpUntil([&] { return answered; }));
    EXPECT_FALSE(granted);

    shell.model.accessRequestPending = true;
    shell.scheduler.advance(120s);
    for (int round = 0; round < 50; ++round)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(server.center->serverId("orvy.access.request"));
    EXPECT_FALSE(shell.defaults.date("restartNudgedAt"));
    EXPECT_EQ(shell.model.screen.get(), Screen::accessRequest) << "the popover still asks";
}

TEST(ShellNotifications, OnlyTheAccessRequestIsCriticalAndNeverExpiresSoTheServerKeepsItUntilItIsAnsweredOrEnds)
{
    NotificationServer server(dbusMock("body actions"));
    ShellHarness& shell = *server.shell;
    shell.system.uptime = 12.9 * 86400;
    shell.launch();
    requestLeftUnanswered(shell);
    shell.model.notifications().post(orvyConnectedWhileAway);
    shell.scheduler.advance(120s); // Monday 10:02: the restart nudge
    ASSERT_TRUE(pumpUntil([&] { return server.notified().size() == 3; }));
    for (const Notified& sent : server.notified()) {
        SCOPED_TRACE(sent.summary.toStdString());
        const bool accessRequest = sent.summary.endsWith(QStringLiteral("would like to help on your computer"));
        // The urgency is a byte on the bus: servers read no other type.
        const QVariant urgency = sent.hints.value(QStringLiteral("urgency"));
        // Some servers expire a notification of the default expiry (-1) whatever its urgency.
        if (accessRequest) {
            EXPECT_EQ(urgency.metaType(), QMetaType::fromType<uchar>());
            EXPECT_EQ(urgency.toInt(), 2);
            EXPECT_EQ(sent.expireTimeout, 0);
        } else {
            EXPECT_FALSE(urgency.isValid());
            EXPECT_EQ(sent.expireTimeout, -1);
        }
    }
}

TEST(ShellNotifications, AServerThatExpiresCriticalNotificationsKeepsTheRequestPastItsDefaultExpiry)
{
    if (!std::filesystem::exists(mateServerPath))
        return orvytest::skipOrFailUnderCI(mateServerPath + " is not installed (scripts/install-deps installs it)");
    NotificationServer server(mateServer());
    ShellHarness& shell = *server.shell;
    shell.launch();
    requestLeftUnanswered(shell);
    ASSERT_TRUE(pumpUntil([&] { return server.center->serverId("orvy.access.request").has_value(); }));
    // A notice of the default expiry, posted after the request: once the server has closed it, the request
    // is past that expiry too.
    shell.model.notifications().post(orvyConnectedWhileAway);
    ASSERT_TRUE(pumpUntil([&] { return server.center->serverId("orvy.access.away").has_value(); }));
    ASSERT_TRUE(pumpUntil([&] { return !server.center->serverId("orvy.access.away"); }, 60s));
    EXPECT_TRUE(server.center->serverId("orvy.access.request")) << "closed by the server";
}

} // namespace
