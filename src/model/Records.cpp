/*
 * Turns a reply or configuration body into one record. readRecord parses it with nlohmann::json
 * once and hands the whole document to readValue, which picks an overload by the target's C++
 * type. The record overload wraps the object in a Fields view and calls that record's readFields,
 * which pulls each key in turn through Fields::operator(). Lists and nested records re-enter
 * readValue, so a mismatch at any depth unwinds as ReadFailure straight back to readRecord, which
 * turns it into an empty result.
 */
#include "model/Records.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <type_traits>

// One strict reader for every record: each record lists its fields once (readFields below), and the
// field's C++ type decides both which JSON type it accepts and whether it is required (std::optional
// marks the optional ones). Any mismatch throws ReadFailure, which fails the whole body.

namespace {

using json = nlohmann::json;

// Carries no detail: readRecord only needs to know that the body failed, not where or why.
struct ReadFailure { };

// Chosen at compile time by Fields::operator() with if constexpr; every type other than
// std::optional<T> falls to this false primary template.
template <typename T> struct IsOptional : std::false_type {
};
template <typename T> struct IsOptional<std::optional<T>> : std::true_type {
};

void readValue(const json& value, QString& out)
{
    // No coercion: a JSON number or boolean is not turned into text, so 5903 and "5903" are not
    // interchangeable for a QString field.
    if (!value.is_string())
        throw ReadFailure {};
    out = QString::fromStdString(value.get_ref<const std::string&>());
}

void readValue(const json& value, bool& out)
{
    // Only true and false are accepted; 0, 1 and "true" fail the body.
    if (!value.is_boolean())
        throw ReadFailure {};
    out = value.get<bool>();
}

void readValue(const json& value, double& out)
{
    // is_number is true for signed, unsigned and floating JSON numbers, so 5 and 5.0 both read as
    // 5.0; integers beyond 2^53 may round in the conversion to double.
    if (!value.is_number())
        throw ReadFailure {};
    out = value.get<double>();
}

// Integers accept any JSON number whose value is integral and fits int64_t, however it was
// written: 5903 and 5903.0 read, 5903.5 and 2^63 do not.
void readValue(const json& value, int64_t& out)
{
    // 2^63 is exactly representable as a double, so it serves as the exclusive upper bound, and
    // its negation is exactly INT64_MIN, the inclusive lower bound.
    constexpr double twoTo63 = 9223372036854775808.0;
    // is_number_integer is also true for unsigned values, so those are excluded here and
    // range-checked in the next branch instead of being read through a signed get.
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        out = value.get<int64_t>();
    } else if (value.is_number_unsigned()) {
        const auto u = value.get<uint64_t>();
        // 9223372036854775807 passes and is copied as is; 9223372036854775808 (2^63) exceeds
        // INT64_MAX and fails the body.
        if (u > uint64_t(std::numeric_limits<int64_t>::max()))
            throw ReadFailure {};
        out = int64_t(u);
    } else if (value.is_number_float()) {
        const double d = value.get<double>();
        // The range and integrality checks must come before the cast, because converting a NaN,
        // infinite or out-of-range double to int64_t is undefined. 5903.0 equals its truncation
        // and yields 5903; 5903.5 truncates to 5903, differs, and fails; 1e19 is at least 2^63 and
        // fails.
        if (!std::isfinite(d) || std::trunc(d) != d || d < -twoTo63 || d >= twoTo63)
            throw ReadFailure {};
        out = int64_t(d);
    } else {
        throw ReadFailure {};
    }
}

// Records (nested ones and list elements): defined below, after every record's field list.
template <typename Record> void readValue(const json& value, Record& out);

// out is cleared first, so a reused vector keeps no earlier elements. Each element is
// value-initialised and read by the overload for T, so one element of the wrong type fails the
// whole body; an empty array yields an empty vector.
template <typename T> void readValue(const json& value, std::vector<T>& out)
{
    if (!value.is_array())
        throw ReadFailure {};
    out.clear();
    out.reserve(value.size());
    for (const auto& element : value) {
        T item {};
        readValue(element, item);
        out.push_back(std::move(item));
    }
}

// The fields of one JSON object, handed to a record's readFields.
class Fields {
public:
    // Holds only a reference to the object, so it must not outlive the json value it was given;
    // readValue makes one on the stack for a single readFields call.
    explicit Fields(const json& object)
        : object_(object)
    {
    }

    // Returns *this so that a readFields can chain keys. An explicit null counts as absent: it
    // resets an optional field and throws for a required one, exactly like a missing key. An
    // optional value is read into a temporary first and assigned only once that read has
    // succeeded.
    template <typename T> Fields& operator()(const char* key, T& out)
    {
        const auto it = object_.find(key);
        const bool absent = it == object_.end() || it->is_null();
        if constexpr (IsOptional<T>::value) {
            if (absent) {
                out.reset();
            } else {
                typename T::value_type value {};
                readValue(*it, value);
                out = std::move(value);
            }
        } else {
            if (absent)
                throw ReadFailure {};
            readValue(*it, out);
        }
        return *this;
    }

private:
    const json& object_;
};

void readFields(Fields& f, SupportConfig& r)
{
    // These three are plain QString and therefore required, so a configuration missing any of them
    // is refused; the other keys may be absent or null.
    f("device_id", r.device_id)("support_token", r.support_token)("base_url", r.base_url);
    f("computer_name", r.computer_name)("client_name", r.client_name)("help_url", r.help_url);
    f("help_email", r.help_email)("help_phone", r.help_phone);
}

void readFields(Fields& f, ScreenShareAskConfig& r)
{
    f("enabled", r.enabled)("force_nonce", r.force_nonce)("reopen_minutes", r.reopen_minutes);
}

void readFields(Fields& f, EngineerInfo& r)
{
    f("name", r.name)("has_avatar", r.has_avatar);
}

void readFields(Fields& f, NoteInfo& r)
{
    f("text", r.text)("by", r.by)("at", r.at)("avatar_b64", r.avatar_b64);
    f("ticket_no", r.ticket_no)("ticket_url", r.ticket_url);
}

void readFields(Fields& f, TicketBrief& r)
{
    f("no", r.no)("subject", r.subject)("status", r.status);
}

void readFields(Fields& f, SessionInfo& r)
{
    f("status", r.status)("expires_epoch", r.expires_epoch)("started_epoch", r.started_epoch);
    f("support_code", r.support_code)("ticket_no", r.ticket_no)("tunnel_ready", r.tunnel_ready);
    f("vnc_password", r.vnc_password)("local_port", r.local_port)("initiated_by", r.initiated_by);
    f("engineer_name", r.engineer_name)("engineer_has_avatar", r.engineer_has_avatar);
    f("consent_state", r.consent_state)("access_mode", r.access_mode)("controlling", r.controlling);
    // engineers, note and ticket go through the record reader. For example, an engineer element
    // without "name" fails the whole status body, not just that entry.
    f("engineers", r.engineers)("note", r.note)("ticket", r.ticket);
}

void readFields(Fields& f, DeviceInfo& r)
{
    f("last_checkin_epoch", r.last_checkin_epoch)("protect_ok", r.protect_ok);
    f("protect_state", r.protect_state)("client_name", r.client_name)("device_name", r.device_name);
}

void readFields(Fields& f, ShowMeInfo& r)
{
    f("token", r.token)("by", r.by)("phone_url", r.phone_url)("active", r.active);
    f("expires_epoch", r.expires_epoch);
}

void readFields(Fields& f, VaultNudgeInfo& r)
{
    f("show", r.show);
}

void readFields(Fields& f, StatusResponse& r)
{
    // ok is a plain bool and so must be present; the nested records are optional, so "session":
    // null reads as no session.
    f("ok", r.ok)("session", r.session)("device", r.device)("showme", r.showme);
    f("vault_nudge", r.vault_nudge);
}

void readFields(Fields& f, ApproveResponse& r)
{
    f("ok", r.ok)("vnc_password", r.vnc_password)("local_port", r.local_port);
    f("expires_epoch", r.expires_epoch);
}

void readFields(Fields& f, Ticket& r)
{
    // id goes through the int64 reader, so 12 and 12.0 are both accepted; the four non-optional
    // keys are required for every ticket in a list.
    f("id", r.id)("ticket_no", r.ticket_no)("subject", r.subject)("status", r.status);
    f("assignee", r.assignee);
}

void readFields(Fields& f, TicketsResponse& r)
{
    // tickets is not optional, so a body without a tickets array yields no record at all, whatever
    // ok and error say.
    f("ok", r.ok)("requester", r.requester)("tickets", r.tickets)("error", r.error);
}

void readFields(Fields& f, RequestResponse& r)
{
    f("ok", r.ok)("code", r.code)("ticket_no", r.ticket_no)("duration", r.duration);
    f("expires_epoch", r.expires_epoch)("error", r.error)("vnc_password", r.vnc_password);
    f("local_port", r.local_port);
}

void readFields(Fields& f, LockoutReply& r)
{
    f("ok", r.ok)("status", r.status)("code", r.code)("email", r.email);
    f("expires_epoch", r.expires_epoch)("note", r.note)("error", r.error);
}

void readFields(Fields& f, SeverityLevel& r)
{
    // All three keys are required, so one incomplete level in a prefill's severities fails the
    // whole prefill body.
    f("level", r.level)("label", r.label)("statement", r.statement);
}

void readFields(Fields& f, TicketPrefill& r)
{
    f("ok", r.ok)("username", r.username)("email", r.email)("name", r.name)("client", r.client);
    f("device_name", r.device_name)("serial", r.serial)("lan_ip", r.lan_ip);
    // categories goes through the vector reader with the QString overload for each element, so a
    // number in the list fails the body.
    f("categories", r.categories)("severities", r.severities);
}

void readFields(Fields& f, TicketCreateResponse& r)
{
    f("ok", r.ok)("ticket_no", r.ticket_no)("url", r.url)("error", r.error);
}

void readFields(Fields& f, ChatMsg& r)
{
    // id, sender, body and mine are required for each message; at may be absent.
    f("id", r.id)("sender", r.sender)("body", r.body)("mine", r.mine)("at", r.at);
}

void readFields(Fields& f, ChatResponse& r)
{
    f("ok", r.ok)("messages", r.messages);
}

// The unqualified readFields call below relies on ordinary lookup at this point of definition,
// which is why every readFields must be declared above. A top-level array or scalar, or a list
// element that is not an object, fails the body here.
template <typename Record> void readValue(const json& value, Record& out)
{
    if (!value.is_object())
        throw ReadFailure {};
    Fields fields(value);
    readFields(fields, out);
}

} // namespace

template <typename Record> std::optional<Record> readRecord(const QByteArray& bytes)
{
    // Invalid JSON (including ill-formed UTF-8) is rejected by the parser without exceptions.
    const json document = json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (document.is_discarded())
        return std::nullopt;
    // Only ReadFailure is caught here. Each reader checks the JSON type before calling get, so a
    // mismatch surfaces as ReadFailure rather than as a library exception.
    try {
        Record record {};
        readValue(document, record);
        return record;
    } catch (const ReadFailure&) {
        return std::nullopt;
    }
}

// The template's body exists only in this file, so each record that callers read needs an
// instantiation line here; without one, a call compiles but fails to link.
template std::optional<SupportConfig> readRecord<SupportConfig>(const QByteArray&);
template std::optional<ScreenShareAskConfig> readRecord<ScreenShareAskConfig>(const QByteArray&);
template std::optional<EngineerInfo> readRecord<EngineerInfo>(const QByteArray&);
template std::optional<NoteInfo> readRecord<NoteInfo>(const QByteArray&);
template std::optional<TicketBrief> readRecord<TicketBrief>(const QByteArray&);
template std::optional<SessionInfo> readRecord<SessionInfo>(const QByteArray&);
template std::optional<DeviceInfo> readRecord<DeviceInfo>(const QByteArray&);
template std::optional<ShowMeInfo> readRecord<ShowMeInfo>(const QByteArray&);
template std::optional<VaultNudgeInfo> readRecord<VaultNudgeInfo>(const QByteArray&);
template std::optional<StatusResponse> readRecord<StatusResponse>(const QByteArray&);
template std::optional<ApproveResponse> readRecord<ApproveResponse>(const QByteArray&);
template std::optional<Ticket> readRecord<Ticket>(const QByteArray&);
template std::optional<TicketsResponse> readRecord<TicketsResponse>(const QByteArray&);
template std::optional<RequestResponse> readRecord<RequestResponse>(const QByteArray&);
template std::optional<LockoutReply> readRecord<LockoutReply>(const QByteArray&);
template std::optional<SeverityLevel> readRecord<SeverityLevel>(const QByteArray&);
template std::optional<TicketPrefill> readRecord<TicketPrefill>(const QByteArray&);
template std::optional<TicketCreateResponse> readRecord<TicketCreateResponse>(const QByteArray&);
template std::optional<ChatMsg> readRecord<ChatMsg>(const QByteArray&);
template std::optional<ChatResponse> readRecord<ChatResponse>(const QByteArray&);
