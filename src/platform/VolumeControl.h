#pragma once

#include "platform/ProcessLauncher.h"

#include <QByteArrayView>

#include <optional>

// Makes sure a chime can be heard: a muted or nearly silent output is raised before it plays.
class VolumeControl {
public:
    virtual ~VolumeControl() = default;
    // Starts the check and returns at once; nobody waits for it.
    virtual void ensureAudible() = 0;
};

// Readings of the default output as pactl prints them (in the C locale).
std::optional<bool> parsePactlMute(QByteArrayView output);
// The mean of the channels' percentages.
std::optional<int> parsePactlVolumePercent(QByteArrayView output);
// Muted, or below 10 of 100, needs raising; an unknown volume is left alone unless muted.
bool outputNeedsRaising(std::optional<bool> muted, std::optional<int> percent);

// Reads the default sink through pactl and, when it needs it, unmutes it and sets it to 30 %.
// Lives as long as the launcher's runs it started (the model keeps it for the life of the process).
class PactlVolumeControl : public VolumeControl {
public:
    static constexpr int raisedPercent = 30;

    explicit PactlVolumeControl(ProcessLauncher& launcher,
                                std::chrono::milliseconds readTimeout = std::chrono::seconds(5));
    void ensureAudible() override;

private:
    ProcessLauncher& launcher_;
    std::chrono::milliseconds readTimeout_;
};
