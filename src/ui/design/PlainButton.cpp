#include "ui/design/PlainButton.h"

#include "ui/design/Orvy.h"
#include "ui/design/Shapes.h"

#include <QBoxLayout>
#include <QChildEvent>
#include <QPainter>

// A focus ring drawn over a button from the button's parent: above the widgets the button's face is made of,
// and reaching beyond the button where its ring's shape does. Clicks go through it.
class PlainButton::FocusRing : public QWidget {
public:
    explicit FocusRing(QWidget* host)
        : QWidget(host)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }
    // The shape whose inside the ring runs along, in this widget's coordinates.
    void setShape(const QPainterPath& shape)
    {
        shape_ = shape;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setClipPath(shape_);
        painter.strokePath(shape_, QPen(Orvy::shade::focusRing, 2 * PlainButton::focusRingWidth));
    }

private:
    QPainterPath shape_;
};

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

PlainButton::~PlainButton()
{
    delete ring_; // unless the parent that holds it went first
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

QWidget* PlainButton::focusRing() const
{
    return hasFocus() ? ring_.data() : nullptr;
}

bool PlainButton::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::FocusIn:
        if (!ring_)
            ring_ = new FocusRing(parentWidget() ? parentWidget() : this);
        placeFocusRing();
        ring_->show();
        break;
    case QEvent::FocusOut:
    case QEvent::Hide:
        if (ring_)
            ring_->hide();
        break;
    case QEvent::Move:
    case QEvent::Resize:
        placeFocusRing();
        break;
    case QEvent::ParentChange:
        delete ring_; // made anew in the new parent
        break;
    default:
        break;
    }
    return QAbstractButton::event(event);
}

void PlainButton::placeFocusRing()
{
    if (!ring_)
        return;
    const QPoint at = ring_->parentWidget() == this ? QPoint() : pos();
    const QPainterPath shape = focusRingShape().translated(at);
    const QRect area = shape.boundingRect().toAlignedRect();
    ring_->setGeometry(area);
    ring_->setShape(shape.translated(-area.topLeft()));
    ring_->raise();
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
