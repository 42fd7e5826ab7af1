#pragma once

#include "ui/design/PlainButton.h"

#include <QString>

// The ask's button: the title in semibold ink centred across the full width, on white with a thin amber
// outline. Small buttons have a smaller title and less padding.
class AskButton : public PlainButton {
    Q_OBJECT
public:
    AskButton(const QString& title, bool small, Action action = {}, QWidget* parent = nullptr);

    bool small() const { return small_; }
    QFont titleFont() const;
    QPainterPath hitShape() const override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool small_;
};
