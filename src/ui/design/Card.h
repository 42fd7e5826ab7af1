#pragma once

#include <QColor>
#include <QMargins>
#include <QStringList>
#include <QWidget>

class Check;
class QBoxLayout;
class QVBoxLayout;

// A rounded card (radius 12) that holds a column or row of content with padding: the tile-coloured
// information cards, or the cream cards of a ticket and of the vault with their amber outline.
class Card : public QWidget {
    Q_OBJECT
public:
    enum class Look {
        tile,  // filled `Orvy::tile`
        cream, // filled `Orvy::cream`, outlined by a 1-point amber line
    };

    // `content` becomes the card's layout; its padding is set to `padding`.
    Card(Look look, QBoxLayout* content, QMargins padding, QWidget* parent = nullptr);

    // Opacity of the cream card's outline (the vault card draws it at 60 %).
    void setOutlineOpacity(qreal opacity);
    Look look() const { return look_; }
    QColor fillColor() const;
    QColor outlineColor() const; // invalid for a card without an outline

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Look look_;
    qreal outlineOpacity_ = 1.0;
};

// The tile card of check-marked lines that pages use to say what will happen ("Encrypted
// end-to-end", ...): 7 points between the lines, padded 11 above and below and 14 at the sides.
class ChecksCard : public Card {
    Q_OBJECT
public:
    explicit ChecksCard(const QStringList& lines = {}, QWidget* parent = nullptr);

    // Shows these lines, keeping the rows that are already there.
    void setLines(const QStringList& lines);
    QStringList lines() const;

private:
    QVBoxLayout* column_;
    QList<Check*> rows_;
};
