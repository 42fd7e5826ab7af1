#pragma once

#include "platform/DisplayGrabber.h"

// Hands out the image the test set (null: no display); counts the grabs.
class FakeDisplayGrabber : public DisplayGrabber {
public:
    QImage grabPrimaryOutput() override
    {
        ++grabs;
        return image;
    }

    QImage image;
    int grabs = 0;
};
