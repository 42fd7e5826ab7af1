#pragma once

// The system's settings page where the screen-recording permission is switched on.
class ScreenRecordingSettings {
public:
    virtual ~ScreenRecordingSettings() = default;
    virtual void open() = 0;
};

// X11 desktops have no such page (any client that may connect may read the screen): opening it only
// says so in the log.
class X11ScreenRecordingSettings final : public ScreenRecordingSettings {
public:
    void open() override;
};
