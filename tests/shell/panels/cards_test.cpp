// The note card and the show-me card: what they show for the model's note and offer, and their buttons.
#include "PanelHarness.h"
#include "UiTest.h"
#include "shell/panels/NoteCards.h"
#include "shell/panels/ShowMeQR.h"
#include "ui/design/FilledButton.h"
#include "ui/design/SymbolIcon.h"
#include "ui/design/TextLabel.h"

#include <QBuffer>
#include <QTest>

namespace {

// Encodes a solid-colour PNG of `size` as base64 text. The picture cases use it for a real image
// and for one whose dimensions are too large, so the only difference between those two cases is
// the size.
QString pngBase64(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    // The buffer has to be open for writing before QImage::save, which writes the PNG bytes into
    // `png` through it.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(png.toBase64());
}

// Each test gets a fresh harness whose model already has a support configuration. The cards then
// read their note or offer from the model's session or showme fields, which each case sets.
struct CardTest : ::testing::Test {
    PanelHarness h;

    CardTest()
    {
        SupportConfig config;
        config.device_id = QStringLiteral("dev-1");
        config.support_token = QStringLiteral("tok");
        config.base_url = QStringLiteral("http://127.0.0.1:9/");
        h.model.config = config;
    }
    // Replaces the whole session with an active one carrying `note`, so a case never inherits
    // anything from the previous case's session.
    void setNote(const NoteInfo& note)
    {
        SessionInfo session;
        session.status = QStringLiteral("active");
        session.note = note;
        h.model.session = session;
    }
    static NoteInfo noteBy(std::optional<QString> by)
    {
        NoteInfo note;
        note.text = QStringLiteral("Printer fixed");
        note.by = by;
        return note;
    }
    // isVisibleTo the top-level window looks only at the widget's own and its ancestors'
    // visibility flags. It therefore works though the card is never shown on screen.
    static bool shown(QWidget* widget) { return widget->isVisibleTo(widget->window()); }
};

TEST_F(CardTest, NoteNamesItsWriterOrTheTeam)
{
    // An absent writer and an empty one both fall back to the team heading with "Y" as initial. A
    // given name appears as written, and its first letter, upper-cased, is the initial: "dana"
    // gives "D", and "Émile Roy" gives the accented "É".
    const struct {
        std::optional<QString> by;
        QString heading;
        QString initial;
    } cases[] = {
        { std::nullopt, QStringLiteral("Note from your IT team"), QStringLiteral("Y") },
        { QString(), QStringLiteral("Note from your IT team"), QStringLiteral("Y") },
        { QStringLiteral("dana"), QStringLiteral("Note from dana"), QStringLiteral("D") },
        { QStringLiteral("Émile Roy"), QStringLiteral("Note from Émile Roy"), QStringLiteral("É") },
    };
    for (const auto& c : cases) {
        setNote(noteBy(c.by));
        // The card is built after the note is set and checked straight away, so it must take
        // everything it shows from the model at construction.
        StickyNoteView card(h.model, h.services);
        EXPECT_EQ(card.heading()->text(), c.heading);
        EXPECT_EQ(card.initial(), c.initial);
        EXPECT_EQ(card.text()->text(), QStringLiteral("Printer fixed"));
    }
}

TEST_F(CardTest, NoteHeadingOfALongNameWraps)
{
    setNote(noteBy(QStringLiteral("Dana Kim-Oyelaran, Northern Region Field Service Desk")));
    StickyNoteView card(h.model, h.services);
    // Laying out at StickyNoteView::width gives the heading a real width, so whether it wraps can
    // be measured.
    orvyui::layOut(card, StickyNoteView::width);
    TextLabel* heading = card.heading();
    EXPECT_FALSE(heading->isElided());
    EXPECT_GE(heading->height(), heading->heightForWidth(heading->width()));
    // A height above one and a half line heights means the heading runs to at least two lines
    // instead of being cut to one.
    EXPECT_GT(heading->height(), 1.5 * QFontMetricsF(heading->textFont()).height());
    // The wrapped heading must end above where the note text begins, so its extra lines push the
    // text down rather than overlap it.
    EXPECT_LT(heading->geometry().bottom(), card.text()->geometry().top());
}

TEST_F(CardTest, NotePictureOnlyFromStrictBase64OfAnImageWithinLimits)
{
    const QString valid = pngBase64({ 40, 40 });
    // Only a valid PNG within the size limit gives a picture. A truncated payload, a character
    // outside the base64 alphabet, a line break, base64 of text that is not an image, and a 2000
    // by 10 image all leave the initial letter in place.
    const struct {
        const char* what;
        std::optional<QString> b64;
        bool picture;
    } cases[] = {
        { "valid PNG", valid, true },
        { "absent", std::nullopt, false },
        { "damaged bytes", valid.left(valid.size() / 2) + QStringLiteral("AAAA"), false },
        { "outside the alphabet", valid.left(20) + QStringLiteral("*") + valid.mid(20), false },
        { "line breaks", valid.left(40) + QStringLiteral("\n") + valid.mid(40), false },
        { "not an image", QString::fromLatin1(QByteArray("hello world").toBase64()), false },
        { "too large", pngBase64({ 2000, 10 }), false },
    };
    for (const auto& c : cases) {
        NoteInfo note = noteBy(QStringLiteral("Dana"));
        note.avatar_b64 = c.b64;
        setNote(note);
        StickyNoteView card(h.model, h.services);
        // The card reports no initial exactly when a picture took the letter's place, so `picture`
        // is compared with the absence of initial().
        EXPECT_EQ(!card.initial().has_value(), c.picture) << c.what;
    }
}

TEST_F(CardTest, ViewTicketOnlyForHttpsAndOpensIt)
{
    // Only an address with the lower-case "https" scheme that parses shows the button. Upper-case
    // "HTTPS", "http", file and javascript addresses, an address with a space and a bad percent
    // escape, an empty string and an absent value all hide it.
    const struct {
        std::optional<QString> url;
        bool shown;
    } cases[] = {
        { QStringLiteral("https://help.example/t/42"), true },
        { QStringLiteral("http://help.example/t/42"), false },
        { QStringLiteral("HTTPS://help.example/t/42"), false },
        { QStringLiteral("file:///etc/passwd"), false },
        { QStringLiteral("javascript:alert(1)"), false },
        { QStringLiteral("https://exa mple.com/%zz"), false },
        { QString(), false },
        { std::nullopt, false },
    };
    for (const auto& c : cases) {
        NoteInfo note = noteBy(QStringLiteral("Dana"));
        note.ticket_url = c.url;
        setNote(note);
        StickyNoteView card(h.model, h.services);
        EXPECT_EQ(shown(card.viewTicketButton()), c.shown) << c.url.value_or(QStringLiteral("(none)")).toStdString();
    }

    // The click is tried on a fresh card with a valid address. The harness's links.opened list
    // collects each URL the card asks to open, so exactly one entry is expected.
    NoteInfo note = noteBy(QStringLiteral("Dana"));
    note.ticket_url = QStringLiteral("https://help.example/t/42");
    setNote(note);
    StickyNoteView card(h.model, h.services);
    // layOut gives the button a size and position so that the simulated click lands on it.
    orvyui::layOut(card);
    QTest::mouseClick(card.viewTicketButton(), Qt::LeftButton);
    ASSERT_EQ(h.links.opened.size(), 1u);
    EXPECT_EQ(h.links.opened[0], QUrl(QStringLiteral("https://help.example/t/42")));
}

TEST_F(CardTest, ThanksAcknowledgesTheNoteAtOnce)
{
    setNote(noteBy(QStringLiteral("Dana")));
    StickyNoteView card(h.model, h.services);
    orvyui::layOut(card);
    QTest::mouseClick(card.thanksButton(), Qt::LeftButton);
    // The model may take a moment to record the acknowledgement, so the test polls for up to 5000
    // ms until no note is pending.
    ASSERT_TRUE(orvyui::waitUntil([&] { return !h.model.pendingNote(); }, 5000));
    // lastDismissedNote holds the text of the note that was acknowledged, which identifies which
    // note the click answered.
    EXPECT_EQ(h.model.lastDismissedNote.get(), QStringLiteral("Printer fixed"));
}

TEST_F(CardTest, ShowMeRequestAndActiveStates)
{
    // Sharing happens only when `active` is true; an absent `active` behaves like false. The QR
    // code exists only while not sharing and only when the offer has a phone address.
    const struct {
        const char* what;
        std::optional<bool> active;
        std::optional<QString> by;
        std::optional<QString> phoneUrl;
        bool sharing;
        bool code;
    } cases[] = {
        { "request", false, QStringLiteral("Dana"), QStringLiteral("https://relay.example/p/1"), false, true },
        { "active absent", std::nullopt, std::nullopt, QStringLiteral("https://relay.example/p/1"), false, true },
        { "no phone address", false, QStringLiteral("Dana"), std::nullopt, false, false },
        { "active", true, QStringLiteral("Dana"), QStringLiteral("https://relay.example/p/1"), true, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ShowMeInfo offer;
        offer.token = QStringLiteral("t1");
        offer.by = c.by;
        offer.phone_url = c.phoneUrl;
        offer.active = c.active;
        h.model.showme = offer;
        ShowMeView card(h.model, h.services);
        // An absent `by` falls back to "Your IT team" in both the request sentence and the sharing
        // notice.
        const QString by = c.by.value_or(QStringLiteral("Your IT team"));
        EXPECT_EQ(card.title()->text(), c.sharing ? QStringLiteral("Camera sharing") : QStringLiteral("Show Me request"));
        EXPECT_EQ(card.symbol()->name(), c.sharing ? QStringLiteral("video.fill") : QStringLiteral("camera.viewfinder"));
        EXPECT_EQ(shown(card.notice()), c.sharing);
        EXPECT_EQ(shown(card.stopButton()), c.sharing);
        EXPECT_EQ(shown(card.request()), !c.sharing);
        EXPECT_EQ(shown(card.hint()), !c.sharing);
        EXPECT_EQ(shown(card.dismissButton()), !c.sharing);
        // code() is null when the card made no QR code, so a pointer check stands for whether the
        // code is shown.
        EXPECT_EQ(card.code() != nullptr, c.code);
        if (c.sharing)
            EXPECT_TRUE(card.notice()->text().startsWith(QStringLiteral("You are now sharing your camera with ") + by + QStringLiteral(". ")));
        else
            EXPECT_EQ(card.request()->text(), by + QStringLiteral(" is requesting to see what you're seeing."));
    }
}

TEST_F(CardTest, DismissHidesTheOffer)
{
    ShowMeInfo offer;
    offer.token = QStringLiteral("t1");
    offer.phone_url = QStringLiteral("https://relay.example/p/1");
    h.model.showme = offer;
    ShowMeView card(h.model, h.services);
    orvyui::layOut(card);
    // Dismissing records the offer's token in showmeDismissedToken; the controller tests later
    // compare that token with the offer to decide whether the card goes.
    QTest::mouseClick(card.dismissButton(), Qt::LeftButton);
    EXPECT_EQ(h.model.showmeDismissedToken.get(), QStringLiteral("t1"));
}

TEST(ShowMeQRImage, ModulesWithQuietZoneAtTheScale)
{
    // At scale 8 each module is an 8 by 8 pixel block, so the side must be a multiple of 8.
    const std::optional<QImage> code = ShowMeQR::image(QStringLiteral("https://relay.example/p/1"), 8);
    ASSERT_TRUE(code);
    EXPECT_EQ(code->width(), code->height());
    EXPECT_EQ(code->width() % 8, 0);
    // The quiet zone is white all round; the finder pattern's corner module just inside it is dark.
    const int zone = ShowMeQR::quietZone * 8;
    for (int i = 0; i < code->width(); ++i) {
        EXPECT_EQ(code->pixelColor(i, zone - 1), QColor(Qt::white));
        EXPECT_EQ(code->pixelColor(zone - 1, i), QColor(Qt::white));
    }
    EXPECT_EQ(code->pixelColor(zone, zone), QColor(Qt::black));
    // An empty string yields no image at all rather than an empty code; the default scale is used
    // here.
    EXPECT_FALSE(ShowMeQR::image(QString()));
}

} // namespace
