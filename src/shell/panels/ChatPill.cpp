/*
 * Builds and refreshes the session pill. It is a dark rounded card whose top is either an access
 * prompt or a header bar with avatars, titles, a countdown, the chat icon and Close or End; when
 * expanded, its lower part holds the chat transcript and a reply field. The constructor builds all
 * three parts once into one column. sync then reads the model and decides what is visible and what
 * each label says. Buttons and Return pass their model calls to startTask. The transcript keeps
 * the rows of unchanged messages. A change in the model's incoming pulse makes the pill play a
 * sound, open and briefly grow.
 */
#include "shell/panels/ChatPill.h"

#include "model/SupportModel.h"
#include "platform/Scheduler.h"
#include "platform/SoundPlayer.h"
#include "shell/panels/Avatar.h"
#include "shell/panels/KeyablePanel.h"
#include "shell/panels/ReplyField.h"
#include "ui/design/Binding.h"
#include "ui/design/FilledButton.h"
#include "ui/design/Layout.h"
#include "ui/design/Orvy.h"
#include "ui/design/OrvyFonts.h"
#include "ui/design/Shapes.h"
#include "ui/design/SymbolIcon.h"
#include "ui/design/TextLabel.h"

#include <QDateTime>
#include <QGraphicsEffect>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>

namespace {

const QColor kWhite60 = Orvy::withOpacity(Qt::white, 0.6);
// The countdown turns orange in the last five minutes.
const QColor kCountdownLate = QColor::fromRgbF(1.0f, 0.6f, 0.3f);
const QColor kEndRed = QColor::fromRgbF(0.78f, 0.22f, 0.17f);
// The countdown is mint above 299 seconds: with 300 left it is still mint, and at 299 it turns
// orange.
constexpr std::int64_t kCountdownLateFrom = 299;
constexpr int kTranscriptHeight = 200;
// Time from the start of the grow to the start of the shrink. The grow takes 200 ms, so the pill
// rests at kPulseScale for 200 ms more.
constexpr std::chrono::milliseconds kPulseLength { 400 };
constexpr qreal kPulseScale = 1.03;

QFont systemFont(qreal points, QFont::Weight weight = QFont::Normal)
{
    return OrvyFonts::system(points, weight);
}

TextLabel* label(const QString& text, const QFont& font, const QColor& color, bool wraps = false)
{
    // The colour is set after construction because the non-wrapping label is given only the text
    // and the font.
    auto* result = wraps ? TextLabel::wrapping(text, font, color) : new TextLabel(text, font);
    result->setColor(color);
    return result;
}

// Blanks and tabs at either end do not count for the send button (line breaks do; sending trims them).
bool blankDraft(const QString& draft)
{
    // An empty draft counts as blank, so the send button starts disabled; a draft holding only a
    // line break enables it.
    for (const QChar c : draft)
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t'))
            return false;
    return true;
}

// A chat bubble: the message's text on its rounded face, as wide as the text needs up to the row.
class Bubble : public QWidget {
public:
    Bubble(const QString& text, bool mine)
        : text_(TextLabel::wrapping(text, systemFont(12.5), mine ? Orvy::ink : QColor(Qt::white)))
        , fill_(mine ? Orvy::mint : Orvy::withOpacity(Qt::white, 0.12))
    {
        auto* box = Layout::column(0, Layout::padding(6, 10, 6, 10));
        box->addWidget(text_);
        setLayout(box);
    }
    TextLabel* text() const { return text_; }

    // As wide as the text on one line, with a point to spare so that width never wraps it.
    QSize sizeHint() const override
    {
        // The 20 is the 10 of padding on each side. A natural width of 57.3 gives 58 + 2 + 20 =
        // 80.
        const int width = int(std::ceil(text_->naturalWidth())) + 2 + 20;
        return { width, heightForWidth(width) };
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Only the rounded face is painted here; the text is drawn by the child label.
        Shapes::fillRounded(painter, QRectF(rect()), 11, fill_);
    }

private:
    TextLabel* text_;
    QColor fill_;
};

class MessageRow : public QWidget {
public:
    MessageRow(const ChatMsg& message)
        : trailing(message.mine)
        , caption(label((message.mine ? QStringLiteral("You") : message.sender) + chatTime(message.at), systemFont(9.5),
              Orvy::withOpacity(Qt::white, 0.45), true))
        , bubble(new Bubble(message.body, message.mine))
    {
        const Qt::Alignment side = message.mine ? Qt::AlignRight : Qt::AlignLeft;
        auto* column = Layout::column(1);
        // The caption spans the row, so a long name wraps; its lines keep to the bubble's side.
        caption->setAlignment(side);
        column->addWidget(caption);
        column->addWidget(bubble, 0, side);
        setLayout(column);
    }
    // Own messages are marked trailing; rows() reports this flag for each row.
    bool trailing;
    TextLabel* caption;
    Bubble* bubble;
};

// The red circle with the number of unread messages, beside the chat icon's top-trailing corner.
class UnreadBadge : public QWidget {
public:
    using QWidget::QWidget;
    void setCount(std::int64_t count)
    {
        text_ = QString::number(count);
        const QFontMetricsF metrics(systemFont(9, QFont::Bold));
        // The badge is a square as large as the wider of the text's advance and the font's height,
        // plus 6. One digit gives a circle, and more digits give a larger circle rather than a
        // pill.
        const int side = int(std::ceil(std::max(metrics.horizontalAdvance(text_), metrics.height()))) + 6;
        setFixedSize(side, side);
        update();
    }
    QString text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Orvy::shade::systemRed);
        painter.drawEllipse(QRectF(rect()));
        painter.setFont(systemFont(9, QFont::Bold));
        painter.setPen(Qt::white);
        painter.drawText(QRectF(rect()), Qt::AlignCenter, text_);
    }

private:
    QString text_;
};

} // namespace

QString chatTime(const std::optional<QString>& at, const QTimeZone& zone)
{
    if (!at)
        return {};
    // An internet date-time: a date, "T", a time with optional fractional seconds, and "Z" or an offset.
    static const QRegularExpression internet(
        QStringLiteral(R"(^\d{4}-\d{2}-\d{2}[Tt]\d{2}:\d{2}:\d{2}(\.\d+)?([Zz]|[+-]\d{2}:\d{2})$)"));
    // A string not of this form, such as a time with no zone, gives no time at all.
    if (!internet.match(*at).hasMatch())
        return {};
    // Upper-casing turns a lower-case "t" or "z" into the form the ISO parser reads.
    const QDateTime instant = QDateTime::fromString(at->toUpper(), Qt::ISODateWithMs);
    if (!instant.isValid())
        return {};
    // The leading separator lets the result be appended straight to a name: 14:05 in the zone
    // reads " · 14:05".
    return QStringLiteral(" \u00B7 ") + instant.toTimeZone(zone).toString(QStringLiteral("HH:mm"));
}

// The symbol that opens and closes the chat; the unread badge is the header's own child, so it may reach
// past the icon's frame.
class ChatPill::ChatIcon : public QWidget {
public:
    explicit ChatIcon(QWidget* header)
        : badge(new UnreadBadge(header))
    {
        setFixedSize(22, 20);
    }
    void setSymbol(const QString& name)
    {
        symbol = name;
        update();
    }
    void placeBadge()
    {
        // Top-trailing corners together, then 9 to the right and 8 up.
        badge->move(geometry().right() + 1 - badge->width() + 9, geometry().top() - 8);
        badge->raise();
    }
    QString symbol;
    UnreadBadge* badge;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        SymbolIcon::paint(painter, QRectF(rect()), symbol, 14, Orvy::withOpacity(Qt::white, 0.85));
    }
    // Moving or resizing the icon carries the badge along with it.
    void moveEvent(QMoveEvent*) override { placeBadge(); }
    void resizeEvent(QResizeEvent*) override { placeBadge(); }
};

// Scales the pill about its centre while it pulses.
class ChatPill::ScaleEffect : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;
    void setScale(qreal scale)
    {
        scale_ = scale;
        update();
    }

protected:
    void draw(QPainter* painter) override
    {
        // At scale 1 the source is drawn directly, without the offscreen pixmap.
        if (qFuzzyCompare(scale_, 1.0)) {
            drawSource(painter);
            return;
        }
        QPoint offset;
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        const QRectF bounds = boundingRect();
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        // Translating to the centre, scaling, then translating back makes the pill grow equally on
        // every side rather than toward the bottom right.
        painter->translate(bounds.center());
        painter->scale(scale_, scale_);
        painter->translate(-bounds.center());
        painter->drawPixmap(offset, pixmap);
        painter->restore();
    }

private:
    qreal scale_ = 1.0;
};

ChatPill::ChatPill(SupportModel& model, PanelServices services, QWidget* parent)
    : PanelView(model, parent)
    , services_(services)
    , seenPulse_(model.incomingPulse.get())
{
    setFixedWidth(width);
    // With a translucent background, the area outside the painted rounded card shows what is
    // behind it.
    setAttribute(Qt::WA_TranslucentBackground);
    stack_ = Layout::column(0);
    setLayout(stack_);
    buildAccessPrompt();
    buildHeader();
    buildExpanded();
    // Sets visibility and text once, so the pill matches the model when it is first shown.
    sync();
}

ChatPill::~ChatPill() = default;

void ChatPill::buildAccessPrompt()
{
    accessPrompt_ = new QWidget;
    auto* column = Layout::column(12, Layout::padding(12, 14, 12, 14));
    auto* who = Layout::row(10);
    promptAvatar_ = new Avatar(34);
    who->addWidget(promptAvatar_, 0, Qt::AlignVCenter);
    auto* texts = Layout::column(2);
    promptTitle_ = label({}, systemFont(13, QFont::Bold), Qt::white, true);
    texts->addWidget(promptTitle_);
    texts->addWidget(label(QStringLiteral("Your IT team is requesting access to your computer"), systemFont(11), kWhite60, true));
    who->addLayout(texts, 1);
    column->addLayout(who);

    auto* buttons = Layout::row(8);
    const FilledButton::Face face { .font = systemFont(12.5, QFont::DemiBold), .title = Qt::white,
        .fill = Orvy::withOpacity(Qt::white, 0.14), .radius = 9, .height = 32, .fillsWidth = true };
    notNow_ = new FilledButton(QStringLiteral("Not now"), face, [this] {
        // The prompt stays until a later sync finds no pending access request; the buttons
        // themselves hide nothing.
        startTask([&model = model_] { model.denyAccess(); });
    });
    FilledButton::Face allowFace = face;
    allowFace.font = systemFont(12.5, QFont::Bold);
    allowFace.fill = Orvy::amber;
    allow_ = new FilledButton(QStringLiteral("Allow"), allowFace, [this] {
        startTask([&model = model_] { model.approveAccess(); });
    });
    buttons->addWidget(notNow_, 1);
    buttons->addWidget(allow_, 1);
    column->addLayout(buttons);
    accessPrompt_->setLayout(column);
    stack_->addWidget(accessPrompt_);
}

void ChatPill::buildHeader()
{
    auto* bar = Layout::row(8);
    header_ = new FaceButton(bar, Layout::padding(11, 12, 11, 12), KeyablePanel::cornerRadius, {}, [this] {
        // Opening the pill also marks the chat read; closing it does not.
        model_.pillExpanded = !model_.pillExpanded.get();
        if (model_.pillExpanded.get())
            model_.markChatRead();
    });
    // The bar is all there is of the collapsed pill: dragging it moves the pill, clicking it opens the chat.
    KeyablePanel::setMovesPanel(*header_);
    avatars_ = new StackedAvatars;
    bar->addWidget(avatars_, 0, Qt::AlignVCenter);
    auto* texts = Layout::column(1);
    title_ = label({}, systemFont(13, QFont::Bold), Qt::white);
    title_->setMinimumScale(1.0);
    texts->addWidget(title_);
    auto* details = Layout::row(6);
    subtitle_ = label({}, systemFont(11), kWhite60);
    countdown_ = label({}, systemFont(11, QFont::DemiBold), Orvy::mint);
    // The text face has no fixed-width digits here: the countdown keeps the width of its widest value,
    // so the texts beside it stay still while it counts.
    countdown_->setMinimumWidth(int(std::ceil(QFontMetricsF(countdown_->textFont()).horizontalAdvance(QStringLiteral("00:00")))) + 1);
    details->addWidget(subtitle_);
    details->addWidget(countdown_);
    details->addStretch(1);
    texts->addLayout(details);
    bar->addLayout(texts, 1);
    bar->addSpacing(6);
    chatIcon_ = new ChatIcon(header_);
    bar->addWidget(chatIcon_, 0, Qt::AlignVCenter);

    const FilledButton::Face closeFace { .font = systemFont(11.5, QFont::Bold), .title = Qt::white, .fill = Orvy::amber,
        .height = 24, .padding = 12 };
    // Close and End share one place. sync shows Close only once the session has ended, and End
    // otherwise; it also sets End's title and fill.
    close_ = new FilledButton(QStringLiteral("Close"), closeFace, [this] { model_.dismissEndedBanner(); });
    close_->setToolTip(QStringLiteral("Close"));
    FilledButton::Face endFace = closeFace;
    endFace.padding = 10;
    end_ = new FilledButton(QStringLiteral("End"), endFace, [this] {
        startTask([&model = model_] { model.endSession(); });
    });
    bar->addWidget(close_, 0, Qt::AlignVCenter);
    bar->addWidget(end_, 0, Qt::AlignVCenter);
    stack_->addWidget(header_);
}

void ChatPill::buildExpanded()
{
    expanded_ = new QWidget;
    auto* column = Layout::column(0);
    auto* divider = new QWidget;
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette line = divider->palette();
    line.setColor(QPalette::Window, Orvy::withOpacity(Qt::white, 0.1));
    divider->setPalette(line);
    column->addWidget(divider);

    transcript_ = new QScrollArea;
    // The transcript has a fixed height, so the expanded pill does not grow as the chat does.
    transcript_->setFixedHeight(kTranscriptHeight);
    transcript_->setFrameShape(QFrame::NoFrame);
    transcript_->setWidgetResizable(true);
    transcript_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Reached by Tab like the buttons, never by a click: a click on a message leaves the keys to the reply.
    transcript_->setFocusPolicy(Qt::TabFocus);
    transcript_->setAttribute(Qt::WA_TranslucentBackground);
    transcript_->viewport()->setAutoFillBackground(false);
    // A thin light thumb on the dark card instead of the desktop's scroll bar.
    transcript_->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 7px; margin: 4px 1px 4px 0; }"
        "QScrollBar::handle:vertical { background: rgba(255,255,255,70); border-radius: 3px; min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
    rowsHolder_ = new QWidget;
    rowsColumn_ = Layout::column(6, Layout::padding(10));
    // The rows start at the top; the space below the last one stays empty.
    rowsColumn_->addStretch(1);
    rowsHolder_->setLayout(rowsColumn_);
    transcript_->setWidget(rowsHolder_);
    QScrollBar* bar = transcript_->verticalScrollBar();
    // While following the end, each growth of the range, as when a new row is laid out, scrolls to
    // the new bottom.
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        if (followEnd_)
            bar->setValue(maximum);
    });
    // Scrolled by the user, the transcript stays where they left it until the next message.
    connect(bar, &QScrollBar::actionTriggered, this, [this] { followEnd_ = false; });
    rowsHolder_->setAutoFillBackground(false); // the scroll area turned it on: the card shows through
    column->addWidget(transcript_);

    auto* replyRow = Layout::row(8, Layout::padding(8, 10, 10, 10));
    reply_ = new ReplyField(QStringLiteral("Reply"));
    replyRow->addWidget(reply_, 1);
    const FilledButton::Face sendFace { .font = systemFont(13, QFont::Bold), .title = Orvy::ink, .fill = Orvy::mint,
        .radius = 9, .height = 30, .padding = 0, .symbol = QStringLiteral("paperplane.fill"), .symbolPoints = 13,
        .width = 34 };
    // The send button and Return in the reply field run the same sendChat task.
    send_ = new FilledButton({}, sendFace, [this] { startTask([&model = model_] { model.sendChat(); }); });
    replyRow->addWidget(send_, 0, Qt::AlignVCenter);
    column->addLayout(replyRow);
    expanded_->setLayout(column);
    stack_->addWidget(expanded_);

    // Bind::text ties the field to the model's draft, which sync reads to enable the send button.
    Bind::text(reply_, model_.chatDraft);
    connect(reply_, &QLineEdit::returnPressed, this, [this] { startTask([&model = model_] { model.sendChat(); }); });
}

QWidget* ChatPill::chatIcon() const
{
    return chatIcon_;
}

QString ChatPill::chatSymbol() const
{
    return chatIcon_->symbol;
}

std::optional<QString> ChatPill::badgeText() const
{
    // Visibility is judged relative to the pill, so the answer holds even when the pill's window
    // is not on screen.
    if (!chatIcon_->badge->isVisibleTo(this))
        return std::nullopt;
    return chatIcon_->badge->text();
}

void ChatPill::sync()
{
    SupportModel& m = model_;
    const bool pending = m.accessRequestPending.get();
    const bool expanded = m.pillExpanded.get();
    // A pending access request replaces the header and the transcript with the prompt. The
    // transcript shows only when the pill is expanded and no request is pending.
    accessPrompt_->setVisible(pending);
    header_->setVisible(!pending);
    expanded_->setVisible(!pending && expanded);

    promptAvatar_->set(m.engineerName(), m.engineerAvatar.get());
    promptTitle_->setText(m.engineerName() + QStringLiteral(" would like to help on your computer"));
    const bool busy = m.busy.get();
    // While busy, Allow reads "Connecting…" and cannot be pressed again.
    allow_->setTitle(busy ? QStringLiteral("Connecting\u2026") : QStringLiteral("Allow"));
    allow_->setEnabled(!busy);

    avatars_->set(m.engineersList(), m.avatarByName.get());
    title_->setText(m.connTitle());
    const QString subtitle = m.connSubtitle();
    subtitle_->setText(subtitle);
    // An empty subtitle is hidden so it takes no space beside the countdown.
    subtitle_->setVisible(!subtitle.isEmpty());
    countdown_->setVisible(m.showSessionTimer());
    countdown_->setText(m.countdownText());
    countdown_->setColor(m.secondsRemaining() > kCountdownLateFrom ? Orvy::mint : kCountdownLate);

    const bool ended = m.sessionEndedBy.get().has_value();
    chatIcon_->setVisible(!ended);
    chatIcon_->setSymbol(expanded ? QStringLiteral("chevron.up") : QStringLiteral("bubble.left.fill"));
    const std::int64_t unread = m.chatUnread.get();
    chatIcon_->badge->setCount(unread);
    // The badge shows only with at least one unread message, while the pill is collapsed and the
    // session has not ended.
    chatIcon_->badge->setVisible(!ended && unread >= 1 && !expanded);
    // setCount may have changed the badge's size, so the badge is placed again afterwards.
    chatIcon_->placeBadge();
    close_->setVisible(ended);
    end_->setVisible(!ended);
    const QString buttonLabel = m.pillButtonLabel();
    end_->setTitle(buttonLabel);
    end_->setToolTip(buttonLabel + QStringLiteral(" session"));
    FilledButton::Face endFace = end_->face();
    // End is grey while the connection is waiting and red otherwise.
    endFace.fill = m.connPhase() == SupportModel::ConnPhase::waiting ? Orvy::withOpacity(Qt::white, 0.22) : kEndRed;
    end_->setFace(endFace);

    showMessages(m.chat.get());
    send_->setEnabled(!blankDraft(m.chatDraft.get()));

    // Each new pulse value reacts once; the stored copy keeps the next sync from reacting to the
    // same value again.
    if (m.incomingPulse.get() != seenPulse_) {
        seenPulse_ = m.incomingPulse.get();
        pulseReaction();
    }
    // Changes to visibility and text alter the pill's height, so the layout is asked again.
    updateGeometry();
}

void ChatPill::showMessages(const std::vector<ChatMsg>& chat)
{
    // An unchanged history touches nothing, so the scroll position is left alone.
    if (chat == shownChat_)
        return;
    const bool countChanged = chat.size() != shownChat_.size();
    // Rows of messages already shown stay; only a changed history is rebuilt.
    size_t kept = 0;
    // With [a, b, c] shown and [a, b, d, e] given, kept is 2.
    while (kept < shownChat_.size() && kept < chat.size() && shownChat_[kept] == chat[kept])
        ++kept;
    // The rows come before the closing stretch.
    while (rowsColumn_->count() - 1 > int(kept)) {
        QLayoutItem* item = rowsColumn_->takeAt(rowsColumn_->count() - 2);
        // Deleting the widget along with its layout item removes the row from the holder.
        delete item->widget();
        delete item;
    }
    for (size_t i = kept; i < chat.size(); ++i)
        rowsColumn_->insertWidget(rowsColumn_->count() - 1, new MessageRow(chat[i]));
    shownChat_ = chat;
    // Once the new rows are laid out, the last one sits at the bottom.
    if (countChanged && !chat.empty())
        followEnd_ = true;
}

std::vector<ChatPill::RowView> ChatPill::rows() const
{
    std::vector<RowView> result;
    // The last layout item is the stretch, so it is left out. Every item before it is a MessageRow
    // inserted by showMessages.
    for (int i = 0; i < rowsColumn_->count() - 1; ++i) {
        const auto* row = static_cast<MessageRow*>(rowsColumn_->itemAt(i)->widget());
        result.push_back({ row->caption->text(), row->bubble->text()->text(), row->trailing });
    }
    return result;
}

void ChatPill::pulseReaction()
{
    services_.sounds.play(QStringLiteral("Glass"));
    setPulse(true);
    // A pulse opens the pill and marks the chat read, so the new message shows without a click.
    model_.pillExpanded = true;
    model_.markChatRead();
    pulseEnd_ = services_.scheduler.singleShot(kPulseLength, [this] { setPulse(false); });
}

void ChatPill::setPulse(bool on)
{
    pulse_ = on;
    // The effect draws the pill through an offscreen picture: it is there only while the pill pulses.
    if (!scale_) {
        // The effect is created by the first call that finds none, and the pill takes it as its
        // graphics effect.
        scale_ = new ScaleEffect(this);
        setGraphicsEffect(scale_);
    }
    // Each call starts a new animation, which is deleted when it stops.
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(on ? 1.0 : kPulseScale);
    animation->setEndValue(on ? kPulseScale : 1.0);
    animation->setDuration(on ? 200 : 250);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        // The check covers an animation that is still running after the effect was removed.
        if (scale_)
            scale_->setScale(value.toReal());
    });
    if (!on)
        connect(animation, &QVariantAnimation::finished, this, [this] {
            // If a new pulse began during the shrink, pulse_ is true again and the effect stays.
            if (!pulse_ && scale_) {
                setGraphicsEffect(nullptr); // deletes it
                scale_ = nullptr;
            }
        });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ChatPill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card(rect());
    // The card is an ink rounded rectangle with the panel's corner radius, plus a faint mint line
    // just inside its edge.
    Shapes::fillRounded(painter, card, KeyablePanel::cornerRadius, Orvy::ink);
    Shapes::strokeRoundedInside(painter, card, KeyablePanel::cornerRadius, Orvy::withOpacity(Orvy::mint, 0.35), 1);
}
