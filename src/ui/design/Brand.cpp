/*
 * Paints the brand's wordmark and mark as fixed-size widgets. OrvyWordmark draws the brand word in
 * white and the product word at 55 % white, side by side on one shared baseline and 6 points
 * apart. Its sizeHint measures the same two fonts, so the fixed size matches what paintEvent
 * draws. OrvyMark clips a 44-point rounded square and draws the icon that icon() works out on its
 * first call and then keeps.
 */
#include "ui/design/Brand.h"

#include "ui/design/Orvy.h"
#include "ui/design/OrvyFonts.h"
#include "ui/design/Shapes.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>

#include <cmath>

namespace {

// This gap between the two words is used by both sizeHint and paintEvent, so the measured width
// and the painted position agree.
constexpr qreal kWordSpacing = 6;

QString brandWord()
{
    return QStringLiteral("ORVY");
}

// Drawn when no icon is installed: the ink square with an amber ring.
QIcon standInIcon()
{
    QPixmap pixmap(256, 256);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The ring is centred in the square: 68 + 120 / 2 = 128, half of 256, and the 26-point pen
    // straddles that 120-point circle.
    painter.fillPath(Shapes::roundedRect(QRectF(0, 0, 256, 256), 56), Orvy::ink);
    painter.setPen(QPen(Orvy::amber, 26));
    painter.drawEllipse(QRectF(68, 68, 120, 120));
    painter.end();
    return QIcon(pixmap);
}

} // namespace

OrvyWordmark::OrvyWordmark(const QString& product, QWidget* parent)
    : QWidget(parent)
    , product_(product)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont OrvyWordmark::brandFont() const
{
    return OrvyFonts::tracked(OrvyFonts::font(OrvyFonts::xbold, 19, QFont::ExtraBold), -0.38);
}

QFont OrvyWordmark::productFont() const
{
    return OrvyFonts::tracked(OrvyFonts::font(OrvyFonts::bold, 10, QFont::Bold), 1.6);
}

qreal OrvyWordmark::baseline() const
{
    // The larger ascent puts both words on one baseline without clipping the top of the taller
    // font. For example, ascents of 18 and 10 give a baseline at 18.
    return std::max(QFontMetricsF(brandFont()).ascent(), QFontMetricsF(productFont()).ascent());
}

QSize OrvyWordmark::sizeHint() const
{
    const QFontMetricsF brand(brandFont()), product(productFont());
    const qreal width = brand.horizontalAdvance(brandWord()) + kWordSpacing + product.horizontalAdvance(product_);
    // The height is the baseline plus the deeper descent. With a baseline of 18 and descents of 5
    // and 3, it is 23.
    const qreal height = baseline() + std::max(brand.descent(), product.descent());
    // Rounding up keeps a fractional width such as 87.3 from cutting off the last pixel column.
    return {int(std::ceil(width)), int(std::ceil(height))};
}

void OrvyWordmark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFontMetricsF brand(brandFont());
    painter.setFont(brandFont());
    painter.setPen(Qt::white);
    painter.drawText(QPointF(0, baseline()), brandWord());
    painter.setFont(productFont());
    painter.setPen(Orvy::withOpacity(Qt::white, 0.55));
    painter.drawText(QPointF(brand.horizontalAdvance(brandWord()) + kWordSpacing, baseline()), product_);
}

OrvyMark::OrvyMark(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(44, 44);
}

const QIcon& OrvyMark::icon()
{
    // A function-local static runs the lambda only on the first call, so a window icon set
    // afterwards is never picked up.
    static const QIcon made = [] {
        QIcon found = QGuiApplication::windowIcon();
        if (found.isNull())
            found = QIcon::fromTheme(QStringLiteral("com.corvane.orvysupport"));
        return found.isNull() ? standInIcon() : found;
    }();
    return made;
}

void OrvyMark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.setClipPath(Shapes::roundedRect(QRectF(0, 0, 44, 44), 11));
    // The icon is framed a little larger than the mark so its transparent margin falls outside.
    const QRectF frame(-5, -5, 54, 54);
    // The pixmap is asked for at the screen's pixel ratio so high-density displays get enough
    // pixels. The 54-point frame is then drawn from it.
    const qreal scale = painter.device()->devicePixelRatioF();
    painter.drawPixmap(frame.toRect(), icon().pixmap(QSize(128, 128), scale));
}
