#pragma once

#include <QString>

// The permission to record the screen, which the screen servers need before a technician can see it.
class ScreenCapturePermission {
public:
    virtual ~ScreenCapturePermission() = default;
    // Whether this process may record the screen now.
    virtual bool held() = 0;
    // Asks the system for the permission, with the system's own prompt where there is one.
    virtual void request() = 0;
    // Whether the user could switch the permission on in this session at all.
    virtual bool grantable() = 0;
};

// Under X11 the permission is the X server letting us read the root window; nothing can be asked for.
class X11CapturePermission final : public ScreenCapturePermission {
public:
    explicit X11CapturePermission(QString display = {}); // empty: $DISPLAY
    bool held() override;
    void request() override { }
    // Not in a Wayland session: nothing the user switches on there lets an X client see the screen.
    bool grantable() override;

private:
    QString display_;
};
