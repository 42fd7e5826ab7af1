// The ticket form filled in and sent by hand against the backend stand-in.

#include "UiTest.h"

#include "fakes/FakeUrlOpener.h"
#include "fakes/HttpModelHarness.h"
#include "ui/design/Buttons.h"
#include "ui/design/Controls.h"
#include "ui/design/Inputs.h"
#include "ui/screens/RootView.h"
#include "ui/screens/TicketDoneView.h"
#include "ui/screens/TicketView.h"

#include <QTest>

#include <nlohmann/json.hpp>

using namespace std::chrono_literals;
using json = nlohmann::json;
using namespace orvyui;

namespace {

// Extends HttpModelHarness with a RootView built on its http model, and a FakeUrlOpener whose
// opened list records each link the pages ask to open.
struct BackendPages : HttpModelHarness {
    // Redraws the page as the popover does after a change.
    void refresh()
    {
        // Pending events are delivered first, so the pages see the model's changes before they are
        // laid out at Orvy::width.
        QCoreApplication::processEvents();
        layOut(root, Orvy::width);
    }

    FakeUrlOpener links;
    // Declared after links because members are built in declaration order, so links already exists
    // when RootView receives it in its ScreenContext.
    RootView root{ScreenContext{http, links}};
};

// A left click at the widget's centre, which is enough for the buttons and boxes used here.
void click(QWidget* button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

} // namespace

TEST(TicketPagesOverHttp, AFilledFormSendsOneTicketAndTheConfirmationShowsItsNumber)
{
    BackendPages h;
    // A screen capture and two chosen files are prepared in advance, so the send carries a
    // screenshot and both attachments.
    h.displayGrabber.image = QImage(QSize(800, 500), QImage::Format_RGB32);
    h.displayGrabber.image.fill(Qt::darkCyan);
    h.filePicker.chosen = {h.file(QStringLiteral("printer.log"), "paper jam at tray 2\n"),
                           h.file(QStringLiteral("photo.png"), QByteArray("\x89PNG\r\n", 6))};

    // beginTicket loads the prefill asynchronously; the wait gives tPrefill up to 20 s to be
    // filled before the form is used.
    h.http.beginTicket();
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.http.tPrefill.get().has_value(); }, 20000));
    h.refresh();
    auto& form = *static_cast<TicketView*>(h.root.page(Screen::ticket));
    ASSERT_TRUE(form.isVisible());
    QTest::keyClicks(form.subjectField(), QStringLiteral("Printer jams"));
    QTest::keyClicks(form.bodyEditor(), QStringLiteral("Every second page"));
    QTest::keyClicks(form.errorEditor(), QStringLiteral("E-17"));
    // The backend's own severity rows; the last one is chosen.
    const int last = form.severityPicker()->count() - 1;
    ASSERT_GT(last, 0);
    const std::int64_t chosenLevel = form.severityPicker()->itemData(last).value<std::int64_t>();
    form.severityPicker()->setCurrentIndex(last);
    // setCurrentIndex alone is a programmatic change; emitting activated plays the user's choice,
    // which is what writes the model.
    emit form.severityPicker()->activated(last);
    click(form.addFileButton());
    h.refresh();
    ASSERT_EQ(form.chips().size(), 2u);

    // Earlier requests, such as the prefill, are dropped, so only the requests made by Send are
    // counted.
    h.server.state().clearRequests();
    click(form.sendButton());
    // Each poll moves the harness's scheduler on by 100 ms so the timed steps of the send can run,
    // until the model reaches the done screen or 20 s pass.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            h.scheduler.advance(100ms); // the popover's moment out of the picture for the screenshot
            return h.http.screen.get() == Screen::ticketDone;
        },
        20000));
    h.refresh();

    // Only POSTs to the ticket endpoint are parsed, and exactly one must be found, so a double
    // send fails the test.
    std::vector<json> sent;
    for (const devbackend::Request& request : h.server.state().requests())
        if (request.method == "POST" && request.path.startsWith(QLatin1String("/agent/support-ticket/")))
            sent.push_back(json::parse(request.body.toStdString()));
    ASSERT_EQ(sent.size(), 1u);
    const json& ticket = sent.front();
    EXPECT_EQ(ticket.at("subject"), "Printer jams");
    EXPECT_EQ(ticket.at("body"), "Every second page");
    EXPECT_EQ(ticket.at("error_text"), "E-17");
    EXPECT_EQ(ticket.at("severity"), chosenLevel);
    // The requester is the email the model holds; the test never typed one, so it comes from the
    // prefill.
    EXPECT_EQ(ticket.at("requester"), h.http.tEmail.get().toStdString());
    EXPECT_FALSE(ticket.at("screenshot_b64").get<std::string>().empty());
    ASSERT_EQ(ticket.at("attachments").size(), 2u);
    EXPECT_EQ(ticket.at("attachments")[0].at("name"), "printer.log");
    // Attachment contents travel base64-encoded; decoding the first one gives back the file's
    // bytes.
    EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(ticket.at("attachments")[0].at("b64").get<std::string>())),
              QByteArray("paper jam at tray 2\n"));
    EXPECT_EQ(ticket.at("attachments")[1].at("name"), "photo.png");
    EXPECT_EQ(ticket.at("attachments")[1].at("mime"), "image/png");

    auto& done = *static_cast<TicketDoneView*>(h.root.page(Screen::ticketDone));
    ASSERT_TRUE(done.isVisible());
    // The done page's title embeds the number the backend returned, and that number must not be
    // empty.
    EXPECT_EQ(done.titleLabel()->text(), QStringLiteral("Ticket ") + h.http.tResultNo.get() + QStringLiteral(" opened"));
    EXPECT_FALSE(h.http.tResultNo.get().isEmpty());
    // View ticket opens exactly one link, the one held in tResultURL.
    click(done.viewButton());
    ASSERT_EQ(h.links.opened.size(), 1u);
    EXPECT_EQ(h.links.opened.front(), QUrl(h.http.tResultURL.get()));
}
