// The stream server's bridge feed against a scripted service: the retry schedule on a clock the test
// moves, frames for viewers at the service's size, and viewer input reaching the service.

#include "ScriptedRfbService.h"
#include "StreamTestSupport.h"

#include "screenshare/bridge/RFBBridgeFeed.h"

#include "orvytest/ChildProcess.h"
#include "orvytest/FreePort.h"

#include "screenshare/EngineLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <thread>

using bridgetest::acceptingHandshake;
using bridgetest::closeConnection;
using bridgetest::ScriptedRfbService;
using bridgetest::Step;
using screenshare::Bytes;
using namespace std::chrono_literals;

namespace {

// Retries are recorded instead of waited for: the test moves the clock by firing them.
class ManualRetryClock {
public:
    void schedule(std::chrono::milliseconds delay, std::function<void()> retry)
    {
        std::lock_guard guard(lock_);
        delays_.push_back(delay);
        pending_.push_back(std::move(retry));
    }
    size_t scheduled()
    {
        std::lock_guard guard(lock_);
        return delays_.size();
    }
    std::vector<std::chrono::milliseconds> delays()
    {
        std::lock_guard guard(lock_);
        return delays_;
    }
    // The time of the oldest waiting retry has come: it runs on the capture queue.
    void fireNext(screenshare::SerialQueue& queue)
    {
        std::function<void()> retry;
        {
            std::lock_guard guard(lock_);
            ASSERT_FALSE(pending_.empty());
            retry = std::move(pending_.front());
            pending_.pop_front();
        }
        queue.async(retry);
        queue.sync([] {});
    }

private:
    std::mutex lock_;
    std::vector<std::chrono::milliseconds> delays_;
    std::deque<std::function<void()>> pending_;
};

bool contains(const Bytes& haystack, const Bytes& needle)
{
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

class BridgeFeedTest : public ::testing::Test {
protected:
    void TearDown() override { server.reset(); }

    void startBridge(std::uint16_t servicePort,
                     std::chrono::milliseconds writeTimeout = screenshare::RFBBridge::kWriteTimeout)
    {
        screenshare::BridgeFeedSettings feed;
        feed.port = servicePort;
        feed.writeTimeout = writeTimeout;
        feed.scheduleRetry = [this](std::chrono::milliseconds delay, std::function<void()> retry) {
            clock.schedule(delay, std::move(retry));
        };
        screenshare::StreamServerParts parts;
        parts.mainExecutor = main.executor();
        parts.makeBridgeFeed = screenshare::rfbBridgeFeedFactory(feed);
        server = std::make_unique<screenshare::StreamServer>(parts);
        port = std::uint16_t(orvytest::freeTcpPort());
        server->startBridge(port, "pw", "secret12");
        ASSERT_TRUE(server->isBridge());
    }

    std::unique_ptr<streamtest::TestViewer> viewer()
    {
        auto v = std::make_unique<streamtest::TestViewer>(port);
        EXPECT_TRUE(v->hello(R"({"auth":"pw"})"));
        EXPECT_EQ(v->readReply(), std::optional<std::string>(R"({"ok":true,"w":64,"h":48,"fps":30})"));
        return v;
    }

    bool logged(const std::string& line) { return log.contains(line); }

    enginetest::LogCapture log;
    ManualRetryClock clock;
    enginetest::ManualExecutor main;
    std::unique_ptr<screenshare::StreamServer> server;
    std::uint16_t port = 0;
};

TEST_F(BridgeFeedTest, RetriesTwoSecondsApartThenSixAndCountAgainAfterASuccess)
{
    std::vector<std::vector<Step>> scripts(40, std::vector<Step>{closeConnection()});
    scripts.push_back(acceptingHandshake(64, 48) + std::vector<Step>{closeConnection()});
    ScriptedRfbService service(scripts);
    startBridge(service.port());

    for (size_t failure = 1; failure <= 40; ++failure) {
        ASSERT_TRUE(orvytest::waitFor([&] { return clock.scheduled() == failure; })) << failure;
        clock.fireNext(server->captureQueue());
    }
    // The 41st attempt connects, then the service goes away: the count starts again.
    ASSERT_TRUE(orvytest::waitFor([&] { return clock.scheduled() == 41; }));
    std::vector<std::chrono::milliseconds> expected(29, 2000ms);
    expected.resize(40, 6000ms);
    expected.push_back(2000ms);
    EXPECT_EQ(clock.delays(), expected);
    EXPECT_TRUE(logged("OrvySupport bridge: no RFB banner; retry 1 in 2 s"));
    EXPECT_TRUE(logged("OrvySupport bridge: no RFB banner; retry 29 in 2 s"));
    EXPECT_TRUE(logged("OrvySupport bridge: no RFB banner; retry 30 in 6 s"));
    EXPECT_TRUE(logged("OrvySupport bridge: no RFB banner; retry 40 in 6 s"));
    EXPECT_TRUE(logged("OrvySupport bridge: framebuffer 64x48, encoding 64x48 at 30 fps"));
    EXPECT_TRUE(logged("OrvySupport bridge: connection closed; retry 1 in 2 s"));
    EXPECT_EQ(service.connections(), 41);

    // A retry that comes due after the server stopped does nothing.
    server->stop();
    EXPECT_FALSE(server->isBridge());
    clock.fireNext(server->captureQueue());
    EXPECT_EQ(service.connections(), 41);
    EXPECT_EQ(clock.scheduled(), 41u);
}

TEST_F(BridgeFeedTest, ViewersGetTheServicePictureAndControlIt)
{
    Bytes pixels;
    for (int i = 0; i < 64 * 48; ++i)
        bridgetest::append(pixels, {0x99, 0x66, 0x33, 0});
    ScriptedRfbService service(acceptingHandshake(64, 48)
                               + std::vector<Step>{bridgetest::send(bridgetest::cat(
                                   {bridgetest::updateHeader(1), bridgetest::rectHeader(0, 0, 64, 48, 0), pixels}))});
    startBridge(service.port());
    ASSERT_TRUE(orvytest::waitFor([&] { return server->width() == 64; }));

    // The first viewer gets a key frame at the service's size, even though nothing changes.
    auto v = viewer();
    auto frame = v->readFrame();
    ASSERT_TRUE(frame.has_value());
    EXPECT_TRUE(frame->key);

    // A change on the service reaches the viewer.
    service.push(bridgetest::cat({bridgetest::updateHeader(1), bridgetest::rectHeader(0, 0, 2, 1, 0), Bytes(8, 0xff)}));
    frame = v->readFrame();
    ASSERT_TRUE(frame.has_value());

    // Input in encoded-frame pixels reaches the service in framebuffer pixels.
    v->send(screenshare::StreamRecordType::pointer, screenshare::encodePointer({32, 24, 1}));
    v->send(screenshare::StreamRecordType::key, screenshare::encodeKey({0xff0d, true}));
    EXPECT_TRUE(orvytest::waitFor([&] {
        Bytes got = service.received();
        return contains(got, {5, 1, 0, 32, 0, 24}) && contains(got, {4, 1, 0, 0, 0, 0, 0xff, 0x0d});
    }));
    v->send(screenshare::StreamRecordType::settings, std::string(R"({"scale":0.5})"));
    ASSERT_TRUE(orvytest::waitFor([&] { return server->width() == 32 && server->height() == 24; }));
    v->send(screenshare::StreamRecordType::pointer, screenshare::encodePointer({10, 12, 0}));
    EXPECT_TRUE(orvytest::waitFor([&] { return contains(service.received(), {5, 0, 0, 20, 0, 24}); }));
    EXPECT_TRUE(orvytest::waitFor([&] { return logged("OrvySupport bridge: reconfigured to 32x24 at 30 fps (scale 0.50)"); }));
}

TEST_F(BridgeFeedTest, AResizedServiceResizesTheStreamAndThePointerMapping)
{
    ScriptedRfbService service(acceptingHandshake(64, 48));
    startBridge(service.port());
    ASSERT_TRUE(orvytest::waitFor([&] { return server->width() == 64; }));
    auto before = viewer();

    // The service's framebuffer grows (DesktopSize) and is painted at its new size.
    Bytes pixels;
    for (int i = 0; i < 80 * 40; ++i)
        bridgetest::append(pixels, {0x10, 0x80, 0xf0, 0});
    service.push(bridgetest::cat({bridgetest::updateHeader(2), bridgetest::rectHeader(0, 0, 80, 40, -223),
                                  bridgetest::rectHeader(0, 0, 80, 40, 0), pixels}));
    ASSERT_TRUE(orvytest::waitFor([&] { return server->width() == 80 && server->height() == 40; }))
        << server->width() << "x" << server->height();

    // A later viewer is told the new size and gets a key frame of it; pointer positions map to it.
    streamtest::TestViewer after(port);
    after.hello(R"({"auth":"pw"})");
    EXPECT_EQ(after.readReply(), std::optional<std::string>(R"({"ok":true,"w":80,"h":40,"fps":30})"));
    auto frame = after.readFrame();
    ASSERT_TRUE(frame.has_value());
    EXPECT_TRUE(frame->key);
    after.send(screenshare::StreamRecordType::pointer, screenshare::encodePointer({79, 39, 0}));
    EXPECT_TRUE(orvytest::waitFor([&] { return contains(service.received(), {5, 0, 0, 79, 0, 39}); }));
}

TEST_F(BridgeFeedTest, AServiceThatStopsReadingNeverHoldsUpTheStop)
{
    // The service takes a key press and then hangs. The bridge's time-out is longer than the test:
    // what is under test is that stop() itself never writes to the service.
    ScriptedRfbService service(acceptingHandshake(64, 48)
                               + std::vector<Step>{bridgetest::expect(8), bridgetest::stopReading()});
    startBridge(service.port(), 120s);
    ASSERT_TRUE(orvytest::waitFor([&] { return server->width() == 64; }));
    auto v = viewer();
    ASSERT_TRUE(v->send(screenshare::StreamRecordType::key, screenshare::encodeKey({0x61, true})));
    ASSERT_TRUE(orvytest::waitFor([&] { return contains(service.received(), {4, 1, 0, 0, 0, 0, 0, 0x61}); }));
    ASSERT_TRUE(service.fillClientSocket());

    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        server->stop();
        stopped = true;
    });
    EXPECT_TRUE(orvytest::waitFor([&] { return stopped.load(); })) << "stop() waited for the service";
    service.resume();
    stopper.join();
    // Once the service reads again, the key is let go on it.
    EXPECT_TRUE(orvytest::waitFor([&] { return contains(service.received(), {4, 0, 0, 0, 0, 0, 0, 0x61}); }));
}

TEST(BridgeFeedRules, LogicalSizeAndTickRate)
{
    struct Case {
        int fw, fh, dw, dh, lw, lh;
    };
    for (const Case& c : std::vector<Case>{
             {2880, 1800, 1440, 900, 1440, 900},  // two pixels a point: the display's size
             {1920, 1080, 1440, 900, 1920, 1080}, // another shape (1.78 against 1.6)
             {1280, 800, 1440, 900, 1280, 800},   // smaller than the display
             {1440, 900, 1440, 900, 1440, 900},
             {1024, 768, 0, 0, 1024, 768},        // no display (the login-window instance)
         }) {
        EXPECT_EQ(screenshare::bridgeLogicalSize(c.fw, c.fh, c.dw, c.dh), std::make_pair(c.lw, c.lh))
            << c.fw << "x" << c.fh << " on " << c.dw << "x" << c.dh;
    }
    EXPECT_EQ(screenshare::bridgeTickPeriod(3), 200000us);
    EXPECT_EQ(screenshare::bridgeTickPeriod(30), 33333us);
    EXPECT_EQ(screenshare::bridgeTickPeriod(60), 16666us);
}

} // namespace
