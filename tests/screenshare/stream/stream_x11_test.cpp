// The stream server capturing an Xvfb of the test's own, watched by stream-probe and checked with
// ffprobe and ffmpeg: a real decoder has to accept what we send and see the painted picture in it.
#include "StreamTestSupport.h"
#include "X11TestDisplay.h"

#include "screenshare/stream/StreamServer.h"
#include "screenshare/x11/X11ScreenCapture.h"
#include "screenshare/x11/XTestInputSink.h"

#include "orvytest/ChildProcess.h"
#include "orvytest/FreePort.h"
#include "orvytest/Xvfb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <thread>

using namespace screenshare;
using orvytest::readFile;
using orvytest::waitFor;

namespace {

constexpr int kWidth = 640, kHeight = 480;
// A small box in the corner keeps changing while the probe records, so non-key frames flow.
constexpr int kBoxX = 600, kBoxY = 440, kBoxSize = 32;
const std::string kPassword = "stream-pw";

// Smooth gradients with a grid of blocks: what a desktop looks like to an encoder, more or less.
void patternAt(int x, int y, std::uint8_t bgr[3])
{
    bgr[0] = ((x / 80 + y / 60) % 2) ? 200 : 40;
    bgr[1] = static_cast<std::uint8_t>(y * 255 / kHeight);
    bgr[2] = static_cast<std::uint8_t>(x * 255 / kWidth);
}

void paintPattern(enginetest::X11TestDisplay& display)
{
    xcb_gcontext_t gc = xcb_generate_id(display.connection());
    xcb_create_gc(display.connection(), gc, display.screen()->root, 0, nullptr);
    std::vector<std::uint8_t> row(kWidth * 4);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            patternAt(x, y, &row[x * 4]);
            row[x * 4 + 3] = 0;
        }
        xcb_put_image(display.connection(), XCB_IMAGE_FORMAT_Z_PIXMAP, display.screen()->root, gc, kWidth, 1, 0,
                      static_cast<std::int16_t>(y), 0, display.screen()->root_depth, kWidth * 4, row.data());
    }
    xcb_free_gc(display.connection(), gc);
    display.sync();
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

struct StreamX11 : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(xvfb.ok());
        display = std::make_unique<enginetest::X11TestDisplay>(xvfb.display());
        ASSERT_TRUE(display->ok());
        ASSERT_EQ(display->width(), kWidth);
        paintPattern(*display);

        StreamServerSettings settings;
        settings.capture.displayName = xvfb.display();
        settings.capture.compositeCursor = compositeCursor;
        settings.beforeKeyDecision = keyDecision.hook();
        StreamServerParts parts;
        parts.mainExecutor = main.executor();
        parts.makeCapture = [](const CaptureSettings& s) { return std::make_unique<x11::X11ScreenCapture>(s); };
        inputSink = std::make_unique<x11::XTestInputSink>(xvfb.display());
        parts.inputSink = inputSink.get();
        server = std::make_unique<StreamServer>(parts, settings);
        port = orvytest::freeTcpPort();
        server->start(static_cast<std::uint16_t>(port), kPassword);
        ASSERT_TRUE(server->isRunning());
        ASSERT_TRUE(waitFor([&] { return server->width() == kWidth; }));
    }

    orvytest::RunResult probe(std::vector<std::string> extra)
    {
        std::vector<std::string> argv{orvytest::binDir() + "/stream-probe", "--port", std::to_string(port), "--auth",
                                      kPassword};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return orvytest::runProgram(argv, {}, std::chrono::seconds(60));
    }

    // codec_name, profile, width and height of the first video stream, as ffprobe reports them.
    std::string ffprobe(const std::string& file)
    {
        auto result = orvytest::runProgram({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                            "stream=codec_name,profile,width,height", "-of",
                                            "default=noprint_wrappers=1", file});
        EXPECT_EQ(result.status, 0);
        return result.out;
    }

    bool compositeCursor = false;
    // Holds the capture queue, once armed, between a frame's count of the viewers and its key decision.
    enginetest::Pause keyDecision;
    orvytest::Xvfb xvfb{kWidth, kHeight};
    std::unique_ptr<enginetest::X11TestDisplay> display;
    enginetest::ManualExecutor main;
    std::unique_ptr<x11::XTestInputSink> inputSink;
    std::unique_ptr<StreamServer> server;
    int port = 0;
    orvytest::TempDir dir;
};

// The agent's own capture settings: the pointer drawn into the picture, so moving it makes frames.
struct StreamX11WithPointer : StreamX11 {
    StreamX11WithPointer() { compositeCursor = true; }
};

// Moves the pointer five times a second while it lives, as a technician's hand does.
class PointerMover {
public:
    explicit PointerMover(const std::string& displayName)
        : thread_([this, displayName] {
              enginetest::X11TestDisplay pointer(displayName);
              for (int step = 0; moving_; ++step) {
                  pointer.warpPointer(100 + (step % 20) * 10, 100 + (step % 7) * 10);
                  std::this_thread::sleep_for(std::chrono::milliseconds(200)); // paces the hand, asserts nothing
              }
          })
    {
    }
    ~PointerMover()
    {
        moving_ = false;
        thread_.join();
    }

private:
    std::atomic<bool> moving_{true};
    std::thread thread_;
};

} // namespace

TEST_F(StreamX11, ProbeRecordsMainProfileH264OfThePaintedScreen)
{
    std::atomic<bool> painting{true};
    std::thread painter([&] {
        enginetest::X11TestDisplay box(xvfb.display());
        for (std::uint8_t shade = 0; painting; shade += 16) {
            box.fill(kBoxX, kBoxY, kBoxSize, kBoxSize, shade, 255 - shade, 128);
            std::this_thread::sleep_for(std::chrono::milliseconds(20)); // paces the painter, asserts nothing
        }
    });
    const std::string file = dir.path() + "/capture.h264";
    // Ten frames, however long a slow machine takes for them (the seconds only bound a broken run).
    auto result = probe({"--out", file, "--frames", "10", "--seconds", "50", "--key-request-after", "5"});
    painting = false;
    painter.join();

    ASSERT_EQ(result.status, 0) << result.out;
    auto out = lines(result.out);
    ASSERT_EQ(out.size(), 12u) << result.out; // the reply, ten frames and the request
    EXPECT_EQ(out[0], R"(reply {"ok":true,"w":640,"h":480,"fps":30})");
    EXPECT_TRUE(out[1].starts_with("frame ") && out[1].find(" key=1 ") != std::string::npos) << out[1];
    // Frames 2 to 5 are ordinary frames; after the request a key frame follows (frames already on
    // their way when it was sent may come first).
    for (int i = 2; i <= 5; ++i)
        EXPECT_NE(out[i].find(" key=0 "), std::string::npos) << out[i];
    ASSERT_EQ(out[6], "sent key-request");
    bool keyAfterRequest = false;
    for (std::size_t i = 7; i < out.size() && i < 10; ++i)
        keyAfterRequest = keyAfterRequest || out[i].find(" key=1 ") != std::string::npos;
    EXPECT_TRUE(keyAfterRequest) << result.out;

    auto stream = readFile(file);
    ASSERT_GE(stream.size(), 5u);
    EXPECT_EQ(stream.substr(0, 4), std::string("\0\0\0\1", 4));
    EXPECT_EQ(stream[4] & 0x1F, 7) << "the stream begins with a sequence parameter set";
    EXPECT_EQ(ffprobe(file), "codec_name=h264\nprofile=Main\nwidth=640\nheight=480\n");

    // The first decoded picture against the painted pattern (the changing box left out).
    const std::string raw = dir.path() + "/first.bgra";
    auto decoded = orvytest::runProgram({"ffmpeg", "-v", "error", "-y", "-f", "h264", "-i", file, "-frames:v", "1",
                                         "-f", "rawvideo", "-pix_fmt", "bgra", raw});
    ASSERT_EQ(decoded.status, 0);
    auto pixels = readFile(raw);
    ASSERT_EQ(pixels.size(), std::size_t(kWidth) * kHeight * 4);
    double squared = 0;
    long samples = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            if (x >= kBoxX - 16 && y >= kBoxY - 16)
                continue;
            std::uint8_t want[3];
            patternAt(x, y, want);
            for (int c = 0; c < 3; ++c) {
                double d = double(std::uint8_t(pixels[(std::size_t(y) * kWidth + x) * 4 + c])) - want[c];
                squared += d * d;
                ++samples;
            }
        }
    const double psnr = 10 * std::log10(255.0 * 255.0 / std::max(squared / samples, 1e-9));
    EXPECT_GE(psnr, 35.0);

    main.pump(); // the probe's visit was counted and its departure too
}

TEST_F(StreamX11, HelloScaleHalvesTheEncodedSize)
{
    const std::string file = dir.path() + "/half.h264";
    auto result = probe({"--out", file, "--hello", R"({"scale":0.5})", "--frames", "1", "--seconds", "20"});
    ASSERT_EQ(result.status, 0) << result.out;
    auto out = lines(result.out);
    ASSERT_GE(out.size(), 2u) << result.out;
    // The reply carries the size in force when it is sent; the scale takes effect with the capture
    // queue's reconfiguration, and the frames show it.
    EXPECT_TRUE(out[0].starts_with(R"(reply {"ok":true,)")) << out[0];
    EXPECT_EQ(ffprobe(file), "codec_name=h264\nprofile=Main\nwidth=320\nheight=240\n");
    EXPECT_EQ(server->width(), 320);
    EXPECT_EQ(server->height(), 240);
}

TEST_F(StreamX11WithPointer, ViewerAfterARefusedAndAFleetingOneGetsFrames)
{
    // The screen is still: the only frames are the key frames that viewers ask for.
    {
        streamtest::TestViewer refused(port);
        ASSERT_TRUE(refused.hello(R"({"auth":"wrong"})"));
        EXPECT_EQ(refused.readReply(), R"({"ok":false,"error":"auth"})");
    }
    // The fleeting viewer's key frame is held after its count of the viewers and before its key
    // decision; meanwhile that viewer leaves and the next one is counted, asking for a key frame too.
    keyDecision.arm();
    {
        streamtest::TestViewer fleeting(port);
        ASSERT_TRUE(fleeting.hello(R"({"auth":")" + kPassword + R"("})"));
        ASSERT_TRUE(fleeting.readReply());
        ASSERT_TRUE(keyDecision.waitReached());
    }
    ASSERT_TRUE(waitFor([&] { return server->viewerCount() == 0; }));
    streamtest::TestViewer viewer(port);
    ASSERT_TRUE(viewer.hello(R"({"auth":")" + kPassword + R"("})"));
    ASSERT_TRUE(viewer.readReply());
    ASSERT_TRUE(waitFor([&] { return server->viewerCount() == 1; }));
    keyDecision.release();
    auto first = viewer.readFrame();
    ASSERT_TRUE(first) << "no first frame";
    EXPECT_TRUE(first->key);

    // With the pointer moving, frames flow and a key-frame request is answered.
    PointerMover mover(xvfb.display());
    ASSERT_TRUE(viewer.send(StreamRecordType::ack, encodeAck(first->seq)));
    ASSERT_TRUE(viewer.send(StreamRecordType::keyFrameRequest, Bytes{}));
    bool keyAgain = false;
    for (int i = 0; i < 30 && !keyAgain; ++i) {
        auto frame = viewer.readFrame();
        ASSERT_TRUE(frame) << "frames stopped after " << i;
        keyAgain = frame->key;
    }
    EXPECT_TRUE(keyAgain);
}

TEST_F(StreamX11, AResizedScreenResizesTheStreamAndThePointerMapping)
{
    auto xrandr = [&](std::vector<std::string> args) {
        args.insert(args.begin(), "xrandr");
        orvytest::ChildProcess::Options options;
        options.env["DISPLAY"] = xvfb.display();
        return orvytest::runProgram(args, options).status;
    };
    streamtest::TestViewer before(port);
    ASSERT_TRUE(before.hello(R"({"auth":")" + kPassword + R"("})"));
    EXPECT_EQ(before.readReply(), R"({"ok":true,"w":640,"h":480,"fps":30})");
    ASSERT_TRUE(before.readFrame());

    // The screen becomes 320 x 240 (a mode of its own on the test's Xvfb).
    ASSERT_EQ(xrandr({"--newmode", "320x240_t", "0", "320", "0", "0", "0", "240", "0", "0", "0"}), 0);
    ASSERT_EQ(xrandr({"--addmode", "screen", "320x240_t"}), 0);
    ASSERT_EQ(xrandr({"--output", "screen", "--mode", "320x240_t"}), 0);
    display->fill(0, 0, 320, 240, 40, 90, 160); // something to capture at the new size
    ASSERT_TRUE(waitFor([&] { return server->width() == 320 && server->height() == 240; }))
        << server->width() << "x" << server->height();

    // A later viewer is told the new size and gets a key frame of it; its pointer maps onto it.
    streamtest::TestViewer after(port);
    ASSERT_TRUE(after.hello(R"({"auth":")" + kPassword + R"("})"));
    EXPECT_EQ(after.readReply(), R"({"ok":true,"w":320,"h":240,"fps":30})");
    auto frame = after.readFrame();
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->key);
    ASSERT_TRUE(after.send(StreamRecordType::pointer, encodePointer({319, 239, 0})));
    EXPECT_TRUE(waitFor([&] {
        auto* reply = xcb_query_pointer_reply(display->connection(),
                                             xcb_query_pointer(display->connection(), display->screen()->root), nullptr);
        const bool there = reply && reply->root_x == 319 && reply->root_y == 239;
        std::free(reply);
        return there;
    }));
}
