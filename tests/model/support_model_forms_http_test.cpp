// The ticket and the sign-in code over HTTP against the backend stand-in: what the backend receives,
// and the sign-in flow driven from the technician's side.
#include "CoreApp.h"
#include "FormTestSupport.h"
#include "fakes/HttpModelHarness.h"
#include "fakes/QtPrinters.h"

#include <QBuffer>
#include <QImageReader>
#include <QTest>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using json = nlohmann::json;

namespace {

struct HttpHarness : WithCoreApplication, HttpModelHarness {};

QByteArray fromBase64(const json& value)
{
    // Decoding aborts on bad characters instead of skipping them, so a malformed string does not
    // decode to a value that could still match.
    return QByteArray::fromBase64(QByteArray::fromStdString(value.get<std::string>()), QByteArray::AbortOnBase64DecodingErrors);
}

} // namespace

TEST(TicketOverHttp, TheBackendReceivesEveryMemberWithItsType)
{
    HttpHarness h;
    QByteArray binary;
    // Every byte value 0 to 255, so any text conversion of the attachment shows up as a mismatch.
    for (int i = 0; i < 256; ++i)
        binary.append(char(i));
    h.filePicker.chosen = { h.file(QStringLiteral("bytes.bin"), binary), h.file(QStringLiteral("notes.txt"), "ünïcode\n") };
    // A 3200 by 2000 capture, which the ticket must carry halved to 1600 by 1000 as a PNG.
    h.displayGrabber.image = QImage(QSize(3200, 2000), QImage::Format_RGB32);
    h.displayGrabber.image.fill(Qt::darkMagenta);

    h.http.beginTicket();
    // tPrefill is set once the backend's reply to beginTicket arrives; the form is filled only
    // after that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.http.tPrefill.get().has_value(); }, 20000));
    h.http.addAttachment();
    h.http.tSubject = QStringLiteral("Printer \"3rd floor\"");
    h.http.tBody = QStringLiteral("It prints\nblank pages");
    h.http.tError = QStringLiteral("E-42");
    h.http.tSeverity = 2;
    bool finished = false;
    h.http.submitTicket([&] { finished = true; });
    // Moves virtual time 450 ms on so work the submission scheduled on the harness clock runs; the
    // network reply is then awaited in real time.
    h.scheduler.advance(450ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 20000));

    EXPECT_EQ(h.http.screen.get(), Screen::ticketDone);
    EXPECT_FALSE(h.http.errorText.get());
    EXPECT_EQ(h.http.tResultNo.get(), QStringLiteral("T-1041"));
    EXPECT_EQ(h.http.tResultURL.get(), QStringLiteral("https://helpdesk.example.com/tickets/T-1041"));

    const json& received = h.server.state().document()["received"]["created_tickets"];
    ASSERT_EQ(received.size(), 1u);
    const json& body = received.back();
    // Each of these must be a JSON string, not a number or null; severity alone must be an
    // integer.
    for (const char* key : { "subject", "body", "error_text", "category", "requester", "requester_name", "os_version",
             "uptime", "lan_ip", "app_version", "screenshot_b64" })
        EXPECT_TRUE(body.contains(key) && body.at(key).is_string()) << key;
    EXPECT_TRUE(body.at("severity").is_number_integer());
    EXPECT_EQ(body.at("severity"), 2);
    EXPECT_EQ(body.at("subject"), "Printer \"3rd floor\"");
    EXPECT_EQ(body.at("body"), "It prints\nblank pages");
    EXPECT_EQ(body.at("error_text"), "E-42");
    EXPECT_EQ(body.at("os_version"), "12.0");
    EXPECT_EQ(body.at("uptime"), "1 h 0 min");

    QBuffer png;
    png.setData(fromBase64(body.at("screenshot_b64")));
    QImageReader reader(&png, "PNG");
    EXPECT_EQ(reader.size(), QSize(1600, 1000));

    const json& attachments = body.at("attachments");
    ASSERT_TRUE(attachments.is_array());
    ASSERT_EQ(attachments.size(), 2u);
    // Comparing the whole object, with b64 copied from itself, pins the keys to exactly name, mime
    // and b64.
    EXPECT_EQ(attachments[0], (json { { "name", "bytes.bin" }, { "mime", "application/octet-stream" }, { "b64", attachments[0]["b64"] } }));
    EXPECT_EQ(fromBase64(attachments[0].at("b64")), binary);
    EXPECT_EQ(attachments[1].at("name"), "notes.txt");
    EXPECT_EQ(attachments[1].at("mime"), "text/plain");
    EXPECT_EQ(fromBase64(attachments[1].at("b64")), QByteArray("ünïcode\n"));
}

// The technician's side moves the request along; the model follows on its own poll.
TEST(SignInCodeOverHttp, RequestedApprovedCodeCollected)
{
    HttpHarness h;
    // Each qWaitFor round moves virtual time 5 s, the model's poll interval, so its checks keep
    // going while real replies come in.
    const auto waitForState = [&](const char* state) {
        return QTest::qWaitFor(
            [&] {
                h.scheduler.advance(5s);
                return h.http.lockState.get() == QLatin1String(state);
            },
            20000);
    };
    h.http.beginLockout();
    h.http.askLockout();
    ASSERT_TRUE(waitForState("waiting"));
    h.server.state().issueSignInCode({ { "status", "approved" } });
    const size_t before = h.server.state().requests().size();
    // An approved request keeps the page waiting: two more requests reach the backend and the
    // state is unchanged.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            h.scheduler.advance(5s);
            return h.server.state().requests().size() >= before + 2;
        },
        20000));
    EXPECT_EQ(h.http.lockState.get(), QStringLiteral("waiting"));
    h.server.state().issueSignInCode({ { "code", "731 044" }, { "email", "sam@example.com" } });
    ASSERT_TRUE(waitForState("code"));
    EXPECT_EQ(h.http.lockCode.get(), QStringLiteral("731 044"));
    EXPECT_EQ(h.http.lockEmail.get(), QStringLiteral("sam@example.com"));

    h.server.state().issueSignInCode({ { "status", "collected" } });
    bool checked = false;
    // A one-off check whose collected answer leaves the shown code and state as they were.
    h.http.checkLockout(true, [&] { checked = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return checked; }, 20000));
    EXPECT_EQ(h.http.lockState.get(), QStringLiteral("code")) << "a collected code stays on show";

    h.http.askLockout();
    ASSERT_TRUE(waitForState("waiting"));
    h.server.state().issueSignInCode({ { "status", "declined" }, { "note", "Ask at the desk." } });
    ASSERT_TRUE(waitForState("declined"));
    EXPECT_EQ(h.http.lockMessage.get(), QStringLiteral("Ask at the desk."));
}
