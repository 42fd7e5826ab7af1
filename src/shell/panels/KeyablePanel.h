#pragma once

#include <QPoint>
#include <QSize>
#include <QWidget>

#include <memory>

// The window every floating panel is: a frameless tool window above normal windows on every desktop,
// left out of the taskbar and the pager, transparent around the card its content paints. It appears
// without taking the keyboard or becoming the active window; it takes the keyboard only when the user
// clicks into a text field inside it, and gives it up again once another window is active. A drag on
// anything but a text field moves it.
//
// On X11 it is a globally active window (WM_HINTS input false, WM_TAKE_FOCUS): the window manager never
// focuses it on a click, and the panel sets the focus itself for a text field. Main thread only.
class KeyablePanel : public QWidget {
    Q_OBJECT
public:
    // The panel recipe: `content` fills the panel and follows its size; the panel starts at
    // `contentSize` at the origin.
    KeyablePanel(QWidget* content, QSize contentSize);
    ~KeyablePanel() override;

    QWidget* content() const { return content_; }

    // Shown in front of the other windows without activating anything.
    void orderFront();
    // Hidden; the panel can be ordered front again.
    void orderOut();

    // Whether the panel currently lets the window manager give it the keyboard (X11 only; always
    // false elsewhere).
    bool acceptsKeyboard() const { return acceptsKeyboard_; }

    // Panels leave through the event loop: a panel may be removed from within one of its own clicks.
    struct Remover {
        void operator()(KeyablePanel* panel) const;
    };
    using Owned = std::unique_ptr<KeyablePanel, Remover>;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    // The window states and hints a panel needs, set on the unmapped window before each showing.
    void setPanelHints();
    void setAcceptsKeyboard(bool accepts);
    void takeKeyboard();

    QWidget* content_;
    bool acceptsKeyboard_ = false;
    bool dragArmed_ = false;
    QPoint pressAt_;
};
