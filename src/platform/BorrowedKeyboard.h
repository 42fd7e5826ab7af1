#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <optional>

class QWidget;
class ScreenPresses;

// The keyboard one of our windows has from the window the user worked in, and its way back there. It goes
// back on the next press outside the window on the window that had it, on no program's window (the bare
// desktop, a window manager's own panel) or on a dock; a press on any other window is the window manager's
// to focus, and that is the last word on it. The window gives it back itself when it hides or leaves the
// keys alone: a window manager that never saw the keyboard taken (the window is unmanaged) or that focuses
// the window it last focused (the window is managed) would send the user's next keys elsewhere, or nowhere.
//
// The X server's focus decides throughout, never the toolkit's idea of the active window: that one can say
// "active" while the keys still go to the window the user worked in. Main thread only.
class BorrowedKeyboard : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    BorrowedKeyboard(QWidget& window, ScreenPresses& presses);
    ~BorrowedKeyboard() override;

    // Whether the window manager may give the window the keyboard (when it maps it, or for a click). While
    // it may not, the window manager's offer of it goes straight back to the window that has it, which the
    // window manager is asked to activate.
    void setWindowManagerMayFocus(bool may);

    // Counts a press on another of the application's windows as one inside: the window pressed (the pill
    // beside the popover) takes the keyboard itself if it wants it, and one given back then would race it.
    void countOurWindowsAsInside() { ourWindowsInside_ = true; }

    // Takes the keyboard for the window without the window manager (an unmanaged window must).
    void take();
    // Notes the window that has the keyboard now as the one to give it back to, unless ours has it
    // already: a window the window manager manages is given the keyboard by the window manager.
    void noteOwner();
    // Returns the keyboard to the window that had it, when ours still has it; `time` is the X server's time
    // of the press that asks for it, 0 for now.
    void giveBack(quint32 time = 0);
    // For a window the window manager manages, about to unmap: gives the keyboard back as giveBack() does,
    // and has the window manager, which may still count ours as focused, activate the window that had it.
    // Otherwise the window manager hands the keyboard of a window that goes to one of its own choosing
    // (spectrwm: the one before it in its list), or to none.
    void release();

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

private:
    // Whether the press outside the window just seen gives the keyboard back.
    bool pressReturnsKeyboard() const;
    // Has the window manager activate the window that had the keyboard, as of the X server's `time`, when that
    // window has it now.
    void activateOwnerWithKeyboard(quint32 time);

    QWidget& window_;
    // The window that had the keyboard before ours took it, until a press on another window.
    std::optional<quint32> owner_;
    bool declinesOffers_ = false;
    bool ourWindowsInside_ = false;
};
