#include "ui/screens/Footer.h"

#include "ui/design/Buttons.h"
#include "ui/design/Orvy.h"
#include "ui/design/OrvyFonts.h"
#include "ui/screens/MakerSettings.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {

constexpr int kTop = 2, kSide = 16, kBottom = 9, kSpacing = 10;

QFont copyrightFont()
{
    return OrvyFonts::system(9);
}

QFont linkFont()
{
    return OrvyFonts::system(11.5, QFont::DemiBold);
}

} // namespace

Footer::Footer(const ScreenContext& context, QWidget* parent)
    : QWidget(parent)
    , link_(new TextLinkButton(MakerSettings::productLinkLabel(), linkFont(), Orvy::teal,
                               [context] { context.open(MakerSettings::productUrl()); }, this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

qreal Footer::baseline() const
{
    // The font with the larger ascent sets the baseline, so both texts fit above it.
    return kTop + std::max(QFontMetricsF(copyrightFont()).ascent(), QFontMetricsF(linkFont()).ascent());
}

QSize Footer::sizeHint() const
{
    const QFontMetricsF copyright(copyrightFont()), link(linkFont());
    const qreal height = baseline() + std::max(copyright.descent(), link.descent()) + kBottom;
    const qreal width = kSide + copyright.horizontalAdvance(MakerSettings::copyright()) + kSpacing
        + link.horizontalAdvance(link_->title()) + kSide;
    return {int(std::ceil(width)), int(std::ceil(height))};
}

void Footer::resizeEvent(QResizeEvent*)
{
    const QSize linkSize = link_->sizeHint();
    // Puts the link's top at the shared baseline minus its own font's ascent, rounded to a whole
    // pixel.
    const int top = int(std::lround(baseline() - QFontMetricsF(linkFont()).ascent()));
    link_->setGeometry(width() - kSide - linkSize.width(), top, linkSize.width(), linkSize.height());
}

void Footer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(copyrightFont());
    painter.setPen(Orvy::withOpacity(Orvy::tileLabel, 0.7));
    const qreal room = link_->geometry().left() - kSpacing - kSide;
    const QString shown = QFontMetricsF(copyrightFont()).elidedText(MakerSettings::copyright(), Qt::ElideRight, room);
    painter.drawText(QPointF(kSide, baseline()), shown);
}
