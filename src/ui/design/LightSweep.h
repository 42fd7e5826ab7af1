#pragma once

#include <QRectF>
#include <QTimer>
#include <QWidget>

class QPainter;

// A thin vertical light that crosses its parent from left to right once every seven seconds.
// It paints nothing and requests no redraws while reduce-motion is on.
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
    bool reduceMotion() const { return reduceMotion_; }
    bool isAnimating() const { return timer_.isActive(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    void updateTimer();

    bool reduceMotion_ = false;
    QTimer timer_;
};
