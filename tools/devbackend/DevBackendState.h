#pragma once

// The local stand-in for the helpdesk backend, without any networking: one HTTP exchange in, one
// reply out. It serves the agent's endpoints under "/agent/..." (token checked), the phone show-me
// relay's "/api/relay/showme-end" (no token: the agent never sends it there) and a technician-side
// control interface under "/control/..." that the agent never uses. All state is one JSON document,
// so the control interface can show it whole and tests can patch any part of it.
//
// The state document:
//   session      null or a session object as the status reply carries it
//   device       the device object of the status reply
//   showme       null or the open show-me offer
//   vault_nudge  null or {"show": bool}
//   chat         the current session's chat messages, oldest first (emptied when a session starts or ends)
//   tickets      the user's tickets; requester: their e-mail
//   lockout      the sign-in code state (status, code, email, expires_epoch, note)
//   prefill      the ticket form's defaults
//   avatars      technician name -> picture bytes as Base64
//   received     what the agent sent: live_stats (last form), thumbnails (count), last_thumbnail (its
//                Base64 JPEG), note_acks, created_tickets (JSON bodies), denied/timed_out/ended (counts),
//                showme_ended (bodies the relay received)
//   settings     local_port for new sessions (absent: none sent), ticket_url_base
//
// The control interface (JSON bodies, every member optional):
//   GET  /control/requests         every agent request so far: method, path, query, headers, body
//   DELETE /control/requests       forgets them
//   GET  /control/state            the state document; POST merges a JSON merge patch into it
//   POST /control/access-request   a technician asks to see the screen {engineer, minutes, vnc_password,
//                                  local_port, ticket_no}
//   POST /control/approve          the technician is let in without the user (backend-side approval)
//   POST /control/chat             a technician's message {body, sender}
//   POST /control/note             a note on the session {text, by, at, avatar_b64, ticket_no, ticket_url}
//   POST /control/end              the technician ends the session
//   POST /control/showme           opens a phone show-me offer {by, phone_url, active, minutes}
//   POST /control/signin-code      sign-in code state {status (default "code"), code, email, minutes, note}
//   POST /control/override         a canned reply for agent requests {method, path (prefix), status, body,
//                                  content_type, location, stall, count}
//   POST /control/overrides-clear  drops every canned reply

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace devbackend {

struct Request {
    QByteArray method;
    QString path; // percent-encoded, as sent
    QString query; // percent-encoded, as sent; empty when none
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray header(const QByteArray& name) const; // case-insensitive; empty when absent
};

struct Reply {
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers; // besides Content-Type and Content-Length
    bool stall = false; // never answer (for time-out tests)
};

// A canned reply for agent requests whose method and path start match, replacing the normal handling.
struct Override {
    QByteArray method; // empty: any
    QString pathPrefix; // e.g. "/agent/support-chat/"
    Reply reply;
    int remaining = -1; // how many requests it answers; -1: all
};

class State {
public:
    static constexpr const char* tokenHeader = "X-Orvy-Support-Token";

    explicit State(QString token);

    Reply handle(const Request& request);

    // Seconds since 1970 as the backend's clock sees them (tests may fix it).
    void setClock(std::function<double()> now) { now_ = std::move(now); }

    // The technician side, also reachable over HTTP under /control/.
    void raiseAccessRequest(const nlohmann::json& options);
    void approve();
    void addTechnicianMessage(const QString& body, const QString& sender);
    void leaveNote(const nlohmann::json& note);
    void endSession();
    void openShowMe(const nlohmann::json& options);
    void issueSignInCode(const nlohmann::json& options);
    void addOverride(Override override);

    const nlohmann::json& document() const { return doc_; }
    nlohmann::json& document() { return doc_; }
    const std::vector<Request>& requests() const { return requests_; }
    void clearRequests() { requests_.clear(); }

private:
    Reply agent(const Request& request, const QString& endpoint, const QString& deviceId);
    Reply control(const Request& request, const QString& action);
    Reply relayShowMeEnd(const Request& request);
    nlohmann::json statusReply();
    nlohmann::json newSession(const QString& initiatedBy, double minutes);
    std::optional<Reply> takeOverride(const Request& request);
    int64_t appendChat(const QString& sender, const QString& body, bool mine);

    QString token_;
    nlohmann::json doc_;
    std::vector<Request> requests_;
    std::vector<Override> overrides_;
    std::function<double()> now_;
    int64_t nextTicket_ = 1041;
};

// Percent-decoded pairs of a form body or query ("+" counts as a space).
std::vector<std::pair<QString, QString>> parseForm(const QByteArray& encoded);

// The request as the control interface lists it.
nlohmann::json describe(const Request& request);

} // namespace devbackend
