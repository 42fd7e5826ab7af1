/*
 * Wraps the POSIX socket calls the engine uses on IPv4 loopback: creating, accepting and
 * connecting descriptors, whole-buffer sends and reads, and a listener that owns an accept thread.
 * The free functions keep no state. LoopbackListener holds the listening descriptor, its port and
 * its thread; start and stop take its mutex, and the atomic listening_ flag tells the accept loop
 * when to quit.
 */
#include "screenshare/Socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace screenshare {

namespace {
sockaddr_in ipv4(in_addr_t address, uint16_t port)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // Only the port is converted to network order here. The address must already be in network
    // order, which is why listenLoopback passes htonl(INADDR_LOOPBACK) and connectTcp passes the
    // result of inet_pton.
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = address;
    return addr;
}
} // namespace

int listenLoopback(uint16_t port, int backlog)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr = ipv4(htonl(INADDR_LOOPBACK), port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, backlog) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

uint16_t boundPort(int fd)
{
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return 0;
    return ntohs(addr.sin_port);
}

int acceptConnection(int listenFd)
{
    while (true) {
        int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        // Any error other than EINTR goes back to the caller with errno still set.
        if (fd >= 0 || errno != EINTR)
            return fd;
    }
}

int connectTcp(const std::string& ipv4Address, uint16_t port)
{
    in_addr address{};
    // inet_pton returns 1 only for a valid dotted-quad address, so host names are not resolved.
    if (::inet_pton(AF_INET, ipv4Address.c_str(), &address) != 1)
        return -1;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in addr = ipv4(address.s_addr, port);
    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool sendAll(int fd, const void* data, size_t n)
{
    auto p = static_cast<const uint8_t*>(data);
    while (n > 0) {
        ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR)
            continue;
        // A zero return is handled like an error, so the loop cannot spin on a send that makes no
        // progress.
        if (w <= 0)
            return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

bool sendAllWithin(int fd, const void* data, size_t n, std::chrono::milliseconds timeout)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    auto p = static_cast<const uint8_t*>(data);
    while (n > 0) {
        // With MSG_DONTWAIT no single send can block past the deadline, even on a blocking socket;
        // all waiting happens in poll below.
        ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (w > 0) {
            p += w;
            n -= static_cast<size_t>(w);
            continue;
        }
        if (w < 0 && errno == EINTR)
            continue;
        if (w == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            return false;
        // The remaining time is rounded up, so 1.2 ms left gives a 2 ms poll and 0.3 ms gives 1 ms
        // rather than 0, which would return at once and spin.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            errno = ETIMEDOUT;
            return false;
        }
        // Room, an error, an interruption or the deadline: the next pass tells which.
        pollfd writable{fd, POLLOUT, 0};
        ::poll(&writable, 1, static_cast<int>(left.count()));
    }
    return true;
}

bool readExactly(int fd, void* data, size_t n)
{
    auto p = static_cast<uint8_t*>(data);
    while (n > 0) {
        ssize_t r = ::recv(fd, p, n, 0);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

bool discardExactly(int fd, uint64_t n)
{
    // A 16 KiB stack buffer bounds memory however large n is; n = 40000 reads 16384, then 16384,
    // then 7232 bytes.
    uint8_t chunk[16384];
    while (n > 0) {
        size_t part = n < sizeof chunk ? static_cast<size_t>(n) : sizeof chunk;
        if (!readExactly(fd, chunk, part))
            return false;
        n -= part;
    }
    return true;
}

void setNoDelay(int fd)
{
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

void shutdownBoth(int fd)
{
    if (fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
}

void shutdownAndClose(int& fd)
{
    if (fd < 0)
        return;
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
    fd = -1;
}

void setCurrentThreadName(const std::string& name)
{
    ::pthread_setname_np(::pthread_self(), name.substr(0, 15).c_str());
}

bool LoopbackListener::start(uint16_t port, int backlog, const std::string& threadName, AcceptHandler handler,
                             std::chrono::milliseconds retryDelay)
{
    std::lock_guard lock(mutex_);
    if (listening_)
        return false;
    // A std::thread that is still joinable must be joined before it is assigned over, or
    // std::terminate is called.
    if (thread_.joinable())
        thread_.join(); // a loop that stopped itself earlier
    int fd = listenLoopback(port, backlog);
    if (fd < 0)
        return false;
    fd_ = fd;
    // The port is read back from the socket, so a request for port 0 records the port the kernel
    // chose.
    port_ = boundPort(fd);
    listening_ = true;
    thread_ = std::thread([this, threadName, handler = std::move(handler), retryDelay]() mutable {
        setCurrentThreadName(threadName);
        acceptLoop(std::move(handler), retryDelay);
    });
    return true;
}

void LoopbackListener::acceptLoop(AcceptHandler handler, std::chrono::milliseconds retryDelay)
{
    int listenFd = fd_;
    while (listening_) {
        int fd = acceptConnection(listenFd);
        if (fd < 0) {
            // When stop() shuts the socket down, the blocked accept fails; listening_ being false
            // tells that apart from a passing failure, which waits retryDelay and then retries.
            if (!listening_)
                break;
            std::this_thread::sleep_for(retryDelay);
            continue;
        }
        // A connection accepted while stop() was under way is closed rather than handed to the
        // handler.
        if (!listening_) {
            ::close(fd);
            break;
        }
        handler(fd);
    }
}

void LoopbackListener::stop()
{
    std::lock_guard lock(mutex_);
    // The exchange lets only the first of concurrent or repeated stop calls do the teardown, so
    // the destructor's stop after an explicit stop does nothing.
    if (!listening_.exchange(false))
        return;
    // Shut down first: that wakes the blocked accept; the descriptor is closed only once the thread
    // is gone, so its number cannot be reused under a running accept.
    shutdownBoth(fd_);
    if (thread_.joinable()) {
        // When stop is called from the handler on the accept thread, join would wait for itself,
        // so the thread is detached; acceptLoop then ends at its next listening_ check.
        if (thread_.get_id() == std::this_thread::get_id())
            thread_.detach();
        else
            thread_.join();
    }
    ::close(fd_);
    fd_ = -1;
}

} // namespace screenshare
