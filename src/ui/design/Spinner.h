#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

// A small indeterminate progress spinner: spokes fading round a circle. It turns only while shown.
class Spinner : public QWidget {
    Q_OBJECT
public:
    static constexpr int spokes = 8;

    explicit Spinner(int diameter = 16, QWidget* parent = nullptr);

    bool isSpinning() const { return timer_.isActive(); }
    int step() const { return step_; }

    QSize sizeHint() const override { return {diameter_, diameter_}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    int diameter_;
    int step_ = 0;
    QTimer timer_;
};
