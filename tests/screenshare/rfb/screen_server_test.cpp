// The RFB server over real loopback sockets, driven byte by byte: handshake, authentication, the
// connection limit, first-frame wait, message framing, updates and the viewer count across restarts.
#include "EngineFakes.h"
#include "RecordingInputSink.h"
#include "RfbTestClient.h"

#include "screenshare/EngineLog.h"
#include "screenshare/VncAuth.h"
#include "screenshare/rfb/ScreenServer.h"

#include "orvytest/ChildProcess.h"
#include "orvytest/FreePort.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>

#include <condition_variable>
#include <mutex>

using namespace screenshare;
using namespace std::chrono_literals;
using enginetest::RfbTestClient;

namespace {
// The password most tests start with. It is eight bytes long, so appending to it in the handshake
// table checks that only the first eight bytes are compared.
const std::string kPassword = "secret12";

// Builds a w by h frame with every pixel the same colour, four bytes per pixel in b, g, r order.
// The buffer starts as 0xFF, and the loop overwrites only the first three bytes of each pixel, so
// the fourth stays 0xFF. For example, solidFrame(8, 8, 1, 2, 3) gives 256 bytes repeating 1, 2, 3,
// 255.
FramePtr solidFrame(int w, int h, uint8_t b, uint8_t g, uint8_t r)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(w) * h * 4, 0xFF);
    for (size_t i = 0; i < bytes.size(); i += 4) {
        bytes[i] = b;
        bytes[i + 1] = g;
        bytes[i + 2] = r;
    }
    return makeFrame(w, h, std::move(bytes));
}

// Each test gets a free port and a manual executor whose queued work runs only when a test pumps
// it. The server's viewer-count and disconnect callbacks record into counts and disconnects, so
// tests read those only after pumping main.
class ScreenServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Short periods keep the tests quick. A viewer without a frame waits 25 steps of 20 ms,
        // about half a second, before it is closed without ServerInit.
        settings.rfb.captureRetryPeriod = 50ms;
        settings.rfb.firstFrameWaitStep = 20ms;
        settings.rfb.firstFrameWaits = 25;
        settings.rfb.desktopName = [] { return std::string("test-desk"); };
    }
    // Ends the server, and with it every callback that captures this, while the rest of the
    // fixture is still alive.
    void TearDown() override { server.reset(); }

    // The fake capture and the recording sink are moved into the server. The raw pointers kept in
    // capture and sink are valid only while server holds them, so they must not be used after
    // server.reset().
    void makeServer()
    {
        auto fakeCapture = std::make_unique<enginetest::FakeCapture>();
        auto recording = std::make_unique<enginetest::RecordingInputSink>();
        capture = fakeCapture.get();
        sink = recording.get();
        server = std::make_unique<ScreenServer>(settings, std::move(fakeCapture), std::move(recording), main.executor());
        server->setOnViewerChange([this](int n) { counts.push_back(n); });
        server->setOnViewerDisconnected([this] { ++disconnects; });
    }

    // Makes the server only when there is none, so a restart after stop() reuses the same object,
    // capture and sink. ASSERT_TRUE inside this void helper returns from the helper only, not from
    // the calling test.
    void start(const std::string& password = kPassword)
    {
        if (!server)
            makeServer();
        server->start(static_cast<uint16_t>(port), password);
        ASSERT_TRUE(server->isRunning());
    }

    // Waits for a condition on main-thread state, running the queued main-thread work meanwhile.
    bool until(const std::function<bool()>& condition)
    {
        // Polls the condition and pumps main before each check, so that callbacks posted to the
        // main executor can update counts and disconnects.
        return orvytest::waitFor([&] {
            main.pump();
            return condition();
        });
    }

    // A viewer through ServerInit.
    std::unique_ptr<RfbTestClient> viewer(const std::string& password)
    {
        // Four zero bytes are the RFB SecurityResult for success. EXPECT rather than ASSERT lets
        // the helper still return the client when a step fails.
        auto client = std::make_unique<RfbTestClient>(static_cast<uint16_t>(port));
        EXPECT_EQ(client->authenticate(password), (std::vector<uint8_t>{0, 0, 0, 0}));
        RfbTestClient::ServerInit init;
        EXPECT_TRUE(client->init(init));
        return client;
    }

    EngineSettings settings;
    int port = orvytest::freeTcpPort();
    enginetest::Pause listing; // outlives the server, whose accept thread may call its hook
    enginetest::ManualExecutor main;
    enginetest::FakeCapture* capture = nullptr;
    enginetest::RecordingInputSink* sink = nullptr;
    // Declared last, so it is also destroyed before the members it uses.
    std::unique_ptr<ScreenServer> server;
    std::vector<int> counts;
    int disconnects = 0;
};
} // namespace

TEST_F(ScreenServerTest, HandshakeTable)
{
    start();
    capture->deliver(solidFrame(8, 8, 1, 2, 3));
    struct Case {
        const char* name;
        std::function<void(RfbTestClient&)> run;
    };
    const std::vector<uint8_t> ok = {0, 0, 0, 0};
    // Each case runs on its own connection to the one running server, and SCOPED_TRACE names the
    // case that fails.
    Case cases[] = {
        {"3.3 is served as 3.8", [&](RfbTestClient& c) { EXPECT_EQ(c.authenticate(kPassword, "RFB 003.003\n"), ok); }},
        {"3.7 is served as 3.8", [&](RfbTestClient& c) { EXPECT_EQ(c.authenticate(kPassword, "RFB 003.007\n"), ok); }},
        {"another protocol is closed after the server's version",
         [](RfbTestClient& c) {
             // The server sends its 12-byte version string first, before the client writes
             // anything.
             EXPECT_EQ(c.readText(12), "RFB 003.008\n");
             c.writeText("RFB 004.001\n");
             EXPECT_TRUE(c.closedByServer());
         }},
        {"security type 1 is closed without a result",
         [](RfbTestClient& c) {
             c.readText(12);
             c.writeText("RFB 003.008\n");
             // The security-type list holds a count of 1 followed by type 2, VNC authentication.
             // Choosing type 1 instead gets the connection closed with no SecurityResult.
             EXPECT_EQ(c.read(2), (std::vector<uint8_t>{1, 2}));
             c.write({1});
             EXPECT_TRUE(c.closedByServer());
         }},
        {"a wrong response fails with the reason",
         [](RfbTestClient& c) {
             // Result 1 means failure. In protocol 3.8 it is followed by a 4-byte reason length,
             // 21 here, and then the reason text.
             EXPECT_EQ(c.authenticate("wrong"), (std::vector<uint8_t>{0, 0, 0, 1}));
             EXPECT_EQ(c.read(4), (std::vector<uint8_t>{0, 0, 0, 21}));
             EXPECT_EQ(c.readText(21), "Authentication failed");
             EXPECT_TRUE(c.closedByServer());
         }},
        {"only the first 8 password bytes count",
         [&](RfbTestClient& c) { EXPECT_EQ(c.authenticate(kPassword + "-and-more"), ok); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RfbTestClient client(static_cast<uint16_t>(port));
        c.run(client);
    }
    // Nobody got past ClientInit, so nobody was counted.
    main.pump();
    EXPECT_EQ(server->viewerCount(), 0);
}

TEST_F(ScreenServerTest, EmptyPasswordRefusesEveryResponse)
{
    start("");
    // Both an empty response and the view password derived from the empty password get
    // SecurityResult 1.
    for (const std::string& attempt : {std::string(), derivedViewPassword("")}) {
        RfbTestClient client(static_cast<uint16_t>(port));
        EXPECT_EQ(client.authenticate(attempt), (std::vector<uint8_t>{0, 0, 0, 1}));
    }
}

TEST_F(ScreenServerTest, ViewOnlyViewerWatchesAndFullViewerControls)
{
    start();
    capture->deliver(solidFrame(8, 8, 1, 2, 3));
    // One viewer signs in with the view password that the server derives from the full one; the
    // other uses the full password.
    auto watcher = viewer(server->viewPassword(kPassword));
    auto controller = viewer(kPassword);
    ASSERT_TRUE(until([&] { return server->viewerCount() == 2; }));

    watcher->key('x', true);
    watcher->pointer(1, 3, 4);
    // The update proves the server has read the events before it.
    watcher->setEncodings({0});
    watcher->requestUpdate(false, 8, 8);
    ASSERT_EQ(watcher->readUpdate().size(), 1u);
    EXPECT_TRUE(sink->events().empty());

    controller->key('y', true);
    ASSERT_TRUE(until([&] { return !sink->events().empty(); }));
    EXPECT_EQ(enginetest::describe(sink->events()[0]), "KeyDown code=16 text=y");
    // Each viewer is counted once it passes ClientInit, giving the counts 1 and then 2.
    EXPECT_EQ(counts, (std::vector<int>{1, 2}));
}

TEST_F(ScreenServerTest, NinthConnectionClosesTheOldest)
{
    start();
    capture->deliver(solidFrame(8, 8, 1, 2, 3));
    auto oldest = viewer(kPassword);
    std::vector<std::unique_ptr<RfbTestClient>> others;
    // These seven connections stop after reading the version string but still take slots. Together
    // with the oldest they make eight connections, which is still within the limit.
    for (int i = 0; i < 7; ++i) {
        others.push_back(std::make_unique<RfbTestClient>(static_cast<uint16_t>(port)));
        ASSERT_EQ(others.back()->readText(12), "RFB 003.008\n"); // accepted, in the list
    }
    EXPECT_TRUE(oldest->openAndQuiet()) << "closed too early";
    RfbTestClient ninth(static_cast<uint16_t>(port));
    ASSERT_EQ(ninth.readText(12), "RFB 003.008\n");
    EXPECT_TRUE(oldest->closedByServer());
    // Only the oldest connection was counted as a viewer, so its closing takes the count from 1 to
    // 0. No disconnect is reported because other connections remain.
    ASSERT_TRUE(until([&] { return counts == std::vector<int>{1, 0}; }));
    EXPECT_EQ(disconnects, 0); // eight remain
}

TEST_F(ScreenServerTest, ViewerWithoutFirstFrameIsCountedUpThenDown)
{
    start();
    RfbTestClient client(static_cast<uint16_t>(port));
    EXPECT_EQ(client.authenticate(kPassword), (std::vector<uint8_t>{0, 0, 0, 0}));
    // ClientInit is a single shared-flag byte. With no frame delivered, the viewer is counted,
    // waits out the first-frame steps, and is then closed.
    client.write({1});
    EXPECT_TRUE(client.closedByServer()); // no ServerInit
    ASSERT_TRUE(until([&] { return disconnects == 1; }));
    EXPECT_EQ(counts, (std::vector<int>{1, 0}));
}

TEST_F(ScreenServerTest, FirstFrameArrivingDuringTheWaitIsServed)
{
    // 1000 waits of 20 ms give about 20 s, so the frame delivered below arrives well inside the
    // wait.
    settings.rfb.firstFrameWaits = 1000;
    start();
    RfbTestClient client(static_cast<uint16_t>(port));
    EXPECT_EQ(client.authenticate(kPassword), (std::vector<uint8_t>{0, 0, 0, 0}));
    client.write({1});
    // A count of 1 shows the viewer is past ClientInit and waiting when the frame arrives.
    ASSERT_TRUE(until([&] { return counts == std::vector<int>{1}; }));
    capture->deliver(solidFrame(30, 20, 1, 2, 3));
    RfbTestClient::ServerInit init;
    ASSERT_TRUE(client.readServerInit(init));
    // The size comes from the frame delivered during the wait, and the name from
    // settings.rfb.desktopName.
    EXPECT_EQ(init.width, 30);
    EXPECT_EQ(init.height, 20);
    EXPECT_EQ(init.name, "test-desk");
}

TEST_F(ScreenServerTest, HugeCutTextKeepsTheStreamInStep)
{
    start();
    capture->deliver(solidFrame(8, 8, 1, 2, 3));
    auto client = viewer(kPassword);
    // 3 << 20 is 3,145,728 bytes of text. If the server stopped reading the text early, the
    // leftover 'x' bytes would be parsed as messages, and the key event would not arrive as the
    // single event.
    const uint32_t length = 3u << 20;
    std::vector<uint8_t> cut(8 + length, 'x');
    // ClientCutText layout: message type 6, three padding bytes, a big-endian 32-bit length, then
    // the text.
    cut[0] = 6;
    cut[1] = cut[2] = cut[3] = 0;
    putBE32(&cut[4], length);
    ASSERT_TRUE(client->write(cut));
    client->key('a', true);
    ASSERT_TRUE(until([&] { return sink->events().size() == 1; }));
    EXPECT_EQ(enginetest::describe(sink->events()[0]), "KeyDown code=0 text=a");
}

TEST_F(ScreenServerTest, UpdatesFollowRequestsSizeChangesAndOnlyChanges)
{
    start();
    capture->deliver(solidFrame(100, 70, 1, 2, 3));
    auto client = viewer(kPassword);
    // Encoding 0 is Raw and -223 is the DesktopSize pseudo-encoding.
    client->setEncodings({0, -223});
    client->requestUpdate(false, 100, 70);
    auto full = client->readUpdate();
    // Seventy rows arrive as two rectangles. The corner update below shows the second one starts
    // at row 64.
    ASSERT_EQ(full.size(), 2u); // one per band
    EXPECT_EQ(full[0].raw[0], 1);
    EXPECT_EQ(full[0].raw[2], 3);

    // An unchanged frame leaves the request pending; the next change answers it.
    client->requestUpdate(true, 100, 70);
    // A frame identical to the last one produces no update, so the incremental request stays
    // pending until the changed frame arrives.
    capture->deliver(solidFrame(100, 70, 1, 2, 3));
    std::vector<uint8_t> changed = solidFrame(100, 70, 1, 2, 3)->bgra;
    // Marks pixel (99, 69), the last pixel of the frame.
    changed[(69 * 100 + 99) * 4] = 0xAA;
    capture->deliver(makeFrame(100, 70, changed));
    auto corner = client->readUpdate();
    ASSERT_EQ(corner.size(), 1u);
    // The change is reported as the 64-pixel tile holding it: x and y are 64, the width is 100 -
    // 64 = 36 and the height is 70 - 64 = 6.
    EXPECT_EQ(corner[0].x, 64);
    EXPECT_EQ(corner[0].y, 64);
    EXPECT_EQ(corner[0].width, 36);
    EXPECT_EQ(corner[0].height, 6);

    // A non-incremental request (a viewer's refresh) is answered in full at once, picture unchanged.
    client->requestUpdate(false, 100, 70);
    auto refresh = client->readUpdate();
    ASSERT_EQ(refresh.size(), 2u);
    EXPECT_EQ(refresh[0].raw[0], 1);
    // Row 69 is row 5 of the second band, which starts at row 64, so the changed pixel sits at
    // offset (5 * 100 + 99) * 4 there.
    EXPECT_EQ(refresh[1].raw[(5 * 100 + 99) * 4], 0xAA);

    // A new size: a DesktopSize rectangle, then a full update at the new size without a new request.
    capture->deliver(solidFrame(40, 30, 5, 6, 7));
    client->requestUpdate(true, 100, 70);
    auto resize = client->readUpdate();
    ASSERT_EQ(resize.size(), 1u);
    EXPECT_EQ(resize[0].encoding, -223);
    EXPECT_EQ(resize[0].width, 40);
    EXPECT_EQ(resize[0].height, 30);
    auto fresh = client->readUpdate();
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_EQ(fresh[0].width, 40);
    EXPECT_EQ(fresh[0].raw[0], 5);
}

TEST_F(ScreenServerTest, LastConnectionEndingIsReportedEvenUnauthenticated)
{
    start();
    {
        // Leaving this scope closes the client after only the version string. It was never
        // counted, yet it was the last connection, so one disconnect is reported.
        RfbTestClient client(static_cast<uint16_t>(port));
        ASSERT_EQ(client.readText(12), "RFB 003.008\n");
    }
    ASSERT_TRUE(until([&] { return disconnects == 1; }));
    EXPECT_TRUE(counts.empty());
}

TEST_F(ScreenServerTest, CaptureIsRetriedOnlyUntilAFrameArrives)
{
    start();
    // With no frame, capture is started again every retry period of 50 ms.
    ASSERT_TRUE(orvytest::waitFor([&] { return capture->starts >= 3; }));
    capture->deliver(solidFrame(8, 8, 1, 2, 3));
    int after = capture->starts;
    // Once a frame has arrived, at most one more start may slip in within 300 ms. A single stop()
    // then stops the capture once.
    EXPECT_FALSE(orvytest::waitFor([&] { return capture->starts > after + 1; }, 300ms));
    server->stop();
    EXPECT_EQ(capture->stops, 1);
}

TEST_F(ScreenServerTest, StopEndsViewersAndRestartKeepsOldConnectionsOutOfTheCount)
{
    // The first viewer's ServerInit is held back until the server has been stopped and started
    // again, so that connection ends under the new start.
    std::mutex mutex;
    std::condition_variable released;
    bool held = false, release = false;
    int names = 0;
    // The first call blocks until release is set; later calls, such as the fresh viewer's, return
    // at once. held tells the test that the old connection has reached this point.
    settings.rfb.desktopName = [&] {
        std::unique_lock lock(mutex);
        if (names++ == 0) {
            held = true;
            released.notify_all();
            released.wait(lock, [&] { return release; });
        }
        return std::string("desk");
    };
    start();
    capture->deliver(solidFrame(8, 8, 1, 2, 3));
    RfbTestClient old(static_cast<uint16_t>(port));
    ASSERT_EQ(old.authenticate(kPassword), (std::vector<uint8_t>{0, 0, 0, 0}));
    old.write({1});
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(released.wait_for(lock, 20s, [&] { return held; }));
    }
    // The old viewer is already counted while its ServerInit is held.
    ASSERT_TRUE(until([&] { return counts == std::vector<int>{1}; }));

    server->stop();
    EXPECT_FALSE(server->isRunning());
    // stop() takes the count down to 0 for the held viewer, and the port is free again for the
    // immediate restart.
    ASSERT_TRUE(until([&] { return counts == std::vector<int>{1, 0}; }));
    start(); // same port, at once
    capture->deliver(solidFrame(8, 8, 1, 2, 3));
    auto fresh = viewer(kPassword);
    ASSERT_TRUE(until([&] { return server->viewerCount() == 1; }));

    {
        std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
    // Once released, the old connection finishes and is closed. Its ending must leave the new
    // start's count at 1.
    EXPECT_TRUE(old.closedByServer());
    // The old connection ended without touching the new count.
    EXPECT_FALSE(orvytest::waitFor([&] {
        main.pump();
        return server->viewerCount() != 1;
    }, 300ms));
    // 1 and 0 come from the first start, and the final 1 is the fresh viewer.
    EXPECT_EQ(counts, (std::vector<int>{1, 0, 1}));

    server->stop();
    // Stopping ends the fresh viewer, and its disconnect takes the count back to 0.
    EXPECT_TRUE(fresh->closedByServer());
    ASSERT_TRUE(until([&] { return disconnects >= 1; }));
    EXPECT_EQ(counts.back(), 0);
}

TEST_F(ScreenServerTest, OddPixelFormatIsLoggedAndUnknownMessageEndsTheConnection)
{
    enginetest::LogCapture log;
    start();
    capture->deliver(solidFrame(8, 8, 1, 2, 3));
    auto client = viewer(kPassword);
    // SetPixelFormat is type 0 and three padding bytes, then bits per pixel at byte 4, depth at
    // byte 5 and the true-colour flag at byte 7.
    std::vector<uint8_t> setPixelFormat(20, 0);
    setPixelFormat[4] = 24; // bits per pixel: not a size RFB allows
    setPixelFormat[5] = 24;
    setPixelFormat[7] = 1;
    client->write(setPixelFormat);
    // 99 is not a defined client message type, so the server ends the connection.
    client->write({99});
    EXPECT_TRUE(client->closedByServer());
    ASSERT_TRUE(until([&] { return disconnects == 1; }));
    // Destroying the server writes the "stopped" line before the log is searched.
    server.reset();
    auto logged = [&](const std::string& text) { return log.contains(text); };
    EXPECT_TRUE(logged("OrvySupport: unsupported pixel format bpp=24 depth=24"));
    EXPECT_TRUE(logged("OrvySupport: unknown client message 99"));
    EXPECT_TRUE(logged("OrvySupport screen server listening on 127.0.0.1:" + std::to_string(port)));
    EXPECT_TRUE(logged("OrvySupport screen server stopped"));
}

TEST_F(ScreenServerTest, TakenPortLeavesTheServerStoppedAndQuiet)
{
    // Holding the port makes start() fail: the server stays stopped and the capture is never
    // started.
    int holder = listenLoopback(static_cast<uint16_t>(port), 1);
    ASSERT_GE(holder, 0);
    makeServer();
    server->start(static_cast<uint16_t>(port), kPassword);
    EXPECT_FALSE(server->isRunning());
    EXPECT_EQ(capture->starts, 0);
    ::close(holder);
    server->start(static_cast<uint16_t>(port), kPassword); // free again: starts
    EXPECT_TRUE(server->isRunning());
    main.pump();
    EXPECT_TRUE(counts.empty());
}

TEST_F(ScreenServerTest, ASenderStillEncodingWhenItsViewerLeavesNeverWritesToAReusedDescriptor)
{
    // The reader gives its sender no time at all, and the sender is in the middle of a long ZRLE
    // update of noise, written in small chunks.
    settings.rfb.senderEndWait = 0ms;
    // With no end wait and 64 KiB write chunks, the sender is still writing when the viewer goes
    // away. Encoding 16 below is ZRLE.
    settings.rfb.writeChunkBytes = 64 * 1024;
    start();
    capture->deliver(enginetest::noiseFrame(2048, 2048, 7));
    {
        auto v = viewer(kPassword);
        ASSERT_TRUE(v->setEncodings({16}));
        ASSERT_TRUE(v->requestUpdate(false, 2048, 2048));
        // The first four bytes of the FramebufferUpdate header have arrived, so the update is
        // under way when the viewer leaves at the end of this scope.
        ASSERT_EQ(v->read(4).size(), 4u) << "the update has begun";
    }
    ASSERT_TRUE(until([&] { return disconnects == 1; }));
    // The connection's descriptor number is among the lowest free ones now, unless it is still held.
    int pair[2];
    // POSIX hands out the lowest free descriptor numbers, so this pair may take the number the
    // closed connection used.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    server.reset(); // waits until every connection, its sender included, is gone
    pollfd ends[2] = {{pair[0], POLLIN, 0}, {pair[1], POLLIN, 0}};
    // A poll result of 0 after 1000 ms means nothing was written to either end.
    EXPECT_EQ(::poll(ends, 2, 1000), 0) << "the sender wrote into a descriptor that is no longer its own";
    ::close(pair[0]);
    ::close(pair[1]);
}

TEST_F(ScreenServerTest, StopAndDestructionReturnWhileViewersKeepConnecting)
{
    start();
    // Connections that never say a word: each one waits in its handshake until the server ends it.
    std::atomic<bool> connecting{true};
    std::vector<int> held;
    // held is touched only by this thread until join(), so it needs no lock.
    std::thread crowd([&] {
        while (connecting && held.size() < 400) {
            int fd = screenshare::connectTcp("127.0.0.1", static_cast<uint16_t>(port));
            if (fd >= 0)
                held.push_back(fd);
        }
    });
    // Each of the 30 restarts happens while connections keep arriving, some of them during stop().
    for (int round = 0; round < 30; ++round) {
        server->stop();
        start();
    }
    connecting = false;
    crowd.join();
    std::atomic<bool> destroyed{false};
    // Destroying on another thread lets waitFor detect a destructor that never returns instead of
    // hanging the test.
    std::thread destroyer([&] {
        server.reset();
        destroyed = true;
    });
    const bool returned = orvytest::waitFor([&] { return destroyed.load(); });
    for (int fd : held)
        ::close(fd); // lets a connection that slipped past stop() end, so the destroyer can finish
    destroyer.join();
    EXPECT_TRUE(returned) << "a connection accepted during stop() was never shut down";
}

TEST_F(ScreenServerTest, AConnectionAcceptedWhileStopRunsIsShutDownByIt)
{
    // The accept handler is held after its running check, before it lists the connection.
    settings.rfb.beforeListingConnection = listing.hook();
    start();
    listing.arm();
    RfbTestClient client(static_cast<uint16_t>(port));
    ASSERT_TRUE(listing.waitReached());
    std::thread stopper([&] { server->stop(); });
    // stop() goes as far as it can while the handler is held: at most until it has emptied the list
    // and told the count 0.
    orvytest::waitFor([&] {
        main.pump();
        return !counts.empty();
    }, 500ms);
    listing.release();
    stopper.join();
    // Once released, the handler lists the connection into a list that stop() has already emptied;
    // stop() must still shut it down.
    EXPECT_TRUE(client.endedByServer()) << "a connection listed after stop() had emptied the list";
}
