#pragma once

#include <QRectF>
#include <QTimer>
#include <QWidget>

#include <functional>

class QPainter;

// A thin vertical light that crosses its parent from left to right once every seven seconds.
// It paints nothing and requests no redraws while reduce-motion is on; it follows the desktop's
// reduce-motion wish unless told otherwise.
//
// Laid over a rounded card, it draws only inside the card's shape and inside its border, so the
// border and the rounded corners stay on top of the light.
class LightSweep : public QWidget {
    Q_OBJECT
public:
    static constexpr double period = 7.0;

    struct Frame {
        qreal opacity = 0.0;
        QRectF line; // in the area's coordinates
    };

    // The light at `seconds` since 1 January 2001 00:00 UTC over an area of `size`.
    static Frame frameAt(double seconds, const QSizeF& size);
    static double secondsSince2001();
    static void paintFrame(QPainter& painter, const Frame& frame);

    explicit LightSweep(QWidget* parent = nullptr);

    void setReduceMotion(bool on);
    // The shape it draws in: a rounded rectangle of `radius` over the whole widget, less `inset`
    // (the width of the border drawn inside that shape).
    void setClip(qreal radius, qreal inset);
    // The frame's time, seconds since 2001; the wall clock unless replaced (tests, galleries).
    void setClock(std::function<double()> clock);
    bool reduceMotion() const { return reduceMotion_; }
    bool isAnimating() const { return timer_.isActive(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    void updateTimer();

    bool reduceMotion_ = false;
    qreal clipRadius_ = 0;
    qreal clipInset_ = 0;
    std::function<double()> clock_ = &LightSweep::secondsSince2001;
    QTimer timer_;
};
