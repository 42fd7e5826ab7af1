/*
 * Animates a spoked spinner: a timer that runs only while the widget is shown advances the leading
 * spoke, and each paint draws every spoke rotated round the centre, fading by how far it trails
 * the leader. The widget lets mouse events pass through.
 */
#include "ui/design/Spinner.h"

#include "ui/design/Orvy.h"

#include <QPainter>

Spinner::Spinner(int diameter, QWidget* parent)
    : QWidget(parent)
    , diameter_(diameter)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // One turn a second, one spoke at a time.
    timer_.setInterval(1000 / spokes);
    connect(&timer_, &QTimer::timeout, this, [this] {
        step_ = (step_ + 1) % spokes;
        update();
    });
}

void Spinner::showEvent(QShowEvent*)
{
    timer_.start();
}

void Spinner::hideEvent(QHideEvent*)
{
    timer_.stop();
}

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(width(), height());
    const qreal outer = side / 2.0, inner = side / 4.5;
    painter.translate(width() / 2.0, height() / 2.0);
    QPen pen(Orvy::tileLabel, side / 9.0, Qt::SolidLine, Qt::RoundCap);
    for (int i = 0; i < spokes; ++i) {
        // The leading spoke is darkest; the ones behind it fade.
        const int age = (step_ - i + spokes) % spokes;
        pen.setColor(Orvy::withOpacity(Orvy::tileLabel, 1.0 - 0.8 * age / (spokes - 1)));
        painter.setPen(pen);
        painter.save();
        painter.rotate(360.0 * i / spokes);
        // Ending half a pen width short of the outer radius keeps the round cap inside the widget.
        painter.drawLine(QPointF(0, -inner), QPointF(0, -outer + pen.widthF() / 2));
        painter.restore();
    }
}
