// The floating panels on a real X server with a window manager: their window type and states, their
// place on two common screen sizes, showing without taking the active window, and the keyboard only
// after a click into the reply field.
#include "PanelHarness.h"
#include "fakes/PumpUntil.h"
#include "orvytest/ChildProcess.h"
#include "orvytest/Desktop.h"
#include "orvytest/Xvfb.h"
#include "shell/panels/CardControllers.h"
#include "shell/panels/ChatPill.h"
#include "shell/panels/ChatPillController.h"
#include "shell/panels/KeyablePanel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QScreen>
#include <QWindow>

#include <cstdlib>
#include <memory>

namespace {

using namespace std::chrono_literals;

// Shows a window and waits until it is on screen. A window mapped while openbox is still starting can
// stay unmapped (the window manager names itself before it handles map requests): it is shown again.
bool showOnScreen(QWidget& window)
{
    // Six tries of up to 3 s each. Hiding the window before the next try matters because show() on
    // a widget Qt already counts as visible does nothing, so without it no fresh map request would
    // be sent.
    for (int attempt = 0; attempt < 6; ++attempt) {
        window.show();
        if (pumpUntil([&] { return window.windowHandle()->isExposed(); }, 3s))
            return true;
        window.hide();
    }
    return false;
}

// Only standard output is kept and the exit status is ignored, so a failing xprop gives whatever
// it printed, possibly nothing.
std::string xprop(const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv { "xprop" };
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return orvytest::runProgram(argv).out;
}

std::string activeWindow()
{
    // The text before the first '#' is dropped, so two readings are compared by the value after
    // it. A line without '#' is kept whole.
    const std::string line = xprop({ "-root", "_NET_ACTIVE_WINDOW" });
    return line.substr(line.find('#') == std::string::npos ? 0 : line.find('#'));
}

bool hasPanelHints(QWidget& panel)
{
    const std::string id = std::to_string(panel.winId());
    const std::string type = xprop({ "-id", id, "_NET_WM_WINDOW_TYPE" });
    const std::string states = xprop({ "-id", id, "_NET_WM_STATE" });
    // Every check is a substring search in xprop's text. On a mismatch the raw outputs are
    // reported here, and the caller's EXPECT_TRUE reports the failure again.
    const bool everyDesktop = orvytest::onEveryDesktop(std::getenv("DISPLAY"), panel.winId());
    const bool ok = type.find("_NET_WM_WINDOW_TYPE_UTILITY") != std::string::npos && everyDesktop
        && states.find("_NET_WM_STATE_ABOVE") != std::string::npos
        && states.find("_NET_WM_STATE_SKIP_TASKBAR") != std::string::npos
        && states.find("_NET_WM_STATE_SKIP_PAGER") != std::string::npos;
    if (!ok)
        ADD_FAILURE() << type << states << (everyDesktop ? "" : "not on every desktop");
    return ok;
}

void click(const QPoint& at)
{
    const auto result = orvytest::runProgram(
        { "xdotool", "mousemove", std::to_string(at.x()), std::to_string(at.y()), "click", "1" });
    // An ASSERT in a void helper returns only from this helper. The test goes on after a failed
    // click and fails at its next wait.
    ASSERT_EQ(result.status, 0);
}

// The parameter is the size of the virtual screen. Each size gets its own X server, window manager
// and application.
class PanelsOnX11 : public ::testing::TestWithParam<QSize> { };

TEST_P(PanelsOnX11, PlacedAboveOthersWithoutTakingTheActiveWindow)
{
    const QSize screenSize = GetParam();
    orvytest::Xvfb xvfb(screenSize.width(), screenSize.height());
    ASSERT_TRUE(xvfb.ok());
    xvfb.exportDisplay();
    orvytest::WindowManager wm(xvfb.display());
    ASSERT_TRUE(wm.ok());
    // This must be set before the QApplication is built, so that Qt connects through xcb to the
    // display just exported.
    qputenv("QT_QPA_PLATFORM", "xcb");
    // These are static because QApplication keeps using argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "panels-x11";
    static char* argv[] = { name, nullptr };
    auto app = std::make_unique<QApplication>(argc, argv);
    {
        // The inner scope destroys every widget and controller before app.reset() below.
        PanelHarness h;
        h.liveSession(QStringLiteral("Dana Kim"), 1800);

        // The window the user works in.
        QLineEdit work;
        work.setGeometry(100, 300, 400, 40);
        ASSERT_TRUE(showOnScreen(work));
        click(work.mapToGlobal(work.rect().center()));
        ASSERT_TRUE(pumpUntil([&] { return work.isActiveWindow(); }));
        // This is taken after the work field has become active; it is compared with later readings
        // to show the panels never took activation.
        const std::string before = activeWindow();

        ChatPillController pill(h.model, h.services);
        pill.show();
        // The harness's scheduler is advanced before the panel is looked up.
        h.scheduler.advance(600ms);
        KeyablePanel* panel = pill.panel();
        ASSERT_TRUE(panel);
        ASSERT_TRUE(pumpUntil([&] { return panel->windowHandle()->isExposed(); }));
        EXPECT_TRUE(hasPanelHints(*panel));

        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        EXPECT_EQ(QGuiApplication::primaryScreen()->geometry().size(), screenSize);
        const int height = pill.view()->heightForWidth(ChatPill::width);
        // The pill is 440 wide, centred, and 16 below the top of the available area. For example,
        // with an available area 1280 wide at x 0, its x is (1280 − 440) / 2 = 420.
        const QRect expected((available.width() - 440) / 2 + available.x(), available.y() + 16, 440, height);
        EXPECT_TRUE(pumpUntil([&] { return panel->frameGeometry() == expected; }))
            << panel->frameGeometry().x() << "," << panel->frameGeometry().y() << " " << panel->frameGeometry().width()
            << "x" << panel->frameGeometry().height();
        // Pending events are handled before the root property is read, so an activation caused by
        // showing would be seen.
        QCoreApplication::processEvents();
        EXPECT_EQ(activeWindow(), before);
        EXPECT_TRUE(work.isActiveWindow());

        // A click on the bar opens the chat and leaves the keyboard where it was.
        click(panel->mapToGlobal(QPoint(80, height / 2)));
        ASSERT_TRUE(pumpUntil([&] { return h.model.pillExpanded.get(); }));
        // The expanded chat must be more than 200 taller than the collapsed bar.
        EXPECT_TRUE(pumpUntil([&] { return panel->height() > height + 200; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(activeWindow(), before);

        // A click into the reply field gives it the keyboard; typing reaches the draft.
        QLineEdit* reply = pill.view()->replyField();
        click(reply->mapToGlobal(reply->rect().center()));
        // The field needs both the keyboard focus and its panel as the active window, so typed
        // keys reach it.
        ASSERT_TRUE(pumpUntil([&] { return reply->hasFocus() && panel->isActiveWindow(); }));
        // xdotool waits 20 ms between keys.
        ASSERT_EQ(orvytest::runProgram({ "xdotool", "type", "--delay", "20", "on my way" }).status, 0);
        EXPECT_TRUE(pumpUntil([&] { return h.model.chatDraft.get() == QStringLiteral("on my way"); }))
            << h.model.chatDraft.get().toStdString();

        // The cards: the same window kind, at their places.
        SessionInfo withNote = *h.model.session.get();
        withNote.note = NoteInfo { QStringLiteral("Printer fixed"), QStringLiteral("Dana") };
        h.model.session = withNote;
        StickyNoteController note(h.model, h.services);
        note.update();
        ShowMeInfo offer;
        offer.token = QStringLiteral("t");
        offer.phone_url = QStringLiteral("https://r.example/p/1");
        h.model.showme = offer;
        ShowMeController showMe(h.model, h.services);
        showMe.update();
        ASSERT_TRUE(note.panel() && showMe.panel());
        ASSERT_TRUE(pumpUntil([&] {
            return note.panel()->windowHandle()->isExposed() && showMe.panel()->windowHandle()->isExposed();
        }));
        EXPECT_TRUE(hasPanelHints(*note.panel()));
        EXPECT_TRUE(hasPanelHints(*showMe.panel()));
        const QRect noteFrame = note.panel()->frameGeometry();
        // The note is 380 wide, centred, and 12 below the top. At 1920 wide with x 0 its left edge
        // is (1920 − 380) / 2 = 770.
        EXPECT_EQ(noteFrame.topLeft(), QPoint(available.x() + (available.width() - 380) / 2, available.y() + 12));
        const QRect showMeFrame = showMe.panel()->frameGeometry();
        EXPECT_EQ(showMeFrame.width(), 320);
        EXPECT_EQ(showMeFrame.x(), available.x() + (available.width() - 320) / 2);
        // The offer is centred 40 above the middle of the available area. One pixel of slack
        // allows for how QRect::center() rounds.
        EXPECT_LE(std::abs(showMeFrame.center().y() - (available.center().y() - 40)), 1);

        pill.hide();
        // Clearing the model and calling update() lets the controllers react to an empty session
        // and offer. Posted deferred deletions are then run while the application still exists.
        h.model.session = std::nullopt;
        h.model.showme = std::nullopt;
        note.update();
        showMe.update();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Qt allows one QApplication at a time, so it is destroyed here before the next screen size
    // builds its own.
    app.reset();
}

INSTANTIATE_TEST_SUITE_P(Screens, PanelsOnX11, ::testing::Values(QSize(1280, 800), QSize(1920, 1080)),
    [](const ::testing::TestParamInfo<QSize>& info) {
        // Each instance is named by its screen size, for example "1280x800".
        return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
    });

} // namespace
