// The RFB client against a scripted service: the failure texts and hostile inputs, the bytes it sends,
// the framebuffer it keeps, and stopping.

#include "BridgeEvents.h"
#include "EngineFakes.h"
#include "RecordingInputSink.h"
#include "SanitizerBuild.h"
#include "ScriptedRfbService.h"

#include "screenshare/bridge/ListenerOwners.h"
#include "screenshare/bridge/RFBBridge.h"
#include "screenshare/rfb/ScreenServer.h"

#include "orvytest/ChildProcess.h"
#include "orvytest/FreePort.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <condition_variable>
#include <random>
#include <thread>

using namespace bridgetest;
using screenshare::RFBBridge;

namespace {

// A bridge connected to a scripted service, with its callbacks recorded.
class BridgeRun {
public:
    explicit BridgeRun(std::vector<Step> script, std::vector<uid_t> owners = screenshare::defaultServiceOwners())
        : service(std::move(script)), bridge("127.0.0.1", service.port(), "secret12", std::move(owners))
    {
        events.attach(bridge);
        bridge.start();
    }

    // Waits until the service has seen this many bytes from the client.
    bool waitReceived(size_t count)
    {
        return orvytest::waitFor([&] { return service.received().size() >= count; });
    }

    ScriptedRfbService service;
    BridgeEvents events; // before the bridge, whose destructor joins the thread that reports to it
    RFBBridge bridge;
};

Bytes challenge()
{
    return Bytes(16, 7);
}

// A service that accepts the client and then sends the given bytes as its first messages.
std::vector<Step> readyThen(Bytes messages, int width = 64, int height = 64)
{
    return acceptingHandshake(width, height) + std::vector<Step>{send(std::move(messages))};
}

struct FailureCase {
    const char* name;
    std::vector<Step> script;
    std::string message;
};

std::vector<FailureCase> failureCases()
{
    Bytes zeros64x64 = cat({{1}, {0, 0, 0}}); // one solid tile
    Deflater bomb;
    Deflater palette;
    Deflater run;
    Deflater undefined;
    Deflater outside;
    const Bytes vncOnly = {1, 2};
    const std::vector<Step> authOffered = {send(text("RFB 003.008\n")), send(vncOnly), send(challenge())};
    return {
        {"not rfb", {send(text("HTTP/1.1 200"))}, "no RFB banner"},
        {"closed at once", {closeConnection()}, "no RFB banner"},
        {"closed after banner", {send(text("RFB 003.008\n")), closeConnection()}, "no security list"},
        {"refused with reason", {send(text("RFB 003.008\n")), send({0}), send(withReason("too many"))},
         "server refused: too many"},
        {"refused with endless reason",
         {send(text("RFB 003.008\n")), send({0}), send(be32(0xFFFFFFFF)), send(text("short")), closeConnection()},
         "refused"},
        {"only type 1", {send(text("RFB 003.008\n")), send({1, 1})}, "VNC password auth not offered ([1])"},
        {"types 1 and 16", {send(text("RFB 003.008\n")), send({2, 1, 16})}, "VNC password auth not offered ([1, 16])"},
        {"security list short", {send(text("RFB 003.008\n")), send({3, 2}), closeConnection()}, "security list short"},
        {"no challenge", {send(text("RFB 003.008\n")), send(vncOnly), closeConnection()}, "no challenge"},
        {"no auth result", {send(text("RFB 003.008\n")), send(vncOnly), send(challenge()), closeConnection()},
         "no auth result"},
        {"wrong password", authOffered + std::vector<Step>{send(be32(1)), send(withReason("Authentication failed"))},
         "authentication failed: Authentication failed"},
        {"wrong password, endless reason",
         authOffered + std::vector<Step>{send(be32(1)), send(be32(0xFFFFFFFF)), send(text("Auth")), closeConnection()},
         "authentication failed"},
        {"no ServerInit", authOffered + std::vector<Step>{send(be32(0)), send({0, 5, 0}), closeConnection()},
         "no ServerInit"},
        {"zero width", authOffered + std::vector<Step>{send(be32(0)), send(serverInit(0, 768))},
         "bad framebuffer size 0x768"},
        {"65535 square", authOffered + std::vector<Step>{send(be32(0)), send(serverInit(65535, 65535))},
         "bad framebuffer size 65535x65535"},
        {"closed in the loop", acceptingHandshake(64, 64) + std::vector<Step>{closeConnection()}, "connection closed"},
        {"unknown message", readyThen({7}), "unknown server message 7"},
        {"short update", readyThen({0, 0}) + std::vector<Step>{closeConnection()}, "short update"},
        {"short rect", readyThen(cat({updateHeader(1), {0, 0}})) + std::vector<Step>{closeConnection()}, "short rect"},
        {"short zrle", readyThen(cat({updateHeader(1), rectHeader(0, 0, 8, 8, 16), {0}})) + std::vector<Step>{closeConnection()},
         "short zrle"},
        {"zrle length 64 MiB", readyThen(cat({updateHeader(1), rectHeader(0, 0, 8, 8, 16), be32(64u << 20)})),
         "bad zrle length"},
        {"zrle length just allowed, data short",
         readyThen(cat({updateHeader(1), rectHeader(0, 0, 8, 8, 16), be32(0x3FFFFFF), Bytes(10)})) + std::vector<Step>{closeConnection()},
         "bad zrle length"},
        {"zrle data short",
         readyThen(cat({updateHeader(1), rectHeader(0, 0, 8, 8, 16), be32(1000), Bytes(10)})) + std::vector<Step>{closeConnection()},
         "bad zrle length"},
        // 64 x 64 pixels but a stream that inflates to 200 MiB of solid tiles
        {"inflates without bound", readyThen(cat({updateHeader(1), zrleRect(0, 0, 64, 64, bomb.repeated(zeros64x64, 50u << 20))})),
         "zrle decode error"},
        {"zrle past the framebuffer", readyThen(cat({updateHeader(1), zrleRect(60, 0, 8, 8, outside(zeros64x64))})),
         "zrle decode error"},
        // palette run-length with 2 colours, then index 5
        {"palette index past palette",
         readyThen(cat({updateHeader(1), zrleRect(0, 0, 4, 4, palette({130, 1, 2, 3, 4, 5, 6, 5}))})), "zrle decode error"},
        // plain run-length: a run of 17 in a 4 x 4 tile
        {"run past the tile", readyThen(cat({updateHeader(1), zrleRect(0, 0, 4, 4, run({128, 1, 2, 3, 16}))})),
         "zrle decode error"},
        {"subencoding 129", readyThen(cat({updateHeader(1), zrleRect(0, 0, 4, 4, undefined({129, 0}))})), "zrle decode error"},
        {"not zlib", readyThen(cat({updateHeader(1), zrleRect(0, 0, 4, 4, {0xde, 0xad, 0xbe, 0xef})})), "zrle decode error"},
        {"short raw", readyThen(cat({updateHeader(1), rectHeader(0, 0, 4, 4, 0), Bytes(20)})) + std::vector<Step>{closeConnection()},
         "short raw"},
        {"unknown encoding", readyThen(cat({updateHeader(1), rectHeader(0, 0, 4, 4, 5)})), "unsupported encoding 5"},
        {"desktop size 65535 square", readyThen(cat({updateHeader(1), rectHeader(0, 0, 65535, 65535, -223)})),
         "bad framebuffer size 65535x65535"},
    };
}

TEST(RFBBridgeFailures, EveryBadServiceEndsWithItsTextAndBoundedMemory)
{
    for (FailureCase& c : failureCases()) {
        SCOPED_TRACE(c.name);
        BridgeRun run(std::move(c.script));
        EXPECT_EQ(run.events.waitClosed(), c.message);
        EXPECT_FALSE(run.bridge.isReady());
        // Closing happens once: the service sees the client go away, no second report follows.
        EXPECT_TRUE(orvytest::waitFor([&] { return run.service.finished(); }));
        EXPECT_EQ(run.events.closedMessages().size(), 1u);
    }
    // Lengths of 64 MiB, 4 GiB and a 200 MiB inflate were all announced: none was allocated. A
    // sanitizer's allocator and shadow memory make the figure meaningless there.
    if (!enginetest::kSanitizerBuild) {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        EXPECT_LT(usage.ru_maxrss, 48 * 1024) << "peak resident set in KiB";
    }
}

TEST(RFBBridgeFailures, NoServiceAndUntrustedOwner)
{
    {
        int port = 0;
        { ScriptedRfbService gone(std::vector<Step>{}); port = gone.port(); }
        BridgeEvents events;
        RFBBridge bridge("127.0.0.1", uint16_t(port), "pw");
        events.attach(bridge);
        bridge.start();
        EXPECT_EQ(events.waitClosed(), "connect to screensharingd failed (111)");
        EXPECT_FALSE(bridge.isReady());
    }
    {
        // The service's listener belongs to us; a bridge that trusts only someone else sends nothing.
        uid_t someoneElse = ::geteuid() + 4242;
        BridgeRun run(acceptingHandshake(64, 64), {someoneElse});
        EXPECT_EQ(run.events.waitClosed(), "screen sharing service on port " + std::to_string(run.service.port())
                                        + " is owned by uid " + std::to_string(::geteuid()) + ", not an expected owner");
        EXPECT_TRUE(orvytest::waitFor([&] { return run.service.finished(); }));
        EXPECT_TRUE(run.service.received().empty());
    }
}

TEST(RFBBridgeSession, HandshakeRequestsAndInputBytes)
{
    BridgeRun run(readyThen(cat({updateHeader(1), rectHeader(0, 0, 0, 0, -224)}), 1920, 1080));
    ASSERT_TRUE(run.events.waitReady());
    EXPECT_EQ(run.events.readySize(), std::make_pair(1920, 1080));
    // The incremental request follows the handled update.
    ASSERT_TRUE(run.waitReceived(kClientHandshakeBytes + 10));
    run.bridge.pointer(1, 5000, -3);
    run.bridge.key(0xff0d, true);
    ASSERT_TRUE(run.waitReceived(kClientHandshakeBytes + 10 + 6 + 8));

    Bytes got = run.service.received();
    auto part = [&](size_t from, size_t count) { return Bytes(got.begin() + long(from), got.begin() + long(from + count)); };
    EXPECT_EQ(part(0, 12), text("RFB 003.008\n"));
    EXPECT_EQ(part(12, 1), Bytes{2});
    // VNC authentication of "secret12" to the challenge 00 01 .. 0F
    EXPECT_EQ(part(13, 16), (Bytes{0xad, 0xcd, 0x99, 0x7f, 0x8e, 0x16, 0xfe, 0xe5, 0x75, 0xe9, 0x73, 0xf9, 0x3c, 0x2b, 0x62, 0xb4}));
    EXPECT_EQ(part(29, 1), Bytes{1}); // shared ClientInit
    EXPECT_EQ(part(30, 20), (Bytes{0, 0, 0, 0, 32, 24, 0, 1, 0, 255, 0, 255, 0, 255, 16, 8, 0, 0, 0, 0}));
    EXPECT_EQ(part(50, 20), cat({{2, 0, 0, 4}, be32(16), be32(0), be32(uint32_t(-223)), be32(uint32_t(-224))}));
    EXPECT_EQ(part(70, 10), cat({{3, 0, 0, 0, 0, 0}, be16(1920), be16(1080)}));
    EXPECT_EQ(part(80, 10), cat({{3, 1, 0, 0, 0, 0}, be16(1920), be16(1080)}));
    EXPECT_EQ(part(90, 6), cat({{5, 1}, be16(1919), be16(0)}));
    EXPECT_EQ(part(96, 8), cat({{4, 1, 0, 0}, be32(0xff0d)}));
}

TEST(RFBBridgeSession, NothingIsSentBeforeReadyAndStopDuringHandshakeReportsTheRead)
{
    // The service stops after taking the authentication response and says nothing more.
    BridgeRun run({send(text("RFB 003.008\n")), send({1, 2}), send(challenge()), expect(12 + 1 + 16)});
    ASSERT_TRUE(run.waitReceived(12 + 1 + 16));
    run.bridge.pointer(1, 10, 10);
    run.bridge.key(0x61, true);
    run.bridge.requestUpdate(false);
    run.bridge.stop();
    EXPECT_EQ(run.events.waitClosed(), "no auth result");
    ASSERT_TRUE(orvytest::waitFor([&] { return run.service.finished(); }));
    EXPECT_EQ(run.service.received().size(), 12u + 1 + 16);
}

TEST(RFBBridgeSession, StopInTheMessageLoopEndsQuietly)
{
    BridgeRun run(acceptingHandshake(32, 32));
    ASSERT_TRUE(run.events.waitReady());
    run.bridge.stop();
    EXPECT_TRUE(orvytest::waitFor([&] { return run.service.finished(); }));
    run.bridge.stop(); // a second stop is harmless
    EXPECT_EQ(run.events.closedMessages().size(), 0u);
}

TEST(RFBBridgeSession, AServiceThatStopsReadingHoldsAWriteUpOnlyForTheTimeOutAndEndsTheSession)
{
    using namespace std::chrono_literals;
    enginetest::LogCapture log;
    ScriptedRfbService service(acceptingHandshake(64, 64) + std::vector<Step>{stopReading()});
    BridgeEvents events;
    RFBBridge bridge("127.0.0.1", service.port(), "secret12", screenshare::defaultServiceOwners(), 100ms);
    events.attach(bridge);
    bridge.start();
    ASSERT_TRUE(events.waitReady());
    ASSERT_TRUE(service.fillClientSocket());
    // Were the write to wait for ever, the service reads again after a while: the test then fails
    // instead of hanging.
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false, gaveUp = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (!finished.wait_for(lock, 20s, [&] { return done; })) {
            gaveUp = true;
            service.resume();
        }
    });

    bridge.key(0x61, true);
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    finished.notify_all();
    watchdog.join();
    EXPECT_FALSE(gaveUp) << "a write waited for a service that does not read";
    EXPECT_EQ(events.waitClosed(), "connection closed");
    EXPECT_TRUE(log.contains("OrvySupport bridge: the service took no input for 100 ms"));
}

TEST(RFBBridgeSession, LargestSizeIsAccepted)
{
    BridgeRun run(acceptingHandshake(16384, 16384));
    ASSERT_TRUE(run.events.waitReady());
    EXPECT_EQ(run.events.readySize(), std::make_pair(16384, 16384));
}

uint32_t pixelAt(const RFBBridge::Snapshot& s, int x, int y)
{
    uint32_t px;
    std::memcpy(&px, s.pixels.data() + (size_t(y) * size_t(s.width) + size_t(x)) * 4, 4);
    return px;
}

TEST(RFBBridgeSession, FramebufferFollowsUpdatesAndSkipsDroppedData)
{
    Bytes dropped = cat({
        {3, 0, 0, 0}, be32(3u << 20), Bytes(3u << 20, 'x'), // ServerCutText of 3 MiB
        {1, 0}, be16(0), be16(256), Bytes(256 * 6, 9),      // SetColourMapEntries of 256 colours
        {2},                                                // Bell
        updateHeader(1), rectHeader(0, 0, 0, 0, -224),      // LastRect only: nothing changed
    });
    BridgeRun run(acceptingHandshake(16, 8, std::string(100, 'n')) + std::vector<Step>{send(dropped)});
    size_t requests = kClientHandshakeBytes;
    auto nextRequest = [&] {
        requests += 10;
        return run.waitReceived(requests);
    };
    ASSERT_TRUE(nextRequest());
    EXPECT_FALSE(run.bridge.takeDirty());

    // A Raw rectangle inside, one reaching past the framebuffer (dropped) and a solid ZRLE tile.
    Deflater deflate;
    Bytes raw;
    for (int i = 0; i < 8; ++i)
        append(raw, {uint8_t(i), 0x20, 0x30, 0});
    ASSERT_TRUE(run.service.push(cat({updateHeader(3), rectHeader(1, 1, 4, 2, 0), raw, rectHeader(14, 0, 4, 2, 0), raw,
                                      zrleRect(8, 4, 8, 4, deflate({1, 0x11, 0x22, 0x33}))})));
    ASSERT_TRUE(nextRequest());
    EXPECT_TRUE(run.bridge.takeDirty());
    EXPECT_FALSE(run.bridge.takeDirty());
    RFBBridge::Snapshot s = run.bridge.snapshot();
    EXPECT_EQ(pixelAt(s, 0, 0), 0u);
    EXPECT_EQ(pixelAt(s, 1, 1), 0x00302000u);
    EXPECT_EQ(pixelAt(s, 4, 2), 0x00302007u);
    EXPECT_EQ(pixelAt(s, 15, 0), 0u);
    EXPECT_EQ(pixelAt(s, 8, 4), 0xFF332211u);
    EXPECT_EQ(pixelAt(s, 15, 7), 0xFF332211u);

    // The inflate stream carries over to the next rectangle.
    ASSERT_TRUE(run.service.push(cat({updateHeader(1), zrleRect(0, 0, 2, 1, deflate({0, 1, 2, 3, 4, 5, 6}))})));
    ASSERT_TRUE(nextRequest());
    s = run.bridge.snapshot();
    EXPECT_EQ(pixelAt(s, 0, 0), 0xFF030201u);
    EXPECT_EQ(pixelAt(s, 1, 0), 0xFF060504u);

    // A desktop resize zeroes the framebuffer at the new size; the next request asks for all of it.
    ASSERT_TRUE(run.service.push(cat({updateHeader(0xFFFF), rectHeader(0, 0, 20, 10, -223), rectHeader(0, 0, 0, 0, -224)})));
    ASSERT_TRUE(nextRequest());
    EXPECT_TRUE(run.bridge.takeDirty());
    s = run.bridge.snapshot();
    EXPECT_EQ(s.width, 20);
    EXPECT_EQ(s.height, 10);
    EXPECT_EQ(s.pixels, Bytes(20 * 10 * 4, 0));
    Bytes got = run.service.received();
    EXPECT_EQ(Bytes(got.end() - 10, got.end()), cat({{3, 1, 0, 0, 0, 0}, be16(20), be16(10)}));
    EXPECT_EQ(run.events.closedMessages().size(), 0u);
}

// The session read from plain bytes, as a fuzz target drives it: every cut of a valid session and
// every single-byte change of it ends in one report and never reads past the data.
TEST(RFBBridgeSession, ParserFromBytesSurvivesCutsAndCorruption)
{
    Deflater deflate;
    Bytes session = cat({
        text("RFB 003.008\n"), {1, 2}, challenge(), be32(0), serverInit(20, 4, "n"), {2}, updateHeader(6),
        zrleRect(0, 0, 4, 4, deflate(cat({{0}, Bytes(4 * 4 * 3, 5)}))),                          // raw
        zrleRect(4, 0, 4, 4, deflate({1, 1, 2, 3})),                                             // solid
        zrleRect(8, 0, 4, 4, deflate({3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 0x1b, 0x6c, 0xb1, 0x00})), // 3 colours, 2 bits
        zrleRect(12, 0, 4, 4, deflate({128, 9, 9, 9, 15})),                                      // one run of 16
        zrleRect(16, 0, 4, 4, deflate({130, 1, 1, 1, 2, 2, 2, 0x81, 14, 0x00})),               // runs of 15 and 1
        rectHeader(0, 0, 2, 1, 0), Bytes(8, 1),                                                  // Raw
    });
    auto runOn = [](const Bytes& bytes) {
        RFBBridge bridge("127.0.0.1", 1, "pw");
        int reports = 0;
        bridge.onClosed = [&](const std::string&) { ++reports; };
        screenshare::BufferSource source(bytes);
        bridge.runSession(source);
        return std::make_pair(reports, bridge.snapshot());
    };
    auto [reports, whole] = runOn(session);
    EXPECT_EQ(reports, 1); // the bytes end: "connection closed"
    ASSERT_EQ(whole.width, 20);
    EXPECT_EQ(pixelAt(whole, 0, 0), 0x01010101u);  // Raw over the first tile
    EXPECT_EQ(pixelAt(whole, 2, 0), 0xFF050505u);  // raw tile
    EXPECT_EQ(pixelAt(whole, 7, 3), 0xFF030201u);  // solid tile
    EXPECT_EQ(pixelAt(whole, 8, 1), 0xFF020202u);  // packed palette: row 1 is 01 10 11 00
    EXPECT_EQ(pixelAt(whole, 11, 0), 0xFF000000u); // index 3 of a 3-colour palette is black
    EXPECT_EQ(pixelAt(whole, 15, 3), 0xFF090909u); // plain run-length
    EXPECT_EQ(pixelAt(whole, 18, 3), 0xFF020202u); // palette run-length: 15 of colour 1 ...
    EXPECT_EQ(pixelAt(whole, 19, 3), 0xFF010101u); // ... then one of colour 0
    for (size_t cut = 0; cut < session.size(); ++cut)
        EXPECT_EQ(runOn(Bytes(session.begin(), session.begin() + long(cut))).first, 1) << "cut at " << cut;
    // Fewer changes under a sanitizer, which makes each run many times slower.
    const int changes = enginetest::kSanitizerBuild ? 300 : 2000;
    std::mt19937 random(6143);
    for (int i = 0; i < changes; ++i) {
        Bytes changed = session;
        changed[random() % changed.size()] = uint8_t(random());
        EXPECT_EQ(runOn(changed).first, 1);
    }
}

// Our own RFB server as the service: the bridged framebuffer equals the server's picture, first in
// full and then after a change.
TEST(RFBBridgeSession, OurOwnServerAsTheServiceGivesItsFramebuffer)
{
    auto picture = [](int width, int height, int seed) {
        std::vector<uint8_t> bgra(size_t(width) * size_t(height) * 4);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint8_t* p = bgra.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
                // flat areas (solid tiles) beside detailed ones (raw tiles)
                bool flat = x < 64;
                p[0] = flat ? 40 : uint8_t(x * 7 + seed);
                p[1] = flat ? 80 : uint8_t(y * 3);
                p[2] = flat ? uint8_t(120 + seed) : uint8_t(x ^ y);
                p[3] = 255;
            }
        return screenshare::makeFrame(width, height, std::move(bgra));
    };
    auto rgbEquals = [](const RFBBridge::Snapshot& s, const screenshare::Frame& frame) {
        if (s.width != frame.width || s.height != frame.height)
            return false;
        for (size_t i = 0; i < frame.bgra.size(); i += 4)
            if (std::memcmp(s.pixels.data() + i, frame.bgra.data() + i, 3) != 0)
                return false;
        return true;
    };

    screenshare::EngineSettings settings;
    settings.rfb.desktopName = [] { return std::string("bridge-test"); };
    auto capture = std::make_unique<enginetest::FakeCapture>();
    enginetest::FakeCapture* feed = capture.get();
    enginetest::ManualExecutor main;
    screenshare::ScreenServer server(settings, std::move(capture), std::make_unique<enginetest::RecordingInputSink>(),
                                     main.executor());
    const auto port = uint16_t(orvytest::freeTcpPort());
    server.start(port, "secret12");
    ASSERT_TRUE(server.isRunning());
    auto first = picture(130, 70, 0);
    feed->deliver(first);

    BridgeEvents events;
    RFBBridge bridge("127.0.0.1", port, "secret12");
    events.attach(bridge);
    bridge.start();
    ASSERT_TRUE(events.waitReady()) << events.waitClosed();
    EXPECT_TRUE(orvytest::waitFor([&] { return rgbEquals(bridge.snapshot(), *first); }));

    auto second = picture(130, 70, 9);
    feed->deliver(second);
    EXPECT_TRUE(orvytest::waitFor([&] { return rgbEquals(bridge.snapshot(), *second); }));
    bridge.stop();
    server.stop();
}

} // namespace
