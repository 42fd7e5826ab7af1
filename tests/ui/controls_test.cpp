/*
 * Checks the popover's design controls on the offscreen QApplication that UiTest.h sets up. Each
 * test builds a widget, gives it a width through layOut, then checks its geometry, its colours
 * through render and pixelAt, or how often its action runs under QTest mouse clicks. ButtonHits
 * runs one click script against five button kinds, each made by its own factory. Tests share no
 * state: each widget lives on the stack or in a unique_ptr and goes away at the end of its test.
 */
#include "UiTest.h"

#include "ui/design/Buttons.h"
#include "ui/design/Controls.h"
#include "ui/design/PageStack.h"
#include "ui/design/TextLabel.h"

#include <QAccessible>
#include <QBoxLayout>
#include <QTest>

#include <cmath>
#include <limits>
#include <memory>

namespace {

using namespace orvyui;

// One parameter of ButtonHits: `name` becomes the test's suffix through the generator at the end
// of INSTANTIATE_TEST_SUITE_P, and `make` returns a new button wired to the given action, which
// the caller then owns.
struct ButtonCase {
    const char* name;
    std::function<PlainButton*(PlainButton::Action)> make;
};

class ButtonHits : public ::testing::TestWithParam<ButtonCase> {};

// The centre runs the action. Points inside the bounding box but outside the rounded corners do
// not. The straight middle of the left edge does. A disabled button ignores even its centre.
TEST_P(ButtonHits, ClickInsideTheRoundedShapeRunsTheActionOnceAndCornersAndDisabledDoNot)
{
    int runs = 0;
    // The button is declared after `runs`, so it is destroyed first and the reference its action
    // captured never outlives the counter.
    std::unique_ptr<PlainButton> button(GetParam().make([&] { ++runs; }));
    // At width 200, a button 40 high (as ButtonSizes finds for two of these kinds) gets its
    // far-corner click at (198, 38).
    layOut(*button, 200);

    QTest::mouseClick(button.get(), Qt::LeftButton, {}, button->rect().center());
    EXPECT_EQ(runs, 1);
    // Just inside the bounding box, outside the rounded corner.
    QTest::mouseClick(button.get(), Qt::LeftButton, {}, QPoint(1, 1));
    QTest::mouseClick(button.get(), Qt::LeftButton, {}, QPoint(button->width() - 2, button->height() - 2));
    EXPECT_EQ(runs, 1);
    // On the edge's middle, where the shape is straight.
    QTest::mouseClick(button.get(), Qt::LeftButton, {}, QPoint(1, button->height() / 2));
    EXPECT_EQ(runs, 2);
    button->setEnabled(false);
    QTest::mouseClick(button.get(), Qt::LeftButton, {}, button->rect().center());
    EXPECT_EQ(runs, 2);
}

// The TicketRow case is neither selected nor dashed; the two bools follow the order used in
// TicketRowColoursFollowSelectionAndDashing.
INSTANTIATE_TEST_SUITE_P(
    Controls, ButtonHits,
    ::testing::Values(
        ButtonCase{"PrimaryButton", [](auto action) { return new PrimaryButton(QStringLiteral("Restart now"), action); }},
        ButtonCase{"RedOutlineButton", [](auto action) { return new RedOutlineButton(QStringLiteral("End session"), action); }},
        ButtonCase{"SecondaryButton", [](auto action) { return new SecondaryButton(QStringLiteral("Later"), action); }},
        ButtonCase{"SmallAction",
                   [](auto action) { return new SmallAction(QStringLiteral("ticket"), QStringLiteral("Open a ticket"), action); }},
        ButtonCase{"TicketRow", [](auto action) {
                       return new TicketRow(QStringLiteral("Printer"), QStringLiteral("Ticket 1"), false, false, action);
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Controls, ClickOnAChildLabelBelongsToTheButton)
{
    int runs = 0;
    SmallAction action(QStringLiteral("envelope"), QStringLiteral("Email"), [&] { ++runs; });
    layOut(action, 110);
    // Mouse events go to the widget under the pointer; the face's labels must not take them.
    const QPoint onTitle = action.titleLabel()->geometry().center();
    // No child claims the point under the title, so QTest delivers the click to the action itself
    // and it counts once.
    EXPECT_EQ(action.childAt(onTitle), nullptr);
    QTest::mouseClick(&action, Qt::LeftButton, {}, onTitle);
    EXPECT_EQ(runs, 1);
}

TEST(Controls, ButtonSizes)
{
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* later = new SecondaryButton(QStringLiteral("Later"));
    auto* restart = new PrimaryButton(QStringLiteral("Restart now"));
    layout->addWidget(later);
    layout->addWidget(restart);
    layOut(row, 336);

    // Later's expected width is its text advance at 13.5 pt DemiBold, rounded up, plus 36; for
    // example a 35.2-point advance gives 36 + 36 = 72.
    const int text = int(std::ceil(QFontMetricsF(OrvyFonts::system(13.5, QFont::DemiBold)).horizontalAdvance("Later")));
    EXPECT_EQ(later->size(), QSize(text + 36, 40));
    // right() is inclusive, so right() + 1 is the first column after Later; the layout's 10-point
    // spacing follows before Restart starts.
    EXPECT_EQ(restart->geometry().left(), later->geometry().right() + 1 + 10);
    // The row is 336 wide, so its last column is 335: Restart stretches to the row's end while
    // Later keeps its hint.
    EXPECT_EQ(restart->geometry().right(), 335);
    EXPECT_EQ(restart->height(), 40);
}

TEST(Controls, PrimaryButtonPaintsWhiteWithAnAmberBorderInsideRoundedCorners)
{
    PrimaryButton button(QStringLiteral("Go"));
    layOut(button, 200);
    const QImage image = render(button);
    // At ratio 2, pixelAt(100, 0.5) reads device pixel (200, 1) on the border line, and (100, 5)
    // reads the white face below it.
    EXPECT_TRUE(sameColor(pixelAt(image, 100, 5), Qt::white));
    EXPECT_TRUE(sameColor(pixelAt(image, 100, 0.5), Orvy::ctaAmber, 12));
    EXPECT_TRUE(sameColor(pixelAt(image, 0.5, 20), Orvy::ctaAmber, 12));
    // render defaults to a transparent background, so the corner outside the rounding keeps alpha
    // 0.
    EXPECT_EQ(pixelAt(image, 0.5, 0.5).alpha(), 0);
}

TEST(Controls, TicketRowColoursFollowSelectionAndDashing)
{
    struct Case {
        bool selected, dashed;
        QColor fill, border, mark;
    };
    // Fill, border and mark depend only on selection; dashing changes the border's pattern, not
    // its colours.
    const Case cases[] = {
        {false, false, Qt::white, Orvy::line, Orvy::line},
        {true, false, Orvy::cream, Orvy::amber, Orvy::ink},
        {false, true, Qt::white, Orvy::line, Orvy::line},
        {true, true, Orvy::cream, Orvy::amber, Orvy::ink},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "selected " << c.selected << " dashed " << c.dashed);
        TicketRow row(QStringLiteral("Printer"), QStringLiteral("Ticket 1"), c.selected, c.dashed);
        layOut(row, 336);
        EXPECT_EQ(row.fillColor(), c.fill);
        EXPECT_EQ(row.borderColor(), c.border);
        EXPECT_EQ(row.markColor(), c.mark);
        const QImage image = render(row);
        EXPECT_TRUE(sameColor(pixelAt(image, 300, row.height() / 2.0), c.fill));
        // Along the top edge a dashed border leaves gaps of the fill colour.
        int gaps = 0;
        // Scans the top border at y = 1 from x = 20 to 300 in half-point steps, 560 samples. A
        // solid border never matches the fill within 10, while a dashed one shows the fill in its
        // gaps.
        for (qreal x = 20; x < 300; x += 0.5)
            gaps += sameColor(pixelAt(image, x, 1), c.fill, 10) ? 1 : 0;
        EXPECT_EQ(gaps > 0, c.dashed);
    }
}

TEST(Controls, TileBarFillIsAtLeastFourPointsAndAtMostTheTrack)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 0, negative, NaN and 0.005 × 200 = 1 all rise to the 4-point minimum; 0.5 gives half the 200
    // track, and 1.0 and 1.5 both stop at the full track.
    const std::pair<double, qreal> cases[] = {{0.0, 4}, {-0.5, 4}, {nan, 4}, {0.005, 4}, {0.5, 100}, {1.0, 200}, {1.5, 200}};
    for (const auto& [bar, width] : cases) {
        SCOPED_TRACE(bar);
        EXPECT_DOUBLE_EQ(Tile::barFillWidth(200, bar), width);
    }
    Tile tile(QStringLiteral("Storage"), QStringLiteral("38 GB free"), QStringLiteral("of 500 GB"), Orvy::tileLabel, 1.5);
    layOut(tile, 160);
    // The fill is 160 − 24 = 136 wide, the tile less the 12-point padding on each side, because
    // the value 1.5 is capped at the track.
    EXPECT_EQ(tile.barFillRect(), QRectF(0, 4, 160 - 24, 5));
}

TEST(Controls, TileShowsDetailAndBarOnlyWhenGiven)
{
    Tile bare(QStringLiteral("Up for"), QStringLiteral("3 days"));
    // A null detail string behaves like no detail at all: same height, and the detail label stays
    // hidden.
    Tile emptyDetail(QStringLiteral("Up for"), QStringLiteral("3 days"), QString());
    Tile full(QStringLiteral("Up for"), QStringLiteral("3 days"), QStringLiteral("No restart needed"), Orvy::tileLabel, 0.3);
    const int bareHeight = layOut(bare, 160).height();
    EXPECT_EQ(layOut(emptyDetail, 160).height(), bareHeight);
    EXPECT_FALSE(emptyDetail.detailLabel()->isVisible());
    EXPECT_FALSE(bare.barTrack()->isVisible());
    EXPECT_TRUE(bare.barFillRect().isEmpty());
    EXPECT_GT(layOut(full, 160).height(), bareHeight);
    EXPECT_TRUE(full.detailLabel()->isVisible());
    EXPECT_TRUE(full.barTrack()->isVisible());
    // Paddings 10 and 12 around the caption, value, detail and track.
    EXPECT_EQ(full.captionLabel()->geometry().topLeft(), QPoint(12, 10));
    // bottom() is inclusive, so bottom() + 1 is the track's lower edge; the 10-point padding below
    // it reaches the tile's height.
    EXPECT_EQ(full.barTrack()->geometry().bottom() + 1 + 10, full.height());
}

TEST(Controls, TileValueWrapsAndWarnsInAmber)
{
    Tile tile(QStringLiteral("This computer"), QStringLiteral("A computer with a rather long name indeed"));
    // At 120 points the long value wraps onto more lines than at 340, so the tile is taller.
    const int narrow = layOut(tile, 120).height();
    EXPECT_GT(narrow, layOut(tile, 340).height());
    EXPECT_EQ(tile.valueLabel()->color(), Orvy::cardText);
    tile.setWarn(true);
    EXPECT_EQ(tile.valueLabel()->color(), Orvy::ctaAmberText);
}

TEST(Controls, CaptionsAreUpperCased)
{
    Tile tile(QStringLiteral("Up for"), QStringLiteral("3 days"));
    // The input's mixed case ("time Left") shows that captions are upper-cased whatever case they
    // are given in.
    Stat stat(QStringLiteral("time Left"), QStringLiteral("42:17"), true);
    EXPECT_EQ(tile.captionLabel()->text(), QStringLiteral("UP FOR"));
    EXPECT_EQ(stat.labelLabel()->text(), QStringLiteral("TIME LEFT"));
}

TEST(Controls, LongValuesShrinkToTheirLimitBeforeTheyAreCut)
{
    struct Case {
        const char* name;
        std::function<TextLabel*(QWidget*)> label;
        std::function<QWidget*()> make;
        qreal limit;
    };
    const QString longText = QStringLiteral("A value much longer than the space it is given on one line");
    const Case cases[] = {
        {"Stat", [](QWidget* w) { return static_cast<Stat*>(w)->valueLabel(); },
         [&] { return new Stat(QStringLiteral("Network"), longText, false); }, 0.7},
        {"SmallAction", [](QWidget* w) { return static_cast<SmallAction*>(w)->titleLabel(); },
         [&] { return new SmallAction(QStringLiteral("ticket"), longText); }, 0.85},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QWidget> widget(c.make());
        TextLabel* label = c.label(widget.get());
        const qreal full = label->textFont().pointSizeF();
        // A little too long: shrunk just enough, not cut.
        layOut(*widget, int(label->naturalWidth() * 0.95) + 24);
        EXPECT_LT(label->fittedFont().pointSizeF(), full);
        EXPECT_GT(label->fittedFont().pointSizeF(), full * c.limit);
        EXPECT_FALSE(label->isElided());
        // Far too long: shrunk to the limit, then cut.
        layOut(*widget, 120);
        EXPECT_NEAR(label->fittedFont().pointSizeF(), full * c.limit, 1e-6);
        EXPECT_TRUE(label->isElided());
    }
}

TEST(Controls, LabelCutInTheMiddleKeepsBothEnds)
{
    TextLabel label(QStringLiteral("quarterly-report-final-version-with-all-the-comments.pdf"), OrvyFonts::system(11));
    label.setElideMode(Qt::ElideMiddle);
    // One point wider than the natural width fits the whole text, so nothing is cut.
    label.resize(int(label.naturalWidth()) + 1, label.sizeHint().height());
    EXPECT_EQ(label.shownText(), label.text());
    label.resize(120, label.sizeHint().height());
    const QString shown = label.shownText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("quar"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral(".pdf"))) << shown.toStdString();
    // At 120 points a middle elision keeps the start and the ".pdf" end, joined by U+2026, the
    // horizontal ellipsis.
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
}

TEST(Controls, PillKeepsItsIdealSizeInANarrowContainer)
{
    QWidget container;
    auto* layout = new QHBoxLayout(&container);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* pill = new Pill(QStringLiteral("Ready"), Pill::Level::good);
    layout->addWidget(pill);
    // The container is capped at 20 points, far below the pill's hint, yet the pill keeps its hint
    // size instead of being squeezed.
    container.setMaximumWidth(20);
    layOut(container, 20);
    EXPECT_EQ(pill->size(), pill->sizeHint());
    const QFontMetricsF metrics(OrvyFonts::system(13, QFont::DemiBold));
    // The hint is 11 + 7 + 6 + text advance + 11, rounded up; for example a 40.3-point advance
    // gives ceil(75.3) = 76.
    EXPECT_EQ(pill->sizeHint().width(), int(std::ceil(11 + 7 + 6 + metrics.horizontalAdvance("Ready") + 11)));

    const std::tuple<Pill::Level, QColor, QColor> levels[] = {
        {Pill::Level::good, Orvy::dotGood, Orvy::hex(0xCFEEE6)},
        {Pill::Level::warn, Orvy::dotWarn, Orvy::hex(0xF6DCB2)},
        {Pill::Level::bad, Orvy::dotBad, Orvy::hex(0xF6CDC4)},
    };
    for (const auto& [level, dot, ink] : levels) {
        EXPECT_EQ(Pill::dot(level), dot);
        EXPECT_EQ(Pill::ink(level), ink);
    }
}

TEST(TextLabel, WrapsToTheHeightItsWidthNeedsUpToItsLineLimit)
{
    TextLabel label(QStringLiteral("It usually happens within a few minutes of the computer checking in."),
                    OrvyFonts::system(12.5));
    label.setMode(TextLabel::Mode::Wrap);
    const int oneLine = label.heightForWidth(1000);
    // Width 120 needs at least three lines; the −3 and +2 allow for per-line rounding.
    // setMaxLines(2) then caps the height at two lines.
    EXPECT_GE(label.heightForWidth(120), 3 * oneLine - 3);
    label.setMaxLines(2);
    EXPECT_LE(label.heightForWidth(120), 2 * oneLine + 2);
}

TEST(TextLabel, ALineBreakInTheTextStartsANewLine)
{
    const QFont font = OrvyFonts::system(12.5);
    const QFontMetricsF metrics(font);
    // The three spellings of a line break must each yield exactly two lines, with the natural
    // width of the first line alone.
    const struct {
        const char* name;
        QString text;
        QString firstLine;
    } cases[] = {
        {"\\n", QStringLiteral("Your IT team will be in touch.\nCall 0123"), QStringLiteral("Your IT team will be in touch.")},
        {"\\r\\n", QStringLiteral("Line one\r\nLine two"), QStringLiteral("Line one")},
        {"\\r", QStringLiteral("Line one\rLine two"), QStringLiteral("Line one")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextLabel label(c.text, font);
        label.setMode(TextLabel::Mode::Wrap);
        // Two lines however wide, each no wider than the first.
        EXPECT_NEAR(label.heightForWidth(1000), 2 * metrics.height(), 2);
        EXPECT_NEAR(label.naturalWidth(), metrics.horizontalAdvance(c.firstLine), 0.5);
        // The second line is drawn under the first, and nothing of it beside the first.
        layOut(label, 1000);
        const QImage image = render(label);
        // Checks for any non-transparent pixel in a rectangle given in points, clipped to the
        // label's size, in half-point steps.
        const auto inked = [&label, &image](qreal left, qreal top, qreal right, qreal bottom) {
            for (qreal y = top; y < std::min<qreal>(bottom, label.height()); y += 0.5)
                for (qreal x = left; x < std::min<qreal>(right, label.width()); x += 0.5)
                    if (pixelAt(image, x, y).alpha() > 0)
                        return true;
            return false;
        };
        const qreal lineHeight = metrics.height();
        EXPECT_TRUE(inked(0, lineHeight, 60, 2 * lineHeight));
        // The first line's band stays empty 4 points beyond its text, so no part of the second
        // line was drawn beside it.
        EXPECT_FALSE(inked(metrics.horizontalAdvance(c.firstLine) + 4, 0, 1000, lineHeight));
        // Drawn exactly as the same text broken with "\n": whatever the break is made of, it leaves no
        // mark and takes nothing of the words after it.
        const QString newlines = QString(c.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
        TextLabel plain(newlines, font);
        plain.setMode(TextLabel::Mode::Wrap);
        layOut(plain, 1000);
        // QImage equality compares every pixel, so the two labels must be drawn identically.
        EXPECT_TRUE(render(plain) == image) << "the picture differs from the text broken with \\n";
    }
}

TEST(TextLabel, TellsAssistiveTechnologyItsWholeTextEvenWhenCut)
{
    TextLabel label(QStringLiteral("Sam Tech has left the session"), OrvyFonts::system(12.5));
    layOut(label, 60);
    // The label is cut at 60 points, yet its accessible Name below is still the whole text.
    ASSERT_TRUE(label.isElided());
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&label);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::StaticText);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Sam Tech has left the session"));
    label.setText(QStringLiteral("Your IT team"));
    // The same interface reports new text after setText, without being queried again.
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Your IT team"));
}

TEST(PageStack, ShowsOnePageAndTakesItsHeight)
{
    PageStack stack;
    auto* tall = new QWidget;
    tall->setFixedHeight(300);
    auto* shorter = new QWidget;
    shorter->setFixedHeight(80);
    stack.addPage(tall);
    stack.addPage(shorter);
    stack.setCurrent(shorter);
    // The stack takes only the current page's fixed height (80, then 300) and hides the other
    // page.
    EXPECT_EQ(layOut(stack, 372).height(), 80);
    EXPECT_FALSE(tall->isVisible());
    stack.setCurrent(tall);
    EXPECT_EQ(layOut(stack, 372).height(), 300);
    EXPECT_FALSE(shorter->isVisible());
    EXPECT_TRUE(tall->isVisible());
}

} // namespace
