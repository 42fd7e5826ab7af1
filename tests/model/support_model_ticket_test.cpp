// The ticket form: defaults from the server, attachments, the screenshot and the texts of a send.
#include "FormTestSupport.h"
#include "fakes/ModelHarness.h"
#include "fakes/QtPrinters.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QObject>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Both ticket requests go to this path: beginTicket sends a GET for the prefill, and submitTicket
// sends a POST with the ticket, which lastTicketPost looks up.
const QString ticketPath = QStringLiteral("/agent/support-ticket/");

// Adds a scratch folder for files the picker hands over, and a record of every notification name
// the model posts.
struct TicketHarness : ModelHarness {
    TicketHarness()
    {
        // Names are appended in the order they are posted, so tests can check both order and
        // count, such as pin before unpin or hide before show.
        QObject::connect(&model.notifications(), &NotificationHub::posted,
            [this](const QString& name, const QVariant&) { posted << name; });
    }
    // Writes into dir, so each file lives as long as the harness that the picker's paths point
    // into.
    QString file(const QString& name, const QByteArray& bytes) { return writeTestFile(dir, name, bytes); }
    // A file of `size` bytes that takes no disk space.
    QString sparseFile(const QString& name, qint64 size)
    {
        const QString path = file(name, {});
        // An empty file is grown to `size`. A failed resize marks the test failed, but the path is
        // still returned.
        EXPECT_TRUE(QFile::resize(path, size));
        return path;
    }
    // Returns the latest POST to the ticket path, or nullptr when none was sent. The pointer
    // refers into the backend's own call record.
    const ScriptedBackend::Call* lastTicketPost() const
    {
        const auto posts = backend.callsTo(QStringLiteral("POST"), ticketPath);
        return posts.empty() ? nullptr : posts.back();
    }

    orvytest::TempDir dir;
    QStringList posted;
};

// Names come back in the order they are attached, so a comparison also checks that each new file
// goes to the end.
QStringList attachmentNames(const SupportModel& model)
{
    QStringList names;
    for (const auto& attachment : model.tAttachments.get())
        names << attachment.name;
    return names;
}

} // namespace

TEST(TicketForm, BeginResetsTheTicketButKeepsTheRequester)
{
    TicketHarness h;
    h.model.tName = QStringLiteral("Sam");
    h.model.tEmail = QStringLiteral("sam@example.com");
    h.model.tCategory = QStringLiteral("Other");
    h.model.tSubject = QStringLiteral("old");
    h.model.tSeverity = 1;
    h.model.tIncludeShot = false;
    h.model.tAttachments = { TicketAttachment::make("a.txt", "text/plain", "a") };
    h.model.tResultNo = QStringLiteral("T-1");
    h.model.errorText = QStringLiteral("old");

    // Subject, severity, screenshot choice, attachments, result number and error are reset, but
    // the requester's name, address and area carry over.
    h.model.beginTicket();
    EXPECT_EQ(h.model.screen.get(), Screen::ticket);
    EXPECT_EQ(h.model.tSubject.get(), QString());
    EXPECT_EQ(h.model.tSeverity.get(), 4);
    EXPECT_TRUE(h.model.tIncludeShot.get());
    EXPECT_TRUE(h.model.tAttachments->empty());
    EXPECT_EQ(h.model.tResultNo.get(), QString());
    EXPECT_FALSE(h.model.errorText.get());
    EXPECT_EQ(h.model.tName.get(), QStringLiteral("Sam"));
    EXPECT_EQ(h.model.tEmail.get(), QStringLiteral("sam@example.com"));
    EXPECT_EQ(h.model.tCategory.get(), QStringLiteral("Other"));
    // beginTicket sends exactly one prefill GET. It stays unanswered here, which is why the area
    // typed before remains "Other".
    EXPECT_EQ(h.backend.callsTo(QStringLiteral("GET"), ticketPath).size(), 1u);

    // An empty area is filled with "Mac & Hardware" on the next begin, even though that is not the
    // first entry of the built-in list.
    h.model.tCategory = QString();
    h.model.beginTicket();
    EXPECT_EQ(h.model.tCategory.get(), QStringLiteral("Mac & Hardware"));
}

TEST(TicketForm, PrefillFillsOnlyEmptyFieldsAndKeepsTheAreaInTheList)
{
    // `severities` and `categories` are the list sizes expected after the reply. The built-in
    // lists have 6 and 15 entries.
    struct Case {
        const char* what;
        const char* reply; // nullptr: the request fails
        QString typedEmail;
        QString name;
        QString email;
        QString category;
        size_t severities;
        size_t categories;
    } cases[] = {
        { "failure: the system's full name", nullptr, {}, "Alex Example", "", "Mac & Hardware", 6, 15 },
        { "undecodable", "[]", {}, "Alex Example", "", "Mac & Hardware", 6, 15 },
        { "server's name and address", R"({"ok":true,"name":"Sam Lee","email":"sam@example.com"})", {}, "Sam Lee",
            "sam@example.com", "Mac & Hardware", 6, 15 },
        { "empty name: the system's", R"({"ok":false,"name":"","email":"sam@example.com"})", {}, "Alex Example",
            "sam@example.com", "Mac & Hardware", 6, 15 },
        { "typed address kept", R"({"ok":true,"email":"sam@example.com"})", "me@example.com", "Alex Example",
            "me@example.com", "Mac & Hardware", 6, 15 },
        { "area not offered: first of the list",
            R"({"ok":true,"categories":["Laptops","Phones"],"severities":[{"level":1,"label":"High","statement":"Now"}]})",
            {}, "Alex Example", "", "Laptops", 1, 2 },
        { "empty lists: built-in ones", R"({"ok":true,"categories":[],"severities":[]})", {}, "Alex Example", "",
            "Mac & Hardware", 6, 15 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TicketHarness h;
        // The address is typed before beginTicket, so the reply can only fill the fields that are
        // still empty.
        h.model.tEmail = c.typedEmail;
        h.model.beginTicket();
        // Answers the prefill GET that beginTicket just sent.
        if (c.reply)
            answerOldest(h.backend, c.reply);
        else
            answerOldest(h.backend, BackendResult::failure(BackendError::Kind::Transport));
        EXPECT_EQ(h.model.tName.get(), c.name);
        EXPECT_EQ(h.model.tEmail.get(), c.email);
        // When the reply lists the areas Laptops and Phones, "Mac & Hardware" is not among them,
        // so the area becomes "Laptops", the first of the list. When the reply sends empty lists,
        // the built-in ones stay and so does "Mac & Hardware".
        EXPECT_EQ(h.model.tCategory.get(), c.category);
        EXPECT_EQ(h.model.severities().size(), c.severities);
        EXPECT_EQ(h.model.categories().size(), c.categories);
    }
}

TEST(TicketForm, BuiltInLists)
{
    // The size of 6 matches what the prefill cases expect when the server sends no severities.
    ASSERT_EQ(SupportModel::defaultSeverities.size(), 6u);
    EXPECT_EQ(SupportModel::defaultSeverities[0],
        (SeverityLevel { 1, QStringLiteral("Critical"), QStringLiteral("Business-critical, everything's stopped") }));
    EXPECT_EQ(SupportModel::defaultSeverities[5].statement,
        QStringLiteral("A feature, update or change that isn't impacting business"));
    EXPECT_EQ(SupportModel::defaultCategories.front(), QStringLiteral("Email & 365"));
    EXPECT_EQ(SupportModel::defaultCategories.back(), QStringLiteral("Other"));
}

TEST(TicketAttachments, ChoosingFiveWithTwoAttachedAddsTheFirstThatFits)
{
    TicketHarness h;
    h.model.tAttachments = { TicketAttachment::make("a", "text/plain", "a"), TicketAttachment::make("b", "text/plain", "b") };
    // Two files are already attached and the limit is three, so one slot is left. missing.txt
    // cannot be read, and over.zip is one byte over the limit. exact.bin fills the third slot, so
    // small.txt and late.txt are never added.
    h.filePicker.chosen = {
        QString::fromStdString(h.dir.path()) + QStringLiteral("/missing.txt"),
        h.sparseFile(QStringLiteral("over.zip"), SupportModel::attachmentMaxBytes + 1),
        h.sparseFile(QStringLiteral("exact.bin"), SupportModel::attachmentMaxBytes),
        h.file(QStringLiteral("small.txt"), "small"),
        h.file(QStringLiteral("late.txt"), "late"),
    };
    h.model.addAttachment();
    // The picker is shown this hint once, even though five files come back.
    EXPECT_EQ(h.filePicker.shownMessages,
        QStringList { QStringLiteral("Attach files that help explain the problem (up to 3, 8 MB each).") });
    // The popover is pinned while the picker is open and unpinned afterwards.
    EXPECT_EQ(h.posted, (QStringList { orvyPinPopover, orvyUnpinPopover }));
    EXPECT_EQ(attachmentNames(h.model), (QStringList { "a", "b", "exact.bin" }));
    const TicketAttachment& added = h.model.tAttachments->back();
    // A file of exactly attachmentMaxBytes is accepted, so the limit includes that size.
    EXPECT_EQ(added.data.size(), SupportModel::attachmentMaxBytes);
    // The .bin extension has no mapping, so its type falls back to application/octet-stream.
    EXPECT_EQ(added.mime, QStringLiteral("application/octet-stream"));
}

TEST(TicketAttachments, CancelAddsNothingAndAFifoDoesNotBlock)
{
    TicketHarness h;
    // The fake picker returns nothing by default, like a cancel: nothing is attached, but pin and
    // unpin are still posted.
    h.model.addAttachment();
    EXPECT_TRUE(h.model.tAttachments->empty());
    EXPECT_EQ(h.posted, (QStringList { orvyPinPopover, orvyUnpinPopover }));

    const QString fifo = QString::fromStdString(h.dir.path()) + QStringLiteral("/pipe.log");
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    // Nobody writes to the pipe: opening it for reading would wait for ever. The alarm ends the test
    // program should that happen.
    h.filePicker.chosen = { fifo, h.file(QStringLiteral("Photo.JPG"), "jpeg bytes") };
    ::alarm(2);
    // If opening the FIFO blocked, SIGALRM's default action would end the test program after two
    // seconds. Cancelling the alarm right after keeps it from firing later.
    h.model.addAttachment();
    ::alarm(0);
    // The FIFO is skipped without an attachment, and the regular file after it is still read.
    EXPECT_EQ(attachmentNames(h.model), QStringList { "Photo.JPG" });
    EXPECT_EQ(h.model.tAttachments->front().data, QByteArray("jpeg bytes"));

    const QUuid first = h.model.tAttachments->front().id;
    // The picker still returns the same two paths, so Photo.JPG is added a second time. It gets a
    // new id, because ids, not names, tell attachments apart.
    h.model.addAttachment();
    ASSERT_EQ(h.model.tAttachments->size(), 2u);
    EXPECT_NE(h.model.tAttachments->at(1).id, first);
    // Removal by id takes out only the first copy.
    h.model.removeAttachment(first);
    ASSERT_EQ(h.model.tAttachments->size(), 1u);
    EXPECT_NE(h.model.tAttachments->front().id, first);
}

TEST(TicketAttachments, MimeTypeByExtension)
{
    // Case does not matter (JPG, HEIC), and only the last suffix counts: archive.tar.gz becomes
    // octet-stream because .gz is not mapped. log, md and csv count as text.
    const std::pair<const char*, const char*> cases[] = {
        { "shot.png", "image/png" }, { "Photo.JPG", "image/jpeg" }, { "a.jpeg", "image/jpeg" },
        { "a.gif", "image/gif" }, { "a.HEIC", "image/heic" }, { "a.pdf", "application/pdf" },
        { "a.txt", "text/plain" }, { "system.log", "text/plain" }, { "README.md", "text/plain" },
        { "a.csv", "text/plain" }, { "a.zip", "application/zip" }, { "archive.tar.gz", "application/octet-stream" },
        { "Makefile", "application/octet-stream" }, { "a.docx", "application/octet-stream" },
    };
    for (const auto& [name, mime] : cases)
        EXPECT_EQ(SupportModel::mimeTypeForFileName(QString::fromUtf8(name)), QString::fromUtf8(mime)) << name;
}

TEST(TicketScreenshot, WideDisplaysAreNarrowedTo1600)
{
    const struct {
        QSize display;
        QSize shot;
    } cases[] = { { { 3200, 2000 }, { 1600, 1000 } }, { { 1600, 900 }, { 1600, 900 } }, { { 1601, 999 }, { 1600, 998 } },
        { { 800, 600 }, { 800, 600 } } };
    for (const auto& c : cases) {
        TicketHarness h;
        h.displayGrabber.image = QImage(c.display, QImage::Format_RGB32);
        h.displayGrabber.image.fill(Qt::darkCyan);
        const auto png = h.model.screenshotPNG();
        ASSERT_TRUE(png);
        QBuffer buffer;
        buffer.setData(*png);
        // The reader gets the size from the PNG header, so what is checked is the size of the
        // encoded image.
        QImageReader reader(&buffer, "PNG");
        EXPECT_EQ(reader.size(), c.shot);
    }
    TicketHarness h;
    // A harness with no display image makes screenshotPNG return an empty optional.
    EXPECT_FALSE(h.model.screenshotPNG()) << "no display image, no screenshot";
}

TEST(TicketSubmit, NothingToSayIsRefused)
{
    struct Case {
        QString subject;
        QString body;
        bool sent;
    } cases[] = {
        { "   ", "", false },
        { " \t ", " \n\n ", false },
        { "Printer", "\n\n", true },
        { "", "It is broken", true },
    };
    for (const Case& c : cases) {
        TicketHarness h;
        // With no screenshot, submitTicket posts at once, so busy and the POST can be checked
        // without advancing time.
        h.model.tIncludeShot = false;
        h.model.tSubject = c.subject;
        h.model.tBody = c.body;
        h.model.submitTicket();
        SCOPED_TRACE(c.subject.toStdString() + "|" + c.body.toStdString());
        if (c.sent) {
            EXPECT_TRUE(h.model.busy.get());
            EXPECT_FALSE(h.model.errorText.get());
            ASSERT_TRUE(h.lastTicketPost());
            // The body is sent untrimmed: "\n\n" goes out as it was typed.
            EXPECT_EQ(h.lastTicketPost()->json->at("body"), c.body.toStdString()) << "sent as typed";
        } else {
            EXPECT_FALSE(h.model.busy.get());
            EXPECT_EQ(h.model.errorText.get(), std::optional<QString>(QStringLiteral("Tell us what is happening first.")));
            EXPECT_FALSE(h.lastTicketPost());
        }
    }
}

TEST(TicketSubmit, ScreenshotIsTakenWithThePopoverOutOfTheWay)
{
    TicketHarness h;
    h.displayGrabber.image = QImage(QSize(3200, 2000), QImage::Format_RGB32);
    h.model.tSubject = QStringLiteral("Printer");
    // The leading and trailing whitespace in the address and name is trimmed before sending.
    h.model.tEmail = QStringLiteral(" \tsam@example.com ");
    h.model.tName = QStringLiteral("Sam Lee\t");
    h.model.submitTicket();
    EXPECT_TRUE(h.model.busy.get());
    // Busy is set and the popover hidden at once. The grab waits for the popover to get out of the
    // way.
    EXPECT_EQ(h.posted, QStringList { orvyHidePopover });
    // The grab and the POST happen exactly 450 ms after submit, not one millisecond sooner.
    h.scheduler.advance(449ms);
    EXPECT_EQ(h.displayGrabber.grabs, 0);
    EXPECT_FALSE(h.lastTicketPost());
    h.scheduler.advance(1ms);
    EXPECT_EQ(h.displayGrabber.grabs, 1);
    // The popover is shown again once the grab is taken.
    EXPECT_EQ(h.posted, (QStringList { orvyHidePopover, orvyShowPopover }));
    ASSERT_TRUE(h.lastTicketPost());
    const nlohmann::json& body = *h.lastTicketPost()->json;
    EXPECT_TRUE(body.at("screenshot_b64").is_string());
    // With no attachments, the key is left out instead of being sent as an empty list.
    EXPECT_FALSE(body.contains("attachments"));
    EXPECT_EQ(body.at("requester"), "sam@example.com");
    EXPECT_EQ(body.at("requester_name"), "Sam Lee");
    // beginTicket is not called here, so 4 is the field's starting value, the same one beginTicket
    // resets to.
    EXPECT_EQ(body.at("severity"), 4);
    EXPECT_EQ(body.at("app_version"), ORVY_VERSION);
}

TEST(TicketSubmit, WithoutScreenshotThePopoverStaysAndNoImageIsSent)
{
    TicketHarness h;
    h.model.tIncludeShot = false;
    h.model.tSubject = QStringLiteral("Printer");
    h.model.submitTicket();
    EXPECT_TRUE(h.posted.isEmpty());
    EXPECT_EQ(h.displayGrabber.grabs, 0);
    ASSERT_TRUE(h.lastTicketPost());
    EXPECT_FALSE(h.lastTicketPost()->json->contains("screenshot_b64"));

    // Asked for, but the display gives none: sent without it.
    TicketHarness noImage;
    noImage.model.tSubject = QStringLiteral("Printer");
    noImage.model.submitTicket();
    noImage.scheduler.advance(450ms);
    ASSERT_TRUE(noImage.lastTicketPost());
    EXPECT_FALSE(noImage.lastTicketPost()->json->contains("screenshot_b64"));
}

TEST(TicketSubmit, RepliesAndTheirTexts)
{
    struct Case {
        const char* reply; // nullptr: the request fails
        std::optional<QString> error;
        bool done;
        QString number;
        QString url;
    } cases[] = {
        { nullptr, QStringLiteral("Could not reach Orvy. Check the internet connection and try again."), false, {}, {} },
        { "{}", QStringLiteral("Could not reach Orvy. Check the internet connection and try again."), false, {}, {} },
        { R"({"ok":false})", QStringLiteral("The Helpdesk could not open the ticket."), false, {}, {} },
        { R"({"ok":false,"error":"Subject too long."})", QStringLiteral("Subject too long."), false, {}, {} },
        { R"({"ok":true})", std::nullopt, true, {}, {} },
        { R"({"ok":true,"ticket_no":"T-1041","url":"https://helpdesk.example.com/t/1041"})", std::nullopt, true,
            "T-1041", "https://helpdesk.example.com/t/1041" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply ? c.reply : "failure");
        TicketHarness h;
        h.model.screen = Screen::ticket;
        h.model.tIncludeShot = false;
        h.model.tSubject = QStringLiteral("Printer");
        bool finished = false;
        // The completion callback runs on every outcome, and busy is cleared on every outcome too.
        h.model.submitTicket([&] { finished = true; });
        if (c.reply)
            answerOldest(h.backend, c.reply);
        else
            answerOldest(h.backend, BackendResult::failure(BackendError::Kind::Transport));
        EXPECT_TRUE(finished);
        EXPECT_FALSE(h.model.busy.get());
        EXPECT_EQ(h.model.errorText.get(), c.error);
        EXPECT_EQ(h.model.screen.get(), c.done ? Screen::ticketDone : Screen::ticket);
        EXPECT_EQ(h.model.tResultNo.get(), c.number);
        EXPECT_EQ(h.model.tResultURL.get(), c.url);
        // The form keeps its fields on success and on failure alike.
        EXPECT_EQ(h.model.tSubject.get(), QStringLiteral("Printer")) << "the form keeps its fields";
    }
}
