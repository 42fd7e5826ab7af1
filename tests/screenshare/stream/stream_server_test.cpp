#include "RecordingInputSink.h"
#include "StreamTestSupport.h"

#include "screenshare/EngineLog.h"
#include "screenshare/VncAuth.h"
#include "screenshare/stream/StreamServer.h"

#include "orvytest/ChildProcess.h"
#include "orvytest/FreePort.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace screenshare;
using namespace streamtest;
using orvytest::waitFor;

namespace {

const std::string kPassword = "secret12";

class FakeBridgeFeed : public StreamBridgeFeed {
public:
    struct Log {
        std::mutex mutex;
        std::vector<std::string> calls;
        void add(std::string call)
        {
            std::lock_guard lock(mutex);
            calls.push_back(std::move(call));
        }
        std::vector<std::string> get()
        {
            std::lock_guard lock(mutex);
            return calls;
        }
    };
    // size: the service's framebuffer, known at once; {0, 0}: not yet, the test gives it later.
    FakeBridgeFeed(Log& log, StreamServer& server, std::pair<int, int> size)
        : log_(log), server_(server), size_(size)
    {
    }
    void start() override
    {
        log_.add("start");
        if (size_.first > 0) // what the real feed does once the service's framebuffer is known
            server_.setSourceSize(size_.first, size_.second);
    }
    void stop() override { log_.add("stop"); }
    void reconfigured() override { log_.add("reconfigured"); }
    void pointer(std::uint8_t mask, int x, int y) override
    {
        log_.add("pointer " + std::to_string(mask) + " " + std::to_string(x) + "," + std::to_string(y));
    }
    void key(std::uint32_t keysym, bool down) override
    {
        log_.add("key " + std::to_string(keysym) + (down ? " down" : " up"));
    }

private:
    Log& log_;
    StreamServer& server_;
    std::pair<int, int> size_;
};

class StreamServerTest : public ::testing::Test {
protected:
    void TearDown() override { server.reset(); }

    void makeServer(StreamServerSettings settings = {})
    {
        StreamServerParts parts;
        parts.mainExecutor = main.executor();
        parts.makeCapture = captures.factory();
        parts.inputSink = &sink;
        parts.makeBridgeFeed = bridgeFactory;
        server = std::make_unique<StreamServer>(parts, settings);
        server->setOnViewerChange([this](int count) { reports.push_back(count); });
    }

    // A running server in capture mode whose stream is sized from a first 64 x 48 picture.
    void startServer(const std::string& password = kPassword, StreamServerSettings settings = {})
    {
        makeServer(settings);
        port = static_cast<std::uint16_t>(orvytest::freeTcpPort());
        server->start(port, password);
        ASSERT_TRUE(server->isRunning());
        ASSERT_TRUE(waitFor([&] { return captures.started() == 1; }));
        deliver();
        ASSERT_TRUE(waitFor([&] { return server->width() == 64; }));
    }

    void useFakeBridge()
    {
        bridgeFactory = [this](StreamServer& s, const std::string&) {
            return std::make_unique<FakeBridgeFeed>(feedLog, s, bridgeSize);
        };
    }

    void deliver() { captures.deliver(solidFrame(64, 48, static_cast<std::uint8_t>(++shade_))); }

    // A viewer that passed the hello, with the reply checked.
    std::unique_ptr<TestViewer> viewer(const std::string& auth = kPassword)
    {
        auto v = std::make_unique<TestViewer>(port);
        EXPECT_TRUE(v->hello(R"({"auth":")" + auth + R"("})"));
        auto reply = v->readReply();
        EXPECT_TRUE(reply && reply->find(R"("ok":true)") != std::string::npos) << reply.value_or("(none)");
        return v;
    }

    bool logged(const std::string& line) { return log.contains(line); }

    std::vector<int> pumpReports()
    {
        main.pump();
        return reports;
    }

    enginetest::RecordingInputSink sink;
    enginetest::LogCapture log;
    FakeCaptureFactory captures;
    enginetest::ManualExecutor main;
    std::vector<int> reports;
    std::function<std::unique_ptr<StreamBridgeFeed>(StreamServer&, const std::string&)> bridgeFactory;
    std::pair<int, int> bridgeSize{200, 100}; // the fake service's framebuffer
    // Before the server: its feed's last stop runs on the capture queue and writes here, also when a
    // test returns early.
    FakeBridgeFeed::Log feedLog;
    enginetest::Pause listing; // a seam's hook, which the server's threads may call until it goes
    std::unique_ptr<StreamServer> server;
    std::uint16_t port = 0;

private:
    int shade_ = 0;
};

// Keeps a serial queue busy until released (at the latest when it goes): work posted meanwhile waits.
class QueueHold {
public:
    explicit QueueHold(SerialQueue& queue)
    {
        queue.async([released = released_.get_future().share()] { released.wait(); });
    }
    ~QueueHold() { release(); }
    void release()
    {
        if (!done_)
            released_.set_value();
        done_ = true;
    }

private:
    std::promise<void> released_;
    bool done_ = false;
};

Bytes helloOfLength(std::size_t length)
{
    std::string json = R"({"auth":")" + kPassword + R"(","pad":")";
    json += std::string(length - json.size() - 2, 'x') + "\"}";
    return encodeRecord(StreamRecordType::hello, json);
}

} // namespace

TEST_F(StreamServerTest, HelloTableWithByteExactReplies)
{
    startServer();
    const std::string success = R"({"ok":true,"w":64,"h":48,"fps":30})";
    const std::string failure = R"({"ok":false,"error":"auth"})";
    struct Case {
        const char* name;
        Bytes hello;
        std::optional<std::string> reply; // nothing: closed without a reply
    };
    const Case cases[] = {
        {"type 2", encodeRecord(2, R"({"auth":"secret12"})"), std::nullopt},
        {"4096 bytes", helloOfLength(4096), std::nullopt},
        {"4095 bytes", helloOfLength(4095), success},
        {"JSON array", encodeRecord(1, R"(["secret12"])"), std::nullopt},
        {"no auth", encodeRecord(1, R"({"kbps":1000})"), std::nullopt},
        {"wrong password", encodeRecord(1, R"({"auth":"secret13"})"), failure},
        {"full password", encodeRecord(1, R"({"auth":"secret12"})"), success},
        {"view-only password", encodeRecord(1, R"({"auth":")" + derivedViewPassword(kPassword) + R"("})"), success},
    };
    for (const auto& c : cases) {
        TestViewer v(port);
        ASSERT_TRUE(v.sendBytes(c.hello)) << c.name;
        if (c.reply) {
            EXPECT_EQ(v.readReply(), c.reply) << c.name;
            if (*c.reply == failure) {
                EXPECT_TRUE(v.closedWithoutData()) << c.name;
            }
        } else {
            EXPECT_TRUE(v.closedWithoutData()) << c.name;
        }
    }
    EXPECT_TRUE(logged("OrvySupport: view-only stream viewer connected"));
}

TEST_F(StreamServerTest, EmptyServerPasswordRefusesEveryHello)
{
    startServer("");
    for (const char* auth : {"", "secret12"}) {
        TestViewer v(port);
        v.hello(std::string(R"({"auth":")") + auth + R"("})");
        EXPECT_EQ(v.readReply(), R"({"ok":false,"error":"auth"})");
        EXPECT_TRUE(v.closedWithoutData());
    }
    EXPECT_EQ(server->viewerCount(), 0);
}

TEST_F(StreamServerTest, FullControlHelloSettingsApplyBeforeTheReply)
{
    startServer();
    TestViewer view(port);
    view.hello(R"({"auth":")" + derivedViewPassword(kPassword) + R"(","kbps":600,"fps":10})");
    ASSERT_TRUE(view.readReply());
    EXPECT_EQ(server->kbps(), kInitialKbps) << "a view-only hello changes nothing";

    TestViewer full(port);
    full.hello(R"({"auth":"secret12","kbps":20000,"fps":15})");
    auto reply = full.readReply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(server->kbps(), 8000);
    EXPECT_EQ(server->fps(), 15);
    // The reply's rate is nominal: always 30.
    EXPECT_TRUE(reply->ends_with(R"(,"fps":30})")) << *reply;
    ASSERT_TRUE(waitFor([&] { return captures.started() == 2; })) << "a new capture at the new rate";
    EXPECT_EQ(captures.settings().minFrameInterval, std::chrono::milliseconds(66));
}

TEST_F(StreamServerTest, ViewOnlyViewerMayOnlyAcknowledgeAndAskForKeyFrames)
{
    startServer();
    auto v = viewer(derivedViewPassword(kPassword));
    auto first = v->readFrame();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->key);

    v->send(StreamRecordType::pointer, encodePointer({10, 10, 1}));
    v->send(StreamRecordType::key, encodeKey({0x61, true}));
    v->send(StreamRecordType::settings, std::string(R"({"scale":0.5,"kbps":500})"));
    v->send(StreamRecordType::ack, encodeAck(first->seq));
    v->send(StreamRecordType::keyFrameRequest, Bytes{});
    // Records are handled in order: once the key frame comes, everything before it was handled.
    auto next = v->readFrame();
    ASSERT_TRUE(next);
    EXPECT_TRUE(next->key);
    EXPECT_TRUE(sink.events().empty());
    EXPECT_EQ(server->scale(), 1.0);
    EXPECT_EQ(server->kbps(), kInitialKbps);
}

TEST_F(StreamServerTest, RecordLimitsAndKeyFrameRequests)
{
    startServer();
    auto v = viewer();
    ASSERT_TRUE(v->readFrame()->key);
    deliver();
    EXPECT_FALSE(v->readFrame()->key);

    // Short payloads and unknown types are ignored; an empty type-20 record forces a key frame.
    v->send(StreamRecordType::pointer, Bytes{0, 1});
    v->send(StreamRecordType::ack, Bytes{0, 0, 1});
    v->send(99, std::string("?"));
    v->send(StreamRecordType::settings, std::string("not json"));
    v->send(StreamRecordType::keyFrameRequest, Bytes{});
    auto forced = v->readFrame();
    ASSERT_TRUE(forced);
    EXPECT_TRUE(forced->key);
    EXPECT_TRUE(sink.events().empty());

    Bytes tooLong{StreamRecordType::settings, 0, 1, 0, 0}; // length 65,536, no payload needed
    v->sendBytes(tooLong);
    EXPECT_TRUE(v->closedWithoutData());
    EXPECT_TRUE(waitFor([&] { return server->viewerCount() == 0; }));
}

TEST_F(StreamServerTest, GateStopsNonKeyFramesBeyondFortyUnacknowledged)
{
    StreamServerSettings settings;
    settings.sourceDropBacklog = 1000; // let the per-viewer gate, not the source, do the dropping
    startServer(kPassword, settings);
    auto v = viewer();
    auto key = v->readFrame();
    ASSERT_TRUE(key && key->key);
    std::uint32_t last = key->seq;
    for (int i = 0; i < 40; ++i) {
        deliver();
        auto frame = v->readFrame();
        ASSERT_TRUE(frame);
        ASSERT_FALSE(frame->key);
        ASSERT_EQ(frame->seq, last + 1);
        last = frame->seq;
    }
    // 41 in flight: the next non-key frame is skipped, and the viewer now misses a reference. While
    // it is that far behind no key frame is made for it; once it has caught up, the next frame it
    // skips asks for one.
    deliver();
    server->captureQueue().sync([] {}); // that frame has been through the gate
    v->send(StreamRecordType::ack, encodeAck(last));
    // Records are handled in order on the viewer's thread: the pointer reaching the sink is the
    // marker that the acknowledgement has been taken.
    v->send(StreamRecordType::pointer, encodePointer({1, 1, 0}));
    ASSERT_TRUE(waitFor([&] { return !sink.events().empty(); }));
    deliver();
    auto resync = v->readFrame();
    ASSERT_TRUE(resync);
    EXPECT_TRUE(resync->key);
    EXPECT_EQ(resync->seq, last + 3);

    v->send(StreamRecordType::ack, encodeAck(resync->seq));
    // The acknowledgement is handled on the viewer's thread; a key-frame request sent after it is
    // the marker that it was.
    v->send(StreamRecordType::keyFrameRequest, Bytes{});
    ASSERT_TRUE(v->readFrame()->key);
    deliver();
    auto flowing = v->readFrame();
    ASSERT_TRUE(flowing);
    EXPECT_FALSE(flowing->key);
}

TEST_F(StreamServerTest, EveryViewersFirstRecordIsTheReplyThenAKeyFrame)
{
    startServer();
    std::atomic<bool> pumping{true};
    std::thread frames([&] {
        while (pumping) {
            deliver();
            std::this_thread::yield();
        }
    });
    for (int i = 0; i < 6; ++i) {
        TestViewer v(port);
        v.hello(R"({"auth":"secret12"})");
        auto first = v.read();
        ASSERT_TRUE(first);
        EXPECT_EQ(first->type, StreamRecordType::helloReply);
        auto frame = v.readFrame();
        ASSERT_TRUE(frame);
        EXPECT_TRUE(frame->key);
    }
    pumping = false;
    frames.join();
}

TEST_F(StreamServerTest, PointerMapsToSourcePixelsAndLastViewerReleasesInput)
{
    startServer();
    auto v = viewer();
    v->send(StreamRecordType::settings, std::string(R"({"scale":0.5})"));
    ASSERT_TRUE(waitFor([&] { return server->width() == 32 && server->height() == 24; }));
    v->send(StreamRecordType::pointer, encodePointer({10, 20, 0}));
    v->send(StreamRecordType::key, encodeKey({0x61, true}));
    ASSERT_TRUE(waitFor([&] { return sink.events().size() == 2; }));
    EXPECT_EQ(enginetest::describe(sink.events()[0]), "Moved 20,40");
    EXPECT_EQ(enginetest::describe(sink.events()[1]), "KeyDown code=0 text=a");

    auto second = viewer();
    ASSERT_TRUE(waitFor([&] { return pumpReports().size() == 2; }));
    EXPECT_EQ(reports, (std::vector<int>{1, 2}));
    second.reset();
    // (A client may be reported closed twice: by a failed frame write and by its own thread.)
    ASSERT_TRUE(waitFor([&] { return pumpReports().size() >= 3; }));
    EXPECT_EQ(reports.back(), 1);
    EXPECT_EQ(sink.endings(), 0) << "a viewer is still there";
    v.reset();
    ASSERT_TRUE(waitFor([&] { return pumpReports().back() == 0; }));
    EXPECT_GE(sink.endings(), 1);
}

TEST_F(StreamServerTest, RestartKeepsViewersOnNewPasswordAndStopReportsZero)
{
    startServer();
    auto first = viewer();
    server->start(port, "other-pass"); // running: only the password changes
    TestViewer old(port);
    old.hello(R"({"auth":"secret12"})");
    EXPECT_EQ(old.readReply(), R"({"ok":false,"error":"auth"})");
    auto second = viewer("other-pass");
    EXPECT_TRUE(waitFor([&] { return server->viewerCount() == 2; }));

    server->stop();
    EXPECT_FALSE(server->isRunning());
    EXPECT_EQ(server->viewerCount(), 0);
    main.pump();
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), 0);

    // The port is free again at once, and a new start counts only its own viewers.
    server->start(port, kPassword);
    ASSERT_TRUE(server->isRunning());
    ASSERT_TRUE(waitFor([&] { return captures.started() == 2; }));
    deliver();
    auto third = viewer();
    ASSERT_TRUE(waitFor([&] {
        main.pump();
        return server->viewerCount() == 1 && !reports.empty() && reports.back() == 1;
    }));
}

TEST_F(StreamServerTest, AClientAcceptedWhileStopRunsIsClosedByIt)
{
    // The accept handler is held after its running check, before it lists the client.
    StreamServerSettings settings;
    settings.beforeListingClient = listing.hook();
    startServer(kPassword, settings);
    listing.arm();
    TestViewer v(port);
    ASSERT_TRUE(listing.waitReached());
    std::thread stopper([&] { server->stop(); });
    // stop() goes as far as it can while the handler is held: at most until it has emptied the list
    // and told the count 0.
    waitFor([&] { return !pumpReports().empty(); }, std::chrono::milliseconds(500));
    listing.release();
    stopper.join();
    EXPECT_TRUE(v.closedWithoutData()) << "a client listed after stop() had emptied the list";
}

TEST_F(StreamServerTest, ACountWorkedOutEarlierNeverOverwritesANewerOne)
{
    startServer();
    auto first = viewer();
    ASSERT_TRUE(waitFor([&] { return pumpReports() == std::vector<int>{1}; }));
    // The first viewer's thread works out 0 when it leaves and is held before the main thread gets it.
    main.holdNext();
    first.reset();
    ASSERT_TRUE(main.waitHeld());
    auto second = viewer();
    // (A frame sent to the first viewer after it left may report another 0 before this 1.)
    ASSERT_TRUE(waitFor([&] { return pumpReports().size() >= 2 && reports.back() == 1; }));
    const auto told = reports;
    ASSERT_TRUE(main.releaseHeld());
    EXPECT_EQ(pumpReports(), told) << "the late 0 is older than the 1 already told";
    EXPECT_EQ(server->viewerCount(), 1);
}


TEST_F(StreamServerTest, BridgeModeRulesAndInputForwarding)
{
    std::vector<std::string> vncPasswords;
    bridgeFactory = [&](StreamServer& s, const std::string& vncPassword) {
        vncPasswords.push_back(vncPassword);
        return std::make_unique<FakeBridgeFeed>(feedLog, s, bridgeSize);
    };
    makeServer();

    // A bridge start that cannot listen leaves the server stopped and out of bridge mode.
    auto busy = listenLoopback(0, 1);
    ASSERT_GE(busy, 0);
    server->startBridge(boundPort(busy), "pw", "vnc");
    EXPECT_FALSE(server->isRunning());
    EXPECT_FALSE(server->isBridge());
    shutdownAndClose(busy);
    // So a later plain start runs in capture mode.
    port = static_cast<std::uint16_t>(orvytest::freeTcpPort());
    server->start(port, "pw");
    EXPECT_FALSE(server->isBridge());
    ASSERT_TRUE(waitFor([&] { return captures.started() == 1; }));
    server->stop();
    sink.clear(); // the capture-mode stop let go of the keys

    port = static_cast<std::uint16_t>(orvytest::freeTcpPort());
    server->startBridge(port, "pw", "vnc-pw");
    ASSERT_TRUE(server->isRunning());
    EXPECT_TRUE(server->isBridge());
    ASSERT_TRUE(waitFor([&] { return server->width() == 200; }));
    server->startBridge(port, "pw2", "ignored"); // running: only the viewer password changes
    server->start(port, "pw2");                  // and start keeps bridge mode
    EXPECT_TRUE(server->isBridge());

    auto v = viewer("pw2");
    v->send(StreamRecordType::pointer, encodePointer({5, 6, 1}));
    v->send(StreamRecordType::key, encodeKey({0xFF0D, true}));
    v->send(StreamRecordType::settings, std::string(R"({"scale":0.5})"));
    ASSERT_TRUE(waitFor([&] { return feedLog.get().size() == 4; }));
    EXPECT_EQ(feedLog.get(), (std::vector<std::string>{"start", "pointer 1 5,6", "key 65293 down", "reconfigured"}));
    EXPECT_EQ(server->width(), 100);
    EXPECT_TRUE(sink.events().empty());
    EXPECT_EQ(vncPasswords, (std::vector<std::string>{"vnc-pw"}));

    server->stop();
    EXPECT_FALSE(server->isBridge());
    ASSERT_TRUE(waitFor([&] { return feedLog.get().back() == "stop"; }));
    EXPECT_EQ(captures.started(), 1) << "bridge mode never captures";
}

TEST_F(StreamServerTest, EveryStopLeavesAServerThatStreamsInTheOtherMode)
{
    useFakeBridge();
    makeServer();
    struct Mode {
        const char* name;
        bool bridge;
        int width, height;
    };
    // The capture's display is 64 x 48; a service's framebuffer may be another size or the same.
    const Mode capture{"capture", false, 64, 48}, bridge{"bridge", true, 200, 100},
        displaySizedBridge{"bridge of the display's size", true, 64, 48};
    // Starts the mode, waits for its size and checks that a new viewer is told it and gets pictures.
    auto streams = [&](const Mode& mode) {
        SCOPED_TRACE(mode.name);
        port = static_cast<std::uint16_t>(orvytest::freeTcpPort());
        bridgeSize = {mode.width, mode.height};
        if (mode.bridge)
            server->startBridge(port, kPassword, "vnc");
        else
            server->start(port, kPassword);
        ASSERT_EQ(server->isBridge(), mode.bridge);
        std::atomic<bool> feeding{true};
        std::thread pictures([&] {
            std::uint8_t shade = 0;
            while (feeding) {
                auto frame = solidFrame(mode.width, mode.height, ++shade);
                if (mode.bridge)
                    server->captureQueue().async([this, frame] { server->submitFrame(*frame, 1); });
                else
                    captures.deliver(frame);
                std::this_thread::sleep_for(std::chrono::milliseconds(5)); // paces the source, asserts nothing
            }
        });
        EXPECT_TRUE(waitFor([&] { return server->width() == mode.width && server->height() == mode.height; }))
            << server->width() << "x" << server->height();
        TestViewer v(port);
        v.hello(R"({"auth":"secret12"})");
        EXPECT_EQ(v.readReply(), R"({"ok":true,"w":)" + std::to_string(mode.width) + R"(,"h":)"
                                     + std::to_string(mode.height) + R"(,"fps":30})");
        auto frame = v.readFrame();
        EXPECT_TRUE(frame && frame->key) << "no picture";
        feeding = false;
        pictures.join();
        // The pictures still queued reach this server, not one that teardown is taking apart.
        server->captureQueue().sync([] {});
        server->stop();
    };
    streams(bridge);
    streams(capture);
    streams(bridge);
    // Nothing about the size tells the capture that a new session began: it must start afresh anyway.
    streams(displaySizedBridge);
    SCOPED_TRACE("after a bridge of the display's size");
    streams(capture);
}

TEST_F(StreamServerTest, AHelloBeforeTheStreamHasASizeIsAnsweredOnceItHasOne)
{
    // Every start sizes the stream anew: from its first picture, or in bridge mode from the service's
    // framebuffer, which this test gives when it likes. The wait is long and each reply must come
    // within half of it: a hello the size does not wake would sit out the whole wait.
    useFakeBridge();
    bridgeSize = {0, 0};
    StreamServerSettings settings;
    settings.helloSizeWait = std::chrono::seconds(30);
    makeServer(settings);
    const std::string hello = R"({"auth":"secret12"})";
    auto reply = [](int width, int height) {
        return R"({"ok":true,"w":)" + std::to_string(width) + R"(,"h":)" + std::to_string(height) + R"(,"fps":30})";
    };
    const auto wokenBySize = [&](TestViewer& v) { return v.hearsWithin(settings.helloSizeWait / 2); };

    port = static_cast<std::uint16_t>(orvytest::freeTcpPort());
    server->startBridge(port, kPassword, "vnc");
    {
        TestViewer v(port);
        ASSERT_TRUE(v.hello(hello));
        EXPECT_FALSE(v.hearsWithin(std::chrono::milliseconds(300))) << "a reply before the framebuffer was known";
        server->captureQueue().async([this] { server->setSourceSize(200, 100); });
        ASSERT_TRUE(wokenBySize(v));
        EXPECT_EQ(v.readReply(), reply(200, 100));
    }

    // Capture after that bridge session; the capture queue is held up meanwhile, so it has not yet
    // cleared the bridge's size when the viewer comes.
    {
        QueueHold hold(server->captureQueue());
        server->stop();
        port = static_cast<std::uint16_t>(orvytest::freeTcpPort());
        server->start(port, kPassword);
        TestViewer v(port);
        ASSERT_TRUE(v.hello(hello));
        EXPECT_FALSE(v.hearsWithin(std::chrono::milliseconds(300))) << "a reply before the first picture";
        hold.release();
        ASSERT_TRUE(waitFor([&] { return captures.started() == 1; }));
        deliver();
        ASSERT_TRUE(wokenBySize(v));
        EXPECT_EQ(v.readReply(), reply(64, 48));
    }

    // A service that never gives its framebuffer: the viewer is let go without a word once the wait
    // has run out, and never counted (a server with a short wait, so the test does not sit it out).
    server->stop();
    settings.helloSizeWait = std::chrono::seconds(2);
    makeServer(settings);
    port = static_cast<std::uint16_t>(orvytest::freeTcpPort());
    server->startBridge(port, kPassword, "vnc");
    TestViewer v(port);
    ASSERT_TRUE(v.hello(hello));
    EXPECT_TRUE(v.closedWithoutData());
    EXPECT_TRUE(logged("OrvySupport stream: no picture for 2000 ms; a viewer was let go without a reply"));
    EXPECT_EQ(server->viewerCount(), 0);
}

TEST_F(StreamServerTest, ASilentViewersBacklogNeverThinsAnAcknowledgingViewersFrames)
{
    // The product's socket buffers and a still screen, whose frames are a few bytes each: a viewer
    // that never acknowledges takes dozens of them into its socket, so its backlog passes every limit
    // while its send queue (made long here, so no pause of its writer thread fills it) stays short.
    StreamServerSettings settings;
    settings.viewerQueueFrames = 1000;
    startServer(kPassword, settings);
    TestViewer silent(port);
    silent.hello(R"({"auth":")" + derivedViewPassword(kPassword) + R"("})");
    auto reader = viewer();
    ASSERT_TRUE(waitFor([&] { return server->viewerCount() == 2; }));
    std::optional<FrameRecord> frame;
    while ((frame = reader->readFrame()) && !frame->key) {
    }
    ASSERT_TRUE(frame);
    // Acknowledges, and waits until the server has taken the acknowledgement: records are handled in
    // order, so a pointer move reaching the sink marks it.
    auto acknowledge = [&](const FrameRecord& frame) {
        const auto moves = sink.events().size();
        reader->send(StreamRecordType::ack, encodeAck(frame.seq));
        reader->send(StreamRecordType::pointer, encodePointer({std::uint16_t(frame.seq % 64), 1, 0}));
        return waitFor([&] { return sink.events().size() > moves; });
    };
    ASSERT_TRUE(acknowledge(*frame));

    // The reader's frame rate is the screen's: a frame for every picture.
    const auto still = solidFrame(64, 48, 90);
    for (int picture = 1; picture <= 60; ++picture) {
        captures.deliver(still);
        frame = reader->readFrame();
        ASSERT_TRUE(frame) << "picture " << picture << " never came";
        ASSERT_TRUE(acknowledge(*frame));
    }
    // The silent viewer was sent an unbroken run of more than 20 frames before its gate held it.
    ASSERT_TRUE(silent.readReply());
    auto first = silent.readFrame();
    ASSERT_TRUE(first && first->key);
    std::uint32_t last = first->seq;
    while (silent.hearsWithin(std::chrono::milliseconds(200))) {
        frame = silent.readFrame();
        ASSERT_TRUE(frame);
        ASSERT_EQ(frame->seq, last + 1) << "a frame lost on the way to the silent viewer";
        last = frame->seq;
    }
    EXPECT_GT(last - first->seq + 1, 20u);
}

TEST_F(StreamServerTest, ASilentViewerNeitherSlowsNorBlocksAnAcknowledgingOne)
{
    std::atomic<std::int64_t> virtualMillis{0};
    StreamServerSettings settings;
    settings.clock = [&, start = std::chrono::steady_clock::now()] {
        return start + std::chrono::milliseconds(virtualMillis.load());
    };
    settings.viewerSocketSendBuffer = 4096; // the silent viewer's socket fills after a few frames
    // Pictures of noise: what fills a socket soonest.
    makeServer(settings);
    port = static_cast<std::uint16_t>(orvytest::freeTcpPort());
    server->start(port, kPassword);
    ASSERT_TRUE(waitFor([&] { return captures.started() == 1; }));
    captures.deliver(noiseFrame(640, 480, 0));
    ASSERT_TRUE(waitFor([&] { return server->width() == 640; }));
    // A view-only viewer that never reads a byte, beside a controlling one that acknowledges all.
    TestViewer silent(port, 4096);
    silent.hello(R"({"auth":")" + derivedViewPassword(kPassword) + R"("})");
    TestViewer reader(port);
    reader.hello(R"({"auth":"secret12","kbps":8000})");
    ASSERT_TRUE(reader.readReply());
    ASSERT_TRUE(waitFor([&] { return server->viewerCount() == 2; }));
    auto takeKeyFrame = [&] {
        for (int i = 0; i < 100; ++i) {
            auto frame = reader.readFrame();
            if (!frame)
                return false;
            reader.send(StreamRecordType::ack, encodeAck(frame->seq));
            if (frame->key)
                return true;
        }
        return false;
    };
    ASSERT_TRUE(takeKeyFrame());

    // Every picture reaches the reader, long after the silent viewer's backlog passed every limit.
    for (unsigned i = 1; i <= 60; ++i) {
        captures.deliver(noiseFrame(640, 480, i));
        auto frame = reader.readFrame();
        ASSERT_TRUE(frame) << "picture " << i << " never came";
        reader.send(StreamRecordType::ack, encodeAck(frame->seq));
    }

    // Key frames (which go to every viewer) fill the silent viewer's socket and then its queue; the
    // reader still gets each one at once, and once the queue has stayed full for 10 s the silent
    // viewer is cut off.
    int requests = 0;
    for (; requests < 2000 && server->viewerCount() == 2; ++requests) {
        captures.deliver(noiseFrame(640, 480, 1000 + requests));
        reader.send(StreamRecordType::keyFrameRequest, Bytes{});
        ASSERT_TRUE(takeKeyFrame()) << "after " << requests << " key-frame requests";
        virtualMillis += 1000;
    }
    EXPECT_EQ(server->viewerCount(), 1) << "after " << requests << " key-frame requests";
    EXPECT_TRUE(waitFor([&] { return log.countStartingWith("OrvySupport stream: a viewer took no frame") == 1; }));
}

TEST_F(StreamServerTest, KeyFrameRequestsNeverDriveTheEncoderPastTheFrameRate)
{
    startServer();
    auto v = viewer();
    auto first = v->readFrame();
    ASSERT_TRUE(first && first->key);
    const auto begin = std::chrono::steady_clock::now();
    Bytes burst;
    for (int i = 0; i < 500; ++i) {
        auto record = encodeRecord(StreamRecordType::keyFrameRequest, Bytes{});
        burst.insert(burst.end(), record.begin(), record.end());
    }
    v->sendBytes(burst);
    // The pointer reaching the sink marks every request as handled; then the one refresh left.
    v->send(StreamRecordType::pointer, encodePointer({1, 1, 0}));
    ASSERT_TRUE(waitFor([&] { return !sink.events().empty() && !server->keyFramePending(); }));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    // The next picture's number tells how many frames the burst made.
    deliver();
    std::optional<FrameRecord> next;
    while ((next = v->readFrame()) && next->key) {
    }
    ASSERT_TRUE(next);
    const std::uint32_t made = next->seq - 1 - first->seq;
    EXPECT_GE(made, 1u);
    EXPECT_LE(made, std::uint32_t(seconds * server->fps()) + 2) << "in " << seconds << " s";
}

TEST_F(StreamServerTest, HeldInputIsLetGoWhenTheLastControllingViewerLeaves)
{
    useFakeBridge();
    auto has = [](const std::vector<std::string>& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    auto sinkHas = [&](InputEvent::Type type, std::uint32_t keysym) {
        auto events = sink.events();
        return std::any_of(events.begin(), events.end(),
                           [&](const InputEvent& e) { return e.type == type && e.keysym == keysym; });
    };
    struct Mode {
        const char* name;
        bool bridge;
        std::function<bool()> pressed, released;
    };
    const Mode modes[] = {
        {"capture", false, [&] { return sinkHas(InputEvent::Type::KeyDown, 0x61); },
         [&] {
             return sinkHas(InputEvent::Type::LeftUp, 0) && sinkHas(InputEvent::Type::KeyUp, 0xFFE1)
                    && sink.endings() >= 1;
         }},
        {"bridge", true, [&] { return has(feedLog.get(), "key 97 down"); },
         [&] {
             auto calls = feedLog.get();
             return has(calls, "pointer 0 5,6") && has(calls, "key 65505 up") && has(calls, "key 97 up");
         }},
    };
    makeServer();
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode.name);
        sink.clear();
        port = static_cast<std::uint16_t>(orvytest::freeTcpPort());
        if (mode.bridge) {
            server->startBridge(port, kPassword, "vnc");
        } else {
            server->start(port, kPassword);
            ASSERT_TRUE(waitFor([&] { return captures.started() >= 1; }));
            deliver();
        }
        // The size of this mode's own source: until the feed has it, a bridge has nowhere to send input,
        // and the size the last mode left may still show while its stop is being carried out.
        ASSERT_TRUE(waitFor([&] { return server->width() == (mode.bridge ? 200 : 64); }));
        auto watcher = viewer(derivedViewPassword(kPassword));
        auto controller = viewer();
        controller->send(StreamRecordType::pointer, encodePointer({5, 6, 1}));
        controller->send(StreamRecordType::key, encodeKey({0xFFE1, true}));
        controller->send(StreamRecordType::key, encodeKey({0x61, true}));
        ASSERT_TRUE(waitFor(mode.pressed));
        controller.reset();
        EXPECT_TRUE(waitFor(mode.released)) << "the watcher stays, nothing may stay held";
        EXPECT_EQ(server->viewerCount(), 1);

        if (mode.bridge) {
            // A stop lets go on the service too, before the feed goes.
            auto again = viewer();
            again->send(StreamRecordType::key, encodeKey({0x62, true}));
            ASSERT_TRUE(waitFor([&] { return has(feedLog.get(), "key 98 down"); }));
            server->stop();
            ASSERT_TRUE(waitFor([&] { return feedLog.get().back() == "stop"; }));
            auto calls = feedLog.get();
            EXPECT_TRUE(has(calls, "key 98 up"));
        } else {
            server->stop();
        }
    }
}
