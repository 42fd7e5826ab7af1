#pragma once

#include "platform/DisplayGrabber.h"

#include <QString>

// A one-shot grab of the primary RandR output, the same read the screen-sharing capture makes.
class X11DisplayGrabber : public DisplayGrabber {
public:
    explicit X11DisplayGrabber(QString display = {});  // empty: $DISPLAY
    QImage grabPrimaryOutput() override;

private:
    QString display_;
};
