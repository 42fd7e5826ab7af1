// The restart command and its snooze, the vault card and its snooze to 09:00 the next day.
#include "fakes/FakeProcessLauncher.h"
#include "fakes/ModelHarness.h"
#include "fakes/QtPrinters.h"
#include "orvytest/TraceFile.h"
#include "platform/DesktopApplications.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Records, in order, the name of every notification the model's hub posts, so tests can compare
// the exact sequence of hide and show posts.
struct PostedNames {
    explicit PostedNames(SupportModel& model)
    {
        QObject::connect(&model.notifications(), &NotificationHub::posted,
            [this](const QString& name, const QVariant&) { names << name; });
    }
    QStringList names;
};

// Seconds since the epoch with the milliseconds as a fraction, the form setSeconds stores: 1500 ms
// after the epoch gives 1.5.
double epochOf(const QDateTime& moment)
{
    return double(moment.toMSecsSinceEpoch()) / 1000.0;
}

} // namespace

TEST(Restart, AcceptedRestartStoresTheDateAndKeepsThePopoverHidden)
{
    ModelHarness h;
    PostedNames posted(h.model);
    // A failure left over from an earlier attempt must be cleared as soon as a new restart starts.
    h.model.restartError = QStringLiteral("old failure");
    h.model.restartNow();
    EXPECT_TRUE(h.model.restarting.get());
    EXPECT_FALSE(h.model.restartError.get());
    // The popover is hidden when the request goes out, before any answer.
    EXPECT_EQ(posted.names, QStringList { orvyHidePopover });
    ASSERT_EQ(h.restarter.requests(), 1);

    // The clock moves 3 s before the answer, so the stored date is the moment of the answer, not
    // of the request.
    h.scheduler.advance(3s);
    h.restarter.answer({ RestartResult::Outcome::started, {} });
    EXPECT_FALSE(h.model.restarting.get());
    EXPECT_FALSE(h.model.restartError.get());
    EXPECT_EQ(posted.names, QStringList { orvyHidePopover });
    EXPECT_EQ(h.defaults.date("restartRequestedAt"), h.scheduler.now());
}

// A refusal shows a fixed permission text whatever its detail. A failure puts its detail in
// parentheses, or "error 0" when it has none. Each one posts show after hide, so the popover comes
// back.
TEST(Restart, RefusalAndFailuresShowTheirTextAndBringThePopoverBack)
{
    struct Case {
        RestartResult result;
        const char* text;
    } cases[] = {
        { { RestartResult::Outcome::refused, QStringLiteral("Interactive authentication required.") },
            "The system blocked the request: restarting this computer needs an administrator's approval. Try again "
            "and approve it when asked, or ask your IT team." },
        { { RestartResult::Outcome::failed, QStringLiteral("There's already a shutdown or sleep operation in progress") },
            "Could not start the restart (There's already a shutdown or sleep operation in progress). You can restart "
            "from the system menu instead." },
        { { RestartResult::Outcome::failed, {} },
            "Could not start the restart (error 0). You can restart from the system menu instead." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ModelHarness h;
        PostedNames posted(h.model);
        h.model.restartNow();
        h.restarter.answer(c.result);
        EXPECT_FALSE(h.model.restarting.get());
        EXPECT_EQ(h.model.restartError.get(), std::optional<QString>(QString::fromUtf8(c.text)));
        // Exactly two posts: the hide at the start and the show after the answer.
        EXPECT_EQ(posted.names, (QStringList { orvyHidePopover, orvyShowPopover }));
        EXPECT_FALSE(h.defaults.value("restartRequestedAt").isValid());
    }
}

// A cancelled restart leaves no error, no screen change and no stored date. It is still written to
// the trace, with the detail from the answer.
TEST(Restart, ARestartTheUserCancelledInTheDesktopsConfirmationIsNoError)
{
    orvytest::TraceFile trace;
    ModelHarness h;
    PostedNames posted(h.model);
    h.model.screen = Screen::restart;
    h.model.restartNow();
    h.restarter.answer({ RestartResult::Outcome::cancelled, QStringLiteral("Operation was cancelled") });
    // The page as it was before "Restart now", the popover left where the user put it away.
    EXPECT_FALSE(h.model.restarting.get());
    EXPECT_FALSE(h.model.restartError.get());
    EXPECT_EQ(h.model.screen.get(), Screen::restart);
    // Only the hide from the start. A cancellation posts no show.
    EXPECT_EQ(posted.names, QStringList { orvyHidePopover });
    // Nothing quiets the nudge: no restart was requested, and none was put off.
    EXPECT_FALSE(h.defaults.value("restartRequestedAt").isValid());
    EXPECT_FALSE(h.defaults.value("restartNudgeSnoozedAt").isValid());
    EXPECT_TRUE(QString::fromStdString(trace.text())
                    .contains("restart cancelled by the user in the session manager's confirmation (Operation was cancelled)"));

    // The next attempt starts clean, and its failure still shows.
    h.model.restartNow();
    // A failure after a cancellation shows its text, so a cancellation leaves nothing behind that
    // hides the next result.
    h.restarter.answer({ RestartResult::Outcome::failed, QStringLiteral("Logout has been locked down") });
    EXPECT_EQ(h.model.restartError.get(),
        std::optional<QString>("Could not start the restart (Logout has been locked down). You can restart from the "
                               "system menu instead."));
}

// One harness serves all three cases, so the two notes must read restartManner on every call and
// not keep the first value they saw.
TEST(Restart, TheTextsSayWhatTheRestartDoesWithTheOpenApps)
{
    struct Case {
        RestartManner manner;
        const char* page;
        const char* nudge;
    } cases[] = {
        { RestartManner::appsAskAndReopen,
            "Your apps will ask you to save anything unsaved first, and reopen where you left off.",
            "Your apps will ask you to save first." },
        { RestartManner::appsAsk, "Your apps will ask you to save anything unsaved first.",
            "Your apps will ask you to save first." },
        { RestartManner::appsClose, "Save your work first: your apps will close without asking.",
            "Save your work first." },
    };
    ModelHarness h;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        h.restarter.restartManner = c.manner;
        EXPECT_EQ(h.model.restartAppsNote(), QString::fromUtf8(c.page));
        EXPECT_EQ(h.model.restartNudgeAppsNote(), QString::fromUtf8(c.nudge));
    }
}

// The pending answer is moved out of the harness before the model is destroyed. Answering it
// afterwards must not reach the model, and the test passes as long as that call runs without a
// crash.
TEST(Restart, AnAnswerAfterTheModelHasGoneIsIgnored)
{
    FakeSystemRestarter restarter;
    {
        ModelHarness h;
        h.model.restartNow();
        restarter.pending = std::move(h.restarter.pending);
    }
    restarter.answer({ RestartResult::Outcome::failed, {} });
}

TEST(Restart, SnoozeStoresTheDateAndGoesHome)
{
    ModelHarness h;
    h.model.screen = Screen::restart;
    // Snoozing stores the current moment and sends the page home.
    h.model.snoozeRestart();
    EXPECT_EQ(h.model.screen.get(), Screen::home);
    EXPECT_EQ(h.defaults.date("restartNudgeSnoozedAt"), h.scheduler.now());
    // The shell reads the same key through the same encoding.
    EXPECT_EQ(h.defaults.value("restartNudgeSnoozedAt").toString(), QStringLiteral("2026-03-02T10:00:00.000Z"));
}

// 09:00 on the next calendar day, also across the nights where the clocks change.
TEST(VaultSnooze, TomorrowAtNineOnTheCalendar)
{
    // tomorrowAtNine gets the moment in UTC and the zone separately. The result is converted back
    // into the zone to check the local date and the local time.
    struct Case {
        const char* zone;
        QDate day;
        QTime time;
        QDate expected;
    } cases[] = {
        { "Europe/Berlin", { 2026, 6, 4 }, { 23, 30 }, { 2026, 6, 5 } },
        { "Europe/Berlin", { 2026, 6, 4 }, { 8, 0 }, { 2026, 6, 5 } },
        // The night before a 23-hour day: now + 24 h would already be the day after tomorrow.
        { "Europe/Berlin", { 2026, 3, 28 }, { 23, 30 }, { 2026, 3, 29 } },
        { "Europe/Berlin", { 2026, 10, 24 }, { 23, 30 }, { 2026, 10, 25 } },
        { "America/New_York", { 2026, 3, 7 }, { 23, 30 }, { 2026, 3, 8 } },
        // On a 25-hour day, just after midnight: still the next calendar day, not the same one.
        { "America/New_York", { 2026, 11, 1 }, { 0, 30 }, { 2026, 11, 2 } },
        { "America/New_York", { 2026, 12, 31 }, { 23, 59 }, { 2027, 1, 1 } },
    };
    for (const Case& c : cases) {
        const QTimeZone zone(c.zone);
        // ASSERT ends the test if the time zone database on the machine lacks the zone.
        ASSERT_TRUE(zone.isValid()) << c.zone;
        const QDateTime now(c.day, c.time, zone);
        SCOPED_TRACE(std::string(c.zone) + " " + now.toString(Qt::ISODate).toStdString());
        // Berlin on 4 June at 23:30 is 21:30 UTC, and the expected result is 09:00 local on 5
        // June, the next calendar day.
        const QDateTime until = SupportModel::tomorrowAtNine(now.toUTC(), zone).toTimeZone(zone);
        EXPECT_EQ(until.date(), c.expected);
        EXPECT_EQ(until.time(), QTime(9, 0));
    }
}

namespace {

// A model whose applications are looked up in a data folder of the test's own.
struct XdgVaultHarness : ModelHarness {
    // Members are built in declaration order. data must exist before xdg reads dataDir(), and
    // launcher and xdg before vault uses them.
    QString dataDir() const { return QString::fromStdString(data.path()); }
    // Writes a minimal desktop entry into the folder's applications directory, creating it if
    // needed. Returns the entry's full path, which vaultAppURL and the launch arguments are
    // expected to use.
    QString install(const QString& id)
    {
        QDir().mkpath(dataDir() + QStringLiteral("/applications"));
        const QString path = dataDir() + QStringLiteral("/applications/") + id;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nType=Application\nName=Vault\nExec=true\n");
        return path;
    }

    orvytest::TempDir data;
    FakeProcessLauncher launcher;
    XdgDesktopApplications xdg { launcher, { dataDir() } };
    SupportModel vault { servicesWith({ .applications = &xdg }) };
};

} // namespace

TEST(VaultNudge, VisibleOnlyWhenAskedInstalledAndNotSnoozed)
{
    XdgVaultHarness h;
    SupportModel& model = h.vault;

    // The backend asks for the nudge, but no entry is installed yet.
    model.vaultNudgeServer = true;
    model.refreshVaultNudge();
    EXPECT_FALSE(model.vaultNudgeVisible.get()) << "not installed";
    EXPECT_FALSE(model.vaultAppURL());

    // With only this identifier installed, it is the one found.
    const QString second = h.install(QStringLiteral("com.corvane.devurezad.desktop"));
    EXPECT_EQ(model.vaultAppURL(), std::optional<QString>(second));
    model.refreshVaultNudge();
    EXPECT_TRUE(model.vaultNudgeVisible.get());

    // Installing the other identifier afterwards makes it win. The choice follows a fixed order of
    // identifiers, not the order of installation.
    const QString first = h.install(QStringLiteral("industries.quorrel.devurezad.desktop"));
    EXPECT_EQ(model.vaultAppURL(), std::optional<QString>(first)) << "the first identifier wins";

    model.vaultNudgeServer = false;
    model.refreshVaultNudge();
    EXPECT_FALSE(model.vaultNudgeVisible.get()) << "the backend no longer asks";

    model.vaultNudgeServer = true;
    // Snoozed until 60 s from now.
    h.defaults.setSeconds("vaultNudgeSnoozeUntil", epochOf(h.scheduler.now()) + 60);
    model.refreshVaultNudge();
    EXPECT_FALSE(model.vaultNudgeVisible.get()) << "snoozed";
    // After exactly 60 s the clock equals the snooze end, and the nudge shows again, so reaching
    // the end counts as having passed it.
    h.scheduler.advance(60s);
    model.refreshVaultNudge();
    EXPECT_TRUE(model.vaultNudgeVisible.get()) << "the snooze has passed";
}

TEST(VaultNudge, OpenLaunchesTheEntryAndSnoozesUntilNineTomorrow)
{
    XdgVaultHarness h;
    SupportModel& model = h.vault;
    const QString entry = h.install(QStringLiteral("industries.quorrel.devurezad.desktop"));
    model.vaultNudgeServer = true;
    model.refreshVaultNudge();
    ASSERT_TRUE(model.vaultNudgeVisible.get());

    // Opening launches the entry detached through gio launch with the entry's path, hides the
    // nudge and stores a snooze time.
    model.openVault();
    ASSERT_EQ(h.launcher.detached.size(), 1u);
    EXPECT_EQ(h.launcher.detached[0].program, QStringLiteral("gio"));
    EXPECT_EQ(h.launcher.detached[0].arguments, (QStringList { QStringLiteral("launch"), entry }));
    EXPECT_FALSE(model.vaultNudgeVisible.get());

    const auto until = h.defaults.seconds("vaultNudgeSnoozeUntil");
    ASSERT_TRUE(until);
    // The snooze is stored as epoch seconds. Converting it back to milliseconds and local time
    // must give 09:00 on the day after the current local date.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(qint64(*until * 1000)).toLocalTime();
    EXPECT_EQ(local.date(), h.scheduler.now().toLocalTime().date().addDays(1));
    EXPECT_EQ(local.time(), QTime(9, 0));
}

// With no entry installed, openVault launches nothing but still stores a snooze.
TEST(VaultNudge, WithoutTheApplicationOpenOnlySnoozes)
{
    XdgVaultHarness h;
    h.vault.openVault();
    EXPECT_TRUE(h.launcher.detached.empty());
    EXPECT_TRUE(h.defaults.seconds("vaultNudgeSnoozeUntil"));
}
