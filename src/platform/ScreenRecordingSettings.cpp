/*
 * On X11, opening the settings page only writes one line to the engine log.
 */
#include "platform/ScreenRecordingSettings.h"

#include "screenshare/EngineLog.h"

void X11ScreenRecordingSettings::open()
{
    screenshare::engineLog(std::string(screenshare::kLogGeneral)
                           + "screen sharing ask: this desktop has no Screen Recording settings page");
}
