#pragma once

#include <QColor>
#include <QRectF>
#include <QString>
#include <QWidget>

// A system symbol by name, drawn from the icon font and centred in its frame.
class SymbolIcon : public QWidget {
    Q_OBJECT
public:
    // `points` is the symbol's text size; `frameHeight` (0: the glyph's own) the height it takes.
    SymbolIcon(const QString& name, qreal points, const QColor& color = {}, qreal frameHeight = 0,
               QWidget* parent = nullptr);

    void setName(const QString& name);
    QString name() const { return name_; }
    void setColor(const QColor& color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The box the symbol's ink covers at `points`, relative to its baseline origin.
    static QRectF glyphBounds(const QString& name, qreal points);
    // Draws the symbol centred in `rect`.
    static void paint(QPainter& painter, const QRectF& rect, const QString& name, qreal points, const QColor& color);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString name_;
    qreal points_;
    QColor color_;
    qreal frameHeight_;
};
