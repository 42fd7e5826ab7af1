// The live session: getting ready; ready for the technician; viewed, with and without the technician's
// picture; while it is being ended.
#include "Portrait.h"
#include "ScreenStates.h"

namespace {

// Builds the session every state below starts from, so each state changes only what differs.
SessionInfo live(GalleryModel& m, const QString& status, bool tunnelReady)
{
    SessionInfo session;
    session.status = status;
    session.tunnel_ready = tunnelReady;
    session.engineer_name = QStringLiteral("Sam Rivera");
    session.ticket_no = QStringLiteral("T-4812");
    // The clock is turned into seconds since the epoch as a double; adding 59 × 60 + 7 puts the
    // expiry 3,547 s, or 59 min 7 s, ahead.
    session.expires_epoch = double(m.model.now.get().toMSecsSinceEpoch()) / 1000.0 + 59 * 60 + 7;
    return session;
}

const bool registered = addStates({
    {"live", "pending",
     [](GalleryModel& m) {
         SessionInfo session = live(m, QStringLiteral("pending"), false);
         // Pending is the only state here with no ticket number.
         session.ticket_no = std::nullopt;
         m.model.session = session;
         m.model.screen = Screen::live;
     }},
    {"live", "ready",
     [](GalleryModel& m) {
         // The status is still pending, but the tunnel is ready.
         m.model.session = live(m, QStringLiteral("pending"), true);
         m.model.screen = Screen::live;
     }},
    {"live", "viewing-avatar",
     [](GalleryModel& m) {
         m.model.session = live(m, QStringLiteral("active"), true);
         // The technician picture is the only difference from the viewing state below.
         m.model.engineerAvatar = portrait();
         m.model.techViewing = true;
         m.model.screen = Screen::live;
     }},
    {"live", "viewing",
     [](GalleryModel& m) {
         m.model.session = live(m, QStringLiteral("active"), true);
         m.model.techViewing = true;
         m.model.screen = Screen::live;
     }},
    {"live", "ending",
     [](GalleryModel& m) {
         m.model.session = live(m, QStringLiteral("active"), true);
         m.model.techViewing = true;
         // Setting busy on top of an active, viewed session gives the ending state.
         m.model.busy = true;
         m.model.screen = Screen::live;
     }},
});

} // namespace
