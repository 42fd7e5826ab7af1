// The access request and the live session pages.

#include "PageTest.h"

#include "ui/design/Badges.h"
#include "ui/design/Buttons.h"
#include "ui/design/Card.h"
#include "ui/design/Controls.h"
#include "ui/screens/AccessRequestView.h"
#include "ui/screens/LiveView.h"

#include <QFontMetricsF>

namespace {

using namespace orvyui;

// Builds a SessionInfo with only its status set and every other field left at its default, so each
// case sets just the fields it is about.
SessionInfo session(const QString& status)
{
    SessionInfo info;
    info.status = status;
    return info;
}

// A solid-colour 64×48 picture; because it is not square, the access request test can check that
// the badge still comes out 46×46 whatever shape the source has.
QImage avatarImage()
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(200, 80, 40));
    return image;
}

// A chat message from the given sender with the text "Hello"; the remaining fields keep fixed
// plain values, so only the sender varies between cases.
ChatMsg fromTechnician(const QString& sender)
{
    return ChatMsg{1, sender, QStringLiteral("Hello"), false, std::nullopt};
}

// Fixture for the access request page; view() fetches the page through PageTest's page<> for
// Screen::accessRequest.
struct AccessRequest : PageTest {
    AccessRequestView& view() { return page<AccessRequestView>(Screen::accessRequest); }
};

TEST_F(AccessRequest, TitleNamesTheEngineerOrTheITTeam)
{
    // engineer and chatSender are optional so a case can tell "not set" apart from "set but
    // empty".
    struct Case {
        const char* name;
        std::optional<QString> engineer;
        std::optional<QString> chatSender;
        QString title;
    };
    // The cases give the title's lookup order: a non-empty engineer name first, then a named chat
    // sender, and the IT team wording when both are missing or empty, including a chat sender
    // whose name is empty.
    const Case cases[] = {
        {"engineer of the session", QStringLiteral("Sam Rivera"), std::nullopt,
         QStringLiteral("Sam Rivera would like to help on your computer")},
        {"last technician in the chat", QString(), QStringLiteral("Kim Lee"),
         QStringLiteral("Kim Lee would like to help on your computer")},
        {"nobody known", std::nullopt, std::nullopt, QStringLiteral("Your IT team would like to help on your computer")},
        {"a nameless chat sender", std::nullopt, QString(), QStringLiteral("Your IT team would like to help on your computer")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case replaces the session and the chat wholesale, so nothing carries over from the
        // case before.
        SessionInfo info = session(QStringLiteral("pending"));
        info.engineer_name = c.engineer;
        model.session = info;
        // With no sender the chat is set to an empty list rather than left holding the previous
        // case's message.
        model.chat = c.chatSender ? std::vector<ChatMsg>{fromTechnician(*c.chatSender)} : std::vector<ChatMsg>{};
        show(Screen::accessRequest);
        EXPECT_EQ(view().titleLabel()->text(), c.title);
        // The title's height must equal heightForWidth at its current width, so a long name wraps
        // onto all the lines it needs instead of being clipped.
        EXPECT_EQ(view().titleLabel()->height(), view().titleLabel()->heightForWidth(view().titleLabel()->width()));
    }
}

TEST_F(AccessRequest, TicketCardOnlyForATicketWithANumber)
{
    // Too long for one line at the popover width; it is the last case, and the two-line check
    // after the loop runs on it.
    const QString longSubject = QStringLiteral(
        "Outlook keeps asking for my password since the update, and the shared calendar of the front desk no longer "
        "shows the afternoon appointments for anyone on the team");
    struct Case {
        const char* name;
        bool hasSession;
        std::optional<TicketBrief> ticket;
        bool card;
        QString heading;
        QString subject; // empty: no subject line
    };
    // The card needs a session, a ticket and a non-empty number. The subject line appears only for
    // a non-empty subject, and a missing or empty subject alone never hides the card.
    const Case cases[] = {
        {"no session", false, std::nullopt, false, {}, {}},
        {"no ticket", true, std::nullopt, false, {}, {}},
        {"no number", true, TicketBrief{std::nullopt, QStringLiteral("Printer"), std::nullopt}, false, {}, {}},
        {"empty number", true, TicketBrief{QString(), QStringLiteral("Printer"), std::nullopt}, false, {}, {}},
        {"number only", true, TicketBrief{QStringLiteral("T-4812"), std::nullopt, std::nullopt}, true,
         QStringLiteral("Ticket T-4812"), {}},
        {"empty subject", true, TicketBrief{QStringLiteral("T-4812"), QString(), std::nullopt}, true,
         QStringLiteral("Ticket T-4812"), {}},
        {"subject", true, TicketBrief{QStringLiteral("T-4812"), QStringLiteral("Printer"), std::nullopt}, true,
         QStringLiteral("Ticket T-4812"), QStringLiteral("Printer")},
        {"long subject", true, TicketBrief{QStringLiteral("T-4812"), longSubject, std::nullopt}, true,
         QStringLiteral("Ticket T-4812"), longSubject},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Left empty for the "no session" case, so the model holds no session at all.
        std::optional<SessionInfo> info;
        if (c.hasSession) {
            info = session(QStringLiteral("pending"));
            info->ticket = c.ticket;
        }
        model.session = info;
        show(Screen::accessRequest);
        EXPECT_EQ(view().ticketCard()->isVisible(), c.card);
        // Heading and subject are checked only when the card is shown; a hidden card's labels are
        // not part of what is expected.
        if (!c.card)
            continue;
        EXPECT_EQ(view().ticketHeadingLabel()->text(), c.heading);
        // The subject line is visible exactly when the expected subject is non-empty.
        EXPECT_EQ(view().ticketSubjectLabel()->isVisible(), !c.subject.isEmpty());
        EXPECT_EQ(view().ticketSubjectLabel()->text(), c.subject);
    }

    // The long subject takes two lines and no more.
    TextLabel* subject = view().ticketSubjectLabel();
    // Runs on the last case, the long subject. Bounds of 1.5 and 2.5 line spacings bracket exactly
    // two lines, so one line or three both fail; with a 16 px spacing, for example, the height
    // must be above 24 and below 40.
    const qreal line = QFontMetricsF(subject->textFont()).lineSpacing();
    EXPECT_GT(subject->height(), line * 1.5);
    EXPECT_LT(subject->height(), line * 2.5);
    // The same height-for-width rule as the title, so both lines are laid out in full.
    EXPECT_EQ(subject->height(), subject->heightForWidth(subject->width()));
}

TEST_F(AccessRequest, AvatarBadgeShowsThePictureOrThePersonSymbol)
{
    // No engineer avatar is in the model yet, so the badge falls back to the person symbol on a
    // disc at 0.18 opacity.
    show(Screen::accessRequest);
    EXPECT_FALSE(view().avatar()->showsImage());
    EXPECT_EQ(view().avatar()->fallback().symbol, QStringLiteral("person.fill"));
    EXPECT_DOUBLE_EQ(view().avatar()->fallback().discOpacity, 0.18);
    // The avatar is set after the page is shown, to check that the badge follows a later model
    // change; settle() lets that update go through before the checks.
    model.engineerAvatar = avatarImage();
    settle();
    EXPECT_TRUE(view().avatar()->showsImage());
    // The badge keeps its 46×46 size even though the picture is 64×48.
    EXPECT_EQ(view().avatar()->size(), QSize(46, 46));
}

TEST_F(AccessRequest, AllowAndNotNowAnswerThroughTheModel)
{
    show(Screen::accessRequest);
    // Allow and Not now each make exactly one POST, to the approve and the deny endpoint, showing
    // that the page answers through the model.
    click(view().allowButton());
    EXPECT_EQ(backendCalls("POST", "/agent/support-approve/"), 1u);
    click(view().notNowButton());
    EXPECT_EQ(backendCalls("POST", "/agent/support-deny/"), 1u);
}

TEST_F(AccessRequest, WhileBusyAllowIsConnectingAndDisabledButNotNowStillAnswers)
{
    // busy and errorText are set before show(), so the first render already reflects them.
    model.busy = true;
    model.errorText = QStringLiteral("Couldn't reach your IT team.");
    show(Screen::accessRequest);
    // While busy, Allow shows the connecting title and is disabled, so the click below must make
    // no approve call.
    EXPECT_EQ(view().allowButton()->title(), QStringLiteral("Connecting…"));
    EXPECT_FALSE(view().allowButton()->isEnabled());
    EXPECT_TRUE(view().errorLine()->isVisible());
    EXPECT_EQ(view().errorLine()->text(), QStringLiteral("Couldn't reach your IT team."));
    click(view().allowButton());
    EXPECT_EQ(backendCalls("POST", "/agent/support-approve/"), 0u);
    // Not now stays enabled while busy, so the user can still decline during a connect attempt.
    EXPECT_TRUE(view().notNowButton()->isEnabled());
    click(view().notNowButton());
    EXPECT_EQ(backendCalls("POST", "/agent/support-deny/"), 1u);

    // Clearing busy and the error must restore Allow's title, enable it again and hide the error
    // line, so the page follows both fields back.
    model.busy = false;
    model.errorText = std::nullopt;
    settle();
    EXPECT_EQ(view().allowButton()->title(), QStringLiteral("Allow"));
    EXPECT_TRUE(view().allowButton()->isEnabled());
    EXPECT_FALSE(view().errorLine()->isVisible());
}

// Fixture for the live session page, fetched through page<> for Screen::live.
struct Live : PageTest {
    LiveView& view() { return page<LiveView>(Screen::live); }
};

TEST_F(Live, StatusLineFollowsViewingThenTheSessionStatus)
{
    // tunnelReady is optional so that "unset" can be told apart from false.
    struct Case {
        const char* name;
        bool viewing;
        std::optional<QString> status; // none: no session
        std::optional<bool> tunnelReady;
        QString line;
    };
    const QString ready = QStringLiteral("Ready. Someone from your IT team can join your screen any moment");
    // Viewing overrides everything. No session or an empty status gives an empty line. "active",
    // or any status while the tunnel is ready, gives the ready line. Exactly "pending" with the
    // tunnel not ready gives the preparing line. Any other status is title-cased word by word, so
    // "waiting FOR engineer" becomes "Waiting For Engineer" and "Pending", which is not "pending",
    // stays "Pending".
    const Case cases[] = {
        {"viewing", true, QStringLiteral("active"), std::nullopt, QStringLiteral("Sam Rivera is viewing your screen now")},
        {"no session", false, std::nullopt, std::nullopt, QString()},
        {"active", false, QStringLiteral("active"), std::nullopt, ready},
        {"active, tunnel not ready", false, QStringLiteral("active"), false, ready},
        {"pending with the tunnel ready", false, QStringLiteral("pending"), true, ready},
        {"pending", false, QStringLiteral("pending"), false, QStringLiteral("Getting things ready…")},
        {"expired", false, QStringLiteral("expired"), std::nullopt, QStringLiteral("Expired")},
        {"several words", false, QStringLiteral("waiting FOR engineer"), std::nullopt,
         QStringLiteral("Waiting For Engineer")},
        {"comparisons are case-sensitive", false, QStringLiteral("Pending"), std::nullopt, QStringLiteral("Pending")},
        {"unknown with the tunnel ready", false, QStringLiteral("closing"), true, ready},
        {"empty status", false, QString(), std::nullopt, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<SessionInfo> info;
        if (c.status) {
            info = session(*c.status);
            info->tunnel_ready = c.tunnelReady;
            // Every case with a session also gets an engineer name, which the viewing line takes
            // from the session.
            info->engineer_name = QStringLiteral("Sam Rivera");
        }
        model.session = info;
        model.techViewing = c.viewing;
        show(Screen::live);
        // The static statusLine is checked both on the model and on the label, so the page shows
        // exactly what that function returns.
        EXPECT_EQ(LiveView::statusLine(model), c.line);
        EXPECT_EQ(view().statusLabel()->text(), c.line);
        // The title depends only on viewing, whatever the status.
        EXPECT_EQ(view().titleLabel()->text(), c.viewing ? QStringLiteral("Connected") : QStringLiteral("Help is on the way"));
    }
}

TEST_F(Live, WithoutASessionNothingIsLeftAndTheTicketIsNew)
{
    // No session is set, so the page renders from the fixture's starting model.
    show(Screen::live);
    EXPECT_EQ(view().titleLabel()->text(), QStringLiteral("Help is on the way"));
    EXPECT_EQ(view().statusLabel()->text(), QString());
    // With no expiry the time left reads 00:00, and with no ticket number the ticket figure reads
    // "new".
    EXPECT_EQ(view().timeLeftStat()->valueLabel()->text(), QStringLiteral("00:00"));
    EXPECT_EQ(view().ticketStat()->valueLabel()->text(), QStringLiteral("new"));
}

TEST_F(Live, FiguresShowTheTimeLeftAndTheSessionsOwnTicketNumber)
{
    // Seconds since the epoch on the model's clock, the same unit as expires_epoch.
    const double now = double(model.now.get().toMSecsSinceEpoch()) / 1000.0;
    struct Case {
        const char* name;
        std::optional<QString> ticketNo;
        std::optional<QString> briefNo;
        QString figure;
    };
    const Case cases[] = {
        {"number", QStringLiteral("T-4812"), std::nullopt, QStringLiteral("T-4812")},
        {"empty number", QString(), std::nullopt, QStringLiteral("new")},
        {"only the ticket record has one", std::nullopt, QStringLiteral("T-1"), QStringLiteral("new")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionInfo info = session(QStringLiteral("active"));
        // 59 min 7 s after now, that is 3547 s, so the countdown must read 59:07.
        info.expires_epoch = now + 59 * 60 + 7;
        // Only the session's own ticket_no feeds the figure: an empty number counts as none, and a
        // number held only in the TicketBrief is ignored.
        info.ticket_no = c.ticketNo;
        if (c.briefNo)
            info.ticket = TicketBrief{c.briefNo, std::nullopt, std::nullopt};
        model.session = info;
        show(Screen::live);
        EXPECT_EQ(view().timeLeftStat()->valueLabel()->text(), QStringLiteral("59:07"));
        EXPECT_EQ(view().ticketStat()->valueLabel()->text(), c.figure);
    }
    // The page follows the model's clock.
    model.now = model.now.get().addSecs(8);
    settle();
    EXPECT_EQ(view().timeLeftStat()->valueLabel()->text(), QStringLiteral("58:59"));
}

TEST_F(Live, AvatarOnlyWhileViewingElseTheEyeOrThePerson)
{
    struct Case {
        const char* name;
        bool viewing;
        bool avatar;
        bool picture;
        QString symbol;
        QColor symbolColor;
        qreal discOpacity;
    };
    // The picture is shown only while viewing with an avatar. Viewing without one shows a white
    // eye on a fully opaque disc. While waiting, the person symbol at 0.18 opacity is shown even
    // when an avatar exists, with a default QColor as its symbol colour.
    const Case cases[] = {
        {"viewing with an avatar", true, true, true, {}, {}, 0},
        {"viewing without", true, false, false, QStringLiteral("eye.fill"), Qt::white, 1.0},
        {"waiting with an avatar", false, true, false, QStringLiteral("person.fill"), QColor(), 0.18},
        {"waiting without", false, false, false, QStringLiteral("person.fill"), QColor(), 0.18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigned in every case, so no avatar from an earlier case leaks in.
        model.engineerAvatar = c.avatar ? std::optional<QImage>(avatarImage()) : std::nullopt;
        model.techViewing = c.viewing;
        show(Screen::live);
        AvatarBadge* badge = view().avatar();
        EXPECT_EQ(badge->showsImage(), c.picture);
        // When the picture is shown, the fallback fields are not part of what is expected.
        if (c.picture)
            continue;
        EXPECT_EQ(badge->fallback().symbol, c.symbol);
        EXPECT_EQ(badge->fallback().symbolColor, c.symbolColor);
        EXPECT_DOUBLE_EQ(badge->fallback().discOpacity, c.discOpacity);
    }
}

TEST_F(Live, HideGoesHomeAndLeavesTheSessionRunning)
{
    model.session = session(QStringLiteral("active"));
    model.busy = true; // "Hide" is never disabled
    show(Screen::live);
    // Hide only switches the model to the home screen: the session stays in the model and no end
    // call goes out.
    click(view().hideButton());
    EXPECT_EQ(model.screen.get(), Screen::home);
    EXPECT_TRUE(model.session.get().has_value());
    EXPECT_EQ(backendCalls("POST", "/agent/support-end/"), 0u);
}

TEST_F(Live, EndSessionEndsItUnlessBusy)
{
    model.session = session(QStringLiteral("active"));
    // busy puts End session into its ending state, with a changed title and the button disabled,
    // so the click makes no end call.
    model.busy = true;
    show(Screen::live);
    EXPECT_EQ(view().endButton()->title(), QStringLiteral("Ending…"));
    EXPECT_FALSE(view().endButton()->isEnabled());
    click(view().endButton());
    EXPECT_EQ(backendCalls("POST", "/agent/support-end/"), 0u);

    // Once busy clears, the title comes back and one click makes exactly one end call.
    model.busy = false;
    settle();
    EXPECT_EQ(view().endButton()->title(), QStringLiteral("End session"));
    click(view().endButton());
    EXPECT_EQ(backendCalls("POST", "/agent/support-end/"), 1u);
}

} // namespace
