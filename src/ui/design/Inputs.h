#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>

// The kit's own inputs: white rounded fields outlined in `Orvy::line` (radius 6) whose outline turns
// into a 2-point teal ring while they have the keyboard focus. They never draw the desktop style's
// frames or colours.

// Paints the face every input shares.
namespace InputFace {
inline constexpr qreal radius = 6;
void paint(QPainter& painter, const QRectF& rect, bool focused);
} // namespace InputFace

// A single-line text field, 13 points.
class TextField : public QLineEdit {
    Q_OBJECT
public:
    explicit TextField(const QString& placeholder = {}, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
};

// One line of text the user can select and copy but not change (a sign-in code): read-only, with no
// face or cursor of its own, plain text always. Given less than its natural width it shrinks its font
// down to `minimumScale` of the size; beyond that the end is cut off.
class SelectableText : public QLineEdit {
    Q_OBJECT
public:
    explicit SelectableText(const QFont& font, QWidget* parent = nullptr);

    // Shows `text`. The page puts its text in again on every redraw (the clock ticks each second);
    // QLineEdit's own setText would then drop the user's selection and scroll to the end even for the
    // same text, so only a different text is put in.
    void setText(const QString& text);
    void setMinimumScale(qreal scale);
    void setColor(const QColor& color);
    QFont baseFont() const { return base_; }
    // Whether the text, even at the smallest size allowed, is wider than the room it has.
    bool isCut() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();
    qreal room() const;

    QFont base_;
    qreal minimumScale_ = 1.0;
};

// A multi-line text editor of a fixed height with the same outline; it scrolls inside when the text
// is longer. `editor()` is the text widget to bind.
class TextEditor : public QWidget {
    Q_OBJECT
public:
    TextEditor(const QFont& font, int height, QWidget* parent = nullptr);

    QPlainTextEdit* editor() const { return editor_; }

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPlainTextEdit* editor_;
};

// A pop-up picker: the chosen row's text and an up-down chevron in the field; the rows pop up in a
// plain white list.
class Picker : public QComboBox {
    Q_OBJECT
public:
    explicit Picker(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
};

// A checkbox: a rounded box, teal with a white tick when on, and its label beside it.
class CheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit CheckBox(const QString& text, const QFont& font, QWidget* parent = nullptr);

    // The box within the widget.
    QRectF boxRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    bool hitButton(const QPoint& pos) const override;
};
