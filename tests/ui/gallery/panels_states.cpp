// The floating panels as their controllers build, size and show them: the chat pill in each phase,
// collapsed and expanded; the note card, also edited to a longer text at the height it was built with;
// the show-me card in both states, the active one at the size it kept from the request.
#include "ScreenStates.h"

#include "shell/panels/CardControllers.h"
#include "shell/panels/ChatPillController.h"
#include "shell/panels/KeyablePanel.h"

#include <QApplication>
#include <QBuffer>
#include <QPainter>

namespace {

// Bundles the gallery's scheduler, sounds and links for the panel controllers.
PanelServices services(GalleryModel& g)
{
    return { g.scheduler, g.sounds, g.links };
}

// A portrait stand-in: a soft two-tone disc, so a state shows a picture beside initials.
QImage portrait()
{
    // The image is not cleared first because the gradient fill below covers every pixel.
    QImage image(96, 96, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    QLinearGradient shade(0, 0, 96, 96);
    shade.setColorAt(0, QColor(233, 196, 160));
    shade.setColorAt(1, QColor(120, 84, 62));
    painter.fillRect(image.rect(), shade);
    painter.setBrush(QColor(250, 226, 204));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(30, 18, 36, 40));
    // This disc spans y 62 to 122, past the 96-pixel edge, so only its upper part is drawn.
    painter.drawEllipse(QRectF(14, 62, 68, 60));
    return image;
}

void session(GalleryModel& g, double secondsLeft, bool viewing, bool controlling = false,
    std::vector<EngineerInfo> engineers = {})
{
    SessionInfo info;
    info.status = QStringLiteral("active");
    info.engineer_name = QStringLiteral("Dana Whitfield");
    info.controlling = controlling;
    // The expiry is the model's clock in seconds plus secondsLeft, so 2537 leaves 42 min 17 s.
    info.expires_epoch = double(g.model.now.get().toMSecsSinceEpoch()) / 1000.0 + secondsLeft;
    // An empty list leaves the session's engineers at their default.
    if (!engineers.empty())
        info.engineers = engineers;
    g.model.session = info;
    // Every session here starts connected, so states that need otherwise reset techConnected
    // afterwards.
    g.model.techConnected = true;
    g.model.techViewing = viewing;
}

std::vector<ChatMsg> longTranscript()
{
    // Formats a timestamp at the given minute, padded to two digits, so 7 becomes 07.
    const auto at = [](int minute) { return QStringLiteral("2026-03-02T09:%1:00Z").arg(minute, 2, 10, QLatin1Char('0')); };
    return {
        { 1, QStringLiteral("Dana Whitfield"), QStringLiteral("Hi! I'm connected now and can see your screen."), false, at(2) },
        { 2, QStringLiteral("Sam"), QStringLiteral("Great, thanks for jumping on so quickly."), true, at(2) },
        { 3, QStringLiteral("Dana Whitfield"),
            QStringLiteral("I'm going to open the printer settings. You'll see the window move by itself for a minute."),
            false, at(3) },
        { 4, QStringLiteral("Sam"), QStringLiteral("OK"), true, at(4) },
        { 5, QStringLiteral("Dana Whitfield"),
            QStringLiteral("The queue had three stuck jobs from yesterday. I've cleared them and re-added the front desk "
                           "printer with the right driver."),
            false, at(7) },
        { 6, QStringLiteral("Sam"), QStringLiteral("It just printed the test page. You're a star."), true, at(8) },
        { 7, QStringLiteral("Dana Whitfield"), QStringLiteral("Glad to hear it. Anything else while I'm here?"), false,
            at(9) },
    };
}

// The panel of `controller`, shown, sharing the controller's life.
template <typename Controller>
std::shared_ptr<QWidget> panelOf(std::shared_ptr<Controller> controller)
{
    // Lets posted work from show or update run before the panel is taken.
    QApplication::processEvents();
    // This is the aliasing constructor: the result points at the panel but owns the controller, so
    // the controller stays alive while any copy is held.
    return std::shared_ptr<QWidget>(controller, controller->panel());
}

// The pill after its three placements.
std::shared_ptr<QWidget> pill(GalleryModel& g)
{
    auto controller = std::make_shared<ChatPillController>(g.model, services(g));
    controller->show();
    // Advances the scheduler by the third entry of repositionDelays, so the placements due within
    // that time after show have run.
    g.scheduler.advance(ChatPillController::repositionDelays[2]);
    return panelOf(controller);
}

const QString kNoteText = QStringLiteral("I've cleared the stuck print jobs and re-added the front desk printer. If "
                                         "it jams again, turn it off and on once before calling us.");

void note(GalleryModel& g, std::optional<QString> by, bool withPicture, std::optional<QString> ticketUrl,
    const QString& text = kNoteText)
{
    NoteInfo info;
    info.text = text;
    info.by = by;
    // The ticket number is fixed, while the author, the picture and ticket_url vary per state.
    info.ticket_no = QStringLiteral("48213");
    info.ticket_url = ticketUrl;
    // The picture goes in as base64 text of a PNG encoding, the form avatar_b64 holds.
    if (withPicture) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        portrait().save(&buffer, "PNG");
        info.avatar_b64 = QString::fromLatin1(png.toBase64());
    }
    SessionInfo session;
    session.status = QStringLiteral("active");
    session.note = info;
    // The whole session is replaced, so only the status and the note are set.
    g.model.session = session;
}

std::shared_ptr<QWidget> noteCard(GalleryModel& g)
{
    auto controller = std::make_shared<StickyNoteController>(g.model, services(g));
    // Called before the panel is taken, so the card is built from the prepared model.
    controller->update();
    return panelOf(controller);
}

void offer(GalleryModel& g, bool active)
{
    ShowMeInfo info;
    info.token = QStringLiteral("sm-7f3a");
    info.by = QStringLiteral("Dana Whitfield");
    info.phone_url = QStringLiteral("https://help.acme-dental.example/showme/sm-7f3a?k=Qk9x2vTn");
    info.active = active;
    // Each call replaces any earlier offer in the model.
    g.model.showme = info;
}

std::shared_ptr<QWidget> showMeCard(GalleryModel& g)
{
    auto controller = std::make_shared<ShowMeController>(g.model, services(g));
    controller->update();
    return panelOf(controller);
}

// Each entry names the page, the state, a prepare step and a builder; main renders the builder's
// widget instead of the root view.
const bool registered = addStates({
    { "pill", "access-request",
        [](GalleryModel& g) {
            session(g, 3600, false);
            // The technician is not yet connected and an access request is pending.
            g.model.techConnected = false;
            g.model.accessRequestPending = true;
        },
        pill },
    { "pill", "access-connecting",
        [](GalleryModel& g) {
            session(g, 3600, false);
            g.model.techConnected = false;
            g.model.engineerAvatar = portrait();
            g.model.accessRequestPending = true;
            // busy is set on top of the pending request, with the technician's picture also set.
            g.model.busy = true;
        },
        pill },
    { "pill", "waiting", [](GalleryModel& g) { session(g, 3600, false); }, pill },
    { "pill", "viewing-unread",
        [](GalleryModel& g) {
            session(g, 2537, true);
            g.model.chatUnread = 2;
        },
        pill },
    { "pill", "controlling-last-minutes",
        [](GalleryModel& g) {
            // 254 s is 4 min 14 s; four engineers share the session, and control is on.
            session(g, 254, true, true,
                { { QStringLiteral("Dana Whitfield") }, { QStringLiteral("Marco Ruiz") }, { QStringLiteral("Priya Shah") },
                    { QStringLiteral("Lee Ho") } });
            // Only one of the four engineers has a picture.
            g.model.avatarByName = std::map<QString, QImage> { { QStringLiteral("Marco Ruiz"), portrait() } };
        },
        pill },
    { "pill", "expanded-long-chat",
        [](GalleryModel& g) {
            session(g, 2537, true);
            g.model.chat = longTranscript();
            // A typed draft stays in place beside the long transcript.
            g.model.chatDraft = QStringLiteral("No, that's everything");
            g.model.pillExpanded = true;
        },
        pill },
    { "pill", "expanded-short-chat",
        [](GalleryModel& g) {
            session(g, 2537, true);
            std::vector<ChatMsg> opening = longTranscript();
            // Keeps the first two messages of the transcript.
            opening.resize(2);
            g.model.chat = opening;
            g.model.pillExpanded = true;
        },
        pill },
    { "pill", "expanded-empty",
        [](GalleryModel& g) {
            // 3540 s is 59 minutes; the pill is expanded with no chat and not viewing.
            session(g, 3540, false);
            g.model.pillExpanded = true;
        },
        pill },
    { "pill", "ended",
        [](GalleryModel& g) {
            session(g, 2537, false);
            // The technician is disconnected, and the model records who ended the session.
            g.model.techConnected = false;
            g.model.sessionEndedBy = QStringLiteral("Dana Whitfield");
        },
        pill },
    { "note", "with-picture-and-ticket",
        [](GalleryModel& g) {
            note(g, QStringLiteral("Dana Whitfield"), true, QStringLiteral("https://help.acme-dental.example/t/48213"));
        },
        noteCard },
    { "note", "from-it-team", [](GalleryModel& g) { note(g, std::nullopt, false, QStringLiteral("http://insecure.example/t/1")); },
        noteCard },
    { "note", "edited-longer",
        [](GalleryModel& g) { note(g, QStringLiteral("Dana Whitfield"), false, std::nullopt, QStringLiteral("Printer fixed.")); },
        [](GalleryModel& g) {
            // The card is built from the short text that prepare set.
            std::shared_ptr<QWidget> card = noteCard(g);
            // The note is then replaced with the default, longer text on the same card.
            note(g, QStringLiteral("Dana Whitfield"), false, std::nullopt);
            // A turn of the event loop before the card is returned lets the change reach it.
            QApplication::processEvents();
            return card;
        } },
    { "showme", "request", [](GalleryModel& g) { offer(g, false); }, showMeCard },
    { "showme", "active",
        [](GalleryModel& g) { offer(g, false); },
        [](GalleryModel& g) {
            // Built for the request; the phone session starting keeps the card's size.
            std::shared_ptr<QWidget> card = showMeCard(g);
            // The offer turns active only after the card was built for the request.
            offer(g, true);
            QApplication::processEvents();
            return card;
        } },
});

} // namespace
