#pragma once

#include <QImage>

// A still image of the primary display, for the session thumbnail and the ticket screenshot.
class DisplayGrabber {
public:
    virtual ~DisplayGrabber() = default;
    // A null image when there is no display or it cannot be captured.
    virtual QImage grabPrimaryOutput() = 0;
};
