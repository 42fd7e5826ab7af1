#pragma once

#include <QRect>
#include <QWidget>

// The frameless window that shows the root screen below the status item. It takes the size its content
// prefers, opens below its anchor (above it when the anchor sits at the bottom of the screen) and always
// stays on the screen.
class Popover : public QWidget {
    Q_OBJECT
public:
    // Transient: closes when the user turns to another application or another panel opens.
    // Application-defined: stays open until the agent closes it (while a file dialog of its own is open).
    enum class Behavior { transient, applicationDefined };

    explicit Popover(QWidget* content);

    Behavior behavior() const { return behavior_; }
    void setBehavior(Behavior behavior) { behavior_ = behavior; }
    bool isShown() const { return isVisible(); }

    // The content's preferred size, once its layout has settled.
    QSize fittingSize();
    void setContentSize(QSize size);

    // Shows the popover attached to `anchor` (global coordinates); a point-sized anchor is the cursor.
    void showBelow(const QRect& anchor);
    // Asks the popover to close; it closes at once.
    void performClose();

    // Where a popover of `size` goes for `anchor` on a screen whose usable area is `screen`.
    static QRect placement(QSize size, const QRect& anchor, const QRect& screen);

    // The gap between the anchor and the popover.
    static constexpr int gap = 4;

private:
    void place();

    QWidget* content_;
    Behavior behavior_ = Behavior::transient;
    QRect anchor_;
};
