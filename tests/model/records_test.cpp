/*
 * Checks readRecord, the reader that turns a JSON body into one of the model's records or nothing.
 * A single table holds bodies against several record types, each marked as read or refused,
 * covering document shape, key case, nulls, wrong JSON types and the integer range. A second test
 * checks that the values read are exactly the ones written, including extreme integers and
 * non-ASCII text. A template then takes a complete body of each record, removes each key in turn
 * with nlohmann::json and requires every removal to change the result, so each key is shown to be
 * read under its exact name.
 */
#include "model/Records.h"

#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>

namespace {

// Reduces readRecord to a yes-or-no answer, so readers of different record types fit one
// std::function column of the table.
template <typename Record> bool reads(const QByteArray& body)
{
    return readRecord<Record>(body).has_value();
}

// One row: a name printed on failure, the reader to use, the body and whether that body must be
// read.
struct RuleCase {
    const char* name;
    std::function<bool(const QByteArray&)> read;
    const char* body;
    bool ok;
};

TEST(RecordReader, KeepsEveryReadingRule)
{
    // The rows set the rules: the body must be a JSON object of well-formed UTF-8; keys match
    // case-sensitively, and unknown ones are ignored; a null required field counts as missing,
    // while a null optional one reads as absent. A JSON type that does not fit any field, nested
    // or in one list element, refuses the whole record. Integers take any number with an integral
    // value inside the signed 64-bit range, so 2^63 fails even written as a float; float fields
    // take any number.
    const RuleCase cases[] = {
        { "only ok", reads<StatusResponse>, R"({"ok":true})", true },
        { "unknown keys ignored", reads<StatusResponse>, R"({"zz":[1,{}],"ok":false,"OK":"x"})", true },
        { "key case matters", reads<StatusResponse>, R"({"Ok":true})", false },
        { "top-level array", reads<StatusResponse>, R"([{"ok":true}])", false },
        { "top-level string", reads<StatusResponse>, R"("ok")", false },
        { "not JSON", reads<StatusResponse>, R"({"ok":true)", false },
        { "empty body", reads<StatusResponse>, "", false },
        { "ill-formed UTF-8", reads<TicketBrief>, "{\"no\":\"\xff\"}", false },
        { "required missing", reads<StatusResponse>, R"({})", false },
        { "required null", reads<StatusResponse>, R"({"ok":null})", false },
        { "optional null", reads<StatusResponse>, R"({"ok":true,"session":null})", true },
        { "nested required missing", reads<StatusResponse>, R"({"ok":true,"session":{}})", false },
        { "nested required null", reads<StatusResponse>, R"({"ok":true,"session":{"status":null}})", false },
        // Wrong JSON types, for each kind of field, required and optional alike.
        { "bool as number", reads<SessionInfo>, R"({"status":"active","controlling":1})", false },
        { "bool as string", reads<StatusResponse>, R"({"ok":"true"})", false },
        { "text as number", reads<SessionInfo>, R"({"status":1})", false },
        { "optional text as bool", reads<SessionInfo>, R"({"status":"a","ticket_no":true})", false },
        { "integer as string", reads<SessionInfo>, R"({"status":"a","local_port":"5903"})", false },
        { "float as string", reads<SessionInfo>, R"({"status":"a","expires_epoch":"1"})", false },
        { "float as bool", reads<ShowMeInfo>, R"({"expires_epoch":false})", false },
        { "record as array", reads<StatusResponse>, R"({"ok":true,"device":[]})", false },
        { "record as string", reads<SessionInfo>, R"({"status":"a","note":"hi"})", false },
        { "list as object", reads<ChatResponse>, R"({"ok":true,"messages":{}})", false },
        { "list of text with a number", reads<TicketPrefill>, R"({"ok":true,"categories":["a",1]})", false },
        { "list element null", reads<TicketPrefill>, R"({"ok":true,"categories":[null]})", false },
        { "empty lists", reads<ChatResponse>, R"({"ok":true,"messages":[]})", true },
        { "one message lacks mine", reads<ChatResponse>,
            R"({"ok":true,"messages":[{"id":1,"sender":"a","body":"b","mine":false},
                                   {"id":2,"sender":"a","body":"b"}]})",
            false },
        { "one bad severity", reads<TicketPrefill>,
            R"({"ok":true,"severities":[{"level":1,"label":"a","statement":"b"},{"level":1.5,"label":"a","statement":"b"}]})",
            false },
        // Integers: any JSON number with an integral value inside the signed 64-bit range.
        { "integer", reads<Ticket>, R"({"id":5903,"ticket_no":"","subject":"","status":""})", true },
        { "integral float", reads<Ticket>, R"({"id":5903.0,"ticket_no":"","subject":"","status":""})", true },
        { "exponent form", reads<Ticket>, R"({"id":1e3,"ticket_no":"","subject":"","status":""})", true },
        { "fractional", reads<Ticket>, R"({"id":5903.5,"ticket_no":"","subject":"","status":""})", false },
        { "int64 max", reads<Ticket>, R"({"id":9223372036854775807,"ticket_no":"","subject":"","status":""})", true },
        { "int64 min", reads<Ticket>, R"({"id":-9223372036854775808,"ticket_no":"","subject":"","status":""})", true },
        { "2^63", reads<Ticket>, R"({"id":9223372036854775808,"ticket_no":"","subject":"","status":""})", false },
        { "2^63 as float", reads<Ticket>, R"({"id":9.223372036854775808e18,"ticket_no":"","subject":"","status":""})",
            false },
        { "below int64 min", reads<Ticket>, R"({"id":-9.3e18,"ticket_no":"","subject":"","status":""})", false },
        { "huge", reads<Ticket>, R"({"id":1e300,"ticket_no":"","subject":"","status":""})", false },
        // Floats take any JSON number.
        { "float from integer", reads<ShowMeInfo>, R"({"expires_epoch":1700000000})", true },
        { "negative float", reads<DeviceInfo>, R"({"last_checkin_epoch":-0.5})", true },
    };
    // EXPECT keeps the loop going, so one run reports every broken rule by name.
    for (const auto& c : cases)
        EXPECT_EQ(c.read(QByteArray(c.body)), c.ok) << c.name;
}

TEST(RecordReader, ValuesArriveAsWritten)
{
    // The null help_email reads as an empty optional, and the unknown "extra" key is ignored.
    const auto config = readRecord<SupportConfig>(
        R"({"device_id":"d1","support_token":"","base_url":"http://x/","help_email":null,"extra":1})");
    ASSERT_TRUE(config);
    // The reader takes an empty token; refusing it is the configuration loader's decision.
    EXPECT_EQ(*config, (SupportConfig { "d1", "", "http://x/", {}, {}, {}, {}, {} }));

    // The smallest signed 64-bit value must come back exactly, and the UTF-8 text must decode to
    // the same characters in the QString.
    const auto ticket
        = readRecord<Ticket>(R"({"id":-9223372036854775808,"ticket_no":"T-1","subject":"Ünïcode ✓","status":"open"})");
    ASSERT_TRUE(ticket);
    EXPECT_EQ(ticket->id, std::numeric_limits<int64_t>::min());
    EXPECT_EQ(ticket->subject, QString::fromUtf8("Ünïcode ✓"));

    // 5903.0 reads into the integer port as 5903, and the integer 12 reads into the float expiry
    // as 12.0.
    const auto session = readRecord<SessionInfo>(R"({"status":"active","local_port":5903.0,"expires_epoch":12})");
    ASSERT_TRUE(session);
    EXPECT_EQ(session->local_port, 5903);
    EXPECT_EQ(session->expires_epoch, 12.0);
}

// A complete body of every record read from JSON. Each key is then taken out in turn: the body must
// then fail (a required field) or give a different record (an optional one), which shows every key is
// read under its exact name.
template <typename Record> void expectEveryKeyRead(const char* body)
{
    // Each body is parsed and then dumped again, so the full body and every reduced one go through
    // the same serializer.
    const auto full = nlohmann::json::parse(body);
    const auto whole = readRecord<Record>(QByteArray::fromStdString(full.dump()));
    ASSERT_TRUE(whole) << body;
    for (const auto& item : full.items()) {
        // A copy with one key erased, the rest kept as written.
        auto less = full;
        less.erase(item.key());
        const auto partial = readRecord<Record>(QByteArray::fromStdString(less.dump()));
        // Passes if the reduced body is refused or gives a record that compares unequal to the
        // full one. An ignored or misnamed key leaves the record unchanged and fails here with
        // that key named, so each body gives values that differ from a field's absence.
        EXPECT_TRUE(!partial || !(*partial == *whole)) << "key not read: " << item.key();
    }
}

// Every body lists all keys of its record; nested records and lists hold only the least they need,
// and their own keys are covered by their own calls below.
TEST(RecordReader, ReadsEveryKeyOfEveryRecord)
{
    expectEveryKeyRead<SupportConfig>(
        R"({"device_id":"d","support_token":"t","base_url":"u","computer_name":"c","client_name":"n",
            "help_url":"h","help_email":"e","help_phone":"p"})");
    expectEveryKeyRead<StatusResponse>(
        R"({"ok":true,"session":{"status":"s"},"device":{},"showme":{},"vault_nudge":{}})");
    expectEveryKeyRead<SessionInfo>(
        R"({"status":"active","expires_epoch":1.5,"started_epoch":1,"support_code":"c","ticket_no":"t",
            "tunnel_ready":true,"vnc_password":"p","local_port":5903,"initiated_by":"tech","engineer_name":"e",
            "engineer_has_avatar":false,"consent_state":"requested","access_mode":"m","controlling":true,
            "engineers":[],"note":{"text":"n"},"ticket":{}})");
    expectEveryKeyRead<EngineerInfo>(R"({"name":"n","has_avatar":true})");
    expectEveryKeyRead<NoteInfo>(R"({"text":"t","by":"b","at":"a","avatar_b64":"x","ticket_no":"n","ticket_url":"u"})");
    expectEveryKeyRead<TicketBrief>(R"({"no":"n","subject":"s","status":"t"})");
    expectEveryKeyRead<DeviceInfo>(
        R"({"last_checkin_epoch":1,"protect_ok":true,"protect_state":"s","client_name":"c","device_name":"d"})");
    expectEveryKeyRead<ShowMeInfo>(R"({"token":"t","by":"b","phone_url":"p","active":false,"expires_epoch":2})");
    expectEveryKeyRead<VaultNudgeInfo>(R"({"show":true})");
    expectEveryKeyRead<ApproveResponse>(R"({"ok":true,"vnc_password":"p","local_port":1,"expires_epoch":2})");
    expectEveryKeyRead<TicketsResponse>(R"({"ok":true,"requester":"r","tickets":[],"error":"e"})");
    expectEveryKeyRead<Ticket>(R"({"id":1,"ticket_no":"n","subject":"s","status":"t","assignee":"a"})");
    expectEveryKeyRead<RequestResponse>(
        R"({"ok":true,"code":"c","ticket_no":"t","duration":60,"expires_epoch":1,"error":"e",
            "vnc_password":"p","local_port":5901})");
    expectEveryKeyRead<LockoutReply>(
        R"({"ok":true,"status":"s","code":"c","email":"e","expires_epoch":1,"note":"n","error":"x"})");
    expectEveryKeyRead<TicketPrefill>(
        R"({"ok":true,"username":"u","email":"e","name":"n","client":"c","device_name":"d","serial":"s",
            "lan_ip":"l","categories":["a"],"severities":[{"level":1,"label":"l","statement":"s"}]})");
    expectEveryKeyRead<SeverityLevel>(R"({"level":1,"label":"l","statement":"s"})");
    expectEveryKeyRead<TicketCreateResponse>(R"({"ok":true,"ticket_no":"n","url":"u","error":"e"})");
    expectEveryKeyRead<ChatResponse>(R"({"ok":true,"messages":[]})");
    expectEveryKeyRead<ChatMsg>(R"({"id":3,"sender":"s","body":"b","mine":true,"at":"a"})");
}

} // namespace
