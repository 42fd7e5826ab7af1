#pragma once

#include "ui/design/PlainButton.h"

#include <QColor>
#include <QFont>
#include <QString>

class SymbolIcon;
class TextLabel;

// A white rounded button (radius 12 unless its face says otherwise) with a 1.5-point outline and a
// centred title that stretches to the width offered: the primary button, the red one of the live page,
// the vault card's, the screen-recording ask's.
class OutlineButton : public PlainButton {
    Q_OBJECT
public:
    struct Face {
        QColor outline;
        QColor title;
        QFont font;
        int height = 40;
        qreal radius = 12;
    };

    OutlineButton(const QString& title, const Face& face, Action action = {}, QWidget* parent = nullptr);

    const Face& face() const { return face_; }
    // Busy, the button shows `busyTitle` and takes no clicks; idle again, it shows the title it was
    // built with.
    void setBusy(bool busy, const QString& busyTitle);
    // The whole rounded face takes clicks.
    QPainterPath hitShape() const override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Face face_;
    QString idleTitle_;
};

// The main call to action of a page: amber title on white with an amber border.
class PrimaryButton : public OutlineButton {
    Q_OBJECT
public:
    explicit PrimaryButton(const QString& title, Action action = {}, QWidget* parent = nullptr);
};

// The button that ends something for good ("End session"): red title and border.
class RedOutlineButton : public OutlineButton {
    Q_OBJECT
public:
    explicit RedOutlineButton(const QString& title, Action action = {}, QWidget* parent = nullptr);
};

// A button that is only its text (and an optional symbol before it), like a link: "Change",
// "Remind me tomorrow", the footer's site link. The whole box takes the click; disabled, it dims. The box
// hugs the text, so its focus ring goes round the box, in the room the layout leaves about it.
class TextLinkButton : public PlainButton {
    Q_OBJECT
public:
    TextLinkButton(const QString& title, const QFont& font, const QColor& color, Action action = {},
                   QWidget* parent = nullptr);

    // A symbol of `points` drawn before the title, `spacing` points apart.
    void setSymbol(const QString& symbol, qreal points, qreal spacing = 5);
    // Where the face sits when the button is wider than it (left by default).
    void setFaceAlignment(Qt::Alignment alignment);
    QColor color() const { return color_; }
    QFont font() const { return font_; }
    // Distance from the top to the title's baseline.
    qreal baseline() const;

    QPainterPath hitShape() const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    QPainterPath focusRingShape() const override;

private:
    qreal faceWidth() const;
    // Where the face starts, after its alignment.
    qreal faceLeft() const;
    qreal symbolWidth() const;

    QFont font_;
    QColor color_;
    QString symbol_;
    qreal symbolPoints_ = 0;
    qreal symbolSpacing_ = 5;
    Qt::Alignment alignment_ = Qt::AlignLeft;
};

// The quieter companion of the primary button, as wide as its title.
class SecondaryButton : public PlainButton {
    Q_OBJECT
public:
    explicit SecondaryButton(const QString& title, Action action = {}, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
};

// A symbol over a short title on the tile glow: the small actions of the home and
// not-connected pages.
class SmallAction : public PlainButton {
    Q_OBJECT
public:
    SmallAction(const QString& icon, const QString& title, Action action = {}, QWidget* parent = nullptr);

    void setIcon(const QString& icon);
    void setTitle(const QString& title) override;
    TextLabel* titleLabel() const { return title_; }

    // It fills the width offered: its natural width never claims space from its neighbours.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    SymbolIcon* icon_;
    TextLabel* title_;
};

// A selectable row of the ticket list: radio mark, title and subtitle.
class TicketRow : public PlainButton {
    Q_OBJECT
public:
    TicketRow(const QString& title, const QString& subtitle, bool selected, bool dashed, Action action = {},
              QWidget* parent = nullptr);

    void setTitle(const QString& title) override;
    void setSubtitle(const QString& subtitle);
    void setSelected(bool selected);
    void setDashed(bool dashed);
    bool selected() const { return selected_; }
    bool dashed() const { return dashed_; }

    // The colours the row paints with in its current state.
    QColor fillColor() const;
    QColor borderColor() const;
    QColor markColor() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    TextLabel* title_;
    TextLabel* subtitle_;
    QWidget* mark_;
    bool selected_;
    bool dashed_;
};
