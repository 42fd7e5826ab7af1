#pragma once

#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include <memory>
#include <optional>

class BorrowedKeyboard;
class ScreenPresses;

// The window every floating panel is: a frameless window above every other window on every desktop,
// focused full-screen windows included, never in the taskbar, the pager or the window cycle, and
// transparent around the rounded card its content paints (shaped to the card when no compositor draws
// the transparency). It appears without taking the keyboard; it takes the keyboard only when the user
// clicks into a text field inside it, and gives it back to the window that had it on the next press
// outside it on that window, on no other program's window or on a dock (a press on another window is the
// window manager's to focus), when its text field is hidden and when it is hidden. A drag on the card's
// background moves it; the controls on it keep their presses.
//
// On X11 the window manager leaves it alone (an override-redirect window): window managers stack a
// focused full-screen window above every window they manage, and only an unmanaged one can be shown
// above it without taking its focus. So the panel raises, moves and focuses itself, and gives the focus
// back itself: a window manager that never saw it taken may not focus the window it still believes
// focused when that window is clicked. Main thread only.
class KeyablePanel : public QWidget {
    Q_OBJECT
public:
    // The corner radius of every panel's card.
    static constexpr qreal cornerRadius = 16;

    // The panel recipe: `content` fills the panel and follows its size; the panel starts at
    // `contentSize` at the origin. `presses` tells it the presses outside it.
    KeyablePanel(QWidget* content, QSize contentSize, ScreenPresses& presses);
    ~KeyablePanel() override;

    QWidget* content() const { return content_; }

    // Shown in front of the other windows without activating anything.
    void orderFront();
    // Hidden; the panel can be ordered front again.
    void orderOut();

    // Marks a control on a panel that also moves the panel when dragged (the pill's bar, which is one
    // button): a click on it still clicks it, a drag moves the panel instead.
    static void setMovesPanel(QWidget& control);

    // Panels leave through the event loop: a panel may be removed from within one of its own clicks.
    struct Remover {
        void operator()(KeyablePanel* panel) const;
    };
    using Owned = std::unique_ptr<KeyablePanel, Remover>;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Whether a press on `widget` may move the panel: its background and marked controls, not the text
    // fields, buttons and scroll bars on it.
    bool movesPanel(QWidget* widget) const;
    void shapeToCard();

    QWidget* content_;
    // The drag under way: where the press was, where the panel was then, and the control pressed.
    struct Drag {
        QPoint pressAt;
        QPoint panelAt;
        QPointer<QWidget> pressed;
        bool moving = false;
    };
    std::optional<Drag> drag_;
    BorrowedKeyboard* keyboard_;
};
