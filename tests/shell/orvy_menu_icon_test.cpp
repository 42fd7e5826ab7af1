// Pixel probes of the status item's images: the glyph with its holes and square tail, the dot inside the
// 18-point box with its transparent ring, and the glyph following the panel's text colour, or rimmed for a
// panel of unknown colours or one a StatusNotifierItem host draws it on.
#include "../ui/UiTest.h"

#include "shell/OrvyMenuIcon.h"

#include <QPainter>

namespace {

const QColor darkPanelText(240, 240, 240);
const QColor lightPanelText(20, 20, 20);

QColor at(const QImage& image, qreal x, qreal y)
{
    return orvyui::pixelAt(image, x, y);
}

TEST(OrvyMenuIcon, TheGlyphIsABubbleWithThreeBarsCutOutAtEveryScale)
{
    for (const qreal scale : { 1.0, 2.0, 3.0 }) {
        const QImage image = OrvyMenuIcon::ready().render(scale, lightPanelText);
        ASSERT_EQ(image.size(), QSize(qRound(18 * scale), qRound(18 * scale)));
        ASSERT_EQ(image.devicePixelRatio(), scale);
    }
    // Probed where pixels are small enough to fall wholly inside or outside an edge.
    for (const qreal scale : { 2.0, 3.0 }) {
        const QImage image = OrvyMenuIcon::ready().render(scale, lightPanelText);
        SCOPED_TRACE(scale);
        struct Probe {
            qreal x, y;
            bool filled;
        } probes[] = {
            { 1, 1, false },     // outside
            { 3, 9, true },      // body, left of the bars
            { 9, 6.05, false },  // first bar
            { 9, 7.5, true },    // between the bars
            { 7, 9.0, false },   // short middle bar
            { 12.5, 9.0, true }, // right of the short bar
            { 9, 11.95, false }, // third bar
            { 9, 14.5, true },   // below the bars
            { 2.4, 2.9, false }, // rounded upper left corner
            { 2.3, 15.2, true }, // the square tail
            { 15.7, 15.2, false }, // rounded lower right corner
            { 16.5, 9, false },  // right of the bubble
        };
        for (const Probe& p : probes) {
            const QColor pixel = at(image, p.x, p.y);
            if (p.filled)
                EXPECT_TRUE(pixel.alpha() == 255 && orvyui::sameColor(pixel, lightPanelText)) << p.x << "," << p.y;
            else
                EXPECT_EQ(pixel.alpha(), 0) << p.x << "," << p.y;
        }
    }
}

TEST(OrvyMenuIcon, TheIdleGlyphTakesThePanelsTextColourAndTheDotKeepsItsOwn)
{
    const QColor red = Orvy::shade::systemRed;
    for (const QColor& text : { lightPanelText, darkPanelText }) {
        EXPECT_TRUE(orvyui::sameColor(at(OrvyMenuIcon::ready().render(2, text), 3, 9), text));
        const QImage dotted = OrvyMenuIcon::withDot(red, QStringLiteral("d")).render(2, text);
        EXPECT_TRUE(orvyui::sameColor(at(dotted, 3, 9), text));
        EXPECT_TRUE(orvyui::sameColor(at(dotted, 14.6, 14.6), red));
    }
}

TEST(OrvyMenuIcon, OnAnUnknownOrUnseenPanelTheGlyphHasARimOfTheOppositeShadeAroundItAndItsBars)
{
    const QColor statedLight(0xee, 0xee, 0xee), statedDark(0x30, 0x40, 0x50);
    const struct Case {
        const char* what;
        std::optional<QColor> panelText;
        bool panelUnseen;
        QColor fill, rim;
    } cases[] = {
        { "unknown panel", std::nullopt, false, OrvyMenuIcon::unknownPanelFill, OrvyMenuIcon::unknownPanelRim },
        { "unseen panel, no stated colour", std::nullopt, true, OrvyMenuIcon::unknownPanelFill, OrvyMenuIcon::unknownPanelRim },
        { "unseen panel, light stated colour", statedLight, true, statedLight, OrvyMenuIcon::unknownPanelRim },
        { "unseen panel, dark stated colour", statedDark, true, statedDark, OrvyMenuIcon::unknownPanelFill },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QImage image = OrvyMenuIcon::ready().render(3, GlyphLook::forPanel(c.panelText, c.panelUnseen));
        EXPECT_TRUE(orvyui::sameColor(at(image, 3, 9), c.fill));     // body
        EXPECT_TRUE(orvyui::sameColor(at(image, 9, 6.05), c.rim));   // first bar
        EXPECT_TRUE(orvyui::sameColor(at(image, 1.5, 9), c.rim));    // left of the bubble
        EXPECT_EQ(at(image, 0.5, 9).alpha(), 0);                     // beyond the rim
    }
}

TEST(OrvyMenuIcon, TheDotSitsInsideTheBoxBehindATransparentRing)
{
    const QColor orange = Orvy::shade::systemOrange;
    const QImage dotted = OrvyMenuIcon::withDot(orange, QStringLiteral("d")).render(3, lightPanelText);
    const QImage idle = OrvyMenuIcon::ready().render(3, lightPanelText);
    // The dot: 6.4 across, centred at 14.6, ending at 17.8 inside the 18-point box.
    for (const QPointF p : { QPointF(14.6, 14.6), QPointF(11.7, 14.6), QPointF(17.5, 14.6), QPointF(14.6, 11.7) })
        EXPECT_TRUE(orvyui::sameColor(at(dotted, p.x(), p.y()), orange)) << p.x() << "," << p.y();
    EXPECT_LT(at(dotted, 17.95, 14.6).alpha(), 255); // it ends at 17.8, before the edge
    // The ring, 1.4 wide, where the idle glyph is solid.
    for (const QPointF p : { QPointF(10.6, 14.6), QPointF(14.6, 10.6), QPointF(11.2, 13.4) }) {
        EXPECT_EQ(at(idle, p.x(), p.y()).alpha(), 255) << p.x() << "," << p.y();
        EXPECT_EQ(at(dotted, p.x(), p.y()).alpha(), 0) << p.x() << "," << p.y();
    }
    // Outside the ring the glyph is untouched.
    EXPECT_EQ(at(dotted, 9.4, 14.6).alpha(), 255);
}

// What a StatusNotifierItem host receives is checked on the bus (shell_status_notifier_dbus_test).
TEST(OrvyMenuIcon, ImagesCarryTheirDescriptionAndAreDrawnAtTheSizeATrayPaintsThem)
{
    EXPECT_EQ(OrvyMenuIcon::ready().description, "Orvy Help");
    EXPECT_FALSE(OrvyMenuIcon::ready().dot);
    const MenuIconImage asking = OrvyMenuIcon::withDot(Qt::red, QStringLiteral("Your IT team is asking to connect"));
    EXPECT_EQ(asking.description, "Your IT team is asking to connect");
    // A 22-point tray icon at scale 2 and 3, and a 24-pixel one: the glyph drawn for those pixels, not a
    // bitmap of another size scaled to them.
    for (const auto& [points, scale] : { std::pair { 22, 2.0 }, std::pair { 22, 3.0 }, std::pair { 24, 1.0 } }) {
        SCOPED_TRACE(points * scale);
        QImage painted(qRound(points * scale), qRound(points * scale), QImage::Format_ARGB32_Premultiplied);
        painted.setDevicePixelRatio(scale);
        painted.fill(Qt::transparent);
        QPainter painter(&painted);
        asking.icon(lightPanelText).paint(&painter, QRect(0, 0, points, points));
        painter.end();
        QImage drawn = asking.render(points * scale / 18, lightPanelText);
        drawn.setDevicePixelRatio(scale);
        EXPECT_EQ(painted, drawn.convertToFormat(painted.format()));
    }
}

TEST(OrvyMenuIcon, Gallery)
{
    // The three images at 2x on a light and a dark panel, in the panel's text colour and as drawn for a panel
    // of unknown colours, for review.
    QImage sheet(2 * 4 * 26, 4 * 52, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::transparent);
    QPainter painter(&sheet);
    const struct {
        QColor panel;
        std::optional<QColor> text;
    } panels[] = { { QColor(236, 236, 236), lightPanelText }, { QColor(38, 38, 40), darkPanelText },
        { QColor(236, 236, 236), std::nullopt }, { QColor(38, 38, 40), std::nullopt } };
    const MenuIconImage images[] = { OrvyMenuIcon::ready(),
        OrvyMenuIcon::withDot(Orvy::shade::systemRed, QStringLiteral("red")),
        OrvyMenuIcon::withDot(Orvy::shade::systemOrange, QStringLiteral("orange")) };
    for (int row = 0; row < 4; ++row) {
        painter.fillRect(QRect(0, row * 52, sheet.width(), 52), panels[row].panel);
        for (int column = 0; column < 3; ++column) {
            QImage image = images[column].render(2, GlyphLook::forPanel(panels[row].text, false));
            image.setDevicePixelRatio(1);
            painter.drawImage(QPoint(16 + column * 60, row * 52 + 8), image);
        }
    }
    painter.end();
    EXPECT_TRUE(sheet.save(orvyui::screensDir() + QStringLiteral("/shell-menu-icons.png")));
}

} // namespace
