// The ask on a real X display under a window manager, with the real X11 permission and the real probe:
// the forced showing, the guide placed top right without taking the focus, and the "All set" panel, each
// on every desktop.
// Time is virtual; the windows are real.
#include "AskHarness.h"

#include "orvytest/Desktop.h"
#include "orvytest/Xvfb.h"
#include "platform/ProcessLauncher.h"
#include "ui/design/Buttons.h"
#include "shell/ask/ScreenShareViews.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// One display, window manager and Qt application for the whole program: Qt keeps its connection to the
// display it started on.
class DesktopEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        xvfb_ = std::make_unique<orvytest::Xvfb>(1280, 800);
        ASSERT_TRUE(xvfb_->ok());
        xvfb_->exportDisplay();
        windowManager_ = std::make_unique<orvytest::WindowManager>(xvfb_->display());
        ASSERT_TRUE(windowManager_->ok());
        qputenv("QT_QPA_PLATFORM", "xcb");
        static int argc = 1;
        static char name[] = "shell_ask_x11_tests";
        static char* argv[] = { name, nullptr };
        app_ = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override
    {
        app_.reset();
        windowManager_.reset();
        xvfb_.reset();
    }
    static QString display() { return QString::fromLocal8Bit(qgetenv("DISPLAY")); }

private:
    std::unique_ptr<orvytest::Xvfb> xvfb_;
    std::unique_ptr<orvytest::WindowManager> windowManager_;
    std::unique_ptr<QApplication> app_;
};

const bool kDesktopAdded = (::testing::AddGlobalTestEnvironment(new DesktopEnvironment), true);

bool waitShown(QWidget* window)
{
    return window && QTest::qWaitForWindowExposed(window, 20000);
}

bool onEveryDesktop(QWidget* window)
{
    return orvytest::onEveryDesktop(DesktopEnvironment::display().toStdString(), window->winId());
}

// Closed windows are deleted on a later turn of the event loop.
bool waitGone(const QPointer<QWidget>& window)
{
    return QTest::qWaitFor([&] { return !window || !window->isVisible(); }, 20000);
}

} // namespace

TEST(ScreenShareAskX11, AForcedAskLeadsThroughTheGuideToAllSet)
{
    X11CapturePermission permission(DesktopEnvironment::display());
    ASSERT_TRUE(permission.held());
    AskHarness h({ .permission = &permission });
    h.writeAskConfig(R"({"force_nonce": "rehearsal-1"})");
    h.ask.start();

    h.advance(12s);
    QPointer<QWidget> askWindow = h.ask.askWindow();
    ASSERT_TRUE(waitShown(askWindow));
    EXPECT_TRUE(QTest::qWaitForWindowActive(askWindow, 20000));
    EXPECT_TRUE(onEveryDesktop(askWindow));
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(std::abs(askWindow->geometry().center().x() - free.center().x()), 2);

    // Another application has the focus when the guide appears, as the settings page would.
    QWidget other;
    other.resize(200, 120);
    other.move(100, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other, 20000));

    auto* askView = static_cast<ScreenShareAskView*>(static_cast<AskCard*>(askWindow.data())->view());
    QTest::mouseClick(askView->turnOnButton(), Qt::LeftButton);
    QPointer<QWidget> guide = h.ask.guide();
    ASSERT_TRUE(waitShown(guide));
    EXPECT_TRUE(waitGone(askWindow));
    EXPECT_TRUE(onEveryDesktop(guide));
    EXPECT_EQ(guide->geometry().right(), free.right() - 24);
    EXPECT_EQ(guide->geometry().top(), free.top() + 200);
    QTest::qWait(200); // give a wrongly activating panel the chance to take the focus
    EXPECT_TRUE(other.isActiveWindow());
    EXPECT_FALSE(guide->isActiveWindow());
    EXPECT_EQ(h.fakePermission.requests, 0);

    h.advance(6s);
    EXPECT_EQ(h.ask.guide(), guide);
    EXPECT_FALSE(h.ask.done());
    h.advance(1s);
    QPointer<QWidget> done = h.ask.done();
    ASSERT_TRUE(waitShown(done));
    EXPECT_TRUE(onEveryDesktop(done));
    EXPECT_FALSE(h.ask.guide());
    EXPECT_TRUE(waitGone(guide));
    EXPECT_EQ(done->geometry().right(), free.right() - 24);
    EXPECT_TRUE(other.isActiveWindow());

    h.advance(4s);
    EXPECT_FALSE(h.ask.done());
    EXPECT_TRUE(waitGone(done));
    EXPECT_TRUE(h.logged("shown for a test (rehearsal-1)"));
    EXPECT_TRUE(h.logged("Screen Recording allowed"));
}

TEST(ScreenShareAskX11, AFreshAgentProcessAnswersTheProbe)
{
    QtProcessLauncher launcher;
    AskHarness h({ .runner = &launcher, .executable = QString::fromStdString(orvytest::binDir() + "/orvysupport") });
    EXPECT_TRUE(h.ask.freshProcessGranted());

    AskHarness missing({ .runner = &launcher, .executable = QStringLiteral("/nonexistent/orvysupport") });
    EXPECT_FALSE(missing.ask.freshProcessGranted());
}
