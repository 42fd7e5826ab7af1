// The panels' owners: one panel each at most, placement on the screen, re-reveal and removal, and the
// trace lines that record them.
#include "PanelHarness.h"
#include "UiTest.h"
#include "orvytest/TraceFile.h"
#include "shell/panels/CardControllers.h"
#include "shell/panels/ChatPill.h"
#include "shell/panels/ChatPillController.h"
#include "shell/panels/DesktopPanels.h"
#include "shell/panels/KeyablePanel.h"
#include "shell/panels/NoteCards.h"
#include "shell/panels/PanelPlacement.h"
#include "ui/design/FilledButton.h"
#include "ui/design/TextLabel.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

namespace {

using namespace std::chrono_literals;

// The traced messages, each line's time left out ("<time>Z <message>").
QStringList lines(const orvytest::TraceFile& trace)
{
    QStringList result;
    // SkipEmptyParts drops the empty piece after the last newline. section from field 1 with no
    // end keeps every field after the first, so spaces inside a message survive.
    for (const QString& line : QString::fromStdString(trace.text()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        result << line.section(QLatin1Char(' '), 1);
    return result;
}

QRect available()
{
    // The controllers' frames are compared with the placement functions applied to this area, the
    // primary screen's available geometry.
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// Removed panels gone, queued syncs run and the layouts they changed redone.
void settle()
{
    // processEvents does not run deferred deletions on its own, so they are sent first; QPointers
    // to removed panels become null here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A sync run in the first round can post layout requests that only the second round handles.
    for (int round = 0; round < 2; ++round)
        QCoreApplication::processEvents();
}

TEST(PanelPlacement, PillSizeAndFramesOnCommonScreens)
{
    // Either side below 100 by 40 takes the default for that side. {90, 38} becomes 440 by 132,
    // {440, 39} keeps its width, {99, 300} keeps its height, and {100, 40} is kept whole.
    EXPECT_EQ(PanelPlacement::pillSize({ 90, 38 }), QSize(440, 132));
    EXPECT_EQ(PanelPlacement::pillSize({ 100, 40 }), QSize(100, 40));
    EXPECT_EQ(PanelPlacement::pillSize({ 440, 39 }), QSize(440, 132));
    EXPECT_EQ(PanelPlacement::pillSize({ 99, 300 }), QSize(440, 300));

    // Available areas below a 24-high top panel.
    const QRect small(0, 24, 1280, 776), large(0, 24, 1920, 1056);
    // The pill is centred across the area and hangs 16 below its top: (1280 − 440) / 2 = 420, and
    // 24 + 16 = 40.
    EXPECT_EQ(PanelPlacement::pillFrame(small, { 440, 132 }), QRect(420, 40, 440, 132));
    EXPECT_EQ(PanelPlacement::pillFrame(large, { 440, 62 }), QRect(740, 40, 440, 62));
    // The note card is 380 wide, centred, 12 below the top, and at least 84 high. So 50 becomes
    // 84, while 130 is kept.
    EXPECT_EQ(PanelPlacement::noteFrame(small, 50), QRect(450, 36, 380, 84));
    EXPECT_EQ(PanelPlacement::noteFrame(large, 130), QRect(770, 36, 380, 130));
    // The card's centre 40 above the middle of the area (412 and 552).
    EXPECT_EQ(PanelPlacement::showMeFrame(small, 300), QRect(480, 192, 320, 360));
    EXPECT_EQ(PanelPlacement::showMeFrame(large, 420), QRect(800, 302, 320, 420));
}

// Members are built in order, so the trace file exists before the harness and is destroyed after
// it.
struct ControllerTest : ::testing::Test {
    orvytest::TraceFile trace;
    PanelHarness h;
};

TEST_F(ControllerTest, PillShowsOncePlacesAndFollowsItsContent)
{
    ChatPillController pill(h.model, h.services);
    h.liveSession(QStringLiteral("Dana Kim"), 1800);
    // hide() with no panel does nothing, and the expected trace shows it writes no line.
    pill.hide(); // nothing to remove
    pill.show();
    QPointer<KeyablePanel> first = pill.panel();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    // Before the content is measured, the panel takes the default 440 by 132.
    EXPECT_EQ(first->geometry(), PanelPlacement::pillFrame(available(), { 440, 132 }));

    // The three placements adopt the content's height.
    h.scheduler.advance(600ms);
    const int collapsed = pill.view()->heightForWidth(ChatPill::width);
    EXPECT_EQ(first->geometry(), PanelPlacement::pillFrame(available(), { 440, collapsed }));

    // orderOut hides the panel without removing it, so show() finds the same panel and re-reveals
    // it; the trace records this.
    first->orderOut();
    pill.show();
    EXPECT_EQ(pill.panel(), first.data());
    EXPECT_TRUE(first->isVisible());

    // Unfolding the chat makes the panel as tall as the content, still hanging from the top.
    h.model.pillExpanded = true;
    // The unfolded chat is taller than the folded pill by more than 200 pixels, yet its top stays
    // at the area's top plus 16.
    ASSERT_TRUE(orvyui::waitUntil([&] { return first->height() > collapsed + 200; }, 5000));
    EXPECT_EQ(first->y(), available().y() + 16);

    // hide() removes the panel; it is gone once the deferred deletion has run.
    pill.hide();
    settle();
    EXPECT_FALSE(first);
    EXPECT_FALSE(pill.panel());
    pill.show();
    // A new panel starts again at the default size even though the chat is still marked unfolded
    // in the model.
    EXPECT_EQ(pill.panel()->size(), QSize(440, 132));
    EXPECT_TRUE(h.model.pillExpanded.get()); // the model's state outlives the panel

    // show() logs whether a panel already existed, and a re-reveal of a hidden panel adds its own
    // line; hide() adds none.
    EXPECT_EQ(lines(trace),
        (QStringList { QStringLiteral("ChatPillController.show() called (panel exists=false)"),
            QStringLiteral("ChatPillController.show() called (panel exists=true)"),
            QStringLiteral("ChatPill panel re-revealed (was hidden)"),
            QStringLiteral("ChatPillController.show() called (panel exists=false)") }));
    pill.hide();
    settle();
}

TEST_F(ControllerTest, ARemovedPillNoLongerReactsToChangesQueuedBeforeItWent)
{
    ChatPillController pill(h.model, h.services);
    h.liveSession(QStringLiteral("Dana Kim"), 1800);
    pill.show();
    settle();
    // Messages arrive and the pill is removed before its view has caught up with them.
    h.model.chatUnread = 3;
    h.model.incomingPulse = h.model.incomingPulse.get() + 1;
    pill.hide();
    QCoreApplication::processEvents();
    settle();
    EXPECT_TRUE(h.sounds.attempts.isEmpty());
    EXPECT_FALSE(h.model.pillExpanded.get());
    EXPECT_EQ(h.model.chatUnread.get(), 3);
}

TEST_F(ControllerTest, NoteCardKeepsItsFirstSizeUntilTheNoteIsGone)
{
    SupportConfig config;
    config.device_id = QStringLiteral("dev-1");
    config.support_token = QStringLiteral("tok");
    config.base_url = QStringLiteral("http://127.0.0.1:9/");
    h.model.config = config;
    const auto setNote = [&](const QString& text) {
        SessionInfo session;
        session.status = QStringLiteral("active");
        session.note = NoteInfo { text, QStringLiteral("Dana") };
        h.model.session = session;
    };
    StickyNoteController note(h.model, h.services);
    // Without a session note, update() makes no panel.
    note.update();
    EXPECT_FALSE(note.panel());

    setNote(QStringLiteral("Short"));
    note.update();
    QPointer<KeyablePanel> card = note.panel();
    ASSERT_TRUE(card);
    const QRect first = card->geometry();
    // The first frame comes from the view's height for StickyNoteView::width, passed through
    // noteFrame.
    EXPECT_EQ(first, PanelPlacement::noteFrame(available(), note.view()->heightForWidth(StickyNoteView::width)));

    setNote(QStringLiteral("A much longer note that wraps over several lines of the card, far more than the "
                           "first one did, so its content would ask for more height."));
    // A longer note updates the same panel, and the panel keeps its first geometry instead of
    // growing.
    note.update();
    EXPECT_EQ(note.panel(), card.data());
    EXPECT_EQ(card->geometry(), first);

    // A hidden card comes back on the next update while its note is still there.
    card->orderOut();
    note.update();
    EXPECT_TRUE(card->isVisible());

    // Acknowledging the note removes it, so the next update removes the card, and after settle the
    // QPointer is null.
    h.model.ackNote(QStringLiteral("thumbsup"));
    note.update();
    settle();
    EXPECT_FALSE(card);

    setNote(QStringLiteral("A second note, long enough to need a taller card than the first short one did, "
                           "over three lines or so at this width."));
    note.update();
    ASSERT_TRUE(note.panel());
    // A new note gets a new panel, measured afresh, so it can be taller than the first.
    EXPECT_GT(note.panel()->height(), first.height());

    EXPECT_EQ(lines(trace),
        (QStringList { QStringLiteral("NoteCard show() creating panel"),
            QStringLiteral("NoteCard panel shown (visible=true, screen=true)"),
            QStringLiteral("NoteCard re-revealed (was hidden)"), QStringLiteral("NoteCard show() creating panel"),
            QStringLiteral("NoteCard panel shown (visible=true, screen=true)") }));
    // The session is cleared so the card is removed before the harness is torn down.
    h.model.session = std::nullopt;
    note.update();
    settle();
}

TEST_F(ControllerTest, ShowMeCardFollowsTheOfferAndItsDismissal)
{
    ShowMeController showMe(h.model, h.services);
    ShowMeInfo offer;
    offer.token = QStringLiteral("t1");
    offer.phone_url = QStringLiteral("https://relay.example/p/1");
    offer.active = false;
    h.model.showme = offer;
    showMe.update();
    ASSERT_TRUE(showMe.panel());
    EXPECT_EQ(h.sounds.attempts, QStringList { QStringLiteral("Glass") });
    const QRect placed = showMe.panel()->geometry();
    // The card is centred: the area's left edge plus half the space left beside its 320 width,
    // using integer division.
    EXPECT_EQ(placed.x(), available().x() + (available().width() - 320) / 2);

    // Becoming active in place keeps the card's size and place, without another sound.
    offer.active = true;
    h.model.showme = offer;
    showMe.update();
    EXPECT_EQ(showMe.panel()->geometry(), placed);
    EXPECT_EQ(h.sounds.attempts.size(), 1);

    // Dismissed while active: it stays. Inactive again: it goes.
    h.model.showmeDismissedToken = QStringLiteral("t1");
    showMe.update();
    EXPECT_TRUE(showMe.panel());
    offer.active = std::nullopt;
    h.model.showme = offer;
    showMe.update();
    EXPECT_FALSE(showMe.panel());

    // The same offer active again comes back, with the sound of a new card.
    offer.active = true;
    h.model.showme = offer;
    showMe.update();
    EXPECT_TRUE(showMe.panel());
    EXPECT_EQ(h.sounds.attempts.size(), 2);

    // An offer without a token cannot be dismissed.
    offer.token = std::nullopt;
    offer.active = false;
    h.model.showme = offer;
    // With no token on the offer, even an empty dismissed token does not match, so the card stays.
    h.model.showmeDismissedToken = QString();
    showMe.update();
    EXPECT_TRUE(showMe.panel());

    h.model.showme = std::nullopt;
    showMe.update();
    EXPECT_FALSE(showMe.panel());
    // "ShowMe card shown" is written once per card created: once at the start and once when the
    // active offer came back.
    EXPECT_EQ(lines(trace), (QStringList { QStringLiteral("ShowMe card shown"), QStringLiteral("ShowMe card shown") }));
    settle();
}

// Where `widget` sits in `ancestor`.
QRect placeIn(const QWidget* widget, const QWidget* ancestor)
{
    // mapTo turns the widget's own origin into the ancestor's coordinates; the size is the
    // widget's own.
    return QRect(widget->mapTo(ancestor, QPoint(0, 0)), widget->size());
}

TEST_F(ControllerTest, ActiveShowMeCardCentresItsStackInTheSizeItKept)
{
    ShowMeController showMe(h.model, h.services);
    ShowMeInfo offer;
    offer.token = QStringLiteral("t1");
    offer.by = QStringLiteral("Dana");
    offer.phone_url = QStringLiteral("https://relay.example/p/1");
    h.model.showme = offer;
    showMe.update();
    ASSERT_TRUE(showMe.panel());
    const QSize kept = showMe.panel()->size();
    offer.active = true;
    h.model.showme = offer;
    showMe.update();
    settle();
    ShowMeView* card = showMe.view();
    ASSERT_EQ(showMe.panel()->size(), kept);
    ASSERT_EQ(card->size(), kept);

    // Title row, notice and button, 14 apart, the stack as far from the top as from the bottom.
    const QRect title = placeIn(card->title(), card);
    const QRect notice = placeIn(card->notice(), card);
    const QRect stop = placeIn(card->stopButton(), card);
    // bottom() is top + height − 1, hence the extra 1 when measuring gaps. The title to notice gap
    // may differ from 14 by up to 5, while the notice to button gap must be exactly 14.
    EXPECT_LE(std::abs(notice.top() - title.bottom() - 1 - 14), 5) << title.bottom() << " " << notice.top();
    EXPECT_EQ(stop.top() - notice.bottom() - 1, 14);
    // The space above the title and the space below the button may differ by at most 5, which is
    // what centring the stack means here.
    const int above = title.top(), below = kept.height() - 1 - stop.bottom();
    EXPECT_LE(std::abs(above - below), 5) << above << " above, " << below << " below";
}

TEST_F(ControllerTest, NoteEditedLongerStaysWithinTheHeightItKept)
{
    SessionInfo session;
    session.status = QStringLiteral("active");
    session.note = NoteInfo {};
    session.note->text = QStringLiteral("Printer fixed.");
    session.note->by = QStringLiteral("Dana");
    h.model.session = session;
    StickyNoteController note(h.model, h.services);
    note.update();
    ASSERT_TRUE(note.panel());
    const QSize kept = note.panel()->size();

    session.note->text = QStringLiteral("I've cleared the stuck print jobs and re-added the front desk printer. If it "
                                        "jams again, turn it off and on once before calling us.");
    h.model.session = session;
    note.update();
    settle();
    StickyNoteView* card = note.view();
    ASSERT_EQ(note.panel()->size(), kept);
    // The text shows the whole lines that fit above the buttons, which keep their place and size.
    const QRect text = placeIn(card->text(), card);
    const QRect thanks = placeIn(card->thanksButton(), card);
    // The text gets at least the height its wrapped lines need for its width and ends more than 4
    // pixels above the thanks button.
    EXPECT_GE(card->text()->height(), card->text()->heightForWidth(card->text()->width()));
    EXPECT_LT(text.bottom(), thanks.top() - 4);
    // The thanks button stays 26 high and 12 pixels from the card's bottom edge, whatever the
    // length of the text.
    EXPECT_EQ(thanks.height(), 26);
    EXPECT_EQ(kept.height() - 1 - thanks.bottom(), 12);
    // The session is cleared so the card is removed before the harness is torn down.
    h.model.session = std::nullopt;
    note.update();
    settle();
}

TEST_F(ControllerTest, OwnerMakesEachControllerOnce)
{
    DesktopPanels panels(h.model, h.services);
    // Each accessor returns the same object on every call, so the controller is made once.
    EXPECT_EQ(&panels.chatPill(), &panels.chatPill());
    EXPECT_EQ(&panels.stickyNote(), &panels.stickyNote());
    EXPECT_EQ(&panels.showMe(), &panels.showMe());
    EXPECT_NE(dynamic_cast<ChatPillController*>(&panels.chatPill()), nullptr);
}

} // namespace
