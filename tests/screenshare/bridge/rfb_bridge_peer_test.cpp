// The RFB client against a real service: Xtigervnc with VNC authentication.

#include "BridgeEvents.h"
#include "ScriptedRfbService.h"
#include "TigerVncService.h"

#include "screenshare/bridge/RFBBridge.h"

#include <gtest/gtest.h>

using namespace bridgetest;
using screenshare::RFBBridge;

namespace {

// The RGB of a framebuffer pixel (the alpha byte depends on the encoding the service chose).
uint32_t rgbAt(const RFBBridge::Snapshot& s, int x, int y)
{
    uint32_t px = 0;
    if (x < s.width && y < s.height)
        std::memcpy(&px, s.pixels.data() + (size_t(y) * size_t(s.width) + size_t(x)) * 4, 4);
    return px & 0xFFFFFF;
}

TEST(RFBBridgePeer, MirrorsTheServiceAndForwardsPointerAndKeys)
{
    TigerVncService service(640, 480, "secret12");
    ASSERT_TRUE(service.ok());
    ASSERT_EQ(service.x({"xsetroot", "-solid", "#336699"}).status, 0);

    BridgeEvents events;
    RFBBridge bridge("127.0.0.1", service.port(), "secret12");
    events.attach(bridge);
    bridge.start();
    ASSERT_TRUE(events.waitReady()) << events.waitClosed();
    EXPECT_EQ(events.readySize(), std::make_pair(640, 480));
    EXPECT_TRUE(orvytest::waitFor([&] {
        auto s = bridge.snapshot();
        return rgbAt(s, 0, 0) == 0x336699 && rgbAt(s, 639, 479) == 0x336699;
    }));

    // A change on the service arrives through the incremental requests.
    bridge.takeDirty();
    ASSERT_EQ(service.x({"xsetroot", "-solid", "#aa5500"}).status, 0);
    EXPECT_TRUE(orvytest::waitFor([&] { return rgbAt(bridge.snapshot(), 320, 240) == 0xaa5500; }));
    EXPECT_TRUE(orvytest::waitFor([&] { return bridge.takeDirty(); })); // set once the whole update is in

    // Pointer events move the service's pointer, clamped to the framebuffer.
    bridge.pointer(0, 100, 120);
    EXPECT_TRUE(orvytest::waitFor(
        [&] { return service.x({"xdotool", "getmouselocation"}).out.find("x:100 y:120") != std::string::npos; }));
    bridge.pointer(0, 5000, -3);
    EXPECT_TRUE(orvytest::waitFor(
        [&] { return service.x({"xdotool", "getmouselocation"}).out.find("x:639 y:0") != std::string::npos; }));

    // Keys reach the window under the pointer.
    std::string xevOut = service.dir() + "/xev.out";
    auto xev = service.spawn({"xev", "-geometry", "200x200+0+0", "-event", "keyboard"}, xevOut);
    ASSERT_TRUE(orvytest::waitFor(
        [&] { return service.x({"xdotool", "search", "--onlyvisible", "--name", "Event Tester"}).status == 0; }));
    bridge.pointer(0, 60, 60);
    // The pointer entering the window gives it the keyboard (KeymapNotify follows the focus).
    ASSERT_TRUE(orvytest::waitFor([&] { return orvytest::readFile(xevOut).find("KeymapNotify") != std::string::npos; }));
    bridge.key(0x61, true);
    bridge.key(0x61, false);
    EXPECT_TRUE(orvytest::waitFor([&] {
        std::string out = orvytest::readFile(xevOut);
        return out.find("KeyPress") != std::string::npos && out.find("keysym 0x61, a") != std::string::npos;
    }));
    xev->stop();

    // The service going away ends the attempt with one report.
    service.stop();
    EXPECT_EQ(events.waitClosed(), "connection closed");
    EXPECT_EQ(events.closedMessages().size(), 1u);
    EXPECT_FALSE(bridge.isReady());
}

TEST(RFBBridgePeer, WrongPasswordEndsWithTheServiceReason)
{
    TigerVncService service(320, 200, "secret12");
    ASSERT_TRUE(service.ok());
    BridgeEvents events;
    RFBBridge bridge("127.0.0.1", service.port(), "wrong");
    events.attach(bridge);
    bridge.start();
    std::string message = events.waitClosed();
    EXPECT_EQ(message.rfind("authentication failed: ", 0), 0u) << message;
    EXPECT_GT(message.size(), std::string("authentication failed: ").size());
    EXPECT_FALSE(events.readySize().has_value());
}

} // namespace
