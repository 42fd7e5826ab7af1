// Renders the ask's three windows into the page gallery (build/screens) and checks their layout.
#include "../../ui/UiTest.h"

#include "shell/ask/AskButton.h"
#include "shell/ask/ScreenShareViews.h"

#include <gtest/gtest.h>

using namespace orvyui;

namespace {

// The card as its window shows it, rendered at 2x into the gallery.
QImage saveCard(QWidget* view, int width, const QString& name)
{
    // The card wraps the view at the given width as a panel, and the test renders that card rather
    // than the bare view.
    AskCard card(view, width, AskCard::Kind::panel, false);
    // The size is taken before saving so the check below can show that rendering into the gallery
    // did not resize the card.
    const QSize fixed = card.size();
    const QImage image = saveScreen(card, name, width);
    EXPECT_EQ(card.size(), fixed) << name.toStdString();
    return image;
}

} // namespace

TEST(ScreenShareAskGallery, AskWindow)
{
    auto* view = new ScreenShareAskView([] { });
    const QImage image = saveCard(view, ScreenShareAskView::width, QStringLiteral("screenshare-ask"));
    // At 2x, the 340-wide ask window gives a 680-pixel-wide image.
    EXPECT_EQ(image.width(), 2 * 340);
    // The button spans the padded width and ends 20 above the bottom.
    const QRect button = view->turnOnButton()->geometry();
    // A left edge of 22 and a width of 340 - 44 = 296 leave 22 on each side, so the button spans
    // the padded width.
    EXPECT_EQ(button.left(), 22);
    EXPECT_EQ(button.width(), 340 - 44);
    // `QRect::bottom()` is inclusive, so the gap below the button is height - bottom - 1.
    EXPECT_EQ(view->height() - button.bottom() - 1, 20);
    // The pixel 2 in from the left edge at mid-height should be white card background.
    EXPECT_TRUE(sameColor(pixelAt(image, 2, view->height() / 2.0), Qt::white));
}

TEST(ScreenShareAskGallery, GuidePanel)
{
    auto* view = new ScreenShareGuideView([] { });
    const QImage image = saveCard(view, ScreenShareGuideView::width, QStringLiteral("screenshare-guide"));
    EXPECT_EQ(image.width(), 2 * 300);
    const QRect button = view->openButton()->geometry();
    EXPECT_EQ(button.left(), 16);
    EXPECT_EQ(button.width(), 300 - 32);
    EXPECT_EQ(view->height() - button.bottom() - 1, 16);
    // The guide uses the small button variant, with 16 of padding instead of the ask's 22.
    EXPECT_TRUE(view->openButton()->small());
}

TEST(ScreenShareAskGallery, DonePanel)
{
    auto* view = new ScreenShareDoneView;
    const QImage image = saveCard(view, ScreenShareDoneView::width, QStringLiteral("screenshare-done"));
    EXPECT_EQ(image.width(), 2 * 300);
    EXPECT_GT(view->height(), 40);
}

TEST(AskButton, TakesClicksOnlyInsideItsRoundedFace)
{
    int clicks = 0;
    AskButton button(QStringLiteral("Turn on"), false, [&clicks] { ++clicks; });
    layOut(button, 200);
    // After `layOut` at width 200, the button keeps its preferred height and is not stretched.
    EXPECT_EQ(button.height(), button.sizeHint().height());
    button.click();
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(button.hitShape().contains(QPointF(100, button.height() / 2.0)));
    // (0.3, 0.3) lies inside the bounding rectangle but outside the rounded corner, so it must
    // miss the hit shape.
    EXPECT_FALSE(button.hitShape().contains(QPointF(0.3, 0.3)));
}
