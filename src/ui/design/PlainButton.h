#pragma once

#include <QAbstractButton>
#include <QMargins>
#include <QPainterPath>
#include <QPointer>

#include <functional>

class QBoxLayout;
class QPainter;

// A button in the plain style: the face its subclass paints is the whole look, with no bezel,
// highlight or disabled look of its own. A click inside the hit shape runs the action once. It takes the
// keyboard focus by Tab only, and while it has it a ring shows what Space presses: inside the hit shape,
// unless the button rings another shape. The ring lies over the whole face, the child widgets it is made of
// included, and may reach beyond the button (round a link's text, which its box hugs).
class PlainButton : public QAbstractButton {
    Q_OBJECT
public:
    using Action = std::function<void()>;

    explicit PlainButton(Action action = {}, QWidget* parent = nullptr);
    ~PlainButton() override;

    void setAction(Action action) { action_ = std::move(action); }

    // The title the button shows (busy titles ending in "…" included).
    virtual void setTitle(const QString& title);
    QString title() const { return text(); }

    // The area that takes clicks; by default the rounded rectangle of radius 12 over the button.
    virtual QPainterPath hitShape() const;

    // The width of the focus ring.
    static constexpr qreal focusRingWidth = 2;
    // The focus ring while the button has the keyboard focus: a widget over the button, in the button's
    // parent; none otherwise.
    QWidget* focusRing() const;

protected:
    // How much of its look a button that dims when disabled keeps.
    static constexpr qreal disabledOpacity = 0.4;

    // The shape whose inside the focus ring runs along, in the button's coordinates: the hit shape by default.
    virtual QPainterPath focusRingShape() const { return hitShape(); }
    // Shows, places and hides the focus ring as the focus comes and goes and the button moves.
    bool event(QEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    // Child widgets are part of the face: clicks on them belong to the button, unless they are
    // buttons themselves.
    void childEvent(QChildEvent* event) override;

private:
    class FocusRing;
    void placeFocusRing();

    Action action_;
    QPointer<FocusRing> ring_;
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
