#include "CoreApp.h"
#include "devbackend/DevBackendServer.h"
#include "model/BackendClient.h"
#include "model/ReplyLimit.h"
#include "model/ShowMeRelay.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using devbackend::Override;
using devbackend::Reply;
using Kind = BackendError::Kind;

// WithCoreApplication is a base, so the QCoreApplication exists before the backend and client
// members, which need it, are made.
class BackendClientTest : public ::testing::Test, private WithCoreApplication {
protected:
    void SetUp() override
    {
        // Port 0 lets the system choose a free port; a returned 0 means listening failed.
        port = backend.listen(0);
        ASSERT_NE(port, 0);
        // The config is set only once the port is known, because base() is built from it.
        config = SupportConfig { "dev-7", "tok-1", base(), {}, {}, {}, {}, {} };
    }

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(port); }

    // Runs one call to its end. The answer must never come from inside the call itself.
    BackendResult run(const std::function<void(BackendDone)>& start)
    {
        std::optional<BackendResult> result;
        // If the client called done before returning, result would already be set here, and the
        // next check would report it.
        start([&](const BackendResult& r) { result = r; });
        EXPECT_FALSE(result) << "answered from inside the call";
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 20000));
        // After 20 seconds without an answer a Transport failure is returned, so the caller's own
        // checks fail instead of value() throwing on an empty optional.
        return result.value_or(BackendResult::failure(Kind::Transport, "no answer"));
    }
    BackendResult get(const QString& path, const QString& query = {}, const BackendForm& form = {})
    {
        return run([&](BackendDone done) { client.request("GET", path, form, query, std::move(done)); });
    }
    BackendResult post(const QString& path, const BackendForm& form)
    {
        return run([&](BackendDone done) { client.request("POST", path, form, QString(), std::move(done)); });
    }
    BackendResult postJSON(const QString& path, const nlohmann::json& body)
    {
        return run([&](BackendDone done) { client.requestJSON(path, body, std::move(done)); });
    }
    const devbackend::Request& lastRequest() const { return backend.state().requests().back(); }

    devbackend::Server backend { "tok-1" };
    quint16 port = 0;
    // Optional, so a test can reset it to mean "no configuration", which the client reports as
    // BadURL.
    std::optional<SupportConfig> config;
    BackendTimeouts timeouts;
    // Declared last, so config and timeouts already exist when it is made; the lambda reads config
    // again on each request.
    HttpBackendClient client { [this] { return config; }, timeouts };
};

TEST(BackendUrl, JoinsThePartsExactlyAsGiven)
{
    const struct {
        QString baseUrl;
        QString deviceId;
        QString query;
        std::optional<QString> url;
    } cases[] = {
        { "https://h.example", "d1", "", "https://h.example/agent/support-status/d1" },
        { "https://h.example/", "d1", "", "https://h.example//agent/support-status/d1" }, // the "/" is kept
        { "https://h.example/api", "d1", "a=1&b=%26", "https://h.example/api/agent/support-status/d1?a=1&b=%26" },
        { "https://h.example", "", "", "https://h.example/agent/support-status/" },
        { "https://h.example", "d1", "name=Sam Carter", std::nullopt },
        { "https://h.example ", "d1", "", std::nullopt },
        { "https://h.example", "d 1", "", std::nullopt },
        { "", "d1", "", std::nullopt },
        { "https://h.example:99999", "d1", "", std::nullopt },
    };
    // The parts are joined as given: a base ending in "/" gives "//agent/...", and an empty device
    // id leaves the trailing "/". A space in the query, base or device id, an empty base, or port
    // 99999 gives no URL at all.
    for (const auto& c : cases) {
        const SupportConfig config { c.deviceId, "t", c.baseUrl, {}, {}, {}, {}, {} };
        const auto url = backendUrl(config, "/agent/support-status/", c.query);
        ASSERT_EQ(url.has_value(), c.url.has_value()) << c.baseUrl.toStdString() << c.query.toStdString();
        if (url) {
            // FullyEncoded keeps "%26" in the query as it was given rather than turning it back
            // into "&".
            EXPECT_EQ(url->toString(QUrl::FullyEncoded), *c.url);
        }
    }
}

TEST_F(BackendClientTest, SendsToTheJoinedUrlWithTheToken)
{
    const struct {
        QString baseUrl;
        QString query;
        QString path;
    } cases[] = {
        { base(), "sr=1&app=1.0.0&idle=12&locked=0", "/agent/support-status/dev-7" },
        { base() + "/api", "name=Zo%C3%AB%26Co", "/api/agent/support-status/dev-7" },
    };
    for (const auto& c : cases) {
        // The client reads config through its lambda on every request, so the new base takes
        // effect on the next call.
        config->base_url = c.baseUrl;
        const auto result = get("/agent/support-status/", c.query);
        EXPECT_TRUE(result.ok()) << c.baseUrl.toStdString();
        const auto& sent = lastRequest();
        EXPECT_EQ(sent.method, "GET");
        EXPECT_EQ(sent.path, c.path);
        EXPECT_EQ(sent.query, c.query);
        EXPECT_EQ(sent.header("X-Orvy-Support-Token"), "tok-1");
    }
    config->base_url = base();
    // With the base restored, a plain GET without a query reads as a StatusResponse.
    EXPECT_TRUE(readRecord<StatusResponse>(get("/agent/support-status/").body));
}

TEST_F(BackendClientTest, BadUrlFailsWithoutTraffic)
{
    const struct {
        const char* name;
        std::function<void(std::optional<SupportConfig>&)> change;
        QString query;
    } cases[] = {
        { "no configuration", [](auto& c) { c.reset(); }, "" },
        { "space in base_url", [this](auto& c) { c->base_url = base() + " /"; }, "" },
        { "space in query", [](auto&) {}, "name=Sam Carter" },
        { "space in base_url's path", [this](auto& c) { c->base_url = base() + "/my api"; }, "" },
        { "space in device_id", [](auto& c) { c->device_id = "dev 7"; }, "" },
        { "empty base_url", [](auto& c) { c->base_url = ""; }, "" },
    };
    for (const auto& c : cases) {
        // Rebuilt for each case, since the last case's change (a reset or an edited field) would
        // otherwise carry over.
        config = SupportConfig { "dev-7", "tok-1", base(), {}, {}, {}, {}, {} };
        c.change(config);
        std::vector<BackendResult> results = { get("/agent/support-status/", c.query),
            run([&](BackendDone done) { client.request("POST", "/agent/support-end/", {}, c.query, done); }) };
        // postJSON takes no query, so it is tried only in the cases whose fault is not in the
        // query.
        if (c.query.isEmpty())
            results.push_back(postJSON("/agent/support-ticket/", { { "subject", "x" } }));
        for (const auto& result : results) {
            ASSERT_FALSE(result.ok()) << c.name;
            EXPECT_EQ(result.error->kind, Kind::BadURL) << c.name;
        }
    }
    EXPECT_TRUE(backend.state().requests().empty());
}

TEST_F(BackendClientTest, PostsTheFormWithEveryValueEncoded)
{
    const BackendForm form = {
        { "note", "a&b=c+d e" },
        { "name", QString::fromUtf8("Zoë ✓ 100%") },
        { "key with space", "~!$'()*,/:;?@-._" },
        { "empty", "" },
    };
    ASSERT_TRUE(post("/agent/support-request/", form).ok());
    const auto& sent = lastRequest();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path, "/agent/support-request/dev-7");
    EXPECT_EQ(sent.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(sent.header("X-Orvy-Support-Token"), "tok-1");
    // Only values are encoded: "a&b=c+d e" becomes "a%26b%3Dc%2Bd%20e", while the key "key with
    // space" goes out as given, the set "~!$'()*,/:;?@-._" is kept, and an empty value still sends
    // "empty=".
    EXPECT_EQ(sent.body,
        QByteArray("note=a%26b%3Dc%2Bd%20e&name=Zo%C3%AB%20%E2%9C%93%20100%25"
                   "&key with space=~!$'()*,/:;?@-._&empty="));

    ASSERT_TRUE(post("/agent/support-end/", {}).ok());
    // An empty form gives an empty body.
    EXPECT_TRUE(lastRequest().body.isEmpty());
}

TEST_F(BackendClientTest, GetSendsNeitherFormNorContentType)
{
    // The form given to a GET is dropped, not sent as a body.
    ASSERT_TRUE(get("/agent/support-tickets/", "", { { "note", "hello" } }).ok());
    EXPECT_TRUE(lastRequest().body.isEmpty());
    EXPECT_TRUE(lastRequest().header("Content-Type").isEmpty());
}

TEST_F(BackendClientTest, OnlyA403FailsAmongHttpStatuses)
{
    const struct {
        int status;
        QByteArray body;
    } statuses[] = { { 401, R"({"ok":false,"error":"login"})" }, { 500, "boom" }, { 404, "" }, { 200, "not json" } };
    for (const auto& s : statuses) {
        backend.state().addOverride(
            Override { "GET", "/agent/support-chat/", Reply { s.status, "text/plain", s.body, {} }, 1 });
        const auto result = get("/agent/support-chat/", "after=0");
        ASSERT_TRUE(result.ok()) << s.status;
        EXPECT_EQ(result.body, s.body);
    }

    config->support_token = "wrong";
    const auto refused = get("/agent/support-chat/", "after=0");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error->kind, Kind::AuthenticationRequired);
    EXPECT_TRUE(refused.body.isEmpty());
}

TEST_F(BackendClientTest, PostsJsonWithItsContentType)
{
    const nlohmann::json body = { { "subject", "Zoë ✓" }, { "severity", 4 },
        { "attachments", { { { "name", "a.txt" }, { "mime", "text/plain" }, { "b64", "eA==" } } } } };
    const auto result = postJSON("/agent/support-ticket/", body);
    ASSERT_TRUE(result.ok());
    EXPECT_TRUE(readRecord<TicketCreateResponse>(result.body));
    const auto& sent = lastRequest();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path, "/agent/support-ticket/dev-7");
    EXPECT_TRUE(sent.query.isEmpty());
    EXPECT_EQ(sent.header("Content-Type"), "application/json");
    EXPECT_EQ(sent.header("X-Orvy-Support-Token"), "tok-1");
    EXPECT_EQ(nlohmann::json::parse(sent.body.toStdString()), body);
    EXPECT_FALSE(sent.body.contains('\n')); // compact
}

TEST_F(BackendClientTest, UnwritableJsonFailsWithoutTraffic)
{
    // The first body holds a byte that is not valid UTF-8, the second a NaN; both fail as
    // JSONWriter before anything is sent.
    for (const auto& body : { nlohmann::json { { "subject", "\xff" } }, nlohmann::json { { "n", std::nan("") } } }) {
        const auto result = postJSON("/agent/support-ticket/", body);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error->kind, Kind::JSONWriter);
    }
    EXPECT_TRUE(backend.state().requests().empty());
}

TEST_F(BackendClientTest, RequestsThatGetNoDataTimeOut)
{
    // A client of its own with 300 ms timeouts, so the two calls below fail quickly instead of
    // waiting on the fixture's defaults.
    HttpBackendClient quick(
        [this] { return config; }, BackendTimeouts { std::chrono::milliseconds(300), std::chrono::milliseconds(300) });
    // This override matches every method under "/agent/"; both the form GET and the JSON POST must
    // end as Transport failures within the short timeouts.
    backend.state().addOverride(Override { "", "/agent/", Reply { 200, "", "", {}, true }, -1 });
    const auto plain = run([&](BackendDone done) { quick.request("GET", "/agent/support-status/", {}, "", done); });
    const auto json = run([&](BackendDone done) { quick.requestJSON("/agent/support-ticket/", { { "a", 1 } }, done); });
    for (const auto& result : { plain, json }) {
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error->kind, Kind::Transport);
    }
}

TEST_F(BackendClientTest, RefusedConnectionIsATransportError)
{
    // Nothing is expected to listen on port 1 of the local host, so the connection is refused.
    config->base_url = "http://127.0.0.1:1";
    const auto result = get("/agent/support-status/");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error->kind, Kind::Transport);
    EXPECT_FALSE(result.error->text.isEmpty());
}

TEST_F(BackendClientTest, RedirectsStayWithinTheConfiguredOrigin)
{
    // Same origin: followed, token and all.
    backend.state().addOverride(Override { "GET", "/agent/support-status/",
        Reply { 307, "", "", { { "Location", "/agent/support-tickets/dev-7" } } }, 1 });
    // The 307 sends the client to the tickets endpoint of the same origin; the logged request
    // there carries the token, and the body reads as a TicketsResponse.
    const auto followed = get("/agent/support-status/");
    ASSERT_TRUE(followed.ok());
    EXPECT_TRUE(readRecord<TicketsResponse>(followed.body));
    EXPECT_EQ(lastRequest().path, "/agent/support-tickets/dev-7");
    EXPECT_EQ(lastRequest().header("X-Orvy-Support-Token"), "tok-1");

    // Another origin (another port) never sees the request or the token.
    devbackend::Server elsewhere("tok-1");
    // Same host but another port, which makes it another origin.
    const quint16 otherPort = elsewhere.listen(0);
    ASSERT_NE(otherPort, 0);
    const QByteArray target = QStringLiteral("http://127.0.0.1:%1/agent/support-status/dev-7").arg(otherPort).toUtf8();
    backend.state().addOverride(
        Override { "GET", "/agent/support-status/", Reply { 302, "", "", { { "Location", target } } }, 1 });
    // The client treats the redirect to another origin as a Transport failure, and elsewhere's log
    // stays empty.
    const auto refused = get("/agent/support-status/");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error->kind, Kind::Transport);
    EXPECT_TRUE(elsewhere.state().requests().empty());
}

TEST_F(BackendClientTest, RepliesPastTheirCapFailAsTransportErrors)
{
    const struct {
        QString path;
        qint64 size;
        bool ok;
    } cases[] = {
        { "/agent/support-status/", jsonReplyMaxBytes, true },
        { "/agent/support-status/", jsonReplyMaxBytes + 1, false },
        { "/agent/support-avatar/", jsonReplyMaxBytes + 1, true }, // a picture may be larger than a record
        { "/agent/support-avatar/", imageReplyMaxBytes + 1, false },
    };
    // A reply of exactly jsonReplyMaxBytes passes and one byte more fails; the avatar endpoint is
    // held to imageReplyMaxBytes instead.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString() + " " + std::to_string(c.size));
        backend.state().addOverride(
            Override { "GET", c.path, Reply { 200, "application/octet-stream", QByteArray(c.size, 'x'), {} }, 1 });
        const auto result = get(c.path);
        ASSERT_EQ(result.ok(), c.ok);
        if (c.ok)
            EXPECT_EQ(result.body.size(), c.size);
        else
            EXPECT_EQ(result.error->kind, Kind::Transport);
    }
}

// An HTTP server that answers every request with a body that never ends and declares no length.
class EndlessReplyServer : public QTcpServer {
public:
    // Each accepted socket answers its first data with headers and a first 64 KiB, then keeps its
    // send queue filled, so a client only stops reading by hanging up.
    EndlessReplyServer()
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* socket = nextPendingConnection();
            // Counts closed connections; the tests use it to see that the client dropped the
            // connection instead of reading on.
            connect(socket, &QTcpSocket::disconnected, this, [this] { ++disconnects; });
            connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                socket->readAll();
                // Neither Content-Length nor chunked encoding is declared, so the body would end
                // only when the server closes.
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n");
                socket->write(QByteArray(64 * 1024, ' '));
            });
            connect(socket, &QTcpSocket::bytesWritten, socket, [socket] {
                // More is queued whenever under 256 KiB is still waiting, keeping the body endless
                // while the client reads.
                if (socket->bytesToWrite() < 256 * 1024)
                    socket->write(QByteArray(64 * 1024, ' '));
            });
        });
    }
    QString url(const QString& path = {}) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path); }
    int disconnects = 0;
};

TEST_F(BackendClientTest, AReplyWithoutEndIsCutOffAtItsCap)
{
    EndlessReplyServer endless;
    ASSERT_TRUE(endless.isListening());
    config->base_url = endless.url();
    const auto result = get("/agent/support-status/");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error->kind, Kind::Transport);
    // One disconnect shows the client closed the socket after reaching its cap.
    EXPECT_TRUE(QTest::qWaitFor([&] { return endless.disconnects == 1; }, 20000)) << "the rest is never read";

    // The show-me relay's reply is of no interest, and it is cut off the same way.
    HttpShowMeRelay relay;
    bool done = false;
    relay.post(QUrl(endless.url("/api/relay/showme-end")), "{}", [&] { done = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));
    // The relay's request counts as done and closes its connection too, which gives the second
    // disconnect.
    EXPECT_TRUE(QTest::qWaitFor([&] { return endless.disconnects == 2; }, 20000));
}

TEST(FormValueEncoding, KeepsOnlyTheUnreservedQuerySet)
{
    // Letters, digits and this punctuation set pass unchanged.
    EXPECT_EQ(formValueEncoded("AZaz09-._~!$'()*,/:;?@"), "AZaz09-._~!$'()*,/:;?@");
    // Every other character becomes %XX in uppercase hex; the newline becomes %0A.
    EXPECT_EQ(formValueEncoded("&=+ %#[]\"<>\\^`{|}\n"), "%26%3D%2B%20%25%23%5B%5D%22%3C%3E%5C%5E%60%7B%7C%7D%0A");
    // Non-ASCII text is encoded as its UTF-8 bytes: two for é, four for the emoji.
    EXPECT_EQ(formValueEncoded(QString::fromUtf8("é😀")), "%C3%A9%F0%9F%98%80");
}

} // namespace
