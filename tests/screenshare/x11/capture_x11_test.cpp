// The X11 capture against an Xvfb of the test's own: the pixels it delivers, and that it delivers
// frames only when the picture (or the pointer) changed.
#include "EngineFakes.h"
#include "X11TestDisplay.h"

#include "screenshare/EngineLog.h"
#include "screenshare/x11/DisplayGrab.h"
#include "screenshare/x11/X11ScreenCapture.h"
#include "screenshare/x11/XDisplay.h"

#include "orvytest/ChildProcess.h"
#include "orvytest/Xvfb.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace screenshare;
using namespace std::chrono_literals;

namespace {
// Counts the pixels whose blue, green and red differ from the painted pattern.
int pixelsOffPattern(const Frame& frame)
{
    int off = 0;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            uint8_t want[3];
            enginetest::X11TestDisplay::patternAt(x, y, want);
            const uint8_t* got = frame.pixel(x, y);
            off += got[0] != want[0] || got[1] != want[1] || got[2] != want[2];
        }
    return off;
}

class FrameLog {
public:
    ScreenCapture::FrameHandler handler()
    {
        return [this](FramePtr frame) {
            std::lock_guard lock(mutex_);
            frames_.push_back(std::move(frame));
        };
    }
    size_t count()
    {
        std::lock_guard lock(mutex_);
        return frames_.size();
    }
    FramePtr last()
    {
        std::lock_guard lock(mutex_);
        return frames_.empty() ? nullptr : frames_.back();
    }

private:
    std::mutex mutex_;
    std::vector<FramePtr> frames_;
};

struct CaptureX11 : ::testing::Test {
    orvytest::Xvfb xvfb{320, 200};
    enginetest::X11TestDisplay painter{xvfb.display()};

    CaptureSettings settings(bool cursor)
    {
        CaptureSettings s;
        s.displayName = xvfb.display();
        s.compositeCursor = cursor;
        return s;
    }
};
} // namespace

TEST_F(CaptureX11, FirstFrameIsThePaintedScreenThenOnlyChangesFollow)
{
    ASSERT_TRUE(xvfb.ok());
    painter.paintPattern();
    FrameLog frames; // outlives the capture, which may still deliver when an assertion returns early
    x11::X11ScreenCapture capture(settings(false));
    capture.setOnFrame(frames.handler());
    capture.start();
    capture.start(); // a second start while one runs changes nothing
    ASSERT_TRUE(orvytest::waitFor([&] { return frames.count() == 1; }));
    FramePtr first = frames.last();
    ASSERT_EQ(first->width, 320);
    ASSERT_EQ(first->height, 200);
    ASSERT_EQ(first->bgra.size(), 320u * 200 * 4);
    EXPECT_EQ(pixelsOffPattern(*first), 0);

    // A still screen gives nothing.
    EXPECT_FALSE(orvytest::waitFor([&] { return frames.count() > 1; }, 1s));

    // A 10x10 change gives one frame with it.
    painter.fill(50, 60, 10, 10, 0x11, 0x22, 0x33);
    ASSERT_TRUE(orvytest::waitFor([&] { return frames.count() == 2; }));
    FramePtr changed = frames.last();
    EXPECT_EQ(changed->pixel(55, 65)[2], 0x33);
    EXPECT_EQ(pixelsOffPattern(*changed), 100);
    EXPECT_FALSE(orvytest::waitFor([&] { return frames.count() > 2; }, 500ms));

    // Stopped and started at once: capturing again, the first frame comes at once.
    capture.stop();
    capture.start();
    ASSERT_TRUE(orvytest::waitFor([&] { return frames.count() == 3; }));
}

TEST_F(CaptureX11, PointerIsDrawnInAndItsMovesAloneGiveFrames)
{
    ASSERT_TRUE(xvfb.ok());
    painter.paintPattern();
    painter.warpPointer(100, 100);
    FrameLog frames;
    x11::X11ScreenCapture capture(settings(true));
    capture.setOnFrame(frames.handler());
    capture.start();
    ASSERT_TRUE(orvytest::waitFor([&] { return frames.count() == 1; }));
    EXPECT_GT(pixelsOffPattern(*frames.last()), 0) << "no pointer drawn";

    painter.warpPointer(200, 150);
    ASSERT_TRUE(orvytest::waitFor([&] { return frames.count() >= 2; }));
    FramePtr moved = frames.last();
    // The pointer left the old place: the pattern shows there again.
    int offNearOld = 0;
    for (int y = 95; y < 125; ++y)
        for (int x = 95; x < 125; ++x) {
            uint8_t want[3];
            enginetest::X11TestDisplay::patternAt(x, y, want);
            offNearOld += moved->pixel(x, y)[0] != want[0];
        }
    EXPECT_EQ(offNearOld, 0);
}

TEST_F(CaptureX11, OneShotGrabAndProbe)
{
    ASSERT_TRUE(xvfb.ok());
    painter.paintPattern();
    FramePtr frame = x11::grabPrimaryOutput(xvfb.display());
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width, 320);
    EXPECT_EQ(pixelsOffPattern(*frame), 0);
    EXPECT_TRUE(x11::canCaptureScreen(xvfb.display()));

    EXPECT_FALSE(x11::canCaptureScreen(":9999"));
    EXPECT_EQ(x11::grabPrimaryOutput(":9999"), nullptr);
}

TEST(CaptureX11NoDisplay, FailedStartIsLoggedAndCanBeRetried)
{
    x11::X11ScreenCapture capture([] {
        CaptureSettings s;
        s.displayName = ":9999";
        return s;
    }());
    enginetest::LogCapture log;
    capture.start();
    ASSERT_TRUE(orvytest::waitFor([&] { return !log.lines().empty(); }));
    capture.start(); // allowed again once the failed start is over
    ASSERT_TRUE(orvytest::waitFor([&] { return log.lines().size() == 2; }));
    const auto lines = log.lines();
    EXPECT_EQ(lines[0].rfind("OrvySupport capture: failed to start: ", 0), 0u) << lines[0];
}

TEST_F(CaptureX11, SharedMemoryAndPlainReadsAgree)
{
    ASSERT_TRUE(xvfb.ok());
    painter.paintPattern();
    std::string error;
    auto display = x11::XDisplay::open(xvfb.display(), error);
    ASSERT_TRUE(display) << error;
    x11::Rect area{10, 20, 100, 50};
    x11::ImageGrabber shm(*display, true), plain(*display, false);
    std::vector<uint8_t> a, b;
    ASSERT_TRUE(shm.grab(area, a));
    ASSERT_TRUE(plain.grab(area, b));
    EXPECT_TRUE(shm.usingShm());
    EXPECT_EQ(a, b);
    uint8_t want[3];
    enginetest::X11TestDisplay::patternAt(10 + 99, 20 + 49, want);
    EXPECT_EQ(a[(49 * 100 + 99) * 4 + 2], want[2]);
    EXPECT_EQ(a[3], 0xFF);
}
