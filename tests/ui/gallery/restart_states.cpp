// The restart nudge: as it first shows; while the system is asked; after the system said no.
#include "ScreenStates.h"

namespace {

void restart(GalleryModel& m)
{
    m.system.uptime = 12.7 * 86400;
    m.model.screen = Screen::restart;
}

const bool registered = addStates({
    {"restart", "normal", [](GalleryModel& m) { restart(m); }},
    {"restart", "restarting",
     [](GalleryModel& m) {
         m.model.restarting = true;
         restart(m);
     }},
    {"restart", "error",
     [](GalleryModel& m) {
         m.model.restartError = QStringLiteral("Could not start the restart (Interactive authentication required.). "
                                               "You can restart from the Apple menu instead.");
         restart(m);
     }},
});

} // namespace
