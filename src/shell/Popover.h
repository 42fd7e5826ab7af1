#pragma once

#include <QRect>
#include <QWidget>

#include <optional>

class BorrowedKeyboard;
class ScreenPresses;

// The frameless window that shows the root screen by the status item. It takes the size its content
// prefers, opens beside its anchor away from the edge of the screen the anchor's panel lies along (below
// an icon on a top panel, above one on a bottom panel, right of one on a left panel) and off that panel,
// or at the top-right corner of the primary screen when there is no anchor, and always stays on the
// screen, also when its content grows while it is shown. It is a window the window manager manages, so it
// gets the keyboard for its text fields, but no window of the taskbar, the pager or the window cycle; it
// ends where it asked to be, also under window managers that place windows themselves. A window manager that
// frames and places every floating window but leaves notifications alone (herbstluftwm) leaves it alone as
// one, and the popover takes the keyboard itself there when the user asked for it.
//
// It takes the keyboard only when the user asked for it. Shown by the agent (a technician's request), it
// appears without taking the keyboard, gives back at once a keyboard a window manager hands it anyway, and
// its pages act on no key until the user presses inside it: keys the user meant for another window never
// answer what it shows. One the user is typing in keeps the keyboard when the agent shows something else in
// it, and that waits for a press inside too. A press that turns the user to it arms no control: the keyboard
// focus rests on the page, so that the first Tab goes to its first control. Closed, it gives a keyboard it had
// back to the window the user worked in.
class Popover : public QWidget {
    Q_OBJECT
public:
    // Transient: closes when the user turns to another application or another panel opens, and on Escape.
    // Application-defined: stays open until the agent closes it (while a file dialog of its own is open).
    enum class Behavior { transient, applicationDefined };

    // Who asked for the popover to show: the user (a click on the icon or on a notification, a second start,
    // the end of the file dialog), or the agent (a request, a failed restart, a ticket's screenshot).
    enum class ShownBy { user, agent };

    // `presses` tells it the presses on the screen: one inside turns the user to it.
    Popover(QWidget* content, ScreenPresses& presses);

    Behavior behavior() const { return behavior_; }
    void setBehavior(Behavior behavior) { behavior_ = behavior; }
    // A popover a window manager minimised is not shown; showing it brings it back.
    bool isShown() const { return isVisible() && !isMinimized(); }
    // Whether it has had the focus since it was last shown. The toolkit tells of the focus leaving the
    // application a moment late: a popover shown again in that moment learns only afterwards that the
    // application lost the focus before it was shown.
    bool activeSinceShown() const { return activeSinceShown_; }
    // Whether the user opened it or pressed inside it since the agent last showed it: only then do its pages
    // get the keys.
    bool userTurnedTo() const { return userTurnedTo_; }

    // The content's preferred size, once its layout has settled.
    QSize fittingSize();
    void setContentSize(QSize size);

    // What the popover opens beside, in global coordinates: the tray icon, or the pointer on it, and the
    // panel it sits on (a dock window: a panel, a tray, a bar) when the desktop said which.
    struct Anchor {
        Anchor(QRect place, std::optional<QRect> panel = std::nullopt)
            : place(place)
            , panel(panel)
        {
        }
        QRect place;
        std::optional<QRect> panel;
    };

    // Shows the popover attached to `anchor`; without one (no tray at all, or one that does not say where
    // the icon is and has not been clicked) at the top-right corner of the primary screen's usable area,
    // where a top bar keeps its icons. Shown by the user it takes the keyboard; shown by the agent it takes
    // none, or keeps the one it has, and its pages wait for a press inside it before they act on keys. Mapped
    // anew, its keyboard focus rests where the content puts a focus given to it (no control).
    void showAt(const std::optional<Anchor>& anchor, ShownBy by);
    // Asks the popover to close; it closes at once, and a keyboard it had goes back.
    void performClose();

    // Where a popover of `size` goes for `anchor` (or none) on a screen whose usable area is `screen`. It
    // opens away from the edge the anchor's panel lies along: the edge of the usable area the anchor lies
    // beyond (a panel that reserves its room is outside that area), else the edge the panel under the
    // anchor lies along, else the edge nearest the anchor; a corner counts as the top or bottom edge.
    static QRect placement(QSize size, const std::optional<Anchor>& anchor, const QRect& screen);

    // The gap between the anchor, or the corner of the screen, and the popover.
    static constexpr int gap = 4;

protected:
    void moveEvent(QMoveEvent* event) override;
    bool event(QEvent* event) override;
    // Keys for the pages are dropped until the user turned to the popover; the keyboard asked for is taken
    // once the window is on the screen.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Escape that no page used closes a transient popover.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void place();
    // Whether the window manager may give the popover the keyboard: when it maps it, or for a click.
    void setTakesKeyboard(bool takes);
    // Takes the keyboard asked for once the window is on the screen.
    void takeAskedKeyboard();
    // Puts the keyboard focus where the content rests it, on no control: the first Tab goes to the first one.
    void restFocus();

    QWidget* content_;
    BorrowedKeyboard* keyboard_;
    Behavior behavior_ = Behavior::transient;
    std::optional<Anchor> anchor_;
    QPoint placed_; // where place() put the window last
    // Mapped anew: a window manager that moves it is answered by a move back, once.
    bool mayMoveBack_ = false;
    bool activeSinceShown_ = false;
    bool userTurnedTo_ = false;
    // Whether the keyboard it has, or a window manager gives it, is the user's to keep: it was shown by the user,
    // the user pressed inside it since, or it had the keyboard when the agent last showed it. Otherwise a keyboard
    // handed to it goes back at once.
    bool keepsKeyboard_ = false;
    // A window manager that leaves the window alone gives it no keyboard: it takes the one the user asked for.
    bool leftAlone_ = false;
    bool keyboardAsked_ = false;
};
