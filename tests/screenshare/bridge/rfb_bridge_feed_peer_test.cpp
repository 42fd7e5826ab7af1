// Bridge mode end to end: Xtigervnc as the screen-sharing service, the stream server in bridge mode,
// stream-probe as the viewer and ffprobe as the judge of what it received.

#include "StreamTestSupport.h"
#include "TigerVncService.h"

#include "screenshare/EngineLog.h"
#include "screenshare/bridge/RFBBridgeFeed.h"

#include "orvytest/ChildProcess.h"
#include "orvytest/FreePort.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

// Viewers authenticate to the stream server with this password. The bridge uses the service
// password towards Xtigervnc, which is made with the same value below.
const std::string kViewerPassword = "viewer-pw";
const std::string kServicePassword = "secret12";

class BridgeModePeerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // SetUp stops here if Xtigervnc did not come up.
        ASSERT_TRUE(service.ok());
        screenshare::BridgeFeedSettings feed;
        feed.port = service.port();
        feed.shortRetryDelay = 200ms; // real time here: short retries keep the test quick
        feed.longRetryDelay = 200ms;
        screenshare::StreamServerParts parts;
        parts.mainExecutor = main.executor();
        parts.makeBridgeFeed = screenshare::rfbBridgeFeedFactory(feed);
        server = std::make_unique<screenshare::StreamServer>(parts);
        port = std::uint16_t(orvytest::freeTcpPort());
        // The bridge listens for viewers on port and connects to the service on service.port().
        server->startBridge(port, kViewerPassword, kServicePassword);
        // A width of 320 means the bridge has finished the service handshake and read its
        // framebuffer size.
        ASSERT_TRUE(orvytest::waitFor([&] { return server->width() == 320; }));
    }

    void TearDown() override { server.reset(); }

    // Counting lines lets a test tell a first occurrence from a second.
    size_t logCount(const std::string& prefix) { return log.countStartingWith(prefix); }

    // Each probe run gets this port and the viewer password, with the test's extra arguments
    // appended, and is bounded at 60 s.
    orvytest::RunResult probe(std::vector<std::string> extra)
    {
        std::vector<std::string> argv{orvytest::binDir() + "/stream-probe", "--port", std::to_string(port), "--auth",
                                      kViewerPassword};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return orvytest::runProgram(argv, {}, std::chrono::seconds(60));
    }

    enginetest::LogCapture log;
    // 320x240 is the size SetUp waits for and the test checks in ffprobe's output.
    bridgetest::TigerVncService service{320, 240, kServicePassword};
    enginetest::ManualExecutor main;
    std::unique_ptr<screenshare::StreamServer> server;
    std::uint16_t port = 0;
};

TEST_F(BridgeModePeerTest, ProbeReceivesTheServiceAsH264AndControlsIt)
{
    std::string xevOut = service.dir() + "/xev.out";
    auto xev = service.spawn({"xev", "-geometry", "200x200+0+0", "-event", "keyboard"}, xevOut);
    // Waits until the xev window is mapped, so the key event lands in it.
    ASSERT_TRUE(orvytest::waitFor(
        [&] { return service.x({"xdotool", "search", "--onlyvisible", "--name", "Event Tester"}).status == 0; }));

    const std::string file = service.dir() + "/bridged.h264";
    // Sends a pointer move to 60,70 with no button, then key 0x61 down and up.
    auto run = probe({"--seconds", "2", "--out", file, "--pointer", "60,70,0", "--key", "0x61,1", "--key", "0x61,0"});
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("key=1"), std::string::npos) << run.out;
    auto probed = orvytest::runProgram({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                        "stream=codec_name,width,height", "-of", "default=noprint_wrappers=1", file});
    // The stream must be H.264 at the service's full 320x240.
    EXPECT_EQ(probed.out, "codec_name=h264\nwidth=320\nheight=240\n");

    // The encoded size equals the framebuffer's, so the pointer position reaches the X display
    // unchanged as x:60 y:70.
    EXPECT_TRUE(orvytest::waitFor(
        [&] { return service.x({"xdotool", "getmouselocation"}).out.find("x:60 y:70") != std::string::npos; }));
    EXPECT_TRUE(orvytest::waitFor([&] { return orvytest::readFile(xevOut).find("keysym 0x61, a") != std::string::npos; }));
    xev->stop();
}

TEST_F(BridgeModePeerTest, ServiceRestartResumesWithAKeyFrame)
{
    // Uses a raw connection instead of the probe, so each frame's key flag and sequence number can
    // be read.
    int fd = screenshare::connectTcp("127.0.0.1", port);
    ASSERT_GE(fd, 0);
    // A 20 s receive time-out turns a missing frame into a failure instead of a hang.
    timeval timeout{20, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    screenshare::SocketByteSource source(fd);
    // Returns (key, seq) for a frame record and nullopt for any other record or a bad payload.
    auto readFrame = [&]() -> std::optional<std::pair<bool, std::uint32_t>> {
        auto record = screenshare::readRecord(source, UINT32_MAX);
        if (!record || record->type != screenshare::StreamRecordType::frame)
            return std::nullopt;
        auto frame = screenshare::parseFramePayload(record->payload);
        if (!frame)
            return std::nullopt;
        return std::make_pair(frame->key, frame->seq);
    };
    auto hello = screenshare::encodeRecord(screenshare::StreamRecordType::hello, R"({"auth":")" + kViewerPassword + R"("})");
    ASSERT_TRUE(screenshare::sendAll(fd, hello.data(), hello.size()));
    auto reply = screenshare::readRecord(source, UINT32_MAX);
    ASSERT_TRUE(reply && reply->type == screenshare::StreamRecordType::helloReply);
    auto first = readFrame();
    ASSERT_TRUE(first && first->first);

    // Once the service stops, the bridge logs retry 1 after the closed connection, then retry 2
    // after the connection is refused (errno 111).
    service.stop();
    EXPECT_TRUE(orvytest::waitFor([&] { return logCount("OrvySupport bridge: connection closed; retry 1 in ") == 1; }));
    EXPECT_TRUE(orvytest::waitFor(
        [&] { return logCount("OrvySupport bridge: connect to screensharingd failed (111); retry 2 in ") == 1; }));
    // Nothing is encoded while the service is away: whatever was sent before is read now.
    std::uint32_t lastBefore = first->second;
    // Drains buffered frames, waiting up to 300 ms for each. The loop ends after 300 ms of silence
    // and keeps the last sequence number.
    pollfd waiting{fd, POLLIN, 0};
    while (::poll(&waiting, 1, 300) > 0) {
        auto frame = readFrame();
        ASSERT_TRUE(frame.has_value());
        lastBefore = frame->second;
    }

    // Same port, so the bridge's next retry reaches the new server.
    service.restart();
    ASSERT_TRUE(service.ok());
    // A second framebuffer line shows a second completed handshake.
    EXPECT_TRUE(orvytest::waitFor(
        [&] { return logCount("OrvySupport bridge: framebuffer 320x240, encoding 320x240 at 30 fps") == 2; }));
    auto resumed = readFrame();
    ASSERT_TRUE(resumed.has_value());
    EXPECT_TRUE(resumed->first) << "the first frame after the service came back is a key frame";
    // Sequence numbers continue across the reconnect and do not restart.
    EXPECT_GT(resumed->second, lastBefore);
    ::close(fd);
}

} // namespace
