#include "CoreApp.h"
#include "devbackend/DevBackendState.h"
#include "model/Records.h"
#include "orvytest/ChildProcess.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using devbackend::Reply;
using devbackend::Request;
using nlohmann::json;

// Drives the stand-in's state directly, the way the agent and a technician would over HTTP.
class DevBackendStateTest : public ::testing::Test {
protected:
    Reply agent(
        const QByteArray& method, const QString& endpoint, const QByteArray& body = {}, const QString& query = {})
    {
        // The device id is appended, so every endpoint passed in ends in "/"; the token matches
        // the "t" the state is built with.
        return state.handle(Request { method, endpoint + "dev-1", query, { { "X-Orvy-Support-Token", "t" } }, body });
    }
    Reply control(const QString& action, const json& body = json::object())
    {
        // Control requests carry no token and a JSON body; the state accepts them anyway.
        return state.handle(Request { "POST", "/control/" + action, {}, {}, QByteArray::fromStdString(body.dump()) });
    }
    StatusResponse status()
    {
        const auto reply = readRecord<StatusResponse>(agent("GET", "/agent/support-status/").body);
        EXPECT_TRUE(reply);
        // An empty StatusResponse lets the test go on after a failed read, so later checks still
        // report.
        return reply.value_or(StatusResponse {});
    }

    devbackend::State state { "t" };
};

TEST_F(DevBackendStateTest, TechnicianSessionFromRequestToEnd)
{
    // With no access request yet, the status holds a device but no session.
    EXPECT_FALSE(status().session);
    EXPECT_TRUE(status().device);

    // A technician's request creates a pending, tech-initiated session awaiting consent, with a
    // VNC password.
    control("access-request", { { "engineer", "Robin Lee" }, { "local_port", 5903 } });
    auto session = status().session.value();
    EXPECT_EQ(session.status, "pending");
    EXPECT_EQ(session.initiated_by, "tech");
    EXPECT_EQ(session.consent_state, "requested");
    EXPECT_EQ(session.engineer_name, "Robin Lee");
    EXPECT_EQ(session.local_port, 5903);
    ASSERT_TRUE(session.vnc_password);

    // Approving returns the same VNC password and moves consent to "approved".
    const auto approved = readRecord<ApproveResponse>(agent("POST", "/agent/support-approve/").body);
    ASSERT_TRUE(approved);
    EXPECT_TRUE(approved->ok);
    EXPECT_EQ(approved->vnc_password, session.vnc_password);
    EXPECT_EQ(status().session->consent_state, "approved");

    control("chat", { { "body", "Hi, looking now" } });
    agent("POST", "/agent/support-chat/", "body=Thanks%20%26%20hello&name=Sam");
    // "after=1" leaves out the technician's message, so only the agent's remains, its form body
    // decoded and marked as its own.
    const auto chat = readRecord<ChatResponse>(agent("GET", "/agent/support-chat/", {}, "after=1").body);
    ASSERT_TRUE(chat);
    ASSERT_EQ(chat->messages.size(), 1u);
    EXPECT_EQ(chat->messages[0].body, "Thanks & hello");
    EXPECT_TRUE(chat->messages[0].mine);

    control("note", { { "text", "Done, please restart" }, { "by", "Robin Lee" } });
    EXPECT_EQ(status().session->note->text, "Done, please restart");
    // The thumbs-up clears the note and is recorded under received.note_acks.
    agent("POST", "/agent/support-note-ack/", "kind=thumbsup");
    EXPECT_FALSE(status().session->note);
    EXPECT_EQ(state.document()["received"]["note_acks"], json({ "thumbsup" }));

    // Ending removes the session, so a later approve answers ok = false.
    control("end");
    EXPECT_FALSE(status().session);
    // Nothing left to approve.
    EXPECT_FALSE(readRecord<ApproveResponse>(agent("POST", "/agent/support-approve/").body)->ok);
}

TEST_F(DevBackendStateTest, EveryAgentReplyReadsAsItsRecord)
{
    const auto tickets = readRecord<TicketsResponse>(agent("GET", "/agent/support-tickets/").body);
    ASSERT_TRUE(tickets);
    ASSERT_FALSE(tickets->tickets.empty());

    // The reply echoes the chosen ticket's number and the 30-minute duration, and the session
    // becomes user-initiated.
    const auto requested = readRecord<RequestResponse>(agent("POST", "/agent/support-request/",
        "note=Mail%20is%20slow&duration_minutes=30&ticket_id=" + QByteArray::number(tickets->tickets[0].id))
                                                           .body);
    ASSERT_TRUE(requested);
    EXPECT_TRUE(requested->ok);
    EXPECT_EQ(requested->ticket_no, tickets->tickets[0].ticket_no);
    EXPECT_EQ(requested->duration, 30);
    EXPECT_EQ(status().session->initiated_by, "user");

    // A POST to the status endpoint stores its form under live_stats, values kept as strings
    // ("12").
    const auto stats = readRecord<StatusResponse>(agent("POST", "/agent/support-status/", "cpu=12&mem=40").body);
    ASSERT_TRUE(stats);
    EXPECT_EQ(state.document()["received"]["live_stats"]["cpu"], "12");

    EXPECT_TRUE(readRecord<TicketPrefill>(agent("GET", "/agent/support-ticket/").body));
    // The JSON body of a new ticket is stored as given under created_tickets.
    const auto created = readRecord<TicketCreateResponse>(
        agent("POST", "/agent/support-ticket/", R"({"subject":"Printer","severity":4})").body);
    ASSERT_TRUE(created);
    EXPECT_TRUE(created->ok && created->ticket_no && created->url);
    EXPECT_EQ(state.document()["received"]["created_tickets"][0]["subject"], "Printer");

    // Sign-in code: the user asks, the technician issues a code.
    const auto asked = readRecord<LockoutReply>(agent("POST", "/agent/m365-lockout/").body);
    // The user's request is answered "requested" until the technician issues a code, after which a
    // GET returns that code.
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->status, "requested");
    control("signin-code", { { "code", "482913" }, { "email", "sam@example.com" } });
    const auto code = readRecord<LockoutReply>(agent("GET", "/agent/m365-lockout/").body);
    ASSERT_TRUE(code);
    EXPECT_EQ(code->status, "code");
    EXPECT_EQ(code->code, "482913");

    control("showme", { { "by", "Robin Lee" } });
    const auto offer = status().showme;
    ASSERT_TRUE(offer);
    EXPECT_TRUE(offer->token && offer->phone_url);

    // A state patch reaches any field, e.g. the vault nudge.
    control("state", { { "vault_nudge", { { "show", true } } } });
    EXPECT_EQ(status().vault_nudge->show, true);
}

TEST_F(DevBackendStateTest, ChecksTheTokenAndLogsEveryRequest)
{
    // Without the token header the request is refused with 403; a wrong value is refused the same
    // way.
    const Reply refused = state.handle(Request { "GET", "/agent/support-status/dev-1", "", {}, {} });
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(
        state.handle(Request { "GET", "/agent/support-status/dev-1", "", { { "x-orvy-support-token", "no" } }, {} })
            .status,
        403);
    // The right token on an unknown endpoint gives 404.
    EXPECT_EQ(agent("GET", "/agent/no-such-thing/").status, 404);

    const json log = json::parse(state.handle(Request { "GET", "/control/requests", {}, {}, {} }).body.toStdString());
    // The three logged entries are the two refused requests and the 404, in that order.
    ASSERT_EQ(log.size(), 3u); // the control request itself is left out
    EXPECT_EQ(log[0]["method"], "GET");
    EXPECT_EQ(log[0]["path"], "/agent/support-status/dev-1");
    // Headers are logged as [name, value] pairs, as they were sent.
    EXPECT_EQ(log[1]["headers"][0], json({ "x-orvy-support-token", "no" }));
}

// The program itself: a free port printed on start, and the control interface over HTTP.
TEST(DevBackendProgram, ListensOnAFreePortAndServesAgentAndTechnician)
{
    ensureCoreApplication();
    orvytest::TempDir dir;
    orvytest::ChildProcess::Options options;
    options.stdoutPath = dir.path() + "/out";
    // "--port 0" makes the program pick a free port and print it on stdout, which goes to a file
    // here.
    orvytest::ChildProcess program(
        { orvytest::binDir() + "/orvy-devbackend", "--port", "0", "--token", "tok" }, options);

    QByteArray printed;
    ASSERT_TRUE(orvytest::waitFor([&] {
        QFile out(QString::fromStdString(options.stdoutPath));
        printed = out.open(QIODevice::ReadOnly) ? out.readAll() : QByteArray();
        // The wait ends only once a whole line is written, so a port number cut off mid-write is
        // never parsed.
        return printed.endsWith('\n');
    }));
    const int port = printed.trimmed().toInt();
    ASSERT_GT(port, 0);
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);

    QNetworkAccessManager network;
    // Sends one request with a JSON content type, adds the token only when asked, and returns
    // status and body once the reply has finished.
    auto exchange = [&](const QByteArray& method, const QString& path, const QByteArray& body, bool withToken) {
        QNetworkRequest request(QUrl(base + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        if (withToken)
            request.setRawHeader("X-Orvy-Support-Token", "tok");
        QNetworkReply* reply = network.sendCustomRequest(request, method, body);
        EXPECT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 20000));
        const auto result
            = std::pair { reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll() };
        reply->deleteLater();
        return result;
    };

    EXPECT_EQ(exchange("POST", "/control/access-request", "{}", false).first, 200);
    // Any device id works here; the query is passed through to the log.
    const auto [code, body] = exchange("GET", "/agent/support-status/dev-9?sr=1", {}, true);
    EXPECT_EQ(code, 200);
    const auto reply = readRecord<StatusResponse>(body);
    ASSERT_TRUE(reply && reply->session);
    EXPECT_EQ(reply->session->consent_state, "requested");
    // The same request without a token is refused.
    EXPECT_EQ(exchange("GET", "/agent/support-status/dev-9", {}, false).first, 403);

    const json log = json::parse(exchange("GET", "/control/requests", {}, false).second.toStdString());
    // Only the two status requests are logged, with the query kept apart from the path.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0]["path"], "/agent/support-status/dev-9");
    EXPECT_EQ(log[0]["query"], "sr=1");
}

} // namespace
