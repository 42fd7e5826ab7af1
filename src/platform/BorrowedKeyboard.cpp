#include "platform/BorrowedKeyboard.h"

#include "platform/ScreenPresses.h"
#include "platform/X11Windows.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>

#include <utility>

BorrowedKeyboard::BorrowedKeyboard(QWidget& window, ScreenPresses& presses)
    : QObject(&window)
    , window_(window)
{
    connect(&presses, &ScreenPresses::pressed, this, [this](QPoint at, quint32 time) {
        // The toolkit asks the X server which window is on top there, so a window of another program over
        // ours counts as outside.
        if (window_.frameGeometry().contains(at) || (ourWindowsInside_ && QGuiApplication::topLevelAt(at)))
            return;
        // A press on any other window leaves the keyboard to the window manager, which focuses that window:
        // given back now, or later, ours would win.
        if (pressReturnsKeyboard())
            giveBack(time);
        else
            owner_.reset();
    });
}

BorrowedKeyboard::~BorrowedKeyboard()
{
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeNativeEventFilter(this);
}

void BorrowedKeyboard::setWindowManagerMayFocus(bool may)
{
    X11Windows::setWindowManagerMayFocus(window_, may);
    if (std::exchange(declinesOffers_, !may) == !may)
        return;
    if (may)
        QCoreApplication::instance()->removeNativeEventFilter(this);
    else
        QCoreApplication::instance()->installNativeEventFilter(this);
}

bool BorrowedKeyboard::nativeEventFilter(const QByteArray& type, void* message, qintptr*)
{
    // A window manager that focuses every window it maps (icewm, fluxbox, spectrwm, Window Maker) offers it to
    // one that takes no input, and may have put the keyboard on a window of its own meanwhile: the offer's answer
    // hands it back, as of the offer. The window manager counts ours as focused all the same (Window Maker and
    // spectrwm name it the active window, and draw the one with the keys as inactive), so it is asked to activate
    // the window that has them, as of the offer too.
    if (type != "xcb_generic_event_t" || !declinesOffers_ || !owner_)
        return false;
    if (const std::optional<quint32> offeredAt = X11Windows::focusOffer(window_, message)) {
        X11Windows::handKeyboardTo(*owner_, *offeredAt);
        activateOwnerWithKeyboard(*offeredAt);
    }
    return false;
}

void BorrowedKeyboard::take()
{
    if (!X11Windows::hasKeyboard(window_))
        owner_ = X11Windows::takeKeyboard(window_);
}

void BorrowedKeyboard::noteOwner()
{
    if (!X11Windows::hasKeyboard(window_))
        owner_ = X11Windows::keyboardOwner();
}

bool BorrowedKeyboard::pressReturnsKeyboard() const
{
    if (!owner_)
        return false;
    // Any other program's window is the window manager's to focus for the press; given back after the
    // window manager's focus of the same time, ours would win. The window that had the keyboard may be a
    // subwindow of the one pressed: their top levels are compared. Docks are never focused by a window
    // manager, so a press on one counts as a press on the bare desktop.
    const X11Windows::WindowUnderPointer under = X11Windows::windowUnderPointer();
    return under.client == XCB_WINDOW_NONE || under.dock || under.topLevel == X11Windows::topLevelOf(*owner_);
}

void BorrowedKeyboard::giveBack(quint32 time)
{
    // Given back with the press's time, after the check that the window still has it: a window manager
    // that focused the window pressed has done so by then, or does so after us, and keeps it either way.
    if (owner_)
        X11Windows::giveKeyboardBack(window_, *owner_, time);
}

void BorrowedKeyboard::release()
{
    giveBack();
    // Also when a press gave it back a moment ago.
    activateOwnerWithKeyboard(XCB_CURRENT_TIME);
}

void BorrowedKeyboard::activateOwnerWithKeyboard(quint32 time)
{
    // Not when the user has turned to another window since: the X server dropped the hand-back then, and a window
    // manager that heeds no time in the request (Window Maker) would take the keyboard from the user's choice.
    if (owner_ && X11Windows::keyboardOwner() == *owner_)
        X11Windows::askToActivate(*owner_, time);
}
