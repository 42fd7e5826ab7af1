/*
 * Paints a moving gradient line over its parent. A 34 ms timer only requests repaints; each paint
 * reads clock_ and derives the whole frame from it with frameAt, so the light's position depends
 * on the time alone, not on how many frames were drawn. The timer runs only while the widget is
 * visible and reduce-motion is off; showEvent, hideEvent and setReduceMotion all re-decide this
 * through updateTimer. The starting state is copied from DesktopMotion, and the widget follows its
 * changed signal.
 */
#include "ui/design/LightSweep.h"

#include "ui/design/DesktopMotion.h"
#include "ui/design/Orvy.h"
#include "ui/design/Shapes.h"

#include <QDateTime>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// The offset that turns Unix seconds into seconds since 2001.
constexpr qint64 k2001InUnixSeconds = 978307200;
constexpr int kFrameIntervalMs = 34; // at most 30 redraws a second

} // namespace

LightSweep::Frame LightSweep::frameAt(double seconds, const QSizeF& size)
{
    // The position within the seven-second cycle, from 0 to 1. fmod keeps the sign, so a negative
    // time is wrapped: −1 s gives −1/7 + 1 = 6/7.
    double p = std::fmod(seconds, period) / period;
    if (p < 0)
        p += 1.0;
    // The light rests for the first 55% of the cycle (3.85 s) and crosses during the rest.
    // Example: p = 0.775 gives a progress of 0.5.
    const double progress = std::max((p - 0.55) / 0.45, 0.0);
    double opacity = 0.0;
    // It fades in between 0.55 and 0.58, stays fully visible until 0.92, then fades out to 0 at
    // the end of the cycle.
    if (p < 0.55)
        opacity = 0.0;
    else if (p < 0.58)
        opacity = (p - 0.55) / 0.03;
    else if (p < 0.92)
        opacity = 1.0;
    else
        opacity = std::max((1.0 - p) / 0.08, 0.0);
    Frame frame;
    frame.opacity = opacity;
    // The line runs from x = 0 to the width plus 56, is 2 wide and reaches 6 beyond the top and
    // bottom edges. Example: a width of 300 at progress 0.5 puts it at x = 178.
    frame.line = QRectF((size.width() + 56.0) * progress, -6.0, 2.0, size.height() + 12.0);
    return frame;
}

double LightSweep::secondsSince2001()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - double(k2001InUnixSeconds);
}

LightSweep::LightSweep(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    timer_.setInterval(kFrameIntervalMs);
    connect(&timer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    DesktopMotion& desktop = DesktopMotion::shared();
    reduceMotion_ = desktop.reduceMotion();
    // A later desktop change overwrites any value that was set directly.
    connect(&desktop, &DesktopMotion::changed, this, &LightSweep::setReduceMotion);
}

void LightSweep::setClip(qreal radius, qreal inset)
{
    clipRadius_ = radius;
    clipInset_ = inset;
    update();
}

void LightSweep::setClock(std::function<double()> clock)
{
    clock_ = std::move(clock);
    update();
}

void LightSweep::setReduceMotion(bool on)
{
    reduceMotion_ = on;
    updateTimer();
    update();
}

void LightSweep::updateTimer()
{
    // A hidden widget keeps no timer running.
    if (!reduceMotion_ && isVisible())
        timer_.start();
    else
        timer_.stop();
}

void LightSweep::showEvent(QShowEvent*)
{
    updateTimer();
}

void LightSweep::hideEvent(QHideEvent*)
{
    updateTimer();
}

void LightSweep::paintEvent(QPaintEvent*)
{
    if (reduceMotion_)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF inside = QRectF(rect()).adjusted(clipInset_, clipInset_, -clipInset_, -clipInset_);
    // The clip is inset and its radius reduced by the same inset to stay inside the border, never
    // going below 0.
    painter.setClipPath(Shapes::roundedRect(inside, std::max(clipRadius_ - clipInset_, 0.0)));
    paintFrame(painter, frameAt(clock_(), size()));
}

void LightSweep::paintFrame(QPainter& painter, const Frame& frame)
{
    // Nothing is drawn during the resting part of the cycle.
    if (frame.opacity <= 0)
        return;
    // Saving and restoring the painter keeps the opacity from leaking into the caller's painter.
    painter.save();
    // A vertical gradient: transparent at both ends, 0.9 opaque in the middle.
    QLinearGradient gradient(frame.line.topLeft(), frame.line.bottomLeft());
    gradient.setColorAt(0.0, Orvy::withOpacity(Orvy::shade::sweepLight, 0.0));
    gradient.setColorAt(0.5, Orvy::withOpacity(Orvy::shade::sweepLight, 0.9));
    gradient.setColorAt(1.0, Orvy::withOpacity(Orvy::shade::sweepLight, 0.0));
    painter.setOpacity(frame.opacity);
    painter.fillRect(frame.line, gradient);
    painter.restore();
}
