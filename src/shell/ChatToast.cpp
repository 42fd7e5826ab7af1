/*
 * Builds the chat toast: a frameless window that takes no input and holds a capsule banner with a
 * mint dot, an eye icon and the message cut to maxCharacters. The constructor sizes the window to
 * the banner and, where windows need a shape, masks it to the capsule. place() then sets the
 * window's position with placement(), on the primary screen's usable area.
 */
#include "shell/ChatToast.h"

#include "platform/Compositing.h"
#include "platform/X11Windows.h"
#include "ui/design/Layout.h"
#include "ui/design/Orvy.h"
#include "ui/design/OrvyFonts.h"
#include "ui/design/Shapes.h"
#include "ui/design/SymbolIcon.h"
#include "ui/design/TextLabel.h"

#include <QBoxLayout>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTextBoundaryFinder>

namespace {

// The mint dot in front of the eye.
class Dot : public QWidget {
public:
    explicit Dot(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(9, 9);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Orvy::mintDark);
        painter.drawEllipse(QRectF(rect()));
    }
};

} // namespace

ConnectedBanner::ConnectedBanner(const QString& text, QWidget* parent)
    : QWidget(parent)
    , text_(new TextLabel(text, OrvyFonts::system(12.5, QFont::DemiBold)))
{
    text_->setColor(Qt::white);
    QHBoxLayout* row = Layout::row(9, Layout::padding(9, 16, 9, 16));
    setLayout(row);
    // With a fixed-size constraint the banner always takes its layout's size hint, so it grows and
    // shrinks with the text and the capsule drawn over rect() fits it.
    row->setSizeConstraint(QLayout::SetFixedSize);
    row->addWidget(new Dot(this), 0, Qt::AlignVCenter);
    row->addWidget(new SymbolIcon(QStringLiteral("eye.fill"), 12, Orvy::withOpacity(Qt::white, 0.9)), 0, Qt::AlignVCenter);
    row->addWidget(text_, 0, Qt::AlignVCenter);
}

QString ConnectedBanner::text() const
{
    return text_->text();
}

void ConnectedBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(Shapes::capsule(rect()), Orvy::withOpacity(Orvy::ink, 0.95));
    // The outline's centre runs half a line inside the edge, so all of it is drawn.
    painter.strokePath(Shapes::capsule(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5)),
        QPen(Orvy::withOpacity(Orvy::mintDark, 0.5), 1));
}

ChatToast::ChatToast(const QString& text)
    : QWidget(nullptr,
          // Left alone by the window manager: above the other windows, on every desktop, never in the window
          // cycle and never focused. Input passes through to the windows below.
          Qt::Tool | Qt::X11BypassWindowManagerHint | Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint
              | Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput)
    , banner_(new ConnectedBanner(firstCharacters(text, maxCharacters), this))
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* content = new QVBoxLayout(this);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSizeConstraint(QLayout::SetFixedSize);
    content->addWidget(banner_);
    // The mask below is built from rect(), so the window must already have the banner's size here.
    adjustSize();
    // Without a compositor the corners outside the capsule would show black.
    if (windowsNeedShape())
        setMask(QRegion(Shapes::capsule(QRectF(rect())).toFillPolygon().toPolygon()));
}

void ChatToast::place()
{
    // Without a primary screen the toast is not moved.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(placement(size(), X11Windows::usableArea(*screen)));
}

QPoint ChatToast::placement(QSize size, const QRect& available)
{
    // Centred horizontally, topMargin below the area's top edge. Example: an area at x 0 and 1920
    // wide with a 320-wide toast gives x = 0 + (1920 - 320) / 2 = 800. An odd difference loses
    // half a pixel to the integer division.
    return { available.x() + (available.width() - size.width()) / 2, available.y() + topMargin };
}

QString ChatToast::firstCharacters(const QString& text, int count)
{
    // Counts grapheme clusters, so a character made of several code units is never cut in half.
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    int end = 0;
    for (int n = 0; n < count; ++n) {
        const qsizetype next = characters.toNextBoundary();
        if (next < 0)
            return text;
        end = int(next);
    }
    return text.left(end);
}
