// The consent page: a chosen ticket; something new with a note; a failed request while busy.
#include "ScreenStates.h"

namespace {

// One ticket shared by the states; selectedTicketId takes its id, so the page shows it as chosen.
const Ticket kTicket{4812, QStringLiteral("T-4812"), QStringLiteral("Outlook keeps asking for my password since the update"),
                     QStringLiteral("waiting"), QStringLiteral("Sam Rivera")};

const bool registered = addStates({
    {"consent", "ticket",
     [](GalleryModel& m) {
         m.model.tickets = std::vector<Ticket>{kTicket};
         m.model.selectedTicketId = kTicket.id;
         // A note is set next to a chosen ticket, so the render shows whether the page keeps it
         // out of view.
         m.model.note = QStringLiteral("Not shown with a ticket chosen");
         m.model.screen = Screen::consent;
     }},
    {"consent", "new-with-note",
     [](GalleryModel& m) {
         // No tickets and no selection, with a long note.
         m.model.note = QStringLiteral("The screen goes black for a second whenever I plug in the second monitor at my desk");
         m.model.screen = Screen::consent;
     }},
    {"consent", "error-while-busy",
     [](GalleryModel& m) {
         m.model.tickets = std::vector<Ticket>{kTicket};
         m.model.selectedTicketId = kTicket.id;
         m.model.errorText = QStringLiteral("Couldn't reach your IT team. Check your connection and try again.");
         // Busy and an error at once, with the ticket still chosen.
         m.model.busy = true;
         m.model.screen = Screen::consent;
     }},
});

} // namespace
