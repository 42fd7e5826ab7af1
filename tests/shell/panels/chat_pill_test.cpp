// The chat pill's view: what each phase shows, the countdown, the badge, the buttons' rules, the
// transcript and the pulse.
#include "PanelHarness.h"
#include "UiTest.h"
#include "shell/panels/Avatar.h"
#include "shell/panels/ChatPill.h"
#include "ui/design/FilledButton.h"
#include "ui/design/Orvy.h"
#include "ui/design/TextLabel.h"

#include <QLineEdit>
#include <QSet>
#include <QScrollArea>
#include <QTest>

namespace {

using orvyui::sameColor;

// One ChatPill is kept for the whole test and made on the first view() call. Each call syncs it,
// so a test that changes the model and then calls view() reads what the pill built from those
// changes.
struct PillTest : ::testing::Test {
    PanelHarness h;
    std::unique_ptr<ChatPill> pill;
    ChatPill& view()
    {
        if (!pill)
            pill = std::make_unique<ChatPill>(h.model, h.services);
        // sync() runs on every view() call, including repeat calls, so the same pill is checked
        // again across cases and through each step of a test.
        pill->sync();
        return *pill;
    }
    static bool shown(QWidget* widget) { return widget->isVisibleTo(widget->window()); }
};

TEST_F(PillTest, CountdownTurnsOrangeBelowFiveMinutes)
{
    // The time left is shown in whole seconds, with the fraction dropped. So 300.5 shows "05:00"
    // and stays mint, 299.5 shows "04:59" in orange, and 3599.5 shows "59:59". Exactly five
    // minutes left is not yet below the threshold.
    const struct {
        double secondsLeft;
        QString text;
        QColor color;
    } cases[] = {
        { 300.5, QStringLiteral("05:00"), Orvy::mint },
        { 299.5, QStringLiteral("04:59"), QColor::fromRgbF(1.0f, 0.6f, 0.3f) },
        { 3599.5, QStringLiteral("59:59"), Orvy::mint },
    };
    for (const auto& c : cases) {
        // Each case restarts the live session with its own time left but reuses the same pill, so
        // a colour left over from an earlier case would fail the check.
        h.liveSession(QStringLiteral("Dana Kim"), c.secondsLeft);
        ChatPill& p = view();
        EXPECT_TRUE(shown(p.countdownLabel()));
        EXPECT_EQ(p.countdownLabel()->text(), c.text);
        // A tolerance of 1 allows for rounding when colour channels pass between float and integer
        // form.
        EXPECT_TRUE(sameColor(p.countdownLabel()->color(), c.color, 1)) << c.secondsLeft;
    }
}

TEST_F(PillTest, UnreadBadgeOnlyWhileCollapsed)
{
    h.liveSession(QStringLiteral("Dana Kim"), 1800);
    // The badge shows the unread count as text only while collapsed and only when the count is
    // above zero. Expanding hides it even with unread messages, and swaps the chat symbol from a
    // bubble to an up chevron.
    const struct {
        std::int64_t unread;
        bool expanded;
        std::optional<QString> badge;
    } cases[] = {
        { 0, false, std::nullopt },
        { 1, false, QStringLiteral("1") },
        { 12, false, QStringLiteral("12") },
        { 1, true, std::nullopt },
    };
    for (const auto& c : cases) {
        h.model.chatUnread = c.unread;
        h.model.pillExpanded = c.expanded;
        EXPECT_EQ(view().badgeText(), c.badge) << c.unread << " " << c.expanded;
        EXPECT_EQ(view().chatSymbol(), c.expanded ? QStringLiteral("chevron.up") : QStringLiteral("bubble.left.fill"));
    }
}

TEST_F(PillTest, EachPhaseHasItsButton)
{
    const QColor red = QColor::fromRgbF(0.78f, 0.22f, 0.17f);
    // Waiting, where the engineer is not yet viewing, offers Cancel on a translucent white fill.
    // Viewing and controlling both offer End on red. An empty title in the table means the title
    // is not compared for that phase.
    const struct {
        const char* phase;
        std::function<void(PanelHarness&)> enter;
        QString title;
        QString button;
        QColor fill;
    } cases[] = {
        { "waiting", [](PanelHarness& h) { h.liveSession(QStringLiteral("Dana Kim"), 1800, false); },
            QStringLiteral("Waiting for Dana Kim..."), QStringLiteral("Cancel"), Orvy::withOpacity(Qt::white, 0.22) },
        { "viewing", [](PanelHarness& h) { h.liveSession(QStringLiteral("Dana Kim"), 1800, true); }, {},
            QStringLiteral("End"), red },
        { "controlling", [](PanelHarness& h) { h.liveSession(QStringLiteral("Dana Kim"), 1800, true, true); }, {},
            QStringLiteral("End"), red },
    };
    for (const auto& c : cases) {
        c.enter(h);
        ChatPill& p = view();
        SCOPED_TRACE(c.phase);
        if (!c.title.isEmpty()) {
            EXPECT_EQ(p.titleLabel()->text(), c.title);
        }
        EXPECT_TRUE(shown(p.endButton()));
        EXPECT_FALSE(shown(p.closeButton()));
        EXPECT_TRUE(shown(p.chatIcon()));
        EXPECT_EQ(p.endButton()->title(), c.button);
        // The tooltip is the button's title followed by " session", so it reads "Cancel session"
        // or "End session".
        EXPECT_EQ(p.endButton()->toolTip(), c.button + QStringLiteral(" session"));
        EXPECT_EQ(p.endButton()->face().fill, c.fill);
        // isVisibleTo the pill rather than the window: the countdown is hidden only while waiting.
        EXPECT_EQ(p.countdownLabel()->isVisibleTo(&p), std::string(c.phase) != "waiting");
    }
}

TEST_F(PillTest, EndedSessionShowsCloseThatDismissesAtOnce)
{
    // After the engineer has left, the title names them. The chat icon and badge disappear even
    // with 3 unread, and an amber Close replaces the end button.
    h.liveSession(QStringLiteral("Dana Kim"), 1800);
    h.model.sessionEndedBy = QStringLiteral("Dana Kim");
    h.model.chatUnread = 3;
    ChatPill& p = view();
    EXPECT_EQ(p.titleLabel()->text(), QStringLiteral("Dana Kim has left the session"));
    EXPECT_FALSE(shown(p.chatIcon()));
    EXPECT_FALSE(p.badgeText());
    EXPECT_FALSE(shown(p.endButton()));
    ASSERT_TRUE(shown(p.closeButton()));
    EXPECT_EQ(p.closeButton()->face().fill, Orvy::amber);
    EXPECT_EQ(p.closeButton()->toolTip(), QStringLiteral("Close"));
    orvyui::layOut(p);
    QTest::mouseClick(p.closeButton(), Qt::LeftButton);
    // A single click clears sessionEndedBy at once, with no waiting, which is what takes the ended
    // state away.
    EXPECT_FALSE(h.model.sessionEndedBy.get());
}

TEST_F(PillTest, AccessRequestReplacesThePillUntilAnswered)
{
    // The access prompt replaces both the header and the unfolded chat while a request is pending,
    // even though pillExpanded is true.
    h.liveSession(QStringLiteral("Dana Kim"), 1800);
    h.model.pillExpanded = true;
    h.model.accessRequestPending = true;
    ChatPill& p = view();
    EXPECT_TRUE(shown(p.accessPrompt()));
    EXPECT_FALSE(shown(p.header()));
    EXPECT_FALSE(shown(p.expanded()));
    EXPECT_EQ(p.promptTitle()->text(), QStringLiteral("Dana Kim would like to help on your computer"));
    EXPECT_EQ(p.allowButton()->title(), QStringLiteral("Allow"));

    // While busy, Allow reads "Connecting…" and is disabled, but "Not now" stays enabled so the
    // request can still be refused.
    h.model.busy = true;
    view();
    EXPECT_EQ(p.allowButton()->title(), QStringLiteral("Connecting\u2026"));
    EXPECT_FALSE(p.allowButton()->isEnabled());
    EXPECT_TRUE(p.notNowButton()->isEnabled());

    // Clearing both flags brings back the header and the unfolded chat, because pillExpanded
    // stayed true throughout.
    h.model.busy = false;
    h.model.accessRequestPending = false;
    view();
    EXPECT_FALSE(shown(p.accessPrompt()));
    EXPECT_TRUE(shown(p.header()));
    EXPECT_TRUE(shown(p.expanded()));
}

TEST_F(PillTest, HeaderTogglesTheChatAndMarksItRead)
{
    h.liveSession(QStringLiteral("Dana Kim"), 1800);
    h.model.chatUnread = 2;
    ChatPill& p = view();
    orvyui::layOut(p);
    // The click lands 60 pixels in at half the header's height. It unfolds the chat and sets the
    // unread count to zero in the same step; a second click folds it again.
    QTest::mouseClick(p.header(), Qt::LeftButton, {}, QPoint(60, p.header()->height() / 2));
    EXPECT_TRUE(h.model.pillExpanded.get());
    EXPECT_EQ(h.model.chatUnread.get(), 0);
    view();
    EXPECT_TRUE(shown(p.expanded()));
    QTest::mouseClick(p.header(), Qt::LeftButton, {}, QPoint(60, p.header()->height() / 2));
    EXPECT_FALSE(h.model.pillExpanded.get());
}

TEST_F(PillTest, ChatTimeReadsInternetTimesOnly)
{
    const QTimeZone london("Europe/London");
    const QTimeZone tokyo("Asia/Tokyo");
    const struct {
        std::optional<QString> at;
        QString inLondon;
        QString inTokyo;
    } cases[] = {
        { QStringLiteral("2024-05-01T09:30:00Z"), QStringLiteral(" · 10:30"), QStringLiteral(" · 18:30") },
        { QStringLiteral("2024-05-01T09:30:00.5Z"), QStringLiteral(" · 10:30"), QStringLiteral(" · 18:30") },
        { QStringLiteral("2024-01-15T23:05:59.123+02:00"), QStringLiteral(" · 21:05"), QStringLiteral(" · 06:05") },
        { QStringLiteral("yesterday"), {}, {} },
        { QStringLiteral("2024-05-01T09:30:00"), {}, {} }, // no zone: not an internet time
        { QStringLiteral("2024-05-01"), {}, {} },
        { std::nullopt, {}, {} },
    };
    for (const auto& c : cases) {
        // The result begins with " · ", so it can be appended straight to a sender's name in a row
        // caption.
        EXPECT_EQ(chatTime(c.at, london), c.inLondon) << c.at.value_or(QStringLiteral("(none)")).toStdString();
        EXPECT_EQ(chatTime(c.at, tokyo), c.inTokyo) << c.at.value_or(QStringLiteral("(none)")).toStdString();
    }
}

TEST_F(PillTest, RowsShowWhoAndWhenOnTheirSide)
{
    h.liveSession(QStringLiteral("Dana Kim"), 1800);
    h.model.pillExpanded = true;
    // The fourth field marks the device user's own message, and the last field is the time, which
    // may be absent.
    h.model.chat = std::vector<ChatMsg> {
        { 1, QStringLiteral("Dana Kim"), QStringLiteral("Hi, I can see your screen"), false,
            QStringLiteral("2024-05-01T09:30:00Z") },
        { 2, QStringLiteral("Sam"), QStringLiteral("<b>Thanks</b>"), true, QStringLiteral("2024-05-01T09:31:00Z") },
        { 3, QStringLiteral("Dana Kim"), QStringLiteral("No time"), false, std::nullopt },
    };
    const auto rows = view().rows();
    ASSERT_EQ(rows.size(), 3u);
    // A caption is the sender's name plus chatTime of the message's time. The user's own message
    // is captioned "You" instead of "Sam" and sits on the trailing side. Its body is kept as the
    // raw text, markup included. A message without a time gets the bare name.
    EXPECT_EQ(rows[0].caption, QStringLiteral("Dana Kim") + chatTime(QStringLiteral("2024-05-01T09:30:00Z")));
    EXPECT_FALSE(rows[0].trailing);
    EXPECT_EQ(rows[1].caption, QStringLiteral("You") + chatTime(QStringLiteral("2024-05-01T09:31:00Z")));
    EXPECT_EQ(rows[1].body, QStringLiteral("<b>Thanks</b>"));
    EXPECT_TRUE(rows[1].trailing);
    EXPECT_EQ(rows[2].caption, QStringLiteral("Dana Kim"));
}

TEST_F(PillTest, TranscriptStartsAtTheTopAndCaptionsWrap)
{
    h.liveSession(QStringLiteral("Dana Kim"), 1800);
    h.model.pillExpanded = true;
    const QString longName = QStringLiteral("Dana Kim-Oyelaran of the Northern Region Field Service Desk, Second Line "
                                            "Support, on behalf of the Reception Team");
    h.model.chat = std::vector<ChatMsg> {
        { 1, longName, QStringLiteral("Hi"), false, QStringLiteral("2024-05-01T09:30:00Z") },
        { 2, QStringLiteral("Sam"), QStringLiteral("Hello"), true, QStringLiteral("2024-05-01T09:31:00Z") },
    };
    ChatPill& p = view();
    orvyui::layOut(p, ChatPill::width);
    QWidget* holder = p.transcript()->widget();
    // firstTop starts at the holder's full height, so any row's y replaces it. The top-most row is
    // expected exactly 10 pixels from the top.
    int firstTop = holder->height();
    for (QWidget* row : holder->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        firstTop = std::min(firstTop, row->y());
    EXPECT_EQ(firstTop, 10);

    // The caption of a long name takes as many lines as it needs.
    TextLabel* caption = nullptr;
    // The caption is the long name followed by the time, so it is found by its prefix among all
    // the labels in the transcript.
    for (TextLabel* label : holder->findChildren<TextLabel*>())
        if (label->text().startsWith(longName))
            caption = label;
    ASSERT_TRUE(caption);
    EXPECT_FALSE(caption->isElided());
    EXPECT_GE(caption->height(), caption->heightForWidth(caption->width()));
    EXPECT_GT(caption->height(), 1.5 * QFontMetricsF(caption->textFont()).height());
}

TEST_F(PillTest, SendButtonFollowsTheDraftAndTypingWritesIt)
{
    h.liveSession(QStringLiteral("Dana Kim"), 1800);
    h.model.pillExpanded = true;
    // Drafts of only spaces or tabs keep Send disabled. A lone newline enables it, and so does
    // text with spaces around it.
    const struct {
        QString draft;
        bool enabled;
    } cases[] = {
        { {}, false },
        { QStringLiteral("   "), false },
        { QStringLiteral(" \t "), false },
        { QStringLiteral("\n"), true }, // enabled, though sending trims it to nothing
        { QStringLiteral("  ok "), true },
    };
    for (const auto& c : cases) {
        h.model.chatDraft = c.draft;
        EXPECT_EQ(view().sendButton()->isEnabled(), c.enabled) << c.draft.toStdString();
    }
    h.model.chatDraft = QString();
    ChatPill& p = view();
    orvyui::layOut(p);
    // Typing into the reply field writes each keystroke to the model's chatDraft. The next sync
    // then enables Send from that draft.
    QTest::keyClicks(p.replyField(), QStringLiteral("printer is back"));
    EXPECT_EQ(h.model.chatDraft.get(), QStringLiteral("printer is back"));
    EXPECT_TRUE(view().sendButton()->isEnabled());
}

TEST_F(PillTest, StackedAvatarsShowTheFirstThreeFirstOnTop)
{
    SessionInfo info;
    info.status = QStringLiteral("active");
    // Four engineers are listed, but only the first three are stacked, in list order, and a name
    // of only spaces still takes a place.
    info.engineers = std::vector<EngineerInfo> { { QStringLiteral("Ann Bell") }, { QStringLiteral("Bo") },
        { QStringLiteral("   ") }, { QStringLiteral("Dee Ek") } };
    h.model.session = info;
    h.model.techConnected = true;
    h.model.techViewing = true;
    ChatPill& p = view();
    EXPECT_EQ(p.stackedAvatars()->names(), (QStringList { QStringLiteral("Ann Bell"), QStringLiteral("Bo"), QStringLiteral("   ") }));
    // Children paint in order: the last one painted is on top.
    const auto* top = qobject_cast<Avatar*>(p.stackedAvatars()->children().last());
    ASSERT_TRUE(top);
    EXPECT_EQ(top->name(), QStringLiteral("Ann Bell"));
    // A blank name falls back to the initial "T", as the initials test below shows case by case.
    EXPECT_EQ(Avatar::initials(QStringLiteral("   ")), QStringLiteral("T"));
}

TEST(AvatarInitials, FirstLettersOfTwoWordsElseT)
{
    const struct {
        QString name;
        // Initials are the upper-cased first letters of the first two words, with extra spaces
        // ignored. "  Dana   Lee Kim " gives "DL", a single word gives one letter, and blank or
        // empty text gives "T".
        QString initials;
    } cases[] = {
        { QStringLiteral("dana kim"), QStringLiteral("DK") },
        { QStringLiteral("  Dana   Lee Kim "), QStringLiteral("DL") },
        { QStringLiteral("Bo"), QStringLiteral("B") },
        { QStringLiteral("   "), QStringLiteral("T") },
        { QString(), QStringLiteral("T") },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Avatar::initials(c.name), c.initials) << c.name.toStdString();
}

TEST(AvatarColour, EachNameHasAHueOfItsOwnAtHalfSaturationAndSevenTenthsBrightness)
{
    QSet<int> hues;
    // Five names must give at least four distinct hues, so one clash between two names is
    // tolerated; saturation and brightness are the same for every name.
    for (const QString& name : { QStringLiteral("Dana Kim"), QStringLiteral("Sam Tech"), QStringLiteral("Priya Shah"),
             QStringLiteral("Lee Ho"), QStringLiteral("Marco Ruiz") }) {
        const QColor colour = Avatar::color(name);
        EXPECT_NEAR(colour.hsvSaturationF(), 0.5, 0.005) << name.toStdString();
        EXPECT_NEAR(colour.valueF(), 0.7, 0.005) << name.toStdString();
        hues << colour.hsvHue();

        // The circle without a picture is drawn in it, beside the initials.
        Avatar avatar(30);
        avatar.set(name, std::nullopt);
        orvyui::layOut(avatar);
        // On a 30 pixel avatar, (5, 15) lies on the horizontal midline 10 pixels from the centre.
        // That is inside the circle but clear of the centred letters, so it shows the plain fill
        // colour.
        EXPECT_TRUE(sameColor(orvyui::pixelAt(orvyui::render(avatar), 5, 15), colour, 2)) << name.toStdString();
    }
    EXPECT_GE(hues.size(), 4);
}

TEST_F(PillTest, IncomingMessagesPulseAndExpand)
{
    h.liveSession(QStringLiteral("Dana Kim"), 1800);
    h.model.chatUnread = 2;
    ChatPill& p = view();
    // The pill reacts only to changes of incomingPulse after it is made, so the unread count it
    // started with plays no sound.
    EXPECT_TRUE(h.sounds.attempts.isEmpty()); // no reaction to the value the pill was made with
    // Raising the counter by one plays "Glass", starts the pulse, unfolds the chat and clears the
    // unread count.
    h.model.incomingPulse = h.model.incomingPulse.get() + 1;
    view();
    EXPECT_EQ(h.sounds.attempts, QStringList { QStringLiteral("Glass") });
    EXPECT_TRUE(p.pulse());
    EXPECT_TRUE(h.model.pillExpanded.get());
    EXPECT_EQ(h.model.chatUnread.get(), 0);
    // The pulse is timed on the harness scheduler: still on at 399 ms and off at 400 ms.
    h.scheduler.advance(std::chrono::milliseconds(399));
    EXPECT_TRUE(p.pulse());
    h.scheduler.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(p.pulse());
}

} // namespace
