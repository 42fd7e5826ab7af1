/*
 * Counts ensureAudible() calls in checks and does nothing else.
 */
#pragma once

#include "platform/VolumeControl.h"

class FakeVolumeControl : public VolumeControl {
public:
    void ensureAudible() override { ++checks; }
    int checks = 0;
};
