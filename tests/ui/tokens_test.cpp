/*
 * Checks the design tokens and small drawing pieces against fixed expectations: palette order and
 * values, hex colour conversion, icon font ligatures, filled-circle icons, glow sizes, the light
 * sweep's timing, painting and reduce-motion handling, and how the desktop's animation setting is
 * read. Widgets are laid out and rendered to images, and then their pixels are sampled or counted.
 * The shared DesktopMotion object outlives each test, so the test that changes it sets it back at
 * the end.
 */
#include "UiTest.h"

#include "ui/design/Backgrounds.h"
#include "ui/design/DesktopMotion.h"
#include "ui/design/LightSweep.h"
#include "ui/design/Orvy.h"
#include "ui/design/OrvyFonts.h"
#include "ui/design/OrvySymbols.h"
#include "ui/design/SymbolIcon.h"
#include "ui/design/Shapes.h"

#include <QDBusVariant>
#include <QFontMetricsF>
#include <QPainterPath>

#include <cmath>
#include <limits>

namespace {

using namespace orvyui;

// The palette must list these names with these RGB values in exactly this order, so adding,
// dropping or reordering an entry fails either the size check or one element check.
TEST(Tokens, PaletteHoldsTheTwentySixColoursInOrder)
{
    const std::pair<const char*, quint32> expected[] = {
        {"ink", 0x182126},       {"amber", 0xE59A2F},    {"amberDark", 0xBF7D20},    {"amberText", 0x5B4310},
        {"mint", 0x63C8C0},      {"mintDark", 0x2E9895}, {"soft", 0xF3F6F7},         {"line", 0xE1E7E8},
        {"muted", 0x66727B},     {"body", 0x4A5560},     {"cream", 0xFFFAF2},        {"green", 0x15803D},
        {"band", 0x1B2127},      {"cardText", 0x1B1F24}, {"tile", 0xF1F4F3},         {"tileLabel", 0x68707A},
        {"barTrack", 0xDDE3E1},  {"teal", 0x3F9488},     {"ctaAmber", 0xE39B36},     {"ctaAmberText", 0x9A5A07},
        {"footGrey", 0x7A8189},  {"creamOnInk", 0xF4F2EC}, {"dotGood", 0x3FB59A},    {"dotWarn", 0xE39B36},
        {"dotBad", 0xD4553F},    {"red", 0xC4412F},
    };
    const auto& palette = Orvy::palette();
    ASSERT_EQ(palette.size(), std::size(expected));
    for (size_t i = 0; i < palette.size(); ++i) {
        SCOPED_TRACE(expected[i].first);
        EXPECT_STREQ(palette[i].name, expected[i].first);
        // rgb() carries alpha in its top byte, so that byte is masked off here and opacity is
        // checked on its own on the next line; every token must be fully opaque.
        EXPECT_EQ(palette[i].color.rgb() & 0xFFFFFF, expected[i].second);
        EXPECT_EQ(palette[i].color.alpha(), 255);
    }
    // Two token names share one colour, as their equal values in the table also show.
    EXPECT_EQ(Orvy::dotWarn, Orvy::ctaAmber);
    EXPECT_EQ(Orvy::width, 372);
}

TEST(Tokens, HexSplitsBytesAndKeepsOpacity)
{
    // hex splits a 24-bit value into three bytes, with the high byte as red; the second argument
    // becomes the opacity, and without it the colour is opaque, as the amber comparison below
    // shows.
    const QColor color = Orvy::hex(0x3F9488, 0.62);
    EXPECT_EQ(color.red(), 0x3F);
    EXPECT_EQ(color.green(), 0x94);
    EXPECT_EQ(color.blue(), 0x88);
    // The tolerance allows the opacity to be stored as a whole step rather than as the exact
    // fraction.
    EXPECT_NEAR(color.alphaF(), 0.62, 0.005);
    EXPECT_EQ(Orvy::hex(0xE59A2F), Orvy::amber);
}

// A ligature the icon font does not know would be drawn as its letters, far wider than one glyph.
TEST(Symbols, EveryMappedNameDrawsOneGlyph)
{
    const QFontMetricsF metrics(OrvyFonts::symbols(20));
    const qreal glyph = metrics.horizontalAdvance(QStringLiteral("check"));
    // "check" is the reference glyph, and it is only trusted if the font really joins it into one
    // icon, which is far narrower than three letters.
    ASSERT_LT(glyph, metrics.horizontalAdvance(QStringLiteral("c")) * 3);
    for (const auto& [name, ligature] : OrvySymbols::table()) {
        SCOPED_TRACE(name);
        // Each ligature must be within half a point of the reference width, which means it is
        // drawn as one glyph, and a lookup by its name must return the same ligature.
        EXPECT_NEAR(metrics.horizontalAdvance(QString::fromLatin1(ligature)), glyph, 0.5);
        EXPECT_EQ(OrvySymbols::ligature(QString::fromLatin1(name)), QString::fromLatin1(ligature));
    }
    // An unknown name gives an empty string, not a fallback glyph.
    EXPECT_TRUE(OrvySymbols::ligature(QStringLiteral("no.such.symbol")).isEmpty());
}

// The ".circle.fill" symbols are a filled disc with their mark cut out of it.
TEST(Symbols, FilledCircleSymbolsAreADiscWithTheirMarkCutOut)
{
    for (const char* name : {"arrow.clockwise.circle.fill", "xmark.circle.fill"}) {
        SCOPED_TRACE(name);
        SymbolIcon icon(QString::fromLatin1(name), 22, Qt::black);
        layOut(icon);
        const QImage image = render(icon);
        // The box is inset by one point on each side so that the antialiased rim is not sampled.
        const QRectF disc = QRectF(icon.rect()).adjusted(1, 1, -1, -1);
        ASSERT_GT(disc.width(), 16);
        int inside = 0, inked = 0;
        // Samples every half point inside a circle one point smaller than the inset box and counts
        // the samples that are more than half opaque.
        for (qreal y = disc.top(); y < disc.bottom(); y += 0.5)
            for (qreal x = disc.left(); x < disc.right(); x += 0.5)
                if (QLineF(disc.center(), QPointF(x, y)).length() < disc.width() / 2 - 1) {
                    ++inside;
                    inked += pixelAt(image, x, y).alpha() > 128 ? 1 : 0;
                }
        // Mostly ink, with a clear mark in it.
        EXPECT_GT(inked, inside * 6 / 10);
        // The upper bound fails when the disc is solid with no mark cut out; the lower bound fails
        // when only an outline or the mark itself was drawn.
        EXPECT_LT(inked, inside * 95 / 100);
        // Round: its box is square.
        EXPECT_NEAR(icon.width(), icon.height(), 1);
    }
}

TEST(Backgrounds, GlowExtentsNeverFallBelowOnePoint)
{
    const EllipseGlow glow{Orvy::amber, 0.34, {0.1, 0.0}, 0.7, 0.6, 0.62};
    // A zero area is raised to 1×1 rather than collapsing, while 100×50 gives 70×30, which is the
    // 0.7 and the 0.6 of the glow applied to width and height.
    EXPECT_EQ(glow.extents(QSizeF(0, 0)), QSizeF(1, 1));
    EXPECT_EQ(glow.extents(QSizeF(100, 50)), QSizeF(70, 30));
}

TEST(LightSweep, FollowsItsSevenSecondPeriod)
{
    const QSizeF area(340, 60);
    struct Case {
        double phase;
        double opacity;
        double x;
    };
    // Phases are fractions of the seven-second period. Before 0.55 nothing shows; after that the
    // line moves evenly from x 0 to x 396 over the remaining 0.45 while it fades in and out. At
    // 0.58, which is 0.03 into the run, x = 396 × 0.03 / 0.45 ≈ 26.4 at full opacity.
    const Case cases[] = {
        {0.10, 0.0, 0.0},
        {0.55, 0.0, 0.0},
        {0.565, 0.5, 396 * (0.015 / 0.45)},
        {0.58, 1.0, 396 * (0.03 / 0.45)},
        {0.96, 0.5, 396 * (0.41 / 0.45)},
        {0.999999, 0.0, 396.0},
    };
    // A whole number of periods added to the clock must not change the frame.
    const double base = 7.0 * 1000; // any whole number of periods
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phase);
        const LightSweep::Frame frame = LightSweep::frameAt(base + c.phase * 7.0, area);
        EXPECT_NEAR(frame.opacity, c.opacity, 1e-3);
        EXPECT_NEAR(frame.line.x(), c.x, 1e-2);
        // The line is a fixed 2-by-72 strip that starts 6 above the top, so it is taller than the
        // 60-point area at every phase.
        EXPECT_EQ(frame.line.y(), -6);
        EXPECT_EQ(frame.line.size(), QSizeF(2, 72));
    }
}

// Counts the pixels the sweep painted, inside the border band and outside it.
struct SweepPixels {
    int inside = 0;
    int onBorderOrCorner = 0;
};

// Renders the sweep and sorts each non-transparent pixel by whether it falls inside the card shape
// inset by the border, with the corner radius reduced by the same border width.
SweepPixels paintedPixels(LightSweep& sweep, qreal radius, qreal border)
{
    const QImage image = render(sweep);
    const QPainterPath inner = Shapes::roundedRect(QRectF(sweep.rect()).adjusted(border, border, -border, -border),
                                                   radius - border);
    SweepPixels counted;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) == 0)
                continue;
            // Antialiased edge pixels of the clip count as inside.
            const QPointF at((x + 0.5) / 2.0, (y + 0.5) / 2.0);
            // Each pixel centre is halved back to widget points, so the image is taken to be at
            // twice the widget's scale; a pixel counts as inside when its centre is in the shape
            // or when its one-point square touches it.
            const bool inside = inner.contains(at) || inner.intersects(QRectF(at - QPointF(0.5, 0.5), QSizeF(1, 1)));
            ++(inside ? counted.inside : counted.onBorderOrCorner);
        }
    return counted;
}

TEST(LightSweep, PaintsInsideItsCardUnderTheBorderAndNothingWithReduceMotion)
{
    LightSweep sweep;
    sweep.setFixedSize(200, 60);
    // Corner radius 12 and border 1.5, the same values given to paintedPixels, so the inner shape
    // it checks is the one the sweep is clipped to.
    sweep.setClip(12, 1.5);
    sweep.setReduceMotion(false);
    layOut(sweep);
    ASSERT_EQ(sweep.size(), QSize(200, 60));
    EXPECT_TRUE(sweep.isAnimating());

    // Mid-run, the light crosses the middle of the card.
    sweep.setClock([] { return 7.0 * (0.55 + 0.45 * 0.4); });
    // The clock gives 0.55 + 0.45 × 0.4 = 0.73 of the period, which is 40% of the way through the
    // run.
    SweepPixels seen = paintedPixels(sweep, 12, 1.5);
    EXPECT_GT(seen.inside, 100);
    EXPECT_EQ(seen.onBorderOrCorner, 0);
    // Where the light runs over the top edge: the border band stays clear there too.
    sweep.setClock([] { return 7.0 * (0.55 + 0.45 * (5.0 / 256)); });
    // At 5/256 of the run the line is at x ≈ 396 × 5 / 256 ≈ 7.7, which is within the 12-point
    // rounded corner, so the corner curve has to clip it.
    seen = paintedPixels(sweep, 12, 1.5);
    EXPECT_GT(seen.inside, 0);
    EXPECT_EQ(seen.onBorderOrCorner, 0);

    sweep.setClock([] { return 7.0 * (0.55 + 0.45 * 0.4); });
    // Reduce motion stops both the animation and the painting, even while the clock would put the
    // light in mid-card.
    sweep.setReduceMotion(true);
    EXPECT_FALSE(sweep.isAnimating());
    seen = paintedPixels(sweep, 12, 1.5);
    EXPECT_EQ(seen.inside + seen.onBorderOrCorner, 0);
    sweep.setReduceMotion(false);
    EXPECT_TRUE(sweep.isAnimating());
    // Hiding the widget stops the animation as well.
    sweep.hide();
    EXPECT_FALSE(sweep.isAnimating());
}

TEST(LightSweep, FollowsTheDesktopsReduceMotionWish)
{
    // A new LightSweep takes the current setting from the shared object and then follows each
    // later change to it.
    DesktopMotion& desktop = DesktopMotion::shared();
    desktop.setReduceMotion(true);
    LightSweep sweep;
    EXPECT_TRUE(sweep.reduceMotion());
    desktop.setReduceMotion(false);
    EXPECT_FALSE(sweep.reduceMotion());
    desktop.setReduceMotion(true);
    EXPECT_TRUE(sweep.reduceMotion());
    // Set back to false so that later tests start with motion allowed.
    desktop.setReduceMotion(false);
}

TEST(DesktopMotion, ReadsEnableAnimationsFromThePortalsWrappedValue)
{
    // Wraps a value in a QDBusVariant, the form in which a D-Bus reply carries variants.
    const auto wrapped = [](const QVariant& value) { return QVariant::fromValue(QDBusVariant(value)); };
    struct Case {
        const char* name;
        QVariant value;
        std::optional<bool> reduce;
    };
    // The setting says whether animations are enabled, so reduce motion is its negation; one or
    // two wrappings are removed, and a non-boolean or empty value gives no answer rather than a
    // guess.
    const Case cases[] = {
        {"animations off", QVariant(false), true},
        {"animations on", QVariant(true), false},
        {"one wrapping", wrapped(false), true},
        {"two wrappings, as Read answers", wrapped(wrapped(false)), true},
        {"not a flag", wrapped(QVariant(QStringLiteral("false"))), std::nullopt},
        {"nothing", QVariant(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DesktopMotion::reduceMotionFromPortalValue(c.value), c.reduce);
    }
}

} // namespace
