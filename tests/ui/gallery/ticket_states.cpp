// The ticket form: empty; filled with three files, a long file name and an error; while sending.
// The confirmation: with a number and a link; with neither.
#include "ScreenStates.h"

#include <QUuid>

namespace {

// Builds an attachment with a fresh random id, the given name, a generic binary type and a
// one-byte body, so the rows differ only by name.
TicketAttachment attachment(const char* name)
{
    return {QUuid::createUuid(), QString::fromUtf8(name), QStringLiteral("application/octet-stream"), QByteArray("x")};
}

// Fills every field the form shows, including severity and category. The long body and error texts
// exercise wrapping in the form.
void fill(GalleryModel& m)
{
    m.model.tName = QStringLiteral("Sam Rivera");
    m.model.tEmail = QStringLiteral("sam.rivera@example.com");
    m.model.tSubject = QStringLiteral("Outlook keeps asking for my password");
    m.model.tBody = QStringLiteral("Since this morning's update Outlook asks for my password every few minutes. "
                                   "I restarted twice and signed out and in again; it still happens.");
    m.model.tError = QStringLiteral("Error 0x80190001: The server could not be reached (AADSTS50058)");
    m.model.tSeverity = 3;
    m.model.tCategory = QStringLiteral("Email & 365");
}

// Each entry names a screen and a state, and sets the model up for it. The filled and sending
// states start from fill(). They then add attachments and either an error or busy, and set the
// screen last.
const bool registered = addStates({
    {"ticket", "empty",
     [](GalleryModel& m) {
         // beginTicket() runs before the screen switches, so the empty form shows whatever that
         // call leaves in the ticket fields.
         m.model.beginTicket();
         m.model.screen = Screen::ticket;
     }},
    {"ticket", "filled-three-files-error",
     [](GalleryModel& m) {
         fill(m);
         // The first name is much wider than the form, so the row's handling of a long file name
         // is shown next to two short ones.
         m.model.tAttachments = std::vector<TicketAttachment>{
             attachment("outlook-password-prompt-after-the-morning-update-screenshot.png"), attachment("notes.txt"),
             attachment("mail.log")};
         m.model.errorText = QStringLiteral("Could not reach Orvy. Check the internet connection and try again.");
         m.model.screen = Screen::ticket;
     }},
    {"ticket", "sending",
     [](GalleryModel& m) {
         fill(m);
         m.model.tAttachments = std::vector<TicketAttachment>{attachment("notes.txt")};
         m.model.busy = true;
         m.model.screen = Screen::ticket;
     }},
    {"ticketDone", "with-link",
     [](GalleryModel& m) {
         m.model.tEmail = QStringLiteral("sam.rivera@example.com");
         m.model.tResultNo = QStringLiteral("T-4813");
         m.model.tResultURL = QStringLiteral("https://help.example.com/tickets/4813");
         m.model.screen = Screen::ticketDone;
     }},
    {"ticketDone", "without-link",
     [](GalleryModel& m) {
         // tResultNo and tResultURL are not set here, so the confirmation shows neither only when
         // the model starts with them empty.
         m.model.tEmail = QString();
         m.model.tIncludeShot = false;
         m.model.screen = Screen::ticketDone;
     }},
});

} // namespace
