// The RFB server fed by the X11 capture of an Xvfb, against real viewers: libvncclient (whose default
// pixel format has red at shift 0, so it checks the viewer-format path) and TigerVNC's vncviewer.
#include "EngineFakes.h"
#include "X11TestDisplay.h"

#include "screenshare/Des.h"
#include "screenshare/rfb/ScreenServer.h"
#include "screenshare/x11/X11ScreenCapture.h"
#include "screenshare/x11/XTestInputSink.h"

#include "orvytest/ChildProcess.h"
#include "orvytest/FreePort.h"
#include "orvytest/Xvfb.h"

#include <gtest/gtest.h>
#include <rfb/rfbclient.h>

#include <fstream>

using namespace screenshare;
using namespace std::chrono_literals;

namespace {
// Exactly 8 characters, the most that VNC authentication uses; the password-file test pads or cuts
// to 8 as well.
const std::string kPassword = "peer-pw1";

// Stands in for libvncclient's log and error printers so test output stays readable.
void quiet(const char*, ...) {}

// A libvncclient viewer that counts the updates that carried rectangles.
class VncClientViewer {
public:
    // rfbGetClient takes bits per sample, samples per pixel and bytes per pixel. The tag address
    // keys the client data, so the static callbacks can find this object again.
    VncClientViewer(int port, const std::string& password, const char* encodings) : password_(password)
    {
        rfbClientLog = rfbClientErr = quiet;
        client_ = rfbGetClient(8, 3, 4);
        rfbClientSetClientData(client_, &tag, this);
        client_->GetPassword = [](rfbClient* c) { return strdup(self(c)->password_.c_str()); };
        // Counts rectangles within the current update. The finished callback counts the update
        // only if at least one rectangle arrived, then resets the counter.
        client_->GotFrameBufferUpdate = [](rfbClient* c, int, int, int, int) { self(c)->rectsInUpdate_++; };
        client_->FinishedFrameBufferUpdate = [](rfbClient* c) {
            if (self(c)->rectsInUpdate_ > 0)
                self(c)->updates++;
            self(c)->rectsInUpdate_ = 0;
        };
        client_->serverHost = strdup("127.0.0.1");
        client_->serverPort = port;
        client_->appData.encodingsString = encodings;
        client_->canHandleNewFBSize = 1;
        if (!rfbInitClient(client_, nullptr, nullptr))
            client_ = nullptr; // freed by libvncclient on failure
    }
    ~VncClientViewer()
    {
        if (client_) {
            std::free(client_->frameBuffer);
            rfbClientCleanup(client_);
        }
    }

    bool connected() const { return client_ != nullptr; }

    // Handles messages until the condition holds or the bound passes.
    bool pumpUntil(const std::function<bool()>& condition, std::chrono::seconds bound = 20s)
    {
        auto deadline = std::chrono::steady_clock::now() + bound;
        while (std::chrono::steady_clock::now() < deadline) {
            if (condition())
                return true;
            // Waits at most 50000 µs (50 ms) per round. An error or a failed message ends the pump
            // at once with false.
            int n = WaitForMessage(client_, 50000);
            if (n < 0 || (n > 0 && !HandleRFBServerMessage(client_)))
                return false;
        }
        // Gives the condition one last check after the deadline, because the last message may have
        // made it true.
        return condition();
    }

    // The viewer's framebuffer pixel as B, G, R (its format puts red at shift 0).
    void bgrAt(int x, int y, uint8_t out[3]) const
    {
        const uint8_t* p = client_->frameBuffer + (static_cast<size_t>(y) * client_->width + x) * 4;
        out[0] = p[2];
        out[1] = p[1];
        out[2] = p[0];
    }
    bool showsPattern(int width, int height) const
    {
        // The size is checked first, so the pixel loop never indexes past a framebuffer smaller
        // than width by height.
        if (client_->width != width || client_->height != height)
            return false;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint8_t want[3], got[3];
                enginetest::X11TestDisplay::patternAt(x, y, want);
                bgrAt(x, y, got);
                if (!std::equal(want, want + 3, got))
                    return false;
            }
        return true;
    }
    void sendPointer(int x, int y, int mask) { SendPointerEvent(client_, x, y, mask); }

    int updates = 0;

private:
    // Only the address is used, as a unique key for rfbClientGetClientData.
    static inline int tag;
    static VncClientViewer* self(rfbClient* c) { return static_cast<VncClientViewer*>(rfbClientGetClientData(c, &tag)); }

    std::string password_;
    rfbClient* client_ = nullptr;
    int rectsInUpdate_ = 0;
};

struct ScreenServerPeer : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(xvfb.ok());
        // The pattern is painted before the server starts, so the first full update already shows
        // it.
        painter.paintPattern();
        EngineSettings settings;
        settings.capture.displayName = xvfb.display();
        settings.capture.compositeCursor = false; // the viewer must see exactly the painted pixels
        server = std::make_unique<ScreenServer>(settings, std::make_unique<x11::X11ScreenCapture>(settings.capture),
                                                std::make_unique<x11::XTestInputSink>(xvfb.display()), main.executor());
        // Because the server works through main's executor, anything that reads its state must
        // pump main first.
        server->start(static_cast<uint16_t>(port), kPassword);
        ASSERT_TRUE(server->isRunning());
    }
    // Destroys the server before Xvfb, the painter and the executor, which are declared earlier
    // and so destroyed later.
    void TearDown() override { server.reset(); }

    // waitFor repeats the lambda. Each try pumps main so the server's queued work has run before
    // viewerCount is read.
    bool serverCountReaches(int n)
    {
        return orvytest::waitFor([&] {
            main.pump();
            return server->viewerCount() == n;
        });
    }

    orvytest::Xvfb xvfb{320, 200};
    enginetest::X11TestDisplay painter{xvfb.display()};
    int port = orvytest::freeTcpPort();
    enginetest::ManualExecutor main;
    std::unique_ptr<ScreenServer> server;
};
} // namespace

TEST_F(ScreenServerPeer, LibVncClientSeesTheDisplayAndOneUpdatePerChange)
{
    // Each round opens a new connection to the same server. The viewer leaves scope at the end of
    // the round, and the pattern is painted back for the next round.
    for (const char* encodings : {"zrle", "raw"}) {
        SCOPED_TRACE(encodings);
        VncClientViewer viewer(port, kPassword, encodings);
        ASSERT_TRUE(viewer.connected());
        ASSERT_TRUE(viewer.pumpUntil([&] { return viewer.showsPattern(320, 200); }));

        painter.fill(100, 100, 10, 10, 0x10, 0x20, 0x30);
        int before = viewer.updates;
        ASSERT_TRUE(viewer.pumpUntil([&] {
            uint8_t got[3];
            viewer.bgrAt(105, 105, got);
            return got[0] == 0x10 && got[1] == 0x20 && got[2] == 0x30;
        }));
        // The 10x10 fill must arrive as exactly one update with rectangles, not be split across
        // several.
        EXPECT_EQ(viewer.updates, before + 1);
        painter.paintPattern(); // as it was, for the next round
        ASSERT_TRUE(viewer.pumpUntil([&] { return viewer.showsPattern(320, 200); }));
    }
}

TEST_F(ScreenServerPeer, LibVncClientAuthenticatesWithTheViewOnlyPasswordAndNotWithAWrongOne)
{
    // The view-only password is derived from the full one by the server; the watcher must still
    // receive the whole picture.
    VncClientViewer watcher(port, server->viewPassword(kPassword), "zrle");
    ASSERT_TRUE(watcher.connected());
    ASSERT_TRUE(watcher.pumpUntil([&] { return watcher.showsPattern(320, 200); }));
    EXPECT_TRUE(serverCountReaches(1));

    VncClientViewer stranger(port, "not-it", "zrle");
    EXPECT_FALSE(stranger.connected());
    // The failed login must not leave a viewer counted.
    EXPECT_TRUE(serverCountReaches(1));
}

TEST_F(ScreenServerPeer, TigerVncViewerConnectsAndAuthenticates)
{
    // A second display for the viewer's window, separate from the captured one.
    orvytest::Xvfb viewerDisplay(640, 400);
    ASSERT_TRUE(viewerDisplay.ok());
    // A temporary HOME keeps the viewer's settings and log out of the real home directory.
    orvytest::TempDir home;
    // The viewer's password file: the password DES-encrypted under the viewers' fixed obfuscation key,
    // which (like VNC authentication) takes its key bytes bit-reversed.
    const Des::Block fixedKey = {23, 82, 107, 6, 35, 78, 88, 7};
    Des::Block key{}, plain{};
    for (size_t i = 0; i < 8; ++i) {
        // Reverses the bit order of each key byte: for example, 0x01 becomes 0x80 and 0x03 becomes
        // 0xC0.
        uint8_t b = fixedKey[i], r = 0;
        for (int bit = 0; bit < 8; ++bit)
            r = static_cast<uint8_t>(r | (((b >> bit) & 1) << (7 - bit)));
        key[i] = r;
        // The password is padded with zeros to 8 bytes, and anything beyond 8 is dropped.
        plain[i] = i < kPassword.size() ? static_cast<uint8_t>(kPassword[i]) : 0;
    }
    Des::Block obfuscated = Des(key).encrypt(plain);
    std::string passwordFile = home.path() + "/passwd";
    std::ofstream(passwordFile, std::ios::binary).write(reinterpret_cast<const char*>(obfuscated.data()), 8);

    orvytest::ChildProcess::Options options;
    options.env = {{"HOME", home.path()}, {"DISPLAY", viewerDisplay.display()}};
    options.stderrPath = home.path() + "/viewer.log";
    // The double colon makes the number after it a TCP port rather than a display number.
    orvytest::ChildProcess viewer({"vncviewer", "-passwd", passwordFile, "-Shared=1",
                                   "127.0.0.1::" + std::to_string(port)},
                                  options);
    // A count of 1 shows the viewer got through authentication; after stop, the count must drop
    // back to 0.
    EXPECT_TRUE(serverCountReaches(1));
    viewer.stop();
    EXPECT_TRUE(serverCountReaches(0));
}
