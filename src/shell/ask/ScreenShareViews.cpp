/*
 * Builds the three card contents of the screen-sharing ask, and the frameless, always-on-top
 * AskCard window that holds one of them. The three cards are the ask with its Turn on button, the
 * guide with a picture of the settings row and an Open Settings button, and the All set
 * confirmation. Each view lays out a column of fixed width. AskCard asks the view for its height
 * at the given width and fixes its own size to the result. The card's kind decides whether it can
 * take focus, and movable cards follow a left-button drag.
 */
#include "shell/ask/ScreenShareViews.h"

#include "platform/X11Windows.h"

#include "ui/design/Brand.h"
#include "ui/design/Buttons.h"
#include "ui/design/Layout.h"
#include "ui/design/Orvy.h"
#include "ui/design/OrvyFonts.h"
#include "ui/design/Shapes.h"
#include "ui/design/SymbolIcon.h"
#include "ui/design/TextLabel.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

// The green of the confirmation badge.
const QColor kDoneGreen = QColor::fromRgbF(0.18f, 0.62f, 0.34f);
// The settings switch in its "on" position.
const QColor kSwitchOn = QColor::fromRgbF(0.16f, 0.47f, 0.96f);

// The white face is the window's (AskCard), which also draws the edge.
QVBoxLayout* cardColumn(QWidget* card, int width, QMargins padding)
{
    // Fixed to the same width the caller later gives AskCard, so heightForWidth is asked at the
    // width the column is laid out for.
    card->setFixedWidth(width);
    return Layout::pageColumn(card, 0, padding);
}

TextLabel* text(const QString& content, qreal points, QFont::Weight weight, const QColor& color,
                bool wrap = false)
{
    auto* label = new TextLabel(content, OrvyFonts::system(points, weight));
    label->setColor(color);
    // Only body text wraps. Titles keep the label's default mode.
    if (wrap)
        label->setMode(TextLabel::Mode::Wrap);
    return label;
}

// The application's icon drawn at any square size.
class AppIcon : public QWidget {
public:
    explicit AppIcon(int side)
    {
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        // The pixmap is requested for the screen's device pixel ratio, so the icon is not upscaled
        // on high-density screens.
        painter.drawPixmap(rect(), OrvyMark::icon().pixmap(size(), devicePixelRatioF()));
    }
};

// A switch of the settings page, drawn in its "on" position.
class OnSwitch : public QWidget {
public:
    OnSwitch() { setFixedSize(38, 22); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(Shapes::capsule(rect()), kSwitchOn);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        // The 18-pixel knob sits 2 pixels inside the right, top and bottom of the 38 × 22 switch:
        // x = 38 − 2 − 18 = 18 and y = 2, which is the "on" side.
        painter.drawEllipse(QRectF(width() - 2 - 18, 2, 18, 18));
    }
};

// The settings row the user looks for: icon, name, the switch turned on, and an arrow pointing at it.
class SettingsRowPicture : public QWidget {
public:
    SettingsRowPicture()
    {
        auto* row = Layout::row(10, Layout::padding(10, 12, 10, 12));
        setLayout(row);
        row->addWidget(new AppIcon(24), 0, Qt::AlignVCenter);
        row->addWidget(text(QStringLiteral("Orvy Support"), 13, QFont::Medium, Orvy::ink), 0, Qt::AlignVCenter);
        // The stretch pushes the switch and the arrow to the right edge, so the arrow points at
        // the switch.
        row->addStretch(1);
        row->addWidget(new OnSwitch, 0, Qt::AlignVCenter);
        row->addWidget(new SymbolIcon(QStringLiteral("arrow.left"), 12, Orvy::amberDark), 0, Qt::AlignVCenter);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Shapes::fillRounded(painter, rect(), 10, Orvy::soft);
        Shapes::strokeRoundedInside(painter, rect(), 10, Orvy::withOpacity(Orvy::amber, 0.7), 1.5);
    }
};

// A green ring with a check mark in it.
class DoneBadge : public QWidget {
public:
    DoneBadge() { setFixedSize(40, 40); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(kDoneGreen, 2));
        painter.setBrush(Qt::NoBrush);
        // Inset by 1 so the outer half of the 2-pixel pen stays inside the 40 × 40 widget.
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        SymbolIcon::paint(painter, rect(), QStringLiteral("checkmark"), 17, kDoneGreen);
    }
};

} // namespace

OutlineButton* makeAskButton(const QString& title, bool small, std::function<void()> action)
{
    // Uses the same font and padding rules as AskButton, so both kinds of ask button have one
    // height.
    const QFont font = OrvyFonts::system(small ? 12.5 : 13.5, QFont::DemiBold);
    const int padding = small ? 7 : 9;
    // A font 16.3 pixels high in a small button gives 17 + 2 × 7 = 31.
    const int height = int(std::ceil(QFontMetricsF(font).height())) + 2 * padding;
    return new OutlineButton(title, { Orvy::amber, Orvy::ink, font, height, 9 }, std::move(action));
}

ScreenShareAskView::ScreenShareAskView(std::function<void()> onTurnOn, QWidget* parent)
    : QWidget(parent)
    , button_(makeAskButton(QStringLiteral("Turn on"), false, std::move(onTurnOn)))
{
    auto* column = cardColumn(this, width, Layout::padding(26, 22, 20, 22));
    auto* icon = new OrvyMark;
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    auto* title = text(QStringLiteral("Enable Screen Sharing"), 16.5, QFont::Bold, Orvy::ink);
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    column->addSpacing(8);
    auto* why = text(QStringLiteral("After a recent update, the system needs this switched on again so remote support "
                                    "works when you need it."),
                     12.5, QFont::Normal, Orvy::body, true);
    why->setAlignment(Qt::AlignHCenter);
    column->addWidget(why);
    column->addSpacing(16);
    column->addWidget(button_);
}

ScreenShareGuideView::ScreenShareGuideView(std::function<void()> onOpen, QWidget* parent)
    : QWidget(parent)
    , button_(makeAskButton(QStringLiteral("Open Settings"), true, std::move(onOpen)))
{
    auto* column = cardColumn(this, width, Layout::padding(16));
    column->addWidget(text(QStringLiteral("Turn on Orvy Support"), 14, QFont::Bold, Orvy::ink));
    column->addSpacing(5);
    // One run of our own fixed text with a semibold middle; nothing from outside goes into it.
    auto* then = new QLabel(QStringLiteral("Then press <span style=\"font-weight:600\">Quit &amp; Reopen</span> "
                                           "if asked."));
    // Rich text is set explicitly so the span and the &amp; entity are rendered and not shown
    // literally.
    then->setTextFormat(Qt::RichText);
    then->setWordWrap(true);
    then->setFont(OrvyFonts::system(12));
    // The colour goes through the palette's WindowText role, which a QLabel uses for its text.
    QPalette colours = then->palette();
    colours.setColor(QPalette::WindowText, Orvy::body);
    then->setPalette(colours);
    column->addWidget(then);
    column->addSpacing(12);
    column->addWidget(new SettingsRowPicture);
    column->addSpacing(12);
    column->addWidget(button_);
}

ScreenShareDoneView::ScreenShareDoneView(QWidget* parent)
    : QWidget(parent)
{
    auto* column = cardColumn(this, width, Layout::padding(18));
    column->addWidget(new DoneBadge, 0, Qt::AlignLeft);
    column->addSpacing(10);
    column->addWidget(text(QStringLiteral("All set"), 15, QFont::Bold, Orvy::ink));
    column->addSpacing(4);
    column->addWidget(text(QStringLiteral("Your IT team can now help on screen."), 12.5, QFont::Normal, Orvy::body, true));
}

AskCard::AskCard(QWidget* view, int width, Kind kind, bool movable)
    : view_(view)
    , movable_(movable)
{
    Qt::WindowFlags flags = Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
    if (kind == Kind::panel) {
        // A panel is a tool window that never takes focus, so the guide and All set cards can stay
        // in front without pulling the keyboard away from the settings page.
        flags |= Qt::Tool | Qt::WindowDoesNotAcceptFocus;
        setAttribute(Qt::WA_ShowWithoutActivating);
    } else {
        // The window kind is an ordinary top-level window, which the caller can then activate.
        flags |= Qt::Window;
    }
    setWindowFlags(flags);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(view);
    // The height the content asks for at its width; a content that cannot tell gets a sensible card.
    column->activate();
    const int fitting = view->hasHeightForWidth() ? view->heightForWidth(width) : view->sizeHint().height();
    // A fitting height of 40 or less counts as no answer: a view reporting 0 gets a card 220 high.
    setFixedSize(width, fitting > 40 ? fitting : 220);
}

void AskCard::orderFront()
{
    // The hints are set only before the first show. Later calls just raise the window.
    if (!isVisible()) {
        X11Windows::setFloatingWindowHints(*this); // read by the window manager when the window is mapped
        show();
    }
    raise();
}

void AskCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(QPen(Orvy::line, 1));
    // The half-pixel inset puts the 1-pixel line on whole pixels along the card's edge.
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

void AskCard::mousePressEvent(QMouseEvent* event)
{
    // Cards that are not movable, and buttons other than the left one, get QWidget's default
    // handling.
    if (!movable_ || event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    dragging_ = true;
    // Keeps the pointer's offset from the card's top-left corner. A press at global (500, 300) on
    // a card at (400, 200) stores (100, 100), so the grabbed point stays under the pointer.
    dragOffset_ = event->globalPosition().toPoint() - pos();
}

void AskCard::mouseMoveEvent(QMouseEvent* event)
{
    // Moves only while a drag started here is under way. Without a press, pointer motion does
    // nothing.
    if (dragging_)
        move(event->globalPosition().toPoint() - dragOffset_);
}

void AskCard::mouseReleaseEvent(QMouseEvent* event)
{
    // Cleared on the release of any button, so a drag never outlives the press that started it.
    dragging_ = false;
    QWidget::mouseReleaseEvent(event);
}
