#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

// The one label of the design system. It draws its text as plain text, never as rich text, so
// any text from outside (backend, chat, names) is shown exactly as it stands.
//
// A single-line label keeps one line: when it is given less than its natural width it first
// shrinks its font down to `minimumScale` of the size and then cuts the text with an ellipsis.
// A wrapping label breaks at word boundaries and at the text's own line breaks, and takes the height
// it needs for its width (height-for-width), optionally limited to `maxLines` with the last line cut.
class TextLabel : public QWidget {
    Q_OBJECT
public:
    enum class Mode { SingleLine, Wrap };

    explicit TextLabel(const QString& text = {}, const QFont& font = {}, QWidget* parent = nullptr);

    // A wrapping label in `color` (the inherited colour when invalid): the pages' paragraphs.
    static TextLabel* wrapping(const QString& text, const QFont& font, const QColor& color = {});

    void setText(const QString& text);
    QString text() const { return text_; }

    void setTextFont(const QFont& font);
    QFont textFont() const { return font_; }

    // An invalid colour means the inherited text colour (the palette's window text).
    void setColor(const QColor& color);
    QColor color() const;

    void setMode(Mode mode);
    Mode mode() const { return mode_; }
    void setMaxLines(int lines); // wrap mode; 0 means no limit
    void setMinimumScale(qreal scale); // single-line mode; 1 means never shrink
    // Where a single-line text too long for its width is cut (at the end by default; file names in the middle).
    void setElideMode(Qt::TextElideMode mode);
    // The single-line text as drawn at the current width, cut where it does not fit.
    QString shownText() const;
    void setAlignment(Qt::Alignment alignment); // horizontal: left, centre or right

    // The font the single-line text is drawn with at the current width, after shrinking.
    QFont fittedFont() const;
    // `font` shrunk just enough for `text` to fit in `width` on one line, but to no less than
    // `minimumScale` of its size.
    static QFont shrunkToFit(const QFont& font, const QString& text, qreal width, qreal minimumScale);
    // Whether the single-line text is cut at the current width.
    bool isElided() const;
    // Distance from the top of the label to its first text baseline.
    qreal firstBaseline() const;
    // The text's natural width: on one line, or for a wrapping label its widest line.
    qreal naturalWidth() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void changed();
    qreal wrappedHeight(qreal width) const;

    QString text_;
    QFont font_;
    QColor color_;
    Mode mode_ = Mode::SingleLine;
    Qt::TextElideMode elideMode_ = Qt::ElideRight;
    int maxLines_ = 0;
    qreal minimumScale_ = 1.0;
    Qt::Alignment alignment_ = Qt::AlignLeft;
};
