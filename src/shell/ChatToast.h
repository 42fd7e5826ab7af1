#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

class TextLabel;

// The capsule of the chat toast: a mint dot, an eye and one line of white text on ink.
// It always takes its ideal size.
class ConnectedBanner : public QWidget {
    Q_OBJECT
public:
    explicit ConnectedBanner(const QString& text, QWidget* parent = nullptr);

    QString text() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    TextLabel* text_;
};

// A short note at the top centre of the primary screen that a technician wrote in the chat, shown while
// the user is not looking at the popover. It never takes focus or activates the application, floats
// above every window on every desktop, and clicks pass through it to whatever is below.
class ChatToast : public QWidget {
    Q_OBJECT
public:
    // Longer texts are cut to this many characters (as the user sees characters).
    static constexpr int maxCharacters = 80;
    // Below the top of the usable screen area.
    static constexpr int topMargin = 8;

    // Sized to the banner; shown by show() at its place.
    explicit ChatToast(const QString& text);

    QString text() const { return banner_->text(); }
    // Puts the toast at the top centre of the primary screen's usable area; without a screen it stays.
    void place();

    // The top-left corner of a toast of `size` in the usable area `available`.
    static QPoint placement(QSize size, const QRect& available);
    // The first `count` characters of `text`, never splitting one.
    static QString firstCharacters(const QString& text, int count);

private:
    ConnectedBanner* banner_;
};
