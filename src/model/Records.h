#pragma once

// The records the agent exchanges with the helpdesk backend and reads from its configuration file.
// Every record is a plain value: made whole by the reader (or by the model for the few it builds
// itself), copied freely, replaced as a whole. Field names are the JSON keys, exactly.

#include <QByteArray>
#include <QString>
#include <QUuid>
#include <cstdint>
#include <optional>
#include <vector>

// The configuration file device management installs.
struct SupportConfig {
    QString device_id;
    QString support_token;
    QString base_url;
    std::optional<QString> computer_name;
    std::optional<QString> client_name;
    std::optional<QString> help_url;
    std::optional<QString> help_email;
    std::optional<QString> help_phone;
    bool operator==(const SupportConfig&) const = default;
};

// The optional settings of the screen-recording permission ask, also placed by device management.
struct ScreenShareAskConfig {
    std::optional<bool> enabled;
    std::optional<QString> force_nonce;
    std::optional<double> reopen_minutes;
    bool operator==(const ScreenShareAskConfig&) const = default;
};

struct EngineerInfo {
    QString name;
    std::optional<bool> has_avatar;
    bool operator==(const EngineerInfo&) const = default;
};

struct NoteInfo {
    QString text;
    std::optional<QString> by;
    std::optional<QString> at;
    std::optional<QString> avatar_b64;
    std::optional<QString> ticket_no;
    std::optional<QString> ticket_url;
    bool operator==(const NoteInfo&) const = default;
};

struct TicketBrief {
    std::optional<QString> no;
    std::optional<QString> subject;
    std::optional<QString> status;
    bool operator==(const TicketBrief&) const = default;
};

struct SessionInfo {
    QString status;
    std::optional<double> expires_epoch;
    std::optional<double> started_epoch;
    std::optional<QString> support_code;
    std::optional<QString> ticket_no;
    std::optional<bool> tunnel_ready;
    std::optional<QString> vnc_password;
    std::optional<int64_t> local_port;
    std::optional<QString> initiated_by;
    std::optional<QString> engineer_name;
    std::optional<bool> engineer_has_avatar;
    std::optional<QString> consent_state;
    std::optional<QString> access_mode;
    std::optional<bool> controlling;
    std::optional<std::vector<EngineerInfo>> engineers;
    std::optional<NoteInfo> note;
    std::optional<TicketBrief> ticket;
    bool operator==(const SessionInfo&) const = default;
};

struct DeviceInfo {
    std::optional<double> last_checkin_epoch;
    std::optional<bool> protect_ok;
    std::optional<QString> protect_state;
    std::optional<QString> client_name;
    std::optional<QString> device_name;
    bool operator==(const DeviceInfo&) const = default;
};

struct ShowMeInfo {
    std::optional<QString> token;
    std::optional<QString> by;
    std::optional<QString> phone_url;
    std::optional<bool> active;
    std::optional<double> expires_epoch;
    bool operator==(const ShowMeInfo&) const = default;
};

struct VaultNudgeInfo {
    std::optional<bool> show;
    bool operator==(const VaultNudgeInfo&) const = default;
};

struct StatusResponse {
    bool ok = false;
    std::optional<SessionInfo> session;
    std::optional<DeviceInfo> device;
    std::optional<ShowMeInfo> showme;
    std::optional<VaultNudgeInfo> vault_nudge;
    bool operator==(const StatusResponse&) const = default;
};

struct ApproveResponse {
    bool ok = false;
    std::optional<QString> vnc_password;
    std::optional<int64_t> local_port;
    std::optional<double> expires_epoch;
    bool operator==(const ApproveResponse&) const = default;
};

struct Ticket {
    int64_t id = 0;
    QString ticket_no;
    QString subject;
    QString status;
    std::optional<QString> assignee;
    bool operator==(const Ticket&) const = default;
};

struct TicketsResponse {
    bool ok = false;
    std::optional<QString> requester;
    std::vector<Ticket> tickets;
    std::optional<QString> error;
    bool operator==(const TicketsResponse&) const = default;
};

struct RequestResponse {
    bool ok = false;
    std::optional<QString> code;
    std::optional<QString> ticket_no;
    std::optional<int64_t> duration;
    std::optional<double> expires_epoch;
    std::optional<QString> error;
    std::optional<QString> vnc_password;
    std::optional<int64_t> local_port;
    bool operator==(const RequestResponse&) const = default;
};

struct LockoutReply {
    bool ok = false;
    std::optional<QString> status;
    std::optional<QString> code;
    std::optional<QString> email;
    std::optional<double> expires_epoch;
    std::optional<QString> note;
    std::optional<QString> error;
    bool operator==(const LockoutReply&) const = default;
};

struct SeverityLevel {
    int64_t level = 0;
    QString label;
    QString statement;
    bool operator==(const SeverityLevel&) const = default;
};

struct TicketPrefill {
    bool ok = false;
    std::optional<QString> username;
    std::optional<QString> email;
    std::optional<QString> name;
    std::optional<QString> client;
    std::optional<QString> device_name;
    std::optional<QString> serial;
    std::optional<QString> lan_ip;
    std::optional<std::vector<QString>> categories;
    std::optional<std::vector<SeverityLevel>> severities;
    bool operator==(const TicketPrefill&) const = default;
};

struct TicketCreateResponse {
    bool ok = false;
    std::optional<QString> ticket_no;
    std::optional<QString> url;
    std::optional<QString> error;
    bool operator==(const TicketCreateResponse&) const = default;
};

struct ChatMsg {
    int64_t id = 0;
    QString sender;
    QString body;
    bool mine = false;
    std::optional<QString> at;
    bool operator==(const ChatMsg&) const = default;
};

struct ChatResponse {
    bool ok = false;
    std::vector<ChatMsg> messages;
    bool operator==(const ChatResponse&) const = default;
};

// A file the user attached to a ticket; held in memory only, never read from or written as JSON.
struct TicketAttachment {
    QUuid id;
    QString name;
    QString mime;
    QByteArray data;
    bool operator==(const TicketAttachment&) const = default;

    // A new attachment gets a new random identifier.
    static TicketAttachment make(QString name, QString mime, QByteArray data)
    {
        return { QUuid::createUuid(), std::move(name), std::move(mime), std::move(data) };
    }
};

// Reads one record from the bytes of a reply body or of the configuration file. The body must be
// one JSON object; keys are matched exactly and unknown ones ignored; a required field that is
// missing or null, or any field of the wrong JSON type (in nested records and list elements too),
// fails the whole body. An integer is a JSON number with an integral value in the signed 64-bit
// range. The reader never looks at `ok`. Defined for every record above except TicketAttachment.
template <typename Record> std::optional<Record> readRecord(const QByteArray& bytes);

// A reply's optional text when it says something, else `fallback`: an empty `error` or `note` tells the
// user as little as an absent one.
inline QString textOr(const std::optional<QString>& text, const QString& fallback)
{
    return text && !text->isEmpty() ? *text : fallback;
}
