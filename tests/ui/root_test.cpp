/*
 * Tests for the root view, which stacks a header, the page of the current screen and a footer.
 * Each test sets fields on the harness's model, then calls show(), which lets queued events run
 * and lays the view out at the fixed width. The checks then read geometry, texts, focus, rendered
 * pixels and the links that reached the fake URL opener. Clicks only queue the tasks they start,
 * so checks of started operations come after processEvents.
 */
#include "UiTest.h"

#include "fakes/FakeUrlOpener.h"
#include "fakes/ModelHarness.h"
#include "ui/design/Buttons.h"
#include "ui/design/PlainButton.h"
#include "ui/design/TextLabel.h"
#include "ui/screens/Footer.h"
#include "ui/screens/Header.h"
#include "ui/screens/MakerSettings.h"
#include "ui/screens/NotConnectedView.h"
#include "ui/screens/Pages.h"
#include "ui/screens/RootView.h"

#include <QFontMetricsF>
#include <QSignalSpy>
#include <QTest>

namespace {

using namespace orvyui;

// Members are built in declaration order, so the harness and the opener exist before the view that
// is given the model and the opener.
struct Root : ::testing::Test {
    ModelHarness harness;
    FakeUrlOpener links;
    SupportModel& model = harness.model;
    RootView root{ScreenContext{harness.model, links}};

    void show(Screen screen)
    {
        model.screen = screen;
        // Queued events run first, so the view has switched page before it is laid out.
        QCoreApplication::processEvents();
        // The view is laid out at Orvy::width, which the tests below expect to be 372.
        layOut(root, Orvy::width);
    }

    // The not-connected page, cast from the generic page the view keeps for that screen.
    NotConnectedView& notConnected() { return *static_cast<NotConnectedView*>(root.page(Screen::notConnected)); }

    static void click(QWidget* button) { QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center()); }
};

// For every screen exactly one page is visible, and header, page and footer fill the view from top
// to bottom with no gap or overlap. The view's height equals its size hint.
TEST_F(Root, ShowsExactlyThePageOfTheScreenBetweenHeaderAndFooterWithNoGaps)
{
    for (Screen screen : allScreens) {
        SCOPED_TRACE(int(screen));
        show(screen);
        int visible = 0;
        for (Screen other : allScreens)
            visible += root.page(other)->isVisible() ? 1 : 0;
        EXPECT_EQ(visible, 1);
        QWidget* page = root.page(screen);
        EXPECT_EQ(root.currentPage(), page);
        EXPECT_TRUE(page->isVisible());
        EXPECT_EQ(root.width(), 372);
        EXPECT_EQ(root.header()->geometry().top(), 0);
        // QRect::bottom() is inclusive, so the page starts one pixel below it; the same holds for
        // the footer and the view's height below.
        EXPECT_EQ(page->mapTo(&root, QPoint(0, 0)).y(), root.header()->geometry().bottom() + 1);
        EXPECT_EQ(root.footer()->geometry().top(), page->mapTo(&root, QPoint(0, page->height())).y());
        EXPECT_EQ(root.footer()->geometry().bottom() + 1, root.height());
        EXPECT_EQ(root.height(), root.sizeHint().height());
    }
}

TEST_F(Root, TakesTheHeightOfThePageShownAndSaysSo)
{
    show(Screen::home);
    const int homeHeight = root.height();
    // The spy is made after home is shown, so only the switch to the not-connected page is
    // counted.
    QSignalSpy resized(&root, &RootView::preferredSizeChanged);
    show(Screen::notConnected);
    const int pageHeight = root.page(Screen::notConnected)->height();
    EXPECT_EQ(root.height(), root.header()->height() + pageHeight + root.footer()->height());
    EXPECT_NE(root.height(), homeHeight);
    ASSERT_EQ(resized.count(), 1);
    // The signal carries the full new size, with the fixed width.
    EXPECT_EQ(resized.at(0).at(0).toSize(), QSize(372, root.height()));
}

// An empty client name gives an empty subtitle, while an absent one or no configuration gives Your
// IT team. The not-connected screen has its own text whatever the configuration.
TEST_F(Root, HeaderSubtitleFollowsScreenAndConfiguration)
{
    SupportConfig named{"dev-1", "tok", "http://127.0.0.1:9/"};
    named.client_name = QStringLiteral("Acme Dental");
    SupportConfig emptyName = named;
    emptyName.client_name = QString();
    SupportConfig unnamed = named;
    unnamed.client_name.reset();
    struct Case {
        Screen screen;
        std::optional<SupportConfig> config;
        QString subtitle;
    };
    const Case cases[] = {
        {Screen::notConnected, named, QStringLiteral("Not connected to Orvy")},
        {Screen::home, named, QStringLiteral("Acme Dental")},
        {Screen::live, emptyName, QString()},
        {Screen::home, unnamed, QStringLiteral("Your IT team")},
        {Screen::home, std::nullopt, QStringLiteral("Your IT team")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subtitle.toStdString());
        model.config = c.config;
        show(c.screen);
        EXPECT_EQ(Header::subtitle(model), c.subtitle);
        EXPECT_EQ(root.header()->subtitleLabel()->text(), c.subtitle);
    }
}

TEST_F(Root, HeaderPillReadsLiveOnTheLivePageAndReadyOnlyWithADevice)
{
    using State = std::optional<Header::PillState>;
    // Live shows on the live page whether or not there is a device. Elsewhere Ready shows only
    // with a device, and without one the pill is hidden.
    const State live = Header::PillState{QStringLiteral("Live"), Pill::Level::warn};
    const State ready = Header::PillState{QStringLiteral("Ready"), Pill::Level::good};
    struct Case {
        Screen screen;
        bool device;
        State pill;
    };
    const Case cases[] = {
        {Screen::live, false, live},       {Screen::live, true, live},     {Screen::home, true, ready},
        {Screen::notConnected, true, ready}, {Screen::home, false, std::nullopt}, {Screen::lockout, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.screen) << " device " << c.device);
        // An empty DeviceInfo counts as having a device.
        model.device = c.device ? std::optional<DeviceInfo>(DeviceInfo{}) : std::nullopt;
        show(c.screen);
        EXPECT_EQ(Header::pillState(model), c.pill);
        Pill* pill = root.header()->pill();
        ASSERT_EQ(pill->isVisible(), c.pill.has_value());
        if (c.pill) {
            EXPECT_EQ(pill->text(), c.pill->text);
            EXPECT_EQ(pill->level(), c.pill->level);
        }
    }
}

TEST_F(Root, NotConnectedContactsUseTheMakersAddresses)
{
    // On the not-connected page, the configured help URL and email are passed over in favour of
    // the maker's addresses.
    SupportConfig config{"dev-1", "tok", "http://127.0.0.1:9/"};
    config.help_url = QStringLiteral("https://configured.example.org/help");
    config.help_email = QStringLiteral("desk@configured.example.org");
    model.config = config;
    show(Screen::notConnected);
    click(notConnected().ticketAction());
    click(notConnected().emailAction());
    click(root.footer()->link());
    ASSERT_EQ(links.opened.size(), 3u);
    EXPECT_EQ(links.opened[0], QUrl(MakerSettings::helpDeskUrl()));
    EXPECT_EQ(links.opened[1], QUrl(QStringLiteral("mailto:") + MakerSettings::supportEmail()));
    EXPECT_EQ(links.opened[2], QUrl(MakerSettings::productUrl()));
    // The footer link is titled with the host of the product URL.
    EXPECT_EQ(root.footer()->link()->title(), QUrl(MakerSettings::productUrl()).host());
}

TEST_F(Root, TryAgainReadsTheConfigurationAtOnceThenStartsAPollEachClick)
{
    harness.removeConfig();
    model.loadConfig();
    show(Screen::notConnected);
    ASSERT_EQ(model.screen.get(), Screen::notConnected);

    // Without a configuration file, the first retry leaves the screen as it is.
    click(notConnected().retryAction());
    EXPECT_EQ(model.screen.get(), Screen::notConnected);
    EXPECT_EQ(model.startedOperations().refresh, 0); // the poll is its own task, after the click
    harness.writeValidConfig();
    // Once a valid file is written, the retry reads it and moves to home before any queued event
    // runs.
    click(notConnected().retryAction());
    EXPECT_EQ(model.screen.get(), Screen::home); // read again at once
    EXPECT_TRUE(model.config.get().has_value());
    QCoreApplication::processEvents();
    // Each click queued one refresh, and both show only after processEvents.
    EXPECT_EQ(model.startedOperations().refresh, 2);
    EXPECT_EQ(root.currentPage(), root.page(Screen::home));
}

TEST_F(Root, TheKeyboardFocusRestsOnThePageShownAndStaysOnThePageAsPagesChange)
{
    show(Screen::home);
    // Given to the view, the focus rests on the page, on no control.
    root.setFocus();
    EXPECT_EQ(root.focusWidget(), root.page(Screen::home));

    // A page that goes with the focus on one of its controls leaves it on the page shown next.
    auto* control = root.page(Screen::home)->findChild<PlainButton*>();
    ASSERT_TRUE(control);
    control->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(root.focusWidget(), control);
    show(Screen::ticket);
    EXPECT_EQ(root.focusWidget(), root.page(Screen::ticket));

    // The footer's link keeps the focus the user gave it.
    root.footer()->link()->setFocus(Qt::TabFocusReason);
    show(Screen::home);
    EXPECT_EQ(root.focusWidget(), root.footer()->link());
}

TEST_F(Root, FooterTextsShareOneBaseline)
{
    show(Screen::home);
    Footer* footer = root.footer();
    const QWidget* link = footer->link();
    // The link's baseline is its top plus the ascent of the 11.5-point demi-bold system font, and
    // it must match the footer's within half a pixel.
    const qreal linkBaseline = link->geometry().top() + QFontMetricsF(OrvyFonts::system(11.5, QFont::DemiBold)).ascent();
    EXPECT_NEAR(linkBaseline, footer->baseline(), 0.5);
    // QRect::right() is inclusive, so adding one gives the link's right edge, which sits 16 pixels
    // in from the footer's right.
    EXPECT_EQ(link->geometry().right() + 1, footer->width() - 16);
}

TEST_F(Root, TheHeaderIsADarkStripOverTheWhitePage)
{
    harness.removeConfig();
    model.loadConfig();
    show(Screen::notConnected);
    const QImage image = render(root);
    // Four rows down inside the header the pixel is dark, and four rows below the header it is
    // white.
    EXPECT_LT(pixelAt(image, 200, 4).lightness(), 80);
    EXPECT_TRUE(sameColor(pixelAt(image, 200, root.header()->height() + 4), Qt::white));
}

} // namespace
