// The shell under a real desktop: Xvfb with openbox, trayer as the XEmbed tray and a private session bus.
// Clicks on the tray icon come from xdotool; other applications are real processes.
#include "DesktopShell.h"

#include "shell/OrvyMenuIcon.h"
#include "ui/screens/ModelPage.h"
#include "ui/screens/RootView.h"

#include <QPixmap>

using namespace std::chrono_literals;

namespace {

const bool environmentAdded
    = (::testing::AddGlobalTestEnvironment(desktop::environment = new desktop::Environment), true);

class TrayDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tray->ok());
        shell = std::make_unique<desktop::Shell>();
        shell->launch();
        // Embedded: the tray has taken the icon into its panel at the right of the screen, and the panel
        // has stopped rearranging its icons.
        QRect last;
        int unchanged = 0;
        ASSERT_TRUE(pumpUntil([&] {
            const QRect now = shell->tray.geometry();
            unchanged = now == last ? unchanged + 1 : 0;
            last = now;
            return shell->tray.isOnScreen() && now.x() > 512 && unchanged >= 20;
        }));
    }
    void TearDown() override
    {
        shell.reset();
        tray.reset();
    }

    Popover& popover() { return shell->popover(); }
    void clickIcon() { desktop::clickAt(shell->tray.geometry().center()); }
    bool waitShown(bool shown) { return pumpUntil([&] { return popover().isShown() == shown; }); }

    // Another application's announcement, or one that uses our identifier, from a process of its own.
    void announcePanel(const std::string& sender)
    {
        EXPECT_EQ(desktop::run({ "dbus-send", "--session", "--type=signal", "/com/corvane/orvy",
                      "com.corvane.orvy.panelOpened", "string:" + sender }),
            0);
    }
    // Waits until the bus has delivered `count` announcements to this process in all; the shell hears
    // each of them on the same connection first.
    bool heard(int count)
    {
        return pumpUntil([&] { return int(heardSenders.size()) >= count; });
    }

    std::unique_ptr<orvytest::XEmbedTray> tray = std::make_unique<orvytest::XEmbedTray>(
        desktop::environment->xvfb->display(), 24 * desktop::scale);
    std::unique_ptr<desktop::Shell> shell;
    std::vector<std::optional<QString>> heardSenders;
    DBusPanelOpenedChannel listener;
};

TEST_F(TrayDesktop, AClickOnTheIconShowsTheHomePageBelowItAndASecondClickHidesIt)
{
    clickIcon();
    ASSERT_TRUE(waitShown(true));
    const QRect icon = shell->tray.geometry();
    EXPECT_TRUE(pumpUntil([&] { return popover().geometry().top() > icon.bottom(); }))
        << popover().geometry().top() << " " << icon.bottom();
    EXPECT_LE(popover().geometry().left(), icon.center().x());
    EXPECT_GE(popover().geometry().right(), icon.center().x());
    EXPECT_EQ(shell->delegate->hosting().currentPage(), static_cast<QWidget*>(shell->delegate->hosting().page(Screen::home)));

    // The popover under the tray icon, as the user sees it.
    const QRect popoverFrame = popover().frameGeometry();
    const QRect area = QRect(QPoint(popoverFrame.left() - 48, 0), QPoint(1023, popoverFrame.bottom() + 24));
    ASSERT_TRUE(pumpUntil([&] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }));
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    EXPECT_TRUE(shot.save(desktop::screensDir() + QStringLiteral("/shell-popover-under-tray.png")));

    clickIcon();
    EXPECT_TRUE(waitShown(false));
    clickIcon();
    EXPECT_TRUE(waitShown(true));
}

TEST_F(TrayDesktop, TheIconAnswersEachClickOnceOnItsRelease)
{
    int clicks = 0;
    shell->tray.setOnClick([&] { ++clicks; });
    const QPoint icon = shell->tray.geometry().center() * desktop::scale;
    auto xdotool = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "xdotool");
        EXPECT_EQ(desktop::run(arguments), 0);
    };
    xdotool({ "mousemove", std::to_string(icon.x()), std::to_string(icon.y()), "mousedown", "1" });
    pumpUntil([] { return false; }, 300ms); // a press alone is no click
    EXPECT_EQ(clicks, 0);
    xdotool({ "mouseup", "1" });
    EXPECT_TRUE(pumpUntil([&] { return clicks == 1; }));

    // A double click is two clicks, not three; the right button clicks too.
    xdotool({ "click", "--repeat", "2", "--delay", "60", "1" });
    EXPECT_TRUE(pumpUntil([&] { return clicks == 3; }));
    xdotool({ "click", "3" });
    EXPECT_TRUE(pumpUntil([&] { return clicks == 4; }));
    pumpUntil([] { return false; }, 300ms);
    EXPECT_EQ(clicks, 4);
}

TEST_F(TrayDesktop, AClickOnAnotherApplicationsWindowHidesATransientPopover)
{
    const auto other = desktop::startAnotherApplication();

    clickIcon();
    ASSERT_TRUE(waitShown(true));
    ASSERT_TRUE(pumpUntil([&] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }));
    desktop::clickAt(desktop::anotherApplicationPoint);
    EXPECT_TRUE(waitShown(false));

    // An application-defined popover stays while the user works elsewhere.
    clickIcon();
    ASSERT_TRUE(waitShown(true));
    ASSERT_TRUE(pumpUntil([&] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }));
    popover().setBehavior(Popover::Behavior::applicationDefined);
    desktop::clickAt(desktop::anotherApplicationPoint);
    ASSERT_TRUE(pumpUntil([&] { return QGuiApplication::applicationState() != Qt::ApplicationActive; }));
    EXPECT_TRUE(popover().isShown());
    other->stop();
}

TEST_F(TrayDesktop, APanelOpenedElsewhereHidesThePopoverAndOursDoesNot)
{
    listener.setListener([this](const std::optional<QString>& sender) { heardSenders.push_back(sender); });
    clickIcon();
    ASSERT_TRUE(waitShown(true));
    ASSERT_TRUE(heard(1)); // the shell's own announcement of the popover
    EXPECT_EQ(heardSenders[0], QStringLiteral("com.corvane.orvysupport"));
    announcePanel("com.corvane.orvysupport");
    ASSERT_TRUE(heard(2));
    EXPECT_TRUE(popover().isShown());

    announcePanel("org.example.notes");
    ASSERT_TRUE(heard(3));
    EXPECT_FALSE(popover().isShown());
}

TEST_F(TrayDesktop, TheIconTakesTheTraysTextColour)
{
    const std::optional<QColor> text = shell->tray.panelTextColor();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->rgb() & 0xffffff, orvytest::XEmbedTray::textRgb);
    // On screen, the glyph is drawn in it on the dark panel (once the tray has had the icon painted).
    const QRect icon = shell->tray.geometry();
    auto lightPixels = [&] {
        const QImage shown = QGuiApplication::primaryScreen()->grabWindow(0, icon.x(), icon.y(), icon.width(), icon.height()).toImage();
        int count = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                count += qGray(shown.pixel(x, y)) > 200;
        return count;
    };
    const int iconPixels = icon.width() * icon.height() * desktop::scale * desktop::scale;
    EXPECT_TRUE(pumpUntil([&] { return lightPixels() > iconPixels / 5; })) << lightPixels();
}

TEST(NoTray, ThePopoverShowsAtTheTopRightCornerAndClosesByTheSameRules)
{
    const auto other = desktop::startAnotherApplication();
    desktop::Shell shell;
    shell.launch();
    pumpUntil([] { return false; }, 300ms); // time for a tray to answer, were there one
    ASSERT_FALSE(shell.tray.isOnScreen());

    // The user starts the program again.
    shell.scheduler.advance(9s);
    const int atLaunch = shell.model.startedOperations().refresh;
    shell.instance.reopen();
    ASSERT_TRUE(pumpUntil([&] { return shell.popover().isShown(); }));
    EXPECT_EQ(shell.model.startedOperations().refresh, atLaunch + 1);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(pumpUntil([&] {
        return shell.popover().geometry().topRight() == QPoint(area.right() - Popover::gap, area.top() + Popover::gap);
    })) << shell.popover().geometry().x() << "," << shell.popover().geometry().y();

    // The popover in the screen's corner, as the user sees it.
    ASSERT_TRUE(pumpUntil([&] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }));
    const QRect frame = shell.popover().frameGeometry();
    const QRect corner(QPoint(frame.left() - 48, 0), QPoint(area.right(), frame.bottom() + 24));
    EXPECT_TRUE(QGuiApplication::primaryScreen()
                    ->grabWindow(0, corner.x(), corner.y(), corner.width(), corner.height())
                    .save(desktop::screensDir() + QStringLiteral("/shell-popover-without-tray.png")));

    // A click into another application closes it.
    desktop::clickAt(desktop::anotherApplicationPoint);
    EXPECT_TRUE(pumpUntil([&] { return !shell.popover().isShown(); }));

    // A technician's request shows it again, asking.
    shell.model.accessRequestPending = true;
    EXPECT_TRUE(pumpUntil([&] { return shell.popover().isShown(); }));
    EXPECT_EQ(shell.model.screen.get(), Screen::accessRequest);
    other->stop();
}

} // namespace
