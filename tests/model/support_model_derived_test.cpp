// The derived status and session texts, as tables of cases.
#include "fakes/ModelHarness.h"
#include "fakes/QtPrinters.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Table-driven checks of the values SupportModel derives from its session, chat, device, config
// and system fakes, each case built on a fresh ModelHarness so no state carries over. The helpers
// below build minimal inputs with only the fields a case needs. Time-based cases place epochs
// relative to the harness's own clock, so the expected texts do not depend on when the test runs.
double nowEpoch(const ModelHarness& h)
{
    // Uses the model's clock, so an epoch set as this value plus an offset lies that offset away
    // from the model's now.
    return double(h.model.now.get().toMSecsSinceEpoch()) / 1000.0;
}

ChatMsg message(std::int64_t id, const QString& sender, bool mine)
{
    // The text is fixed; mine marks the user's own messages, which the engineer-name fallback
    // skips.
    return ChatMsg { id, sender, "hi", mine, {} };
}

std::vector<EngineerInfo> engineers(std::initializer_list<const char*> names)
{
    std::vector<EngineerInfo> list;
    for (const char* n : names)
        list.push_back(EngineerInfo { n, std::nullopt });
    return list;
}

SessionInfo activeSession()
{
    SessionInfo s;
    s.status = "active";
    return s;
}

SessionInfo sessionBy(const QString& engineer, std::optional<bool> hasAvatar, std::optional<bool> controlling)
{
    SessionInfo s = activeSession();
    s.engineer_name = engineer;
    s.engineer_has_avatar = hasAvatar;
    s.controlling = controlling;
    return s;
}

DeviceInfo deviceProtected(bool ok)
{
    DeviceInfo d;
    d.protect_ok = ok;
    return d;
}

NoteInfo noteSaying(const QString& text)
{
    NoteInfo n;
    n.text = text;
    return n;
}

} // namespace

TEST(SupportModelDerived, EngineerNameListAndTheirTexts)
{
    struct Case {
        const char* what;
        std::optional<QString> engineerName;
        std::optional<std::vector<EngineerInfo>> engineers;
        std::vector<ChatMsg> chat;
        QString name, viewing, connected;
        size_t listSize;
    };
    // An empty or missing engineer_name falls back to the sender of the newest message not marked
    // mine, even an empty sender, and to "Your IT team" when there is none; an empty resulting
    // name gives an empty list and an empty viewing text. Two names are joined by &; with more,
    // the first two are shown and the rest counted, so five give "A, B & 3 more" for viewing and
    // "A, B & 3 others" for connected.
    const Case cases[] = {
        { "named engineer", "Sam", std::nullopt, {}, "Sam", "Sam is viewing your screen", "Sam is connected", 1 },
        { "empty name falls back to the newest technician message", "", std::nullopt,
            { message(1, "Kim", false), message(2, "Sam", false), message(3, "Me", true) }, "Sam",
            "Sam is viewing your screen", "Sam is connected", 1 },
        { "no technician message", "", std::nullopt, { message(1, "Me", true) }, "Your IT team",
            "Your IT team is viewing your screen", "Your IT team is connected", 1 },
        { "an empty sender is still taken, giving no list", std::nullopt, std::nullopt, { message(1, "", false) }, "",
            "", " is connected", 0 },
        { "two engineers", "Sam", engineers({ "A", "B" }), {}, "Sam", "A & B are viewing your screen",
            "A & B are connected", 2 },
        { "three engineers", "Sam", engineers({ "A", "B", "C" }), {}, "Sam", "A, B & 1 more are viewing your screen",
            "A, B & 1 other are connected", 3 },
        { "five engineers", "Sam", engineers({ "A", "B", "C", "D", "E" }), {}, "Sam",
            "A, B & 3 more are viewing your screen", "A, B & 3 others are connected", 5 },
        { "an empty name counts only for viewing", "Sam", engineers({ "", "Kim" }), {}, "Sam",
            " & Kim are viewing your screen", "Kim is connected", 2 },
        { "only empty names", "Sam", engineers({ "" }), {}, "Sam", " is viewing your screen", "Sam is connected", 1 },
        { "an empty engineers list is ignored", "Sam", std::vector<EngineerInfo> {}, {}, "Sam",
            "Sam is viewing your screen", "Sam is connected", 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModelHarness h;
        SessionInfo s = activeSession();
        s.engineer_name = c.engineerName;
        // The connected text drops empty names and falls back to engineerName when none remain,
        // while the viewing text keeps them: {"", "Kim"} gives " & Kim are viewing" but "Kim is
        // connected". An empty vector counts as no engineers.
        s.engineers = c.engineers;
        s.engineer_has_avatar = true;
        h.model.session = s;
        h.model.chat = c.chat;
        EXPECT_EQ(h.model.engineerName(), c.name);
        EXPECT_EQ(h.model.engineersList().size(), c.listSize);
        EXPECT_EQ(h.model.viewingText(), c.viewing);
        EXPECT_EQ(h.model.connectedText(), c.connected);
    }
}

TEST(SupportModelDerived, WithoutEngineersTheListIsTheEngineerName)
{
    ModelHarness h;
    // Without engineers the list has one entry, the engineer name, carrying the session's
    // engineer_has_avatar, or no flag when there is no session.
    EXPECT_EQ(h.model.engineersList(), (std::vector<EngineerInfo> { { "Your IT team", std::nullopt } }));
    h.model.session = sessionBy("Sam", false, std::nullopt);
    EXPECT_EQ(h.model.engineersList(), (std::vector<EngineerInfo> { { "Sam", false } }));
}

TEST(SupportModelDerived, SecondsRemainingAndCountdown)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::optional<double> expiresIn; // seconds after now; none: no expiry
        std::int64_t seconds;
        QString countdown;
    };
    // Seconds are the time left to expires_epoch rounded down, so 59.99 gives 59; past, missing,
    // −inf and NaN expiries give 0, and values beyond int64 saturate at its maximum. Minutes never
    // roll into hours: 3725 s is 62:05, and 9223372036854775807 s is 153722867280912930 minutes
    // and 7 seconds.
    const Case cases[] = {
        { std::nullopt, 0, "00:00" },
        { 0.9, 0, "00:00" },
        { 1.0, 1, "00:01" },
        { 59.99, 59, "00:59" },
        { 3725, 3725, "62:05" },
        { 6000 * 60, 360000, "6000:00" },
        { -30, 0, "00:00" },
        { 1e300, std::numeric_limits<std::int64_t>::max(), "153722867280912930:07" },
        { inf, std::numeric_limits<std::int64_t>::max(), "153722867280912930:07" },
        { -inf, 0, "00:00" },
        { NAN, 0, "00:00" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expiresIn ? *c.expiresIn : -1);
        ModelHarness h;
        SessionInfo s = activeSession();
        if (c.expiresIn)
            s.expires_epoch = nowEpoch(h) + *c.expiresIn;
        h.model.session = s;
        EXPECT_EQ(h.model.secondsRemaining(), c.seconds);
        EXPECT_EQ(h.model.countdownText(), c.countdown);
    }
    // A harness whose session is never set also reports 0.
    ModelHarness none;
    EXPECT_EQ(none.model.secondsRemaining(), 0);
}

TEST(SupportModelDerived, ConnectionPhaseAndPillTexts)
{
    using Phase = SupportModel::ConnPhase;
    struct Case {
        std::optional<QString> endedBy;
        bool viewing, controlling, woundDown, connected, attached;
        Phase phase;
        QString title, subtitle, button;
        bool timer;
    };
    // sessionEndedBy wins over everything; then a viewer gives controlling when
    // session.controlling is true and viewing otherwise, even when the technician is not connected
    // or the session wound down. Without viewers a wound-down session, or a technician not
    // connected after attaching, gives idle; a connected technician who attached gives
    // disconnected, one who has not attached gives waiting with a Cancel button. Only viewing and
    // controlling show the timer.
    const Case cases[] = {
        { "Kim", true, true, false, true, true, Phase::ended, "Kim has left the session", "You're back in control",
            "Close", false },
        { std::nullopt, true, false, true, false, false, Phase::viewing, "Sam is connected", "", "End", true },
        { std::nullopt, true, true, false, true, true, Phase::controlling, "Sam is connected", "", "End", true },
        { std::nullopt, false, false, true, true, true, Phase::idle, "Support session", "Sam", "End", false },
        { std::nullopt, false, false, false, false, true, Phase::idle, "Support session", "Sam", "End", false },
        { std::nullopt, false, false, false, true, true, Phase::disconnected, "Sam disconnected",
            "Waiting for them to reconnect...", "End", false },
        { std::nullopt, false, false, false, true, false, Phase::waiting, "Waiting for Sam...",
            "You're all set, they'll join in a moment", "Cancel", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.phase));
        ModelHarness h;
        h.model.session = sessionBy("Sam", std::nullopt, c.controlling);
        h.model.sessionEndedBy = c.endedBy;
        h.model.sessionWoundDown = c.woundDown;
        h.model.techConnected = c.connected;
        h.model.hasAttachedThisSession = c.attached;
        if (c.viewing) {
            // Viewing cases start the model and report one viewer through the fake screen server;
            // the two flags are written again afterwards so the phase is read with the case's
            // values whatever those calls set.
            h.model.start();
            h.screenServer.setViewers(1);
            h.model.hasAttachedThisSession = c.attached;
            h.model.sessionWoundDown = c.woundDown;
        }
        EXPECT_EQ(h.model.connPhase(), c.phase);
        EXPECT_EQ(h.model.connTitle(), c.title);
        EXPECT_EQ(h.model.connSubtitle(), c.subtitle);
        EXPECT_EQ(h.model.pillButtonLabel(), c.button);
        EXPECT_EQ(h.model.showSessionTimer(), c.timer);
    }
}

TEST(SupportModelDerived, NoteTicketControlAndProtection)
{
    ModelHarness h;
    auto& m = h.model;
    EXPECT_FALSE(m.pendingNote());
    EXPECT_FALSE(m.controlGranted());
    EXPECT_FALSE(m.protectOK());

    SessionInfo s = activeSession();
    // A note with empty text is not pending.
    s.note = noteSaying("");
    m.session = s;
    EXPECT_FALSE(m.pendingNote()); // an empty text is no note
    s.note = noteSaying("Restart later");
    s.controlling = true;
    m.session = s;
    ASSERT_TRUE(m.pendingNote());
    EXPECT_EQ(m.pendingNote()->text, "Restart later");
    EXPECT_TRUE(m.controlGranted());
    // Dismissal matches on the note text: the same text stays hidden, a different text shows
    // again.
    m.lastDismissedNote = QStringLiteral("Restart later");
    EXPECT_FALSE(m.pendingNote());
    s.note = noteSaying("Another note");
    m.session = s;
    EXPECT_TRUE(m.pendingNote());

    // selectedTicket looks up selectedTicketId among tickets; no id, or an id not in the list,
    // gives nothing.
    m.tickets = std::vector<Ticket> { { 7, "T-7", "Printer", "open", {} }, { 9, "T-9", "Mail", "open", {} } };
    EXPECT_FALSE(m.selectedTicket());
    m.selectedTicketId = 9;
    ASSERT_TRUE(m.selectedTicket());
    EXPECT_EQ(m.selectedTicket()->ticket_no, "T-9");
    m.selectedTicketId = 8;
    EXPECT_FALSE(m.selectedTicket());

    m.device = deviceProtected(false);
    EXPECT_FALSE(m.protectOK());
    m.device = deviceProtected(true);
    EXPECT_TRUE(m.protectOK());
}

TEST(SupportModelDerived, LastCheckinText)
{
    struct Case {
        std::optional<double> ago; // seconds before now; none: not reported
        QString text;
    };
    // The age is now minus last_checkin_epoch: under 90 s, future check-ins included, reads "just
    // now"; after that whole minutes, from 3600 s whole hours and from 86400 s whole days, each
    // rounded down, so 86399 s is 23 h. The day count saturates at the int64 maximum.
    const Case cases[] = {
        { std::nullopt, "Not yet reported" },
        { 89, "Checked in just now" },
        { 89.999, "Checked in just now" },
        { -3600, "Checked in just now" },
        { 90, "Checked in 1 min ago" },
        { 3599, "Checked in 59 min ago" },
        { 3600, "Checked in 1 h ago" },
        { 86399, "Checked in 23 h ago" },
        { 86400, "Checked in 1 d ago" },
        { 10 * 86400 + 5, "Checked in 10 d ago" },
        { -1e300, "Checked in just now" },
        { 1e300, "Checked in 9223372036854775807 d ago" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        ModelHarness h;
        DeviceInfo d;
        if (c.ago)
            d.last_checkin_epoch = nowEpoch(h) - *c.ago;
        h.model.device = d;
        EXPECT_EQ(h.model.lastCheckinText(), c.text);
    }
    ModelHarness noDevice;
    EXPECT_EQ(noDevice.model.lastCheckinText(), "Not yet reported");
}

TEST(SupportModelDerived, UptimeTextAndRestartRecommendation)
{
    struct Case {
        double uptime;
        QString text;
        bool restart;
    };
    // Below a day the text is hours and minutes rounded down, so 3599.9 s is 0 h 59 min; from a
    // day it is days, "day" only for 1, plus leftover hours. The restart flag is false one second
    // short of ten days and true five minutes past. 1e300 s is clamped to the int64 maximum of
    // seconds, 106751991167300 days 15 h, and NaN reads as zero.
    const Case cases[] = {
        { 59 * 60, "0 h 59 min", false },
        { 59 * 60 + 59.9, "0 h 59 min", false },
        { 3 * 3600 + 7 * 60, "3 h 7 min", false },
        { 86400 + 2 * 3600, "1 day 2 h", false },
        { 2 * 86400 + 59, "2 days 0 h", false },
        { 10 * 86400 - 1, "9 days 23 h", false },
        { 10 * 86400 + 5 * 60, "10 days 0 h", true },
        { 1e300, "106751991167300 days 15 h", true },
        { NAN, "0 h 0 min", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        ModelHarness h;
        h.system.uptime = c.uptime;
        EXPECT_EQ(h.model.uptimeText(), c.text);
        EXPECT_EQ(h.model.restartRecommended(), c.restart);
    }
    ModelHarness h;
    h.system.uptime = 86400 * 1.5;
    // Uptime in seconds over 86400, kept fractional.
    EXPECT_DOUBLE_EQ(h.model.uptimeDays(), 1.5);
}

TEST(SupportModelDerived, MachineNameVersionAndStorage)
{
    ModelHarness h;
    auto& m = h.model;
    // The name prefers the host name, then config.computer_name, then "This computer" when neither
    // gives one.
    h.system.hostName = "";
    EXPECT_EQ(m.computerName(), "This computer");
    SupportConfig config;
    config.computer_name = "Desk 4";
    m.config = config;
    EXPECT_EQ(m.computerName(), "Desk 4");
    h.system.hostName = "Alex's Laptop";
    EXPECT_EQ(m.computerName(), "Alex's Laptop");

    struct VersionCase {
        OsVersion version;
        QString text;
    };
    // The patch number is shown only when non-zero; the minor number always is.
    for (const VersionCase& c : { VersionCase { { 12, 0, 0 }, "12.0" }, VersionCase { { 14, 5, 0 }, "14.5" },
             VersionCase { { 14, 5, 1 }, "14.5.1" } }) {
        h.system.version = c.version;
        EXPECT_EQ(m.osVersion(), c.text);
    }

    struct StorageCase {
        std::optional<VolumeCapacity> volume;
        double usedFraction;
    };
    // The used fraction is one minus the first capacity value over the second, so 25 of 100 gives
    // 0.75; a zero or negative second value, or no volume, gives 0.
    for (const StorageCase& c : { StorageCase { VolumeCapacity { 25, 100 }, 0.75 },
             StorageCase { VolumeCapacity { 100, 100 }, 0.0 }, StorageCase { VolumeCapacity { 0, 0 }, 0.0 },
             StorageCase { VolumeCapacity { 5, -1 }, 0.0 }, StorageCase { std::nullopt, 0.0 } }) {
        h.system.volume = c.volume;
        EXPECT_EQ(m.storage().has_value(), c.volume.has_value());
        EXPECT_DOUBLE_EQ(m.storageUsedFraction(), c.usedFraction);
    }
}
