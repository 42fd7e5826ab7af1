// The ticket form and its confirmation page.

#include "PageTest.h"

#include "fakes/QtPrinters.h"

#include "fakes/NotificationLog.h"
#include "ui/design/Buttons.h"
#include "ui/design/Card.h"
#include "ui/design/Controls.h"
#include "ui/design/Inputs.h"
#include "ui/screens/TicketDoneView.h"
#include "ui/screens/TicketView.h"

#include <QFile>
#include <QTest>

namespace {

using namespace orvyui;

// Fixture for the ticket form and its confirmation; both pages are fetched from the RootView by
// screen and cast to their view types.
struct TicketPages : PageTest {
    TicketView& form() { return *static_cast<TicketView*>(root.page(Screen::ticket)); }
    TicketDoneView& done() { return *static_cast<TicketDoneView*>(root.page(Screen::ticketDone)); }

    // Makes one text/plain attachment per name, each with the content "x", so only the names and
    // the count vary.
    static std::vector<TicketAttachment> files(std::initializer_list<const char*> names)
    {
        std::vector<TicketAttachment> attached;
        for (const char* name : names)
            attached.push_back(TicketAttachment::make(QString::fromUtf8(name), QStringLiteral("text/plain"), "x"));
        return attached;
    }

    // Collects the names the chips show, in chip order, for comparison with the model's list.
    QStringList chipNames()
    {
        QStringList names;
        for (AttachmentChip* chip : form().chips())
            names << chip->nameLabel()->text();
        return names;
    }
};

TEST_F(TicketPages, TextFieldsWriteTheModelAndShowItsChanges)
{
    show(Screen::ticket);
    struct Case {
        const char* name;
        // A reference to the model field, so a case can both read what typing wrote and write a
        // new value back.
        Observable<QString>& field;
        QWidget* input;
        // Reading the text back differs by widget: line edits use text(), plain-text editors use
        // toPlainText().
        std::function<QString()> shown;
    };
    TicketView& page = form();
    const Case cases[] = {
        {"name", model.tName, page.nameField(), [&] { return page.nameField()->text(); }},
        {"email", model.tEmail, page.emailField(), [&] { return page.emailField()->text(); }},
        {"subject", model.tSubject, page.subjectField(), [&] { return page.subjectField()->text(); }},
        {"body", model.tBody, page.bodyEditor(), [&] { return page.bodyEditor()->toPlainText(); }},
        {"error", model.tError, page.errorEditor(), [&] { return page.errorEditor()->toPlainText(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Typing "ab" must reach the model field at once, and a later write from the model must
        // replace what the input shows.
        QTest::keyClicks(c.input, QStringLiteral("ab"));
        EXPECT_EQ(c.field.get(), QStringLiteral("ab"));
        c.field = QStringLiteral("from the model");
        settle();
        EXPECT_EQ(c.shown(), QStringLiteral("from the model"));
    }
}

TEST_F(TicketPages, TypingSurvivesTheClockAndAStatusPoll)
{
    show(Screen::ticket);
    QLineEdit* subject = form().subjectField();
    QPlainTextEdit* body = form().bodyEditor();
    QTest::keyClicks(subject, QStringLiteral("Printer jams"));
    subject->setCursorPosition(3);
    QTest::keyClicks(body, QStringLiteral("It stopped"));
    QTextCursor cursor = body->textCursor();
    cursor.setPosition(2);
    body->setTextCursor(cursor);

    // Reassigning now, replacing the device and republishing an unchanged subject mimic the
    // periodic refreshes; the cursor positions set above must survive all three.
    model.now = model.now.get();                         // the 1 s tick
    settle();
    model.device = DeviceInfo{};                         // a status poll
    model.tSubject = QStringLiteral("Printer jams");     // republished unchanged
    settle();
    EXPECT_EQ(subject->cursorPosition(), 3);
    EXPECT_EQ(body->textCursor().position(), 2);
    QTest::keyClicks(subject, QStringLiteral("!"));
    // Typing after the refreshes inserts at the kept cursor position 3, which gives "Pri!nter
    // jams".
    EXPECT_EQ(model.tSubject.get(), QStringLiteral("Pri!nter jams"));
}

TEST_F(TicketPages, SeverityPickerAndItsStatement)
{
    // Set before showing; among the six built-in rows, level 4 sits at index 3.
    model.tSeverity = 4;
    show(Screen::ticket);
    Picker* severity = form().severityPicker();
    ASSERT_EQ(severity->count(), 6);
    EXPECT_EQ(severity->itemText(3), QStringLiteral("4 · Individual"));
    EXPECT_EQ(severity->currentIndex(), 3);
    EXPECT_EQ(form().statementLabel()->text(), QStringLiteral("Affecting one person's ability to work"));

    // The user's choice writes the level, and the statement follows it.
    severity->setCurrentIndex(0);
    emit severity->activated(0);
    settle();
    EXPECT_EQ(model.tSeverity.get(), 1);
    EXPECT_EQ(form().statementLabel()->text(), QStringLiteral("Business-critical, everything's stopped"));

    // A level no row has: no statement.
    model.tSeverity = 9;
    settle();
    EXPECT_EQ(form().statementLabel()->text(), QString());

    // Rows that arrive from the server replace the built-in ones; the chosen level stays chosen.
    TicketPrefill prefill;
    prefill.severities = std::vector<SeverityLevel>{{2, QStringLiteral("High"), QStringLiteral("Soon")},
                                                    {9, QStringLiteral("Whenever"), QStringLiteral("No rush")}};
    prefill.categories = std::vector<QString>{QStringLiteral("Laptops"), QStringLiteral("Other")};
    model.tPrefill = prefill;
    model.tCategory = QStringLiteral("Other");
    settle();
    ASSERT_EQ(severity->count(), 2);
    EXPECT_EQ(severity->currentIndex(), 1);
    EXPECT_EQ(form().statementLabel()->text(), QStringLiteral("No rush"));
    EXPECT_EQ(form().areaPicker()->currentText(), QStringLiteral("Other"));

    Picker* area = form().areaPicker();
    area->setCurrentIndex(0);
    // Choosing row 0 writes that row's text to tCategory.
    emit area->activated(0);
    EXPECT_EQ(model.tCategory.get(), QStringLiteral("Laptops"));
}

TEST_F(TicketPages, ScreenshotBoxIsBound)
{
    show(Screen::ticket);
    // The box starts checked; a click writes false to tIncludeShot, and a later write from the
    // model checks it again.
    ASSERT_TRUE(form().screenshotBox()->isChecked());
    click(form().screenshotBox());
    EXPECT_FALSE(model.tIncludeShot.get());
    model.tIncludeShot = true;
    settle();
    EXPECT_TRUE(form().screenshotBox()->isChecked());
}

TEST_F(TicketPages, AddFileButtonByCount)
{
    // The title reads "Add a file…" only when nothing is attached and "Add another…" otherwise;
    // the button is disabled once three files are attached.
    const struct {
        std::initializer_list<const char*> attached;
        const char* title;
        bool enabled;
    } cases[] = {
        {{}, "Add a file…", true},
        {{"a.txt"}, "Add another…", true},
        {{"a.txt", "b.txt"}, "Add another…", true},
        {{"a.txt", "b.txt", "c.txt"}, "Add another…", false},
    };
    show(Screen::ticket);
    for (const auto& c : cases) {
        // The trace names each case by how many files it attaches.
        SCOPED_TRACE(c.attached.size());
        model.tAttachments = files(c.attached);
        settle();
        EXPECT_EQ(form().addFileButton()->title(), QString::fromUtf8(c.title));
        EXPECT_EQ(form().addFileButton()->isEnabled(), c.enabled);
        EXPECT_EQ(int(form().chips().size()), int(c.attached.size()));
    }
}

TEST_F(TicketPages, AddingAFileGoesThroughTheModelsPickerWhichPinsThePopover)
{
    // The log counts the notifications the model posts; one pin and one unpin show that the
    // popover is held open while the picker runs.
    NotificationLog log(model);
    // The file is written inside the harness's mdm directory, so the picker returns a path that
    // exists on disk.
    const QString path = QString::fromStdString(harness.mdm.path()) + QStringLiteral("/crash.log");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("boom");
    file.close();
    // The picker returns this single path, and the chip shows only its file name.
    harness.filePicker.chosen = {path};
    show(Screen::ticket);
    click(form().addFileButton());
    ASSERT_EQ(log.count(orvyPinPopover), 1);
    EXPECT_EQ(log.count(orvyUnpinPopover), 1);
    settle();
    EXPECT_EQ(chipNames(), QStringList{QStringLiteral("crash.log")});
}

TEST_F(TicketPages, RemovingTheMiddleChipKeepsTheOrder)
{
    // Three files disable the add-file button. Removing the middle chip must keep first and third
    // in order, leave the model's list matching the chips, and enable the button again.
    model.tAttachments = files({"first.txt", "second.txt", "third.txt"});
    show(Screen::ticket);
    ASSERT_FALSE(form().addFileButton()->isEnabled());
    click(form().chips()[1]->removeButton());
    settle();
    EXPECT_EQ(chipNames(), (QStringList{QStringLiteral("first.txt"), QStringLiteral("third.txt")}));
    QStringList left;
    for (const TicketAttachment& attachment : model.tAttachments.get())
        left << attachment.name;
    EXPECT_EQ(left, chipNames());
    EXPECT_TRUE(form().addFileButton()->isEnabled());
}

TEST_F(TicketPages, OnlyNamesTooLongForTheRowAreCutInTheMiddle)
{
    // Too long to fit beside the add-file button, while the other names fit.
    const char* longName = "outlook-password-prompt-after-the-morning-update-screenshot.png";
    const struct {
        std::initializer_list<const char*> names;
        std::initializer_list<bool> cut;
    } cases[] = {
        {{longName}, {true}},
        {{longName, "notes.txt", "mail.log"}, {true, false, false}},
        {{"notes.txt", longName, "mail.log"}, {false, true, false}},
        {{"printer-queue.txt", "notes.txt", "mail.log"}, {false, false, false}},
        {{"a.txt", "b.txt", "notes.txt"}, {false, false, false}},
    };
    show(Screen::ticket);
    // Chip positions are compared in the coordinates of the add-file button's parent, the card.
    const QWidget* card = form().addFileButton()->parentWidget();
    const int addFileRight = form().addFileButton()->geometry().right();
    for (const auto& c : cases) {
        // Each case is traced by its index, the pointer difference into the array.
        SCOPED_TRACE(testing::Message() << "case " << &c - cases);
        model.tAttachments = files(c.names);
        settle();
        ASSERT_EQ(form().chips().size(), c.names.size());
        // Steps through the expected cut flags in step with the chips.
        auto cut = c.cut.begin();
        std::vector<QRect> placed;
        for (AttachmentChip* chip : form().chips()) {
            const QString name = chip->nameLabel()->text();
            const QString shown = chip->nameLabel()->shownText();
            SCOPED_TRACE(shown.toStdString());
            if (*cut++) {
                // Enough of the name's beginning and end to recognise it, an ellipsis between them.
                const qsizetype ellipsis = shown.indexOf(QChar(0x2026));
                ASSERT_GE(ellipsis, 8);
                EXPECT_GE(shown.size() - ellipsis - 1, 8);
                EXPECT_TRUE(name.startsWith(shown.left(ellipsis)));
                EXPECT_TRUE(name.endsWith(shown.mid(ellipsis + 1)));
            } else {
                EXPECT_EQ(shown, name);
            }
            // Beside the add-file button, inside the card, clear of the other chips.
            const QRect inCard(chip->mapTo(card, QPoint(0, 0)), chip->size());
            EXPECT_GT(inCard.left(), addFileRight);
            EXPECT_TRUE(card->rect().contains(inCard));
            for (const QRect& other : placed)
                EXPECT_FALSE(other.intersects(inCard));
            placed.push_back(inCard);
        }
    }
}

TEST_F(TicketPages, TheDetailsLineNamesTheSystemAsItNamesItself)
{
    harness.system.hostName = QStringLiteral("Reception PC");
    harness.system.name = QStringLiteral("Ubuntu 22.04");
    // 3 days and 5 hours in seconds, shown as "up 3 days 5 h".
    harness.system.uptime = 3 * 86400 + 5 * 3600;
    show(Screen::ticket);
    EXPECT_EQ(form().alsoAttachLabel()->text(),
              QStringLiteral("We also attach: Reception PC · Ubuntu 22.04 · up 3 days 5 h · LAN IP"));

    // Longer names than one line holds: all of it is shown, on as many lines as it takes.
    harness.system.hostName = QStringLiteral("Reception desk, second floor");
    harness.system.name = QStringLiteral("Debian GNU/Linux 12");
    settle();
    TextLabel* line = form().alsoAttachLabel();
    EXPECT_FALSE(line->isElided());
    EXPECT_GE(line->height(), line->heightForWidth(line->width()));
    EXPECT_GT(line->height(), QFontMetrics(line->textFont()).height());
}

TEST_F(TicketPages, WhileBusyOnlyTheSendButtonIsDisabled)
{
    // Two files, so that a chip and its remove button exist for the busy checks.
    model.tAttachments = files({"a.txt", "b.txt"});
    show(Screen::ticket);
    EXPECT_EQ(form().sendButton()->title(), QStringLiteral("Send to your IT team"));
    model.busy = true;
    model.errorText = QStringLiteral("Tell us what is happening first.");
    settle();
    EXPECT_EQ(form().sendButton()->title(), QStringLiteral("Sending…"));
    EXPECT_FALSE(form().sendButton()->isEnabled());
    EXPECT_EQ(form().errorLine()->text(), QStringLiteral("Tell us what is happening first."));
    EXPECT_TRUE(form().errorLine()->isVisible());
    // While busy, everything except Send stays enabled, including Back and a chip's remove button.
    const QWidget* stillUsable[] = {form().nameField(), form().emailField(), form().subjectField(), form().bodyEditor(),
                                    form().errorEditor(), form().severityPicker(), form().areaPicker(),
                                    form().screenshotBox(), form().addFileButton(), form().backButton(),
                                    form().chips()[0]->removeButton()};
    for (const QWidget* widget : stillUsable)
        EXPECT_TRUE(widget->isEnabled()) << widget->metaObject()->className();

    // Remove still works while busy, and Back goes home without clearing what was typed.
    click(form().chips()[0]->removeButton());
    EXPECT_EQ(model.tAttachments->size(), 1u);
    model.tSubject = QStringLiteral("kept");
    click(form().backButton());
    EXPECT_EQ(model.screen.get(), Screen::home);
    EXPECT_EQ(model.tSubject.get(), QStringLiteral("kept"));
}

TEST_F(TicketPages, SendAsksTheModel)
{
    show(Screen::ticket);
    // All fields are empty, so the model's own check sets the error text.
    click(form().sendButton());
    // Nothing typed: the model's own check answers.
    EXPECT_EQ(model.errorText.get(), QStringLiteral("Tell us what is happening first."));
}

TEST_F(TicketPages, ConfirmationTexts)
{
    // An empty number drops out of the title and an empty email becomes "your email", while a
    // blank string of spaces is used as given. The second check line depends on whether the
    // screenshot was included.
    const struct {
        const char* number;
        const char* email;
        bool shot;
        const char* title;
        const char* mailedTo;
        const char* second;
    } cases[] = {
        {"T-77", "sam@example.com", true, "Ticket T-77 opened", "sam@example.com", "Screenshot and device details attached"},
        {"", "", false, "Ticket opened", "your email", "Device details attached"},
        {" ", " ", true, "Ticket   opened", " ", "Screenshot and device details attached"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        model.tResultNo = QString::fromUtf8(c.number);
        model.tEmail = QString::fromUtf8(c.email);
        model.tIncludeShot = c.shot;
        show(Screen::ticketDone);
        EXPECT_EQ(done().titleLabel()->text(), QString::fromUtf8(c.title));
        EXPECT_EQ(done().explanationLabel()->text(),
                  QStringLiteral("Your IT team has it, with this computer's details. A confirmation is on its way to ")
                      + QString::fromUtf8(c.mailedTo) + QStringLiteral("; reply to that email to add anything."));
        // The checks card has three lines, and only the middle one changes with tIncludeShot.
        EXPECT_EQ(done().checksCard()->lines(),
                  (QStringList{QStringLiteral("Sent to your IT team"), QString::fromUtf8(c.second),
                               QStringLiteral("Need us on your screen? Use Get help now")}));
    }
}

TEST_F(TicketPages, ViewTicketOpensOnlyWebLinks)
{
    // Only http and https links, in any letter case, are opened. An empty link hides View ticket,
    // and any other link shows the button but opens nothing when it is clicked.
    const struct {
        const char* link;
        bool shown;
        bool opened;
    } cases[] = {
        {"", false, false},
        {"https://help.example.com/t/77", true, true},
        {"HTTP://help.example.com/t/77", true, true},
        {"file:///etc/passwd", true, false},
        {"mailto:it@example.com", true, false},
        {"javascript:alert(1)", true, false},
        {"not a link", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        // Cleared in every case, so the count covers only this case's click.
        links.opened.clear();
        model.tResultURL = QString::fromUtf8(c.link);
        show(Screen::ticketDone);
        EXPECT_EQ(done().viewButton()->isVisible(), c.shown);
        if (c.shown)
            click(done().viewButton());
        EXPECT_EQ(links.opened.size(), c.opened ? 1u : 0u);
    }
    // Without "View ticket", "Done" fills the row; it goes home.
    model.tResultURL = QString();
    show(Screen::ticketDone);
    // Without View ticket, Done spans the row: wider than the popover width minus 18 on each side
    // and 2 more.
    EXPECT_GT(done().doneButton()->width(), Orvy::width - 2 * 18 - 2);
    click(done().doneButton());
    EXPECT_EQ(model.screen.get(), Screen::home);
}

} // namespace
