// The helpdesk ticket form: its defaults from the server, the attachments, the screenshot and the send.
#include "model/ImageCodec.h"
#include "model/SupportModel.h"
#include "platform/AttachmentFile.h"
#include "platform/LanAddress.h"

#include <QFileInfo>

namespace {

// The same path serves the prefill GET and the ticket POST.
const QString ticketPath = QStringLiteral("/agent/support-ticket/");
// Applied only when the category field is empty. fetchTicketPrefill replaces it if the server's
// list does not contain it.
const QString defaultCategory = QStringLiteral("Mac & Hardware");

// Spaces and tabs only: a line break typed into a one-line field is kept.
QString trimmedSpacesAndTabs(const QString& text)
{
    // Example: " \tHi\n " becomes "Hi\n", because trimming from the end stops at the line break.
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

std::string utf8(const QString& text)
{
    return text.toStdString();
}

std::string base64(const QByteArray& bytes)
{
    return bytes.toBase64().toStdString();
}

} // namespace

// Used whenever the prefill brings no non-empty list of its own. beginTicket starts every form at
// level 4.
const std::vector<SeverityLevel> SupportModel::defaultSeverities = {
    { 1, QStringLiteral("Critical"), QStringLiteral("Business-critical, everything's stopped") },
    { 2, QStringLiteral("Company-wide"), QStringLiteral("Affecting the entire company's ability to work") },
    { 3, QStringLiteral("Team"), QStringLiteral("Affecting a team's ability to work") },
    { 4, QStringLiteral("Individual"), QStringLiteral("Affecting one person's ability to work") },
    { 5, QStringLiteral("Minor"), QStringLiteral("Not too disruptive, can work around it") },
    { 6, QStringLiteral("Request"), QStringLiteral("A feature, update or change that isn't impacting business") },
};

// The fallback area list, used like the severities when the prefill has none.
const std::vector<QString> SupportModel::defaultCategories = {
    QStringLiteral("Email & 365"),
    QStringLiteral("Google Workspace"),
    QStringLiteral("Mac & Hardware"),
    QStringLiteral("New starter / Leaver"),
    QStringLiteral("Accounts & Access"),
    QStringLiteral("Network & Wi-Fi"),
    QStringLiteral("Security & Phishing"),
    QStringLiteral("MDM & Device Care"),
    QStringLiteral("Storage & Backups"),
    QStringLiteral("Printing & Peripherals"),
    QStringLiteral("Software & Licensing"),
    QStringLiteral("Websites & Domains"),
    QStringLiteral("CCTV & AV"),
    QStringLiteral("Projects & Advice"),
    QStringLiteral("Other"),
};

// Resets everything about the problem itself, the attachments and the last result, then shows the
// form. The prefill arrives later and may fill fields.
void SupportModel::beginTicket()
{
    errorText = std::nullopt;
    tSubject = QString();
    tBody = QString();
    tError = QString();
    tSeverity = 4;
    tIncludeShot = true;
    tAttachments = {};
    tResultNo = QString();
    tResultURL = QString();
    // The requester's name, address and area carry over from the last ticket.
    if (tCategory->isEmpty())
        tCategory = defaultCategory;
    screen = Screen::ticket;
    fetchTicketPrefill();
}

// Fields the user has already filled are left as they are. The name falls back to the system's
// full name even when the request fails. The weak alive pointer drops answers that arrive after
// the model is gone.
void SupportModel::fetchTicketPrefill()
{
    std::weak_ptr<bool> alive = alive_;
    services_.backend.request(QStringLiteral("GET"), ticketPath, {}, {}, [this, alive](const BackendResult& result) {
        if (alive.expired())
            return;
        const auto reply = result.ok() ? readRecord<TicketPrefill>(result.body) : std::nullopt;
        if (reply) {
            tPrefill = reply;
            if (tEmail->isEmpty() && reply->email)
                tEmail = *reply->email;
            if (tName->isEmpty() && reply->name && !reply->name->isEmpty())
                tName = *reply->name;
        }
        if (tName->isEmpty())
            tName = services_.system.userFullName();
        if (!reply)
            return;
        // The category is checked against the new list only when a prefill arrived. An unknown
        // category moves to the first area, or "Other" if the list is empty.
        const std::vector<QString> areas = categories();
        if (std::find(areas.begin(), areas.end(), tCategory.get()) == areas.end())
            tCategory = areas.empty() ? QStringLiteral("Other") : areas.front();
    });
}

std::vector<SeverityLevel> SupportModel::severities() const
{
    const auto& prefill = tPrefill.get();
    if (prefill && prefill->severities && !prefill->severities->empty())
        return *prefill->severities;
    return defaultSeverities;
}

std::vector<QString> SupportModel::categories() const
{
    const auto& prefill = tPrefill.get();
    if (prefill && prefill->categories && !prefill->categories->empty())
        return *prefill->categories;
    return defaultCategories;
}

void SupportModel::addAttachment()
{
    // The popover would close when the dialog takes the focus.
    hub_.post(orvyPinPopover);
    const QStringList chosen
        = services_.filePicker.chooseFiles(QStringLiteral("Attach files that help explain the problem (up to 3, 8 MB each)."));
    hub_.post(orvyUnpinPopover);

    for (const QString& path : chosen) {
        // Picking stops at the cap. Example: with a cap of 3, one file attached and three chosen,
        // only the first two readable files are added.
        if (int(tAttachments->size()) >= attachmentMaxCount)
            break;
        // Left out without a word: folders, devices and pipes, unreadable and oversized files.
        AttachmentRead read = readAttachmentFile(path, attachmentMaxBytes);
        if (read.status != AttachmentRead::Status::ok)
            continue;
        const QString name = QFileInfo(path).fileName();
        // The list is copied, extended and assigned back as a whole, as removeAttachment does too.
        auto attachments = tAttachments.get();
        attachments.push_back(TicketAttachment::make(name, mimeTypeForFileName(name), std::move(read.bytes)));
        tAttachments = std::move(attachments);
    }
}

void SupportModel::removeAttachment(const QUuid& id)
{
    auto attachments = tAttachments.get();
    // Removes every attachment with this id. An unknown id leaves the list unchanged.
    std::erase_if(attachments, [&id](const TicketAttachment& attachment) { return attachment.id == id; });
    tAttachments = std::move(attachments);
}

QString SupportModel::mimeTypeForFileName(const QString& fileName)
{
    static const std::map<QString, QString> byExtension = {
        { QStringLiteral("png"), QStringLiteral("image/png") },
        { QStringLiteral("jpg"), QStringLiteral("image/jpeg") },
        { QStringLiteral("jpeg"), QStringLiteral("image/jpeg") },
        { QStringLiteral("gif"), QStringLiteral("image/gif") },
        { QStringLiteral("heic"), QStringLiteral("image/heic") },
        { QStringLiteral("pdf"), QStringLiteral("application/pdf") },
        { QStringLiteral("txt"), QStringLiteral("text/plain") },
        { QStringLiteral("log"), QStringLiteral("text/plain") },
        { QStringLiteral("md"), QStringLiteral("text/plain") },
        { QStringLiteral("csv"), QStringLiteral("text/plain") },
        { QStringLiteral("zip"), QStringLiteral("application/zip") },
    };
    // The suffix after the last dot is matched in lower case. "Photo.JPG" maps to image/jpeg,
    // while "a.tar.gz" looks up "gz" and gets application/octet-stream.
    const auto found = byExtension.find(QFileInfo(fileName).suffix().toLower());
    return found == byExtension.end() ? QStringLiteral("application/octet-stream") : found->second;
}

std::optional<QByteArray> SupportModel::screenshotPNG()
{
    const QImage display = services_.displayGrabber.grabPrimaryOutput();
    // Returns nothing when the primary output could not be grabbed. The ticket is then sent
    // without the screenshot key.
    if (display.isNull())
        return std::nullopt;
    return encodedImage(narrowedToWidth(display, screenshotMaxWidth, true), "PNG");
}

QString SupportModel::lanIP()
{
    return lanAddressText();
}

void SupportModel::submitTicket(std::function<void()> done)
{
    // The body is trimmed of all whitespace, but the subject only of spaces and tabs. So a subject
    // holding just a line break still counts as text.
    if (tBody->trimmed().isEmpty() && trimmedSpacesAndTabs(tSubject).isEmpty()) {
        errorText = QStringLiteral("Tell us what is happening first.");
        if (done)
            done();
        return;
    }
    // busy is cleared only in postTicket's reply handler. done is called either here on validation
    // failure or there.
    busy = true;
    errorText = std::nullopt;

    // The JSON is built when send runs. With a screenshot, that is after the delay, so it uses the
    // fields as they are then.
    auto send = [this, done = std::move(done)](std::optional<QByteArray> screenshot) mutable {
        nlohmann::json body = {
            { "subject", utf8(tSubject) },
            { "body", utf8(tBody) },
            { "error_text", utf8(tError) },
            { "severity", tSeverity.get() },
            { "category", utf8(tCategory) },
            { "requester", utf8(trimmedSpacesAndTabs(tEmail)) },
            { "requester_name", utf8(trimmedSpacesAndTabs(tName)) },
            { "os_version", utf8(osVersion()) },
            { "uptime", utf8(uptimeText()) },
            { "lan_ip", utf8(lanIP()) },
            { "app_version", ORVY_VERSION },
        };
        if (screenshot)
            body["screenshot_b64"] = base64(*screenshot);
        // The attachments key is left out entirely when none are attached.
        if (!tAttachments->empty()) {
            nlohmann::json attachments = nlohmann::json::array();
            for (const TicketAttachment& attachment : tAttachments.get())
                attachments.push_back(
                    { { "name", utf8(attachment.name) }, { "mime", utf8(attachment.mime) }, { "b64", base64(attachment.data) } });
            body["attachments"] = std::move(attachments);
        }
        postTicket(body, std::move(done));
    };

    if (!tIncludeShot) {
        send(std::nullopt);
        return;
    }
    // The popover must be out of the picture before the display is grabbed.
    hub_.post(orvyHidePopover);
    // The screenshot is taken only after the delay, giving the hidden popover time to leave the
    // display. The popover is shown again before sending.
    screenshotWait_ = services_.scheduler.singleShot(periods_.screenshotDelay, [this, send = std::move(send)]() mutable {
        std::optional<QByteArray> screenshot = screenshotPNG();
        hub_.post(orvyShowPopover);
        send(std::move(screenshot));
    });
}

void SupportModel::postTicket(const nlohmann::json& body, std::function<void()> done)
{
    std::weak_ptr<bool> alive = alive_;
    services_.backend.requestJSON(ticketPath, body, [this, alive, done = std::move(done)](const BackendResult& result) {
        if (alive.expired())
            return;
        const auto reply = result.ok() ? readRecord<TicketCreateResponse>(result.body) : std::nullopt;
        // Three outcomes. No usable reply gives a connection message. ok shows the ticket number
        // and link on the done screen. A refusal shows the server's error, or a default text.
        if (!reply) {
            errorText = QStringLiteral("Could not reach Orvy. Check the internet connection and try again.");
        } else if (reply->ok) {
            tResultNo = reply->ticket_no.value_or(QString());
            tResultURL = reply->url.value_or(QString());
            screen = Screen::ticketDone;
        } else {
            errorText = textOr(reply->error, QStringLiteral("The Helpdesk could not open the ticket."));
        }
        // The form keeps its fields after a failure, so the user can send again.
        busy = false;
        if (done)
            done();
    });
}
