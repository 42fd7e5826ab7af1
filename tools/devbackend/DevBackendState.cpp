/*
 * Fakes the agent's backend in memory for tests. All state lives in one JSON document: a session
 * with its chat, device, show-me offer, lockout, tickets, prefill data, settings, and a "received"
 * record of what the agent sent. handle logs each request, sends /control/ paths to the
 * test-facing control actions and the relay path to its own handler, and for every other path
 * checks the token, then any canned override, and then the /agent/ endpoints. Control actions
 * change the document, and agent endpoints read it or record into it.
 */
#include "devbackend/DevBackendState.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <cmath>

namespace devbackend {

using json = nlohmann::json;

namespace {

std::string text(const QString& s)
{
    return s.toStdString();
}

QString qtext(const json& value, const QString& fallback = {})
{
    // Returns the fallback for every non-string value, numbers and null included.
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : fallback;
}

// The replace error handler turns invalid UTF-8 into replacement characters instead of throwing.
// The Reply fields are, in order, status, content type, body, extra headers and the stall flag.
Reply jsonReply(const json& body, int status = 200)
{
    // Bodies may hold text the agent sent; never let a stray byte stop the reply.
    return { status, "application/json",
        QByteArray::fromStdString(body.dump(-1, ' ', false, json::error_handler_t::replace)), {}, false };
}

Reply failure(int status, const char* error)
{
    return jsonReply({ { "ok", false }, { "error", error } }, status);
}

QString randomDigits(int count)
{
    QString out;
    for (int i = 0; i < count; ++i)
        out += QChar(u'0' + QRandomGenerator::global()->bounded(10));
    return out;
}

QString randomPassword()
{
    // The alphabet has no l, o, I, O, 0 or 1; each password is 8 characters drawn from it.
    static const QString alphabet = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString out;
    for (int i = 0; i < 8; ++i)
        out += alphabet[QRandomGenerator::global()->bounded(int(alphabet.size()))];
    return out;
}

std::string isoTime(double epoch)
{
    // Epochs are in seconds, so they are scaled to milliseconds and written as ISO text in UTC.
    return QDateTime::fromMSecsSinceEpoch(int64_t(epoch * 1000), Qt::UTC).toString(Qt::ISODate).toStdString();
}

json parseBody(const QByteArray& body)
{
    if (body.trimmed().isEmpty())
        return json::object();
    // With exceptions off, invalid JSON comes back as a discarded value, which fails is_object, so
    // a bad body becomes an empty object instead of an error.
    json parsed = json::parse(body.begin(), body.end(), nullptr, false);
    return parsed.is_object() ? parsed : json::object();
}

QString formValue(const std::vector<std::pair<QString, QString>>& form, const QString& key)
{
    // The first pair with a matching key wins; an absent key and an empty value both give an empty
    // string.
    for (const auto& [k, v] : form)
        if (k == key)
            return v;
    return {};
}

} // namespace

QByteArray Request::header(const QByteArray& name) const
{
    // Header names match without regard to case, the first match wins, and a missing header gives
    // an empty array.
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

std::vector<std::pair<QString, QString>> parseForm(const QByteArray& encoded)
{
    std::vector<std::pair<QString, QString>> pairs;
    // For example, "a=1+2&&b&c=%3D" gives ("a", "1 2"), ("b", "") and ("c", "="): empty pieces are
    // skipped, a piece without '=' has an empty value, and '+' becomes a space before
    // percent-decoding, so an encoded %2B stays a '+'.
    for (QByteArray pair : encoded.split('&')) {
        if (pair.isEmpty())
            continue;
        pair.replace('+', ' ');
        const qsizetype eq = pair.indexOf('=');
        const QByteArray key = eq < 0 ? pair : pair.left(eq);
        const QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        pairs.emplace_back(QString::fromUtf8(QByteArray::fromPercentEncoding(key)),
            QString::fromUtf8(QByteArray::fromPercentEncoding(value)));
    }
    return pairs;
}

json describe(const Request& request)
{
    // Headers are kept as an array of pairs rather than an object, so repeated names and their
    // order survive.
    json headers = json::array();
    for (const auto& [key, value] : request.headers)
        headers.push_back({ key.toStdString(), value.toStdString() });
    return { { "method", request.method.toStdString() }, { "path", text(request.path) },
        { "query", text(request.query) }, { "headers", headers }, { "body", request.body.toStdString() } };
}

State::State(QString token)
    : token_(std::move(token))
    , now_([] { return QDateTime::currentMSecsSinceEpoch() / 1000.0; })
{
    doc_ = {
        { "session", nullptr },
        { "device",
            { { "protect_ok", true }, { "protect_state", "All services running" }, { "client_name", "Example Ltd" },
                { "device_name", "Office Mac" } } },
        { "showme", nullptr },
        { "vault_nudge", nullptr },
        { "chat", json::array() },
        { "requester", "sam@example.com" },
        { "tickets",
            { { { "id", 301 }, { "ticket_no", "T-1038" }, { "subject", "Printer offline" }, { "status", "Open" },
                  { "assignee", "Alex Morgan" } },
                { { "id", 302 }, { "ticket_no", "T-1040" }, { "subject", "VPN drops at lunch" },
                    { "status", "Waiting" } } } },
        { "lockout", { { "status", "none" } } },
        { "prefill",
            { { "ok", true }, { "username", "sam" }, { "email", "sam@example.com" }, { "name", "Sam Carter" },
                { "client", "Example Ltd" }, { "device_name", "Office Mac" }, { "serial", "DEV0000001" },
                { "lan_ip", "192.168.1.20 (en0)" },
                { "categories", { "Mac & Hardware", "Email", "Network", "Software", "Other" } },
                { "severities",
                    { { { "level", 1 }, { "label", "Critical" }, { "statement", "Nobody can work." } },
                        { { "level", 2 }, { "label", "High" }, { "statement", "I cannot work." } },
                        { { "level", 3 }, { "label", "Medium" }, { "statement", "I can work around it." } },
                        { { "level", 4 }, { "label", "Low" }, { "statement", "Whenever you can." } } } } } },
        { "avatars", json::object() },
        { "received",
            { { "live_stats", nullptr }, { "thumbnails", 0 }, { "note_acks", json::array() },
                { "created_tickets", json::array() }, { "denied", 0 }, { "timed_out", 0 }, { "ended", 0 },
                { "showme_ended", json::array() } } },
        { "settings", { { "ticket_url_base", "https://helpdesk.example.com/tickets/" } } },
    };
}

Reply State::handle(const Request& request)
{
    // Logged before any check, so forbidden and unknown requests still show up in the request
    // list.
    requests_.push_back(request);
    if (request.path.startsWith("/control/"))
        return control(request, request.path.mid(int(qstrlen("/control/"))));
    if (request.path == "/api/relay/showme-end")
        return relayShowMeEnd(request);

    // Control and relay paths above skip this check. Overrides come after it, so a request with
    // the wrong token is refused even when an override would match it.
    if (request.header(tokenHeader) != token_.toUtf8())
        return failure(403, "forbidden");
    if (auto canned = takeOverride(request))
        return *canned;

    // "/agent/<endpoint>/<device id>"
    static const QString prefix = "/agent/";
    if (!request.path.startsWith(prefix))
        return failure(404, "not found");
    // The search starts after the prefix, so "/agent/support-chat/42" splits into the endpoint
    // "/agent/support-chat/" and the device id "42", while "/agent/support-chat" has no second
    // slash and gets a 404.
    const qsizetype slash = request.path.indexOf(u'/', prefix.size());
    if (slash < 0)
        return failure(404, "not found");
    return agent(request, request.path.left(slash + 1), request.path.mid(slash + 1));
}

std::optional<Reply> State::takeOverride(const Request& request)
{
    for (auto it = overrides_.begin(); it != overrides_.end(); ++it) {
        // The first override in insertion order wins; an empty method matches any method, and the
        // path only has to start with the prefix.
        if ((!it->method.isEmpty() && it->method != request.method) || !request.path.startsWith(it->pathPrefix))
            continue;
        Reply reply = it->reply;
        // A positive count is used up one match at a time and the override is removed at zero,
        // while a count of zero or less never runs out. The reply is copied before the erase, so
        // returning it after the erase is fine.
        if (it->remaining > 0 && --it->remaining == 0)
            overrides_.erase(it);
        return reply;
    }
    return std::nullopt;
}

json State::statusReply()
{
    json reply = { { "ok", true }, { "device", doc_["device"] } };
    // Keys that hold null are left out of the reply rather than sent as null.
    for (const char* key : { "session", "showme", "vault_nudge" })
        if (!doc_[key].is_null())
            reply[key] = doc_[key];
    return reply;
}

json State::newSession(const QString& initiatedBy, double minutes)
{
    // Clearing the chat here also restarts message ids at 1, because appendChat numbers messages
    // from the chat's size.
    doc_["chat"] = json::array(); // every session has a chat of its own
    const double now = now_();
    // Expiry is minutes turned into seconds, so 30 minutes expires 1800 seconds after the start.
    json session = { { "status", "pending" }, { "started_epoch", now }, { "expires_epoch", now + minutes * 60 },
        { "support_code", text(randomDigits(6)) }, { "tunnel_ready", false },
        { "vnc_password", text(randomPassword()) }, { "initiated_by", text(initiatedBy) }, { "controlling", false } };
    if (doc_["settings"].contains("local_port"))
        session["local_port"] = doc_["settings"]["local_port"];
    return session;
}

Reply State::agent(const Request& request, const QString& endpoint, const QString& deviceId)
{
    const bool get = request.method == "GET";
    const bool post = request.method == "POST";
    const auto form = parseForm(request.body);
    // These are references into the document, so assigning to session below replaces the
    // document's session.
    json& session = doc_["session"];
    json& received = doc_["received"];

    if (endpoint == "/agent/support-status/" && (get || post)) {
        if (get) {
            doc_["device"]["last_checkin_epoch"] = now_();
        } else if (const QString thumb = formValue(form, "thumb_b64"); !thumb.isEmpty()) {
            received["thumbnails"] = received["thumbnails"].get<int>() + 1;
            received["last_thumbnail"] = text(thumb);
        } else {
            json stats = json::object();
            for (const auto& [k, v] : form)
                stats[text(k)] = text(v);
            received["live_stats"] = stats;
        }
        return jsonReply(statusReply());
    }
    if (endpoint == "/agent/support-chat/" && get) {
        const auto query = parseForm(request.query.toUtf8());
        // A missing or non-numeric "after" reads as 0, which returns every message; after=2
        // returns the messages from id 3 on.
        const int64_t after = formValue(query, "after").toLongLong();
        json messages = json::array();
        for (const auto& message : doc_["chat"])
            if (message["id"].get<int64_t>() > after)
                messages.push_back(message);
        return jsonReply({ { "ok", true }, { "messages", messages } });
    }
    if (endpoint == "/agent/support-chat/" && post) {
        if (session.is_null())
            return failure(409, "no session");
        const QString body = formValue(form, "body");
        if (body.isEmpty())
            return failure(400, "empty message");
        const QString name = formValue(form, "name");
        // These messages are marked as the user's own, with "You" as the sender when no name is
        // given.
        const int64_t id = appendChat(name.isEmpty() ? QStringLiteral("You") : name, body, true);
        return jsonReply({ { "ok", true }, { "id", id } });
    }
    if (endpoint == "/agent/support-avatar/" && get) {
        const QString name = formValue(parseForm(request.query.toUtf8()), "name");
        const json& avatars = doc_["avatars"];
        if (!avatars.contains(text(name)))
            return failure(404, "no picture");
        return { 200, "image/png",
            QByteArray::fromBase64(QByteArray::fromStdString(avatars[text(name)].get<std::string>())), {}, false };
    }
    if (endpoint == "/agent/support-tickets/" && get)
        return jsonReply({ { "ok", true }, { "requester", doc_["requester"] }, { "tickets", doc_["tickets"] } });
    if (endpoint == "/agent/support-request/" && post) {
        bool minutesOk = false;
        const double minutes = formValue(form, "duration_minutes").toDouble(&minutesOk);
        // A missing, non-numeric, zero or negative duration is refused with status 200 and ok
        // false, not with an HTTP error.
        if (!minutesOk || minutes <= 0)
            return jsonReply({ { "ok", false }, { "error", "Choose how long the session may last." } });
        session = newSession("user", minutes);
        session["consent_state"] = "approved";
        // The counter moves on even when a matching ticket_id then replaces the new number with
        // that ticket's own number.
        QString ticketNo = QStringLiteral("T-%1").arg(nextTicket_++);
        const QString ticketId = formValue(form, "ticket_id");
        for (const auto& ticket : doc_["tickets"])
            if (QString::number(ticket["id"].get<int64_t>()) == ticketId)
                ticketNo = qtext(ticket["ticket_no"]);
        session["ticket_no"] = text(ticketNo);
        session["ticket"]
            = { { "no", text(ticketNo) }, { "subject", text(formValue(form, "note")) }, { "status", "Open" } };
        // The duration is truncated to whole minutes, so 90.5 is reported as 90.
        json reply = { { "ok", true }, { "code", session["support_code"] }, { "ticket_no", session["ticket_no"] },
            { "duration", int64_t(minutes) }, { "expires_epoch", session["expires_epoch"] },
            { "vnc_password", session["vnc_password"] } };
        if (session.contains("local_port"))
            reply["local_port"] = session["local_port"];
        return jsonReply(reply);
    }
    if (endpoint == "/agent/support-approve/" && post) {
        // Only a session that is waiting for consent can be approved; otherwise ok is false.
        if (session.is_null() || session.value("consent_state", "") != "requested")
            return jsonReply({ { "ok", false }, { "error", "nothing to approve" } });
        approve();
        json reply = { { "ok", true }, { "vnc_password", session["vnc_password"] },
            { "expires_epoch", session["expires_epoch"] } };
        if (session.contains("local_port"))
            reply["local_port"] = session["local_port"];
        return jsonReply(reply);
    }
    // Deny, timeout and end all clear the session and its chat, and each one counts its own calls
    // in received.
    for (const auto& [path, counter] : { std::pair { "/agent/support-deny/", "denied" },
             std::pair { "/agent/support-timeout/", "timed_out" }, std::pair { "/agent/support-end/", "ended" } }) {
        if (endpoint == path && post) {
            endSession();
            received[counter] = received[counter].get<int>() + 1;
            return jsonReply({ { "ok", true } });
        }
    }
    if (endpoint == "/agent/support-note-ack/" && post) {
        received["note_acks"].push_back(text(formValue(form, "kind")));
        if (!session.is_null())
            session.erase("note");
        return jsonReply({ { "ok", true } });
    }
    if (endpoint == "/agent/m365-lockout/" && (get || post)) {
        json& lockout = doc_["lockout"];
        // A POST asks for a code unless one has already been issued. Any read of an issued code
        // whose expiry is now or in the past turns it into "expired".
        if (post && lockout.value("status", "none") != "code")
            lockout = { { "status", "requested" } };
        if (lockout.value("status", "") == "code" && lockout.value("expires_epoch", 0.0) <= now_())
            lockout = { { "status", "expired" } };
        json reply = lockout;
        reply["ok"] = true;
        return jsonReply(reply);
    }
    if (endpoint == "/agent/support-ticket/" && get)
        return jsonReply(doc_["prefill"]);
    if (endpoint == "/agent/support-ticket/" && post) {
        // Unlike the other posts, this body is JSON rather than a form; an unreadable or
        // non-object body is answered with 400.
        const json body = json::parse(request.body.begin(), request.body.end(), nullptr, false);
        if (!body.is_object())
            return jsonReply({ { "ok", false }, { "error", "The ticket could not be read." } }, 400);
        received["created_tickets"].push_back(body);
        const QString ticketNo = QStringLiteral("T-%1").arg(nextTicket_++);
        return jsonReply({ { "ok", true }, { "ticket_no", text(ticketNo) },
            { "url", doc_["settings"]["ticket_url_base"].get<std::string>() + text(ticketNo) } });
    }
    Q_UNUSED(deviceId);
    return failure(404, "not found");
}

// The phone relay hears that the user ended the show-me session: the offer with that token closes.
Reply State::relayShowMeEnd(const Request& request)
{
    if (request.method != "POST")
        return failure(405, "use POST");
    const json body = parseBody(request.body);
    doc_["received"]["showme_ended"].push_back(body);
    json& offer = doc_["showme"];
    // Every ending is recorded, but the offer closes only when the body carries a token equal to
    // the offer's token.
    if (offer.is_object() && body.contains("token") && offer.value("token", json()) == body["token"])
        offer = nullptr;
    return jsonReply({ { "ok", true } });
}

void State::raiseAccessRequest(const json& options)
{
    // Options override the defaults: minutes defaults to 60, and vnc_password, local_port and
    // ticket_no replace the generated or missing values when given.
    json session = newSession("tech", options.value("minutes", 60.0));
    const std::string engineer = options.value("engineer", "Alex Morgan");
    session["consent_state"] = "requested";
    session["engineer_name"] = engineer;
    session["engineer_has_avatar"] = doc_["avatars"].contains(engineer);
    session["engineers"] = { { { "name", engineer }, { "has_avatar", doc_["avatars"].contains(engineer) } } };
    for (const char* key : { "vnc_password", "local_port", "ticket_no" })
        if (options.contains(key))
            session[key] = options[key];
    doc_["session"] = session;
}

void State::approve()
{
    json& session = doc_["session"];
    // Does nothing without a session, so approving twice or after the end is harmless.
    if (session.is_null())
        return;
    session["consent_state"] = "approved";
    session["status"] = "active";
    session["tunnel_ready"] = true;
    session["controlling"] = true;
}

void State::addTechnicianMessage(const QString& body, const QString& sender)
{
    // Technician messages are dropped when there is no session.
    if (doc_["session"].is_null())
        return;
    appendChat(sender, body, false);
}

int64_t State::appendChat(const QString& sender, const QString& body, bool mine)
{
    // Ids are the chat's length plus one, so they rise by one within a session and start again at
    // 1 in a new one.
    const int64_t id = int64_t(doc_["chat"].size()) + 1;
    doc_["chat"].push_back({ { "id", id }, { "sender", text(sender) }, { "body", text(body) }, { "mine", mine },
        { "at", isoTime(now_()) } });
    return id;
}

void State::leaveNote(const json& note)
{
    // A note is only kept on an existing session, and ending the session discards it.
    if (!doc_["session"].is_null())
        doc_["session"]["note"] = note;
}

void State::endSession()
{
    doc_["session"] = nullptr;
    doc_["chat"] = json::array();
}

void State::openShowMe(const json& options)
{
    const QString token = randomPassword();
    // The token comes from the password generator, and the offer expires after the given minutes,
    // 10 by default.
    doc_["showme"] = { { "token", text(token) }, { "by", options.value("by", "Alex Morgan") },
        { "phone_url", options.value("phone_url", "https://showme.example.com/p/" + text(token)) },
        { "active", options.value("active", false) },
        { "expires_epoch", now_() + options.value("minutes", 10.0) * 60 } };
}

void State::issueSignInCode(const json& options)
{
    json lockout = { { "status", options.value("status", "code") } };
    // Only the "code" status gets a code, an address and an expiry; other statuses are stored as
    // given.
    if (lockout["status"] == "code") {
        lockout["code"] = options.value("code", text(randomDigits(6)));
        lockout["email"] = options.value("email", doc_["requester"].get<std::string>());
        lockout["expires_epoch"] = now_() + options.value("minutes", 10.0) * 60;
    }
    if (options.contains("note"))
        lockout["note"] = options["note"];
    doc_["lockout"] = lockout;
}

void State::addOverride(Override override)
{
    overrides_.push_back(std::move(override));
}

Reply State::control(const Request& request, const QString& action)
{
    const json body = parseBody(request.body);
    const bool post = request.method == "POST";
    const json ok = { { "ok", true } };

    // Requests made to the control interface itself are left out of this list but stay in the log.
    if (action == "requests" && request.method == "GET") {
        json list = json::array();
        // The control interface's own requests are left out: they are the test's, not the agent's.
        for (const auto& logged : requests_)
            if (!logged.path.startsWith("/control/"))
                list.push_back(describe(logged));
        return jsonReply(list);
    }
    if (action == "requests" && request.method == "DELETE") {
        clearRequests();
        return jsonReply(ok);
    }
    if (action == "state" && request.method == "GET")
        return jsonReply(doc_);
    if (action == "state" && post) {
        // merge_patch follows JSON merge patch rules: objects merge key by key, any other value
        // replaces the old one, and null removes a key.
        doc_.merge_patch(body);
        return jsonReply(doc_);
    }
    // Every action below changes state, so each needs POST.
    if (!post)
        return failure(405, "use POST");
    if (action == "access-request")
        raiseAccessRequest(body);
    else if (action == "approve")
        approve();
    else if (action == "chat")
        addTechnicianMessage(
            qtext(body.value("body", json()), "Hello"), qtext(body.value("sender", json()), "Alex Morgan"));
    else if (action == "note")
        leaveNote(body.empty()
                ? json { { "text", "I have finished, please restart when you can." }, { "by", "Alex Morgan" } }
                : body);
    else if (action == "end")
        endSession();
    else if (action == "showme")
        openShowMe(body);
    else if (action == "signin-code")
        issueSignInCode(body);
    else if (action == "override") {
        Override o;
        o.method = QByteArray::fromStdString(body.value("method", ""));
        o.pathPrefix = qtext(body.value("path", json()));
        o.reply.status = body.value("status", 200);
        o.reply.contentType = QByteArray::fromStdString(body.value("content_type", "application/json"));
        o.reply.body = QByteArray::fromStdString(body.value("body", ""));
        o.reply.stall = body.value("stall", false);
        if (body.contains("location"))
            o.reply.headers.append({ "Location", QByteArray::fromStdString(body.value("location", "")) });
        // With no count the override never runs out; a count of n answers the next n matching
        // requests.
        o.remaining = body.value("count", -1);
        addOverride(std::move(o));
    } else if (action == "overrides-clear")
        overrides_.clear();
    else
        return failure(404, "no such control");
    return jsonReply(ok);
}

} // namespace devbackend
