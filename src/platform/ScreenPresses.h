#pragma once

#include <QObject>
#include <QPoint>

// Presses of a pointer button anywhere on the screen: on our windows, other programs' windows and the
// bare desktop alike, seen without grabbing the pointer. The wheel's steps are no presses. A test fakes
// the screen by emitting `pressed` itself. Main thread only.
class ScreenPresses : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The presses on the display the application shows its windows on; one that never reports a press
    // when the application does not run on X11.
    static ScreenPresses& ofDisplay();

signals:
    // `at` is where the pointer was, in the toolkit's global coordinates; `time` is the X server's
    // time of the press.
    void pressed(QPoint at, quint32 time);
};
