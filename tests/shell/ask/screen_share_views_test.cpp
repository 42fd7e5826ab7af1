// The layout of the ask's three windows on the Part's grid (the page gallery renders them for review).
#include "../../ui/UiTest.h"

#include "ui/design/Buttons.h"
#include "ui/design/Shapes.h"
#include "shell/ask/ScreenShareViews.h"

#include <gtest/gtest.h>

using namespace orvyui;

namespace {

// The card as its window shows it, rendered at 2x; laying it out keeps the size it gave itself.
QImage renderCard(AskCard& card)
{
    const QSize fixed = card.size();
    layOut(card, fixed.width());
    EXPECT_EQ(card.size(), fixed);
    return render(card, Qt::white);
}

} // namespace

TEST(ScreenShareViews, AskWindow)
{
    auto* view = new ScreenShareAskView([] { });
    AskCard card(view, ScreenShareAskView::width, AskCard::Kind::window, true);
    const QImage image = renderCard(card);
    EXPECT_EQ(image.width(), 2 * 340);
    // The button spans the padded width and ends 20 above the bottom.
    const QRect button = view->turnOnButton()->geometry();
    EXPECT_EQ(button.left(), 22);
    EXPECT_EQ(button.width(), 340 - 44);
    EXPECT_EQ(view->height() - button.bottom() - 1, 20);
    EXPECT_TRUE(sameColor(pixelAt(image, 2, view->height() / 2.0), Qt::white));
}

TEST(ScreenShareViews, GuidePanel)
{
    auto* view = new ScreenShareGuideView([] { });
    AskCard card(view, ScreenShareGuideView::width, AskCard::Kind::panel, true);
    const QImage image = renderCard(card);
    EXPECT_EQ(image.width(), 2 * 300);
    const QRect button = view->openButton()->geometry();
    EXPECT_EQ(button.left(), 16);
    EXPECT_EQ(button.width(), 300 - 32);
    EXPECT_EQ(view->height() - button.bottom() - 1, 16);
    EXPECT_LT(view->openButton()->height(), ScreenShareAskView([] { }).turnOnButton()->sizeHint().height());
}

TEST(ScreenShareViews, DonePanel)
{
    auto* view = new ScreenShareDoneView;
    AskCard card(view, ScreenShareDoneView::width, AskCard::Kind::panel, false);
    const QImage image = renderCard(card);
    EXPECT_EQ(image.width(), 2 * 300);
    EXPECT_GT(view->height(), 40);
}

TEST(AskButton, TakesClicksOnItsWholeRoundedFace)
{
    int clicks = 0;
    std::unique_ptr<OutlineButton> button(makeAskButton(QStringLiteral("Turn on"), false, [&clicks] { ++clicks; }));
    layOut(*button, 200);
    EXPECT_EQ(button->height(), button->sizeHint().height());
    button->click();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(button->face().radius, 9);
    EXPECT_EQ(button->hitShape(), Shapes::roundedRect(button->rect(), 9));
    EXPECT_FALSE(button->hitShape().contains(QPointF(0.3, 0.3)));
}
