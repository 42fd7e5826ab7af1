#include "ui/design/PlainButton.h"

#include "ui/design/Orvy.h"
#include "ui/design/Shapes.h"

#include <QBoxLayout>
#include <QChildEvent>
#include <QPainter>

PlainButton::PlainButton(Action action, QWidget* parent)
    : QAbstractButton(parent)
    , action_(std::move(action))
{
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (action_)
            action_();
    });
}

void PlainButton::setTitle(const QString& title)
{
    setText(title);
    updateGeometry();
    update();
}

QPainterPath PlainButton::hitShape() const
{
    return Shapes::roundedRect(QRectF(rect()), 12);
}

bool PlainButton::hitButton(const QPoint& pos) const
{
    return hitShape().contains(QPointF(pos) + QPointF(0.5, 0.5));
}

bool PlainButton::event(QEvent* event)
{
    const bool handled = QAbstractButton::event(event);
    // After the subclass's paintEvent, still within the same paint: the ring lies over its face.
    if (event->type() == QEvent::Paint && hasFocus()) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintFocusMark(painter);
    }
    return handled;
}

void PlainButton::paintFocusMark(QPainter& painter) const
{
    const QPainterPath ring = hitShape();
    painter.setClipPath(ring);
    painter.strokePath(ring, QPen(Orvy::shade::focusRing, 2 * focusRingWidth));
}

void PlainButton::childEvent(QChildEvent* event)
{
    // A button set into the face keeps its own clicks.
    if (event->added() && event->child()->isWidgetType() && !qobject_cast<QAbstractButton*>(event->child()))
        static_cast<QWidget*>(event->child())->setAttribute(Qt::WA_TransparentForMouseEvents);
    QAbstractButton::childEvent(event);
}

FaceButton::FaceButton(QBoxLayout* face, QMargins padding, qreal radius, Background background, Action action,
                       QWidget* parent)
    : PlainButton(std::move(action), parent)
    , radius_(radius)
    , background_(std::move(background))
{
    face->setContentsMargins(padding);
    setLayout(face);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QPainterPath FaceButton::hitShape() const
{
    return Shapes::roundedRect(QRectF(rect()), radius_);
}

void FaceButton::paintEvent(QPaintEvent*)
{
    if (!background_)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    background_(painter, QRectF(rect()));
}
