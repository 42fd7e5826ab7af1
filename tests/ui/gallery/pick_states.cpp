// The ticket pick page: loading; three tickets with one chosen; a chosen ticket that left the list.
#include "ScreenStates.h"

namespace {

std::vector<Ticket> threeTickets()
{
    // The three assignees cover a name, an empty string and no value, and the statuses mix
    // spellings and case.
    return {
        {4812, QStringLiteral("T-4812"), QStringLiteral("Outlook keeps asking for my password"), QStringLiteral("waiting"),
         QStringLiteral("Sam Rivera")},
        {4790, QStringLiteral("T-4790"), QStringLiteral("VPN drops every afternoon when working from home on the new router"),
         QStringLiteral("waiting_site"), QString()},
        {4771, QStringLiteral("T-4771"), QStringLiteral("Printer on floor 2 prints blank pages"), QStringLiteral("IN PROGRESS"),
         std::nullopt},
    };
}

const bool registered = addStates({
    {"pick", "loading",
     [](GalleryModel& m) {
         // Loading is set with no tickets in the list.
         m.model.ticketsLoading = true;
         m.model.screen = Screen::pick;
     }},
    {"pick", "three-tickets",
     [](GalleryModel& m) {
         m.model.tickets = threeTickets();
         // 4790 is the middle ticket, so a row in the list is chosen.
         m.model.selectedTicketId = 4790;
         m.model.note = QStringLiteral("It started again this morning");
         m.model.screen = Screen::pick;
     }},
    {"pick", "ticket-left-the-list",
     [](GalleryModel& m) {
         m.model.tickets = threeTickets();
         // 4700 matches none of 4812, 4790 or 4771, so the choice points at a ticket no longer
         // listed.
         m.model.selectedTicketId = 4700;
         m.model.screen = Screen::pick;
     }},
});

} // namespace
