// The socket helpers under the conditions that hurt servers: vanished peers, blocked accepts, ports
// that must be free again at once, and lengths that a peer chooses.
#include "screenshare/Socket.h"

#include "orvytest/ChildProcess.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

using namespace screenshare;

namespace {
// A connected pair over loopback TCP (not a socketpair: the kernel paths differ).
std::pair<int, int> connectedPair()
{
    int listener = listenLoopback(0, 1);
    int client = connectTcp("127.0.0.1", boundPort(listener));
    int server = acceptConnection(listener);
    ::close(listener);
    return {client, server};
}
} // namespace

TEST(Socket, WriteToClosedPeerFailsWithoutSignal)
{
    auto [client, server] = connectedPair();
    ASSERT_GE(client, 0);
    ASSERT_GE(server, 0);
    ::close(server);
    std::vector<uint8_t> data(1 << 20, 7);
    // The first write may still be taken by the kernel; a later one sees the reset. SIGPIPE would have
    // killed the test binary here.
    bool failed = false;
    for (int i = 0; i < 20 && !failed; ++i)
        failed = !sendAll(client, data.data(), data.size());
    EXPECT_TRUE(failed);
    ::close(client);
}

TEST(Socket, ReadExactlyAndDiscardKeepTheStreamInStep)
{
    auto [client, server] = connectedPair();
    std::vector<uint8_t> data(100000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 31);
    std::thread writer([&, fd = client] { sendAll(fd, data.data(), data.size()); });
    ASSERT_TRUE(discardExactly(server, 70001)); // over several chunks
    uint8_t rest[29999];
    ASSERT_TRUE(readExactly(server, rest, sizeof rest));
    EXPECT_TRUE(std::equal(rest, rest + sizeof rest, data.begin() + 70001));
    writer.join();
    ::close(client);
    uint8_t one;
    EXPECT_FALSE(readExactly(server, &one, 1)); // peer closed
    EXPECT_FALSE(discardExactly(server, 1));
    ::close(server);
}

TEST(Socket, StoppedListenerJoinsBlockedAcceptAndFreesPort)
{
    LoopbackListener listener;
    std::atomic<int> accepted{0};
    ASSERT_TRUE(listener.start(0, 2, "test-accept", [&](int fd) {
        ++accepted;
        ::close(fd);
    }));
    uint16_t port = listener.port();
    ASSERT_GT(port, 0);
    int probe = connectTcp("127.0.0.1", port);
    ASSERT_TRUE(orvytest::waitFor([&] { return accepted == 1; }));
    ::close(probe);

    // The accept thread is blocked in accept() now; stop must wake and join it.
    listener.stop();
    EXPECT_FALSE(listener.isListening());
    int again = listenLoopback(port, 2);
    EXPECT_GE(again, 0) << "port still bound after stop";
    ::close(again);

    // And the same listener object can serve again on that port.
    ASSERT_TRUE(listener.start(port, 2, "test-accept", [&](int fd) {
        ++accepted;
        ::close(fd);
    }));
    probe = connectTcp("127.0.0.1", port);
    EXPECT_TRUE(orvytest::waitFor([&] { return accepted == 2; }));
    ::close(probe);
}

TEST(Socket, ListenerFailsOnTakenPort)
{
    int holder = listenLoopback(0, 1);
    LoopbackListener listener;
    EXPECT_FALSE(listener.start(boundPort(holder), 2, "test-accept", [](int fd) { ::close(fd); }));
    EXPECT_FALSE(listener.isListening());
    ::close(holder);
}
