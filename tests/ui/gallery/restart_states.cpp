// The restart nudge: as it first shows; where nothing asks the apps to save; while the system is asked; after the restart failed; after the
// system said no. The error lines are the model's own.
#include "ScreenStates.h"

namespace {

void restart(GalleryModel& m)
{
    m.system.uptime = 12.7 * 86400;
    m.model.screen = Screen::restart;
}

const bool registered = addStates({
    {"restart", "normal", [](GalleryModel& m) { restart(m); }},
    {"restart", "apps-close",
     [](GalleryModel& m) {
         m.restarter.restartManner = RestartManner::appsClose;
         restart(m);
     }},
    {"restart", "restarting",
     [](GalleryModel& m) {
         m.model.restarting = true;
         restart(m);
     }},
    {"restart", "error",
     [](GalleryModel& m) {
         m.model.restartNow();
         m.restarter.answer({RestartResult::Outcome::failed,
                             QStringLiteral("There's already a shutdown or sleep operation in progress")});
         restart(m);
     }},
    {"restart", "refused",
     [](GalleryModel& m) {
         m.model.restartNow();
         m.restarter.answer({RestartResult::Outcome::refused, QStringLiteral("Interactive authentication required.")});
         restart(m);
     }},
});

} // namespace
