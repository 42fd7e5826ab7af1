#pragma once

#include <QAbstractButton>
#include <QMargins>
#include <QPainterPath>

#include <functional>

class QBoxLayout;
class QPainter;

// A button in the plain style: the face its subclass paints is the whole look, with no bezel,
// highlight or disabled look of its own. A click inside the hit shape runs the action once. It takes the
// keyboard focus by Tab only, and while it has it a mark shows what Space presses: a ring along the hit
// shape, unless the button draws another.
class PlainButton : public QAbstractButton {
    Q_OBJECT
public:
    using Action = std::function<void()>;

    explicit PlainButton(Action action = {}, QWidget* parent = nullptr);

    void setAction(Action action) { action_ = std::move(action); }

    // The title the button shows (busy titles ending in "…" included).
    virtual void setTitle(const QString& title);
    QString title() const { return text(); }

    // The area that takes clicks; by default the rounded rectangle of radius 12 over the button.
    virtual QPainterPath hitShape() const;

    // The width of the focus ring, inside the hit shape.
    static constexpr qreal focusRingWidth = 2;

protected:
    // How much of its look a button that dims when disabled keeps.
    static constexpr qreal disabledOpacity = 0.4;

    // Paints the focus mark over whatever face the subclass painted.
    bool event(QEvent* event) override;
    // The mark of the keyboard focus, painted over the face: a ring inside the hit shape.
    virtual void paintFocusMark(QPainter& painter) const;
    bool hitButton(const QPoint& pos) const override;
    // Child widgets are part of the face: clicks on them belong to the button, unless they are
    // buttons themselves.
    void childEvent(QChildEvent* event) override;

private:
    Action action_;
};

// A plain button whose face is a layout of child widgets over a background it paints: the cards
// and rows that act as one button. Its hit area is the rounded rectangle of `radius`.
class FaceButton : public PlainButton {
    Q_OBJECT
public:
    using Background = std::function<void(QPainter&, const QRectF&)>;

    FaceButton(QBoxLayout* face, QMargins padding, qreal radius, Background background, Action action = {},
               QWidget* parent = nullptr);

    QPainterPath hitShape() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    qreal radius_;
    Background background_;
};
