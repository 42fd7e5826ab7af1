#pragma once

#include <QRect>
#include <QWidget>

#include <optional>

// The frameless window that shows the root screen by the status item. It takes the size its content
// prefers, opens beside its anchor towards the middle of the screen from the edge the anchor is nearest
// (below an icon on a top panel, above one on a bottom panel, right of one on a left panel), or at the
// top-right corner of the primary screen when there is no anchor, and always stays on the screen, also
// when its content grows while it is shown. It is a window the window manager manages, so it gets the
// keyboard for its text fields, but no window of the taskbar, the pager or the window cycle.
class Popover : public QWidget {
    Q_OBJECT
public:
    // Transient: closes when the user turns to another application or another panel opens, and on Escape.
    // Application-defined: stays open until the agent closes it (while a file dialog of its own is open).
    enum class Behavior { transient, applicationDefined };

    explicit Popover(QWidget* content);

    Behavior behavior() const { return behavior_; }
    void setBehavior(Behavior behavior) { behavior_ = behavior; }
    // A popover a window manager minimised is not shown; showing it brings it back.
    bool isShown() const { return isVisible() && !isMinimized(); }
    // Whether it has had the focus since it was last shown. The toolkit tells of the focus leaving the
    // application a moment late: a popover shown again in that moment learns only afterwards that the
    // application lost the focus before it was shown.
    bool activeSinceShown() const { return activeSinceShown_; }

    // The content's preferred size, once its layout has settled.
    QSize fittingSize();
    void setContentSize(QSize size);

    // Shows the popover attached to `anchor`, the tray icon's place in global coordinates, or the pointer's
    // on it; without one (no tray at all, or one that does not say where the icon is and has not been
    // clicked) at the top-right corner of the primary screen's usable area, where a top bar keeps its icons.
    void showAt(const std::optional<QRect>& anchor);
    // Asks the popover to close; it closes at once.
    void performClose();

    // Where a popover of `size` goes for `anchor` (or none) on a screen whose usable area is `screen`.
    static QRect placement(QSize size, const std::optional<QRect>& anchor, const QRect& screen);

    // The gap between the anchor, or the corner of the screen, and the popover.
    static constexpr int gap = 4;

protected:
    bool event(QEvent* event) override;
    // Escape that no page used closes a transient popover.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void place();

    QWidget* content_;
    Behavior behavior_ = Behavior::transient;
    std::optional<QRect> anchor_;
    bool activeSinceShown_ = false;
};
