// The design system, for review beside the pages: the palette, the type, the backgrounds and every
// shared control in its states. Each sheet is a page of the popover's width.
#include "ScreenStates.h"

#include "ui/design/Backgrounds.h"
#include "ui/design/Badges.h"
#include "ui/design/Brand.h"
#include "ui/design/Buttons.h"
#include "ui/design/Card.h"
#include "ui/design/Controls.h"
#include "ui/design/Inputs.h"
#include "ui/design/Layout.h"
#include "ui/design/LightSweep.h"
#include "ui/design/Orvy.h"
#include "ui/design/OrvyFonts.h"
#include "ui/design/OrvySymbols.h"
#include "ui/design/PlainButton.h"
#include "ui/design/Shapes.h"
#include "ui/design/Spinner.h"
#include "ui/design/SymbolIcon.h"

#include <QApplication>
#include <QBoxLayout>
#include <QGridLayout>
#include <QPainter>

#include <functional>

namespace {

// A fixed-size widget that paints with a function, for swatches and background samples.
class Canvas : public QWidget {
public:
    // Takes the paint function by value and moves it in; the fixed size keeps layouts from
    // stretching or shrinking the sample.
    Canvas(QSize size, std::function<void(QPainter&, const QRectF&)> paint)
        : paint_(std::move(paint))
    {
        setFixedSize(size);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // A fresh antialiased painter on every paint event; the function gets the whole widget
        // rect as a QRectF, so samples follow the size given to the constructor.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paint_(painter, QRectF(rect()));
    }

private:
    std::function<void(QPainter&, const QRectF&)> paint_;
};

// Section heading for each sample; the label has no parent until it is added to a layout, which
// reparents it to the page.
TextLabel* caption(const QString& text)
{
    auto* label = new TextLabel(text, OrvyFonts::system(11, QFont::DemiBold));
    label->setColor(Orvy::tileLabel);
    return label;
}

// A page of the popover's width with the popover's default text colour (the gallery renders it on white).
struct Page : QWidget {
    // Created with the page as parent, so it becomes the page's layout. Members initialise before
    // the constructor body runs, so the body can already set its margins.
    QVBoxLayout* column = new QVBoxLayout(this);
    explicit Page(int margin = 18)
    {
        QPalette colours = palette();
        colours.setColor(QPalette::WindowText, Orvy::cardText);
        setPalette(colours);
        // Only the width is fixed; laidOut sets the height from it.
        setFixedWidth(Orvy::width);
        column->setContentsMargins(margin, 16, margin, 16);
        column->setSpacing(10);
    }
};

// Palette sheet: one cell per Orvy::palette() entry, holding a swatch, its name and its hex value,
// four cells to a row.
std::unique_ptr<QWidget> tokens()
{
    auto sheet = std::make_unique<Page>(14);
    Page& page = *sheet;
    auto* grid = new QGridLayout;
    grid->setSpacing(6);
    int index = 0;
    for (const auto& entry : Orvy::palette()) {
        auto* cell = new QVBoxLayout;
        cell->setSpacing(2);
        const QColor color = entry.color;
        // The colour is captured by value because the swatch paints later, after the loop variable
        // is gone.
        cell->addWidget(new Canvas(QSize(78, 34), [color](QPainter& p, const QRectF& r) {
            Shapes::fillRounded(p, r, 8, color);
            Shapes::strokeRoundedInside(p, r, 8, Orvy::line, 1);
        }));
        cell->addWidget(caption(QString::fromLatin1(entry.name)));
        // QColor::name() gives #rrggbb, upper-cased here.
        auto* hex = new TextLabel(color.name().toUpper(), OrvyFonts::mono(9));
        hex->setColor(Orvy::body);
        cell->addWidget(hex);
        // Row and column come from the running index: the sixth entry, index 5, lands at row 1,
        // column 1.
        grid->addLayout(cell, index / 4, index % 4);
        ++index;
    }
    // The heading is added before the grid so it sits above it.
    page.column->addWidget(caption(QStringLiteral("Orvy palette, width %1").arg(Orvy::width)));
    page.column->addLayout(grid);
    return sheet;
}

// Type sheet: the wordmark on the masthead background, the system font at a range of sizes and
// weights, one monospaced sample and every symbol by name.
std::unique_ptr<QWidget> type()
{
    auto sheet = std::make_unique<Page>();
    Page& page = *sheet;
    auto* masthead = new Canvas(QSize(336, 60), [](QPainter& p, const QRectF& r) { MastheadBackground::paint(p, r); });
    // The layout is set on the masthead canvas, so the wordmark is a child painted over the
    // background.
    auto* wordmarkRow = new QHBoxLayout(masthead);
    wordmarkRow->setContentsMargins(14, 0, 0, 0);
    wordmarkRow->addWidget(new OrvyWordmark(QStringLiteral("HELP")));
    wordmarkRow->addStretch();
    page.column->addWidget(caption(QStringLiteral("Wordmark (brand faces or their fallbacks)")));
    page.column->addWidget(masthead);
    page.column->addWidget(caption(QStringLiteral("System font, Inter")));
    // qreal sizes let half points through, e.g. 15.5.
    const std::pair<qreal, QFont::Weight> samples[] = {
        {16, QFont::Bold}, {15.5, QFont::DemiBold}, {14, QFont::Bold}, {13.5, QFont::Bold}, {13, QFont::DemiBold},
        {12.5, QFont::Normal}, {11.5, QFont::DemiBold}, {10.5, QFont::DemiBold}, {9, QFont::Normal},
    };
    for (const auto& [size, weight] : samples)
        page.column->addWidget(new TextLabel(QStringLiteral("%1 pt, weight %2: Get help now").arg(size).arg(int(weight)),
                                             OrvyFonts::system(size, weight)));
    page.column->addWidget(caption(QStringLiteral("Monospace, DejaVu")));
    page.column->addWidget(new TextLabel(QStringLiteral("01:23:45  482913"), OrvyFonts::mono(17, QFont::Bold)));
    page.column->addWidget(caption(QStringLiteral("Symbols, Material Icons by ligature")));
    auto* symbols = new QGridLayout;
    symbols->setHorizontalSpacing(8);
    symbols->setVerticalSpacing(4);
    int index = 0;
    // Only the name is used; SymbolIcon is given the name, not the ligature.
    for (const auto& [name, ligature] : OrvySymbols::table()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        row->addWidget(new SymbolIcon(QString::fromLatin1(name), 17, Orvy::teal, 20));
        row->addWidget(caption(QString::fromLatin1(name)), 1);
        // Two columns: index 3 goes to row 1, column 1.
        symbols->addLayout(row, index / 2, index % 2);
        ++index;
    }
    page.column->addLayout(symbols);
    return sheet;
}

// Background sheet: each sample is a caption followed by a canvas of the given size that paints
// that background.
std::unique_ptr<QWidget> backgrounds()
{
    auto sheet = std::make_unique<Page>();
    Page& page = *sheet;
    // Captures page by reference; it is only called inside this function, while the sheet is
    // alive.
    const auto sample = [&](const QString& name, QSize size, std::function<void(QPainter&, const QRectF&)> paint) {
        page.column->addWidget(caption(name));
        page.column->addWidget(new Canvas(size, std::move(paint)));
    };
    sample(QStringLiteral("MastheadBackground"), QSize(336, 76),
           [](QPainter& p, const QRectF& r) { MastheadBackground::paint(p, r); });
    sample(QStringLiteral("TileGlowBackground, clipped to radius 12"), QSize(160, 90), [](QPainter& p, const QRectF& r) {
        // Clipping first makes the background's corners follow the rounded rect of radius 12.
        p.setClipPath(Shapes::roundedRect(r, 12));
        TileGlowBackground::paint(p, r);
    });
    sample(QStringLiteral("GlowBackground with the light sweep at 75 % of its run"), QSize(336, 64),
           [](QPainter& p, const QRectF& r) {
               p.setClipPath(Shapes::roundedRect(r, 12));
               GlowBackground::paint(p, r);
               // 7 × (0.55 + 0.45 × 0.75) = 7 × 0.8875 = 6.2125, three quarters of the way from
               // 0.55 × 7 = 3.85 to 7.
               LightSweep::paintFrame(p, LightSweep::frameAt(7 * (0.55 + 0.45 * 0.75), r.size()));
               // The outline is stroked last so the sweep cannot paint over it.
               Shapes::strokeRoundedInside(p, r, 12, Orvy::ctaAmber, 1.5);
           });
    sample(QStringLiteral("EllipseGlow, mint, centre (0.5, 0.5), rx 0.5, ry 0.5, fade 1"), QSize(336, 80),
           [](QPainter& p, const QRectF& r) {
               // The ink fill is the ground the glow is painted on.
               p.fillRect(r, Orvy::ink);
               EllipseGlow{Orvy::mint, 1.0, {0.5, 0.5}, 0.5, 0.5, 1.0}.paint(p, r);
           });
    sample(QStringLiteral("OrvyMark"), QSize(44, 44), [](QPainter& p, const QRectF& r) {
        p.setClipPath(Shapes::roundedRect(r, 11));
        // The icon is drawn 5 px past every edge (44 + 2 × 5 = 54), so the rounded clip trims its
        // outer border; the pixmap is asked for at 128 × 128 with device ratio 2.
        p.drawPixmap(QRect(-5, -5, 54, 54), OrvyMark::icon().pixmap(QSize(128, 128), 2));
    });
    return sheet;
}

// Controls sheet: buttons enabled and disabled, labels and checks, stats, pills, tiles, small
// actions and ticket rows, each group under its caption.
std::unique_ptr<QWidget> controls()
{
    auto sheet = std::make_unique<Page>();
    Page& page = *sheet;
    page.column->addWidget(caption(QStringLiteral("PrimaryButton and SecondaryButton")));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addWidget(new SecondaryButton(QStringLiteral("Back")));
    buttons->addWidget(new PrimaryButton(QStringLiteral("Restart now")));
    page.column->addLayout(buttons);
    auto* busy = new QHBoxLayout;
    busy->setSpacing(10);
    busy->addWidget(new SecondaryButton(QStringLiteral("Not now")));
    auto* disabled = new PrimaryButton(QStringLiteral("Asking…"));
    // Disabled beside an enabled SecondaryButton, so both looks show in one row.
    disabled->setEnabled(false);
    busy->addWidget(disabled);
    page.column->addLayout(busy);

    page.column->addWidget(caption(QStringLiteral("FieldLabel, Check")));
    page.column->addWidget(new FieldLabel(QStringLiteral("Subject")));
    page.column->addWidget(new Check(QStringLiteral("Your IT team is asked straight away")));
    page.column->addWidget(new Check(QStringLiteral("When your work sign-in asks for your password or a code, use this one")));

    page.column->addWidget(caption(QStringLiteral("Stat: plain, monospaced, long value shrinking")));
    auto* stats = new QHBoxLayout;
    stats->setSpacing(8);
    stats->addWidget(new Stat(QStringLiteral("Time left"), QStringLiteral("42:17"), true));
    stats->addWidget(new Stat(QStringLiteral("Engineer"), QStringLiteral("Sam Rivera"), false));
    stats->addWidget(new Stat(QStringLiteral("Network"), QStringLiteral("Office-5G-Extended-Guest"), false));
    page.column->addLayout(stats);

    page.column->addWidget(caption(QStringLiteral("Pill on the masthead: good, warn, bad")));
    auto* strip = new Canvas(QSize(336, 44), [](QPainter& p, const QRectF& r) { MastheadBackground::paint(p, r); });
    // As on the type sheet, the pills are children of the painted strip; the stretch after them
    // keeps them at the left.
    auto* pills = new QHBoxLayout(strip);
    pills->setContentsMargins(12, 0, 12, 0);
    pills->addWidget(new Pill(QStringLiteral("Ready"), Pill::Level::good));
    pills->addWidget(new Pill(QStringLiteral("Live"), Pill::Level::warn));
    pills->addWidget(new Pill(QStringLiteral("Offline"), Pill::Level::bad));
    pills->addStretch();
    page.column->addWidget(strip);

    page.column->addWidget(caption(QStringLiteral("Tile: plain, warning with bar, detail coloured, minimum bar")));
    auto* tiles = new QGridLayout;
    tiles->setSpacing(10);
    tiles->addWidget(new Tile(QStringLiteral("This computer"), QStringLiteral("Studio PC"), QStringLiteral("Debian GNU/Linux 12")), 0, 0,
                     Qt::AlignTop);
    tiles->addWidget(new Tile(QStringLiteral("Up for"), QStringLiteral("12 days"), QStringLiteral("Restart now ›"),
                              Orvy::ctaAmberText, std::nullopt, true),
                     0, 1, Qt::AlignTop);
    tiles->addWidget(new Tile(QStringLiteral("Storage"), QStringLiteral("38 GB free"), QStringLiteral("of 500 GB"),
                              Orvy::tileLabel, 0.92, true),
                     1, 0, Qt::AlignTop);
    tiles->addWidget(new Tile(QStringLiteral("Storage"), QStringLiteral("212 GB free"), QString(), Orvy::tileLabel, 0.0),
                     1, 1, Qt::AlignTop);
    page.column->addLayout(tiles);

    page.column->addWidget(caption(QStringLiteral("SmallAction")));
    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addWidget(new SmallAction(QStringLiteral("ticket"), QStringLiteral("Open a ticket")));
    actions->addWidget(new SmallAction(QStringLiteral("envelope"), QStringLiteral("Email")));
    actions->addWidget(new SmallAction(QStringLiteral("phone"), QStringLiteral("Call")));
    page.column->addLayout(actions);

    page.column->addWidget(caption(QStringLiteral("TicketRow: plain, selected, dashed, selected and dashed")));
    // The two flags run through all four combinations, in the caption's order.
    page.column->addWidget(new TicketRow(QStringLiteral("Printer on floor 2"), QStringLiteral("Ticket 4812 · Open"), false, false));
    page.column->addWidget(new TicketRow(QStringLiteral("VPN drops at home"), QStringLiteral("Ticket 4790 · Waiting"), true, false));
    page.column->addWidget(new TicketRow(QStringLiteral("Something new"), QStringLiteral("Start a new request"), false, true));
    page.column->addWidget(new TicketRow(QStringLiteral("Something new"), QStringLiteral("Start a new request"), true, true));
    return sheet;
}

// Inputs sheet. Unlike the others, it shows and activates itself so that a field can hold the
// focus when it is rendered.
std::unique_ptr<QWidget> inputs()
{
    auto sheet = std::make_unique<Page>();
    Page& page = *sheet;
    page.column->addWidget(caption(QStringLiteral("TextField: placeholder, filled, with keyboard focus")));
    page.column->addWidget(new TextField(QStringLiteral("e.g. it started again this morning after a restart")));
    auto* filled = new TextField;
    filled->setText(QStringLiteral("Alex Example"));
    page.column->addWidget(filled);
    auto* focused = new TextField;
    focused->setText(QStringLiteral("alex@example.org"));
    page.column->addWidget(focused);
    page.column->addWidget(caption(QStringLiteral("TextEditor, 64 pt; monospaced, 40 pt")));
    auto* body = new TextEditor(OrvyFonts::system(12.5), 64);
    body->editor()->setPlainText(QStringLiteral("Outlook asks for my password every few minutes since this morning."));
    page.column->addWidget(body);
    auto* error = new TextEditor(OrvyFonts::mono(11.5), 40);
    error->editor()->setPlainText(QStringLiteral("Error 0x80070005: access denied"));
    page.column->addWidget(error);
    page.column->addWidget(caption(QStringLiteral("Picker, CheckBox off and on")));
    auto* pickers = Layout::row(8);
    auto* severity = new Picker;
    severity->addItems({QStringLiteral("4 - Minor"), QStringLiteral("1 - Critical")});
    auto* area = new Picker;
    area->addItems({QStringLiteral("Mac & Hardware")});
    pickers->addWidget(severity);
    pickers->addWidget(area);
    page.column->addLayout(pickers);
    page.column->addWidget(new CheckBox(QStringLiteral("Include a screenshot of my screen"), OrvyFonts::system(12.5)));
    auto* on = new CheckBox(QStringLiteral("Include a screenshot of my screen"), OrvyFonts::system(12.5));
    on->setChecked(true);
    page.column->addWidget(on);
    page.column->addWidget(caption(QStringLiteral("SelectableText: fits; shrunk; cut at 60 %")));
    // Three codes of growing length, each on a label with a minimum scale of 0.6, for the
    // caption's three cases.
    for (const QString& code : {QStringLiteral("482 913"), QStringLiteral("4829-1377-0051-6620-9914-2207-33"),
                                QStringLiteral("4829-1377-0051-6620-9914-2207-3318-0042-7781-5")}) {
        auto* text = new SelectableText(OrvyFonts::mono(22, QFont::Bold));
        text->setMinimumScale(0.6);
        text->setAlignment(Qt::AlignHCenter);
        text->setText(code);
        page.column->addWidget(text);
    }
    // Shown and active, so that the focused field draws its ring.
    page.setAttribute(Qt::WA_DontShowOnScreen);
    // WA_DontShowOnScreen lets show() create the window without it appearing. Activation comes
    // before setFocus so that the field's focus is the active window's focus.
    page.show();
    page.activateWindow();
    QApplication::setActiveWindow(&page);
    focused->setFocus();
    return sheet;
}

// Cards and badges sheet: cream cards at two outline opacities, icon and avatar badges, a spinner,
// the end-session buttons, text links and an error line.
std::unique_ptr<QWidget> cardsAndBadges()
{
    auto sheet = std::make_unique<Page>();
    Page& page = *sheet;
    page.column->addWidget(caption(QStringLiteral("ChecksCard; cream cards, outline 100 % and 60 %")));
    page.column->addWidget(new ChecksCard({QStringLiteral("Encrypted end-to-end"),
                                           QStringLiteral("Access expires on its own after 1 hour")}));
    auto* ticket = Layout::row(10);
    ticket->addWidget(new SymbolIcon(QStringLiteral("ticket"), 13, Orvy::amberDark));
    ticket->addWidget(new TextLabel(QStringLiteral("Continuing ticket T-1042"), OrvyFonts::system(12.5, QFont::Bold)), 1);
    ticket->addWidget(new TextLinkButton(QStringLiteral("Change"), OrvyFonts::system(12, QFont::DemiBold), Orvy::amberDark));
    page.column->addWidget(new Card(Card::Look::cream, ticket, Layout::padding(10, 13, 10, 13)));
    auto* vault = Layout::column(0);
    vault->addWidget(new TextLabel(QStringLiteral("Your Orvy Vault is ready, Alex"), OrvyFonts::system(16, QFont::Bold)));
    // setOutlineOpacity(0.6) gives the caption's 60 % outline; the first card keeps the default.
    auto* faint = new Card(Card::Look::cream, vault, Layout::padding(14, 14, 12, 14));
    faint->setOutlineOpacity(0.6);
    page.column->addWidget(faint);

    page.column->addWidget(caption(QStringLiteral("IconBadge; AvatarBadge: picture, fallback, viewing; Spinner")));
    auto* badges = Layout::row(12);
    badges->addWidget(new IconBadge(QStringLiteral("display")));
    badges->addWidget(new IconBadge(QStringLiteral("checkmark.seal.fill"), 22));
    auto* picture = new AvatarBadge;
    QImage face(92, 92, QImage::Format_RGB32);
    {
        QPainter p(&face);
        p.fillRect(face.rect(), Orvy::amberDark);
        p.setBrush(Orvy::cream);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(26, 16, 40, 40));
        p.drawEllipse(QRectF(10, 60, 72, 60));
    }
    picture->setImage(face);
    badges->addWidget(picture);
    // An AvatarBadge with no image is the caption's fallback case.
    badges->addWidget(new AvatarBadge);
    auto* viewing = new AvatarBadge;
    viewing->setFallback({QStringLiteral("eye.fill"), Qt::white, 1.0});
    badges->addWidget(viewing);
    badges->addWidget(new Spinner, 0, Qt::AlignVCenter);
    badges->addStretch();
    page.column->addLayout(badges);

    page.column->addWidget(caption(QStringLiteral("RedOutlineButton, text links, error line")));
    auto* end = Layout::row(10);
    end->addWidget(new SecondaryButton(QStringLiteral("Hide")));
    end->addWidget(new RedOutlineButton(QStringLiteral("End session")));
    page.column->addLayout(end);
    auto* links = Layout::row(16);
    auto* copy = new TextLinkButton(QStringLiteral("Copy"), OrvyFonts::system(13, QFont::DemiBold), Orvy::teal);
    copy->setSymbol(QStringLiteral("doc.on.doc"), 13);
    links->addWidget(copy);
    auto* attach = new TextLinkButton(QStringLiteral("Add a file…"), OrvyFonts::system(12, QFont::DemiBold), Orvy::amberDark);
    attach->setSymbol(QStringLiteral("paperclip"), 12);
    links->addWidget(attach);
    // Same link as `attach` but disabled, for the disabled look.
    auto* disabled = new TextLinkButton(QStringLiteral("Add another…"), OrvyFonts::system(12, QFont::DemiBold), Orvy::amberDark);
    disabled->setSymbol(QStringLiteral("paperclip"), 12);
    disabled->setEnabled(false);
    links->addWidget(disabled);
    links->addStretch();
    page.column->addLayout(links);
    auto* error = new ErrorLine;
    error->setMessage(QStringLiteral("Couldn't reach your IT team. Check your connection and try again."));
    page.column->addWidget(error);
    return sheet;
}

// The sheet `make` builds, laid out at the popover's width and the height that width needs, as the
// popover's pages are.
// The request's two buttons, a link and a tile that is a button as the keyboard reaches them; which one has the
// focus is the state's.
std::unique_ptr<QWidget> focusSheet()
{
    // focused() finds the control by title(), so each focus state's title must match one of the
    // controls built here.
    auto sheet = std::make_unique<Page>();
    Page& page = *sheet;
    page.column->addWidget(caption(QStringLiteral("The control with the keyboard focus is marked")));
    // A button whose face is a child widget from edge to edge, as the home page's uptime tile.
    auto* tileFace = Layout::column(0);
    tileFace->addWidget(new Tile(QStringLiteral("Up for"), QStringLiteral("12 days"), QStringLiteral("Restart now ›"),
                                 Orvy::amberDark));
    // setTitle gives the tile button the title the focus-on-tile state looks for; its face is the
    // tile built just above.
    auto* tileButton = new FaceButton(tileFace, {}, 12, {});
    tileButton->setTitle(QStringLiteral("Up for"));
    auto* tileRow = new QHBoxLayout;
    tileRow->addWidget(tileButton, 1);
    // An equal stretch after the button keeps it to about half the row.
    tileRow->addStretch(1);
    page.column->addLayout(tileRow);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addWidget(new SecondaryButton(QStringLiteral("Not now")));
    buttons->addWidget(new PrimaryButton(QStringLiteral("Allow")));
    page.column->addLayout(buttons);
    auto* links = new QHBoxLayout;
    links->addWidget(
        new TextLinkButton(QStringLiteral("Change"), OrvyFonts::system(12, QFont::DemiBold), Orvy::amberDark));
    links->addStretch();
    page.column->addLayout(links);
    return sheet;
}

std::function<std::unique_ptr<QWidget>(GalleryModel&)> laidOut(std::unique_ptr<QWidget> (*make)())
{
    // The model is ignored: design sheets depend on nothing a state sets.
    return [make](GalleryModel&) {
        std::unique_ptr<QWidget> made = make();
        // Shown off screen so that layout and polish run as they would for a real window.
        made->setAttribute(Qt::WA_DontShowOnScreen);
        made->show();
        // Each round flushes pending layout requests, activates the layout, resizes to the
        // popover's width and the height that width needs, then delivers the events the resize
        // posted. Text whose size changes once the width is applied is picked up by a later round.
        // Three is a fixed count, not a check that the height has settled.
        for (int round = 0; round < 3; ++round) {
            QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            made->layout()->activate();
            made->resize(Orvy::width, made->heightForWidth(Orvy::width));
            QApplication::sendPostedEvents();
        }
        return made;
    };
}

// The sheet `make` gives, active, with the keyboard focus on its button titled `title`, as Tab puts it there.
std::function<std::shared_ptr<QWidget>(GalleryModel&)> focused(
    std::function<std::unique_ptr<QWidget>(GalleryModel&)> make, QString title)
{
    // Wraps a sheet builder: the built sheet becomes the active window, and every PlainButton
    // whose title() equals `title` gets the focus with TabFocusReason, so it is marked as keyboard
    // focus. If several match, the last one keeps the focus; if none matches, the sheet has no
    // focused button.
    return [make, title](GalleryModel& m) {
        std::shared_ptr<QWidget> sheet = make(m);
        QApplication::setActiveWindow(sheet.get());
        for (auto* button : sheet->findChildren<PlainButton*>())
            if (button->title() == title)
                button->setFocus(Qt::TabFocusReason);
        // Delivers the events the focus change posted before the sheet is handed back.
        QApplication::sendPostedEvents();
        return sheet;
    };
}

// The flag exists only so that addStates runs during static initialisation. Every design state has
// an empty prepare, since its sheet reads nothing from the model, and laidOut's unique_ptr
// converts to the shared_ptr the window function returns.
const bool registered = addStates({
    {"design", "tokens", [](GalleryModel&) {}, laidOut(tokens)},
    {"design", "type", [](GalleryModel&) {}, laidOut(type)},
    {"design", "backgrounds", [](GalleryModel&) {}, laidOut(backgrounds)},
    {"design", "controls", [](GalleryModel&) {}, laidOut(controls)},
    {"design", "focus-on-allow", [](GalleryModel&) {}, focused(laidOut(focusSheet), QStringLiteral("Allow"))},
    {"design", "focus-on-not-now", [](GalleryModel&) {}, focused(laidOut(focusSheet), QStringLiteral("Not now"))},
    {"design", "focus-on-link", [](GalleryModel&) {}, focused(laidOut(focusSheet), QStringLiteral("Change"))},
    {"design", "focus-on-tile", [](GalleryModel&) {}, focused(laidOut(focusSheet), QStringLiteral("Up for"))},
    {"design", "inputs", [](GalleryModel&) {}, laidOut(inputs)},
    {"design", "cards", [](GalleryModel&) {}, laidOut(cardsAndBadges)},
});

} // namespace
