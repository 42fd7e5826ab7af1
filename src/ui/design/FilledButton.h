#pragma once

#include "ui/design/PlainButton.h"

#include <QColor>
#include <QFont>
#include <QString>

// A button drawn as one filled shape, a capsule or a rounded rectangle, with a centred title and an
// optional symbol before it: the small buttons of the floating panels ("Allow", "End", "Thanks", the
// send button). Disabled, it dims.
class FilledButton : public PlainButton {
    Q_OBJECT
public:
    struct Face {
        QFont font {};
        QColor title {};
        QColor fill {};         // none when invalid
        QColor stroke {};       // a line inside the edge; none when invalid
        qreal strokeWidth = 1;
        qreal radius = -1;   // below 0: a capsule
        int height = 26;
        int padding = 12;    // left and right of the title
        QString symbol {};      // drawn before the title (alone when the title is empty)
        qreal symbolPoints = 13;
        int symbolSpacing = 5;
        int width = 0;       // a fixed width; 0: the title's width and the padding
        bool fillsWidth = false; // takes all the width offered
    };

    FilledButton(const QString& title, const Face& face, Action action = {}, QWidget* parent = nullptr);

    const Face& face() const { return face_; }
    void setFace(const Face& face);

    QPainterPath hitShape() const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QPainterPath shape() const;
    qreal symbolWidth() const;

    Face face_;
};
