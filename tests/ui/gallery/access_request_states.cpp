// The access request: a known engineer with a ticket and no picture; with a picture; answering while
// the backend cannot be reached.
#include "Portrait.h"
#include "ScreenStates.h"

namespace {

// Base session the three states start from: pending, with a named engineer and a ticket whose
// subject is long. Each state edits its own copy.
SessionInfo requested()
{
    SessionInfo session;
    session.status = QStringLiteral("pending");
    session.engineer_name = QStringLiteral("Sam Rivera");
    session.ticket = TicketBrief{QStringLiteral("T-4812"),
                                 QStringLiteral("Outlook keeps asking for my password since the update, and the shared "
                                                "calendar no longer shows the afternoon appointments"),
                                 QStringLiteral("waiting")};
    return session;
}

const bool registered = addStates({
    {"access-request", "no-avatar",
     [](GalleryModel& m) {
         m.model.session = requested();
         m.model.accessRequestPending = true;
         m.model.screen = Screen::accessRequest;
     }},
    {"access-request", "avatar",
     [](GalleryModel& m) {
         SessionInfo session = requested();
         // ticket is an optional that requested() always fills, so -> is valid here. Emptying the
         // subject gives the avatar state a ticket without a subject.
         session.ticket->subject = QString();
         m.model.session = session;
         m.model.engineerAvatar = portrait();
         m.model.accessRequestPending = true;
         m.model.screen = Screen::accessRequest;
     }},
    {"access-request", "error-while-busy",
     [](GalleryModel& m) {
         SessionInfo session = requested();
         // Dropping both the ticket and the engineer name leaves the page with neither while it is
         // busy and showing the error.
         session.ticket = std::nullopt;
         session.engineer_name = QString();
         m.model.session = session;
         m.model.accessRequestPending = true;
         // Busy and errorText are set together, so the render shows both at once.
         m.model.busy = true;
         m.model.errorText = QStringLiteral("Couldn't reach your IT team. Check your connection and try again.");
         m.model.screen = Screen::accessRequest;
     }},
});

} // namespace
