/*
 * Builds two floating cards. The sticky note card shows the pending note: the writer's picture or
 * initial, a heading, the text cut to fit the card, a ticket button and a thanks button. The
 * show-me card switches between a request with a QR code and a notice that the camera is being
 * shared. Each sync reads the model and updates texts and visibility. The picture and the QR image
 * are rebuilt only when their source text changes. Both cards paint a rounded face whose radius is
 * the panel's corner radius.
 */
#include "shell/panels/NoteCards.h"

#include "model/ImageCodec.h"
#include "model/SupportModel.h"
#include "platform/UrlOpener.h"
#include "shell/panels/KeyablePanel.h"
#include "shell/panels/ShowMeQR.h"
#include "ui/design/FilledButton.h"
#include "ui/design/Layout.h"
#include "ui/design/Orvy.h"
#include "ui/design/OrvyFonts.h"
#include "ui/design/Shapes.h"
#include "ui/design/SymbolIcon.h"
#include "ui/design/TextLabel.h"

#include <QPainter>
#include <QPainterPath>
#include <QUrl>

namespace {

const QColor kShowMeFace = QColor::fromRgbF(0.99f, 0.97f, 0.93f);
const QColor kStopRed = QColor::fromRgbF(0.84f, 0.22f, 0.22f);

QFont systemFont(qreal points, QFont::Weight weight = QFont::Normal)
{
    return OrvyFonts::system(points, weight);
}

TextLabel* wrapping(const QString& text, const QFont& font, const QColor& color, Qt::Alignment alignment = Qt::AlignLeft)
{
    TextLabel* label = TextLabel::wrapping(text, font, color);
    label->setAlignment(alignment);
    return label;
}

// Using KeyablePanel::cornerRadius keeps the painted edge on the window mask that the panel sets
// when no compositor is running.
void paintCard(QWidget& card, const QColor& fill, const QColor& outline, qreal outlineWidth)
{
    QPainter painter(&card);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(card.rect());
    Shapes::fillRounded(painter, area, KeyablePanel::cornerRadius, fill);
    Shapes::strokeRoundedInside(painter, area, KeyablePanel::cornerRadius, outline, outlineWidth);
}

} // namespace

// The writer's round picture, or the first letter of their name on a mint disc.
class StickyNoteView::Picture : public QWidget {
public:
    Picture() { setFixedSize(30, 30); }
    // The picture is decoded again only when the note's picture text changes, not on every sync.
    void set(const std::optional<NoteInfo>& note, const QString& initial)
    {
        // No note and a note without a picture both give nullopt, so neither decodes anything
        // again.
        const std::optional<QString> source = note ? note->avatar_b64 : std::nullopt;
        if (source != source_) {
            source_ = source;
            image_ = StickyNoteView::picture(note);
        }
        // The initial and the repaint are updated on every call, even when the picture stays the
        // same.
        initial_ = initial;
        update();
    }
    std::optional<QImage> image_;
    QString initial_;
    std::optional<QString> source_; // what image_ was decoded from

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF frame(rect());
        QPainterPath circle;
        circle.addEllipse(frame);
        // A decoded picture is drawn in the circle with a faint mint ring; otherwise a tinted disc
        // carries the initial.
        if (image_) {
            Shapes::drawImageInCircle(painter, *image_, frame);
            painter.setPen(QPen(Orvy::withOpacity(Orvy::mint, 0.45), 1));
            painter.drawEllipse(frame.adjusted(0.5, 0.5, -0.5, -0.5));
            return;
        }
        painter.fillPath(circle, Orvy::withOpacity(Orvy::mint, 0.18));
        painter.setFont(systemFont(13, QFont::Bold));
        painter.setPen(Orvy::mint);
        painter.drawText(frame, Qt::AlignCenter, initial_);
    }
};

StickyNoteView::StickyNoteView(SupportModel& model, PanelServices services, QWidget* parent)
    : PanelView(model, parent)
    , services_(services)
    , picture_(new Picture)
    , heading_(wrapping({}, systemFont(11.5, QFont::DemiBold), Orvy::withOpacity(Qt::white, 0.6)))
    , text_(wrapping({}, systemFont(13.5), Qt::white))
{
    setFixedWidth(width);
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = Layout::row(12, Layout::padding(14, 14, 12, 14));
    row->addWidget(picture_, 0, Qt::AlignTop);
    auto* column = Layout::column(4);
    column->addWidget(heading_);
    column->addWidget(text_);
    auto* buttons = Layout::row(8, Layout::padding(4, 0, 0, 0));
    buttons->addStretch(1);
    // The link is read from the model at click time, so it follows the latest note, and it opens
    // only if it passes ticketLink.
    viewTicket_ = new FilledButton(QStringLiteral("View ticket"),
        { .font = systemFont(12, QFont::DemiBold), .title = Orvy::withOpacity(Qt::white, 0.75),
            .stroke = Orvy::withOpacity(Qt::white, 0.18), .height = 26, .padding = 12 },
        [this] {
            if (const std::optional<QUrl> link = ticketLink(model_.pendingNote()))
                openBuiltLink(services_.links, *link);
        });
    thanks_ = new FilledButton(QStringLiteral("Thanks"),
        { .font = systemFont(12, QFont::DemiBold), .title = Orvy::mint, .fill = Orvy::withOpacity(Qt::white, 0.08),
            .height = 26, .padding = 12, .symbol = QStringLiteral("hand.thumbsup"), .symbolPoints = 11 },
        [this] { startTask([&model = model_] { model.ackNote(QStringLiteral("thumbsup")); }); });
    buttons->addWidget(viewTicket_);
    buttons->addWidget(thanks_);
    column->addLayout(buttons);
    row->addLayout(column, 1);
    setLayout(row);
    // Syncs once at the end so the first layout already holds the note's text.
    sync();
}

QString StickyNoteView::who(const std::optional<NoteInfo>& note)
{
    // An empty name counts as no name and falls back to the team wording.
    if (note && note->by && !note->by->isEmpty())
        return *note->by;
    return QStringLiteral("your IT team");
}

std::optional<QImage> StickyNoteView::picture(const std::optional<NoteInfo>& note)
{
    if (!note || !note->avatar_b64)
        return std::nullopt;
    // Strict decoding: any invalid character makes the whole picture fail rather than decode
    // partly.
    const auto decoded = QByteArray::fromBase64Encoding(note->avatar_b64->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // toLatin1 turns characters outside Latin-1 into "?", which the strict decoding refuses as well.
    if (decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok || decoded.decoded.isEmpty())
        return std::nullopt;
    const QImage image = decodeOutsideImage(decoded.decoded);
    if (image.isNull())
        return std::nullopt;
    return image;
}

std::optional<QUrl> StickyNoteView::ticketLink(const std::optional<NoteInfo>& note)
{
    if (!note || !note->ticket_url || note->ticket_url->isEmpty())
        return std::nullopt;
    const QString& text = *note->ticket_url;
    // The scheme exactly as written: "HTTPS:" does not count.
    if (!text.startsWith(QLatin1String("https:")))
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https"))
        return std::nullopt;
    return url;
}

std::optional<QString> StickyNoteView::initial() const
{
    // The initial is reported only while no picture is shown.
    if (picture_->image_)
        return std::nullopt;
    return picture_->initial_;
}

void StickyNoteView::sync()
{
    const std::optional<NoteInfo> note = model_.pendingNote();
    const QString writer = who(note);
    // The initial is the first character of the writer's name, upper-cased; with the fallback
    // wording it is "Y".
    picture_->set(note, writer.left(1).toUpper());
    heading_->setText(QStringLiteral("Note from ") + writer);
    text_->setText(note ? note->text : QString());
    // The ticket button is shown only for a link that ticketLink accepts.
    viewTicket_->setVisible(ticketLink(note).has_value());
    fitTextToHeight();
    updateGeometry();
}

void StickyNoteView::resizeEvent(QResizeEvent* event)
{
    PanelView::resizeEvent(event);
    fitTextToHeight();
}

int StickyNoteView::neededHeight()
{
    // The layout is activated first so the height reflects the text and line limit just set.
    layout()->activate();
    return heightForWidth(width);
}

// The card keeps the height it was built with while its note changes: a longer text shows the whole
// lines that fit above the buttons, the last of them cut with an ellipsis.
void StickyNoteView::fitTextToHeight()
{
    // The line limit is reset with 0 before measuring; if the text fits at that setting, nothing
    // is cut.
    text_->setMaxLines(0);
    if (neededHeight() <= height())
        return;
    constexpr int enough = 200; // more lines than any card the screen can hold
    // Raises the limit one line at a time until it no longer fits. Example: with room for 3 lines,
    // 2 and 3 fit and 4 does not, so the loop breaks with 3. At least one line is always kept,
    // even if it overflows.
    int lines = 1;
    for (; lines < enough; ++lines) {
        text_->setMaxLines(lines + 1);
        if (neededHeight() > height())
            break;
    }
    text_->setMaxLines(lines);
    // Activated again so the layout uses the final limit.
    layout()->activate();
}

void StickyNoteView::paintEvent(QPaintEvent*)
{
    paintCard(*this, Orvy::ink, Orvy::withOpacity(Orvy::mint, 0.35), 1);
}

// The offer's QR code, drawn with hard pixel edges on white in a rounded frame.
class ShowMeView::Code : public QWidget {
public:
    Code() { setFixedSize(codeSide, codeSide); }
    void set(const std::optional<QString>& url)
    {
        // The same URL keeps the existing image, so a sync does not rebuild the QR code.
        if (url == url_)
            return;
        url_ = url;
        // With no URL, or if no image can be made, hasImage becomes false and sync hides the code.
        image_ = url ? ShowMeQR::image(*url, 8) : std::nullopt;
        update();
    }
    bool hasImage() const { return image_.has_value(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!image_)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF frame(rect());
        const QPainterPath shape = Shapes::roundedRect(frame, 10);
        painter.fillPath(shape, Qt::white);
        painter.save();
        painter.setClipPath(shape);
        // Smooth scaling is off so the modules keep hard edges; the clip keeps the image inside
        // the rounded frame.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(frame, *image_);
        painter.restore();
        Shapes::strokeRoundedInside(painter, frame, 10, QColor(0, 0, 0, int(0.12 * 255)), 1);
    }

private:
    std::optional<QString> url_;
    std::optional<QImage> image_;
};

ShowMeView::ShowMeView(SupportModel& model, PanelServices, QWidget* parent)
    : PanelView(model, parent)
    , symbol_(new SymbolIcon(QStringLiteral("camera.viewfinder"), 13, Orvy::amberDark))
    , title_(new TextLabel({}, systemFont(13, QFont::Bold)))
    , notice_(wrapping({}, systemFont(13), Orvy::ink))
    , request_(wrapping({}, systemFont(13), Orvy::ink, Qt::AlignHCenter))
    , code_(new Code)
    , hint_(wrapping(QStringLiteral("Scan this with your phone camera to start a quick video session. They cannot "
                                    "control anything."),
          systemFont(11.5), Orvy::withOpacity(Orvy::ink, 0.75), Qt::AlignHCenter))
{
    setFixedWidth(width);
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = Layout::column(14, Layout::padding(18));
    // The card keeps the height of the request when the phone session starts: the shorter stack of the
    // active state sits in its middle, its spacing unchanged.
    column->addStretch(1);
    auto* titleRow = Layout::row(8);
    titleRow->addWidget(symbol_, 0, Qt::AlignVCenter);
    title_->setColor(Orvy::ink);
    titleRow->addWidget(title_, 0, Qt::AlignVCenter);
    titleRow->addStretch(1);
    column->addLayout(titleRow);
    column->addWidget(notice_);
    stop_ = new FilledButton(QStringLiteral("Stop sharing"),
        { .font = systemFont(12.5, QFont::Bold), .title = Qt::white, .fill = kStopRed, .height = 30, .padding = 16 },
        [this] { startTask([&model = model_] { model.endPhoneShare(); }); });
    column->addWidget(stop_, 0, Qt::AlignHCenter);
    column->addWidget(request_);
    column->addWidget(code_, 0, Qt::AlignHCenter);
    column->addWidget(hint_);
    dismiss_ = new FilledButton(QStringLiteral("Dismiss"),
        { .font = systemFont(12, QFont::DemiBold), .title = Orvy::ink, .fill = QColor(0, 0, 0, int(0.08 * 255)),
            .height = 28, .padding = 14 },
        [this] { model_.dismissShowMe(); });
    column->addWidget(dismiss_, 0, Qt::AlignHCenter);
    // This stretch pairs with the one at the top, so the shorter active stack sits centred.
    column->addStretch(1);
    setLayout(column);
    sync();
}

QString ShowMeView::by(const std::optional<ShowMeInfo>& offer)
{
    if (offer && offer->by && !offer->by->isEmpty())
        return *offer->by;
    return QStringLiteral("Your IT team");
}

bool ShowMeView::active(const std::optional<ShowMeInfo>& offer)
{
    // A missing active flag counts as not sharing.
    return offer && offer->active.value_or(false);
}

QWidget* ShowMeView::code() const
{
    // Returns the code widget only while it has an image and is shown in this card; otherwise
    // nullptr.
    return code_->hasImage() && code_->isVisibleTo(this) ? code_ : nullptr;
}

void ShowMeView::sync()
{
    const std::optional<ShowMeInfo> offer = model_.showme.get();
    const bool sharing = active(offer);
    const QString requester = by(offer);
    symbol_->setName(sharing ? QStringLiteral("video.fill") : QStringLiteral("camera.viewfinder"));
    title_->setText(sharing ? QStringLiteral("Camera sharing") : QStringLiteral("Show Me request"));
    notice_->setText(QStringLiteral("You are now sharing your camera with ") + requester
        + QStringLiteral(". Point your phone at whatever you want to show. They can see and talk with you."));
    request_->setText(requester + QStringLiteral(" is requesting to see what you're seeing."));
    // The code is set before the visibility lines because hasImage depends on it.
    code_->set(offer ? offer->phone_url : std::nullopt);
    notice_->setVisible(sharing);
    stop_->setVisible(sharing);
    request_->setVisible(!sharing);
    // The QR code is hidden while sharing and whenever no image exists.
    code_->setVisible(!sharing && code_->hasImage());
    hint_->setVisible(!sharing);
    dismiss_->setVisible(!sharing);
    // Geometry is updated so the panel can refit to the new set of visible rows.
    updateGeometry();
}

void ShowMeView::paintEvent(QPaintEvent*)
{
    paintCard(*this, kShowMeFace, Orvy::withOpacity(Orvy::amber, 0.55), 1.5);
}
