/*
 * Runs a thread that blocks in poll on the X connection's descriptor and an eventfd. When the
 * connection is readable, the thread posts the read callback to the serial queue and waits until
 * that read has run before polling again. This keeps data that stays unread on the descriptor from
 * flooding the queue with duplicate reads. The destructor sets ending, wakes both the wait and the
 * poll, and joins the thread.
 */
#include "screenshare/x11/XEventWatcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace screenshare::x11 {

// Shared with the reads the watcher posts: one may still be queued when the watcher has gone.
struct XEventWatcher::Handshake {
    std::mutex mutex;
    std::condition_variable done;
    bool readPending = false;
    bool ending = false;
};

XEventWatcher::XEventWatcher(int connectionFd, SerialQueue& queue, std::function<void()> read)
    : handshake_(std::make_shared<Handshake>()), wakeFd_(::eventfd(0, EFD_CLOEXEC))
{
    thread_ = std::thread([this, connectionFd, &queue, read = std::move(read)] { watch(connectionFd, queue, read); });
}

XEventWatcher::~XEventWatcher()
{
    {
        std::lock_guard lock(handshake_->mutex);
        handshake_->ending = true;
    }
    handshake_->done.notify_all();
    const std::uint64_t one = 1;
    if (wakeFd_ >= 0)
        [[maybe_unused]] auto written = ::write(wakeFd_, &one, sizeof one);
    thread_.join();
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
}

void XEventWatcher::watch(int connectionFd, SerialQueue& queue, std::function<void()> read)
{
    // Without an eventfd the thread could not be woken, so it watches nothing and leaves changes
    // to the capture's periodic tick.
    if (wakeFd_ < 0)
        return;
    while (true) {
        pollfd fds[2] = {{connectionFd, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // A broken connection is the capture's to notice, on its regular tick.
        if (fds[1].revents || (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)))
            return;
        std::unique_lock lock(handshake_->mutex);
        if (handshake_->ending)
            return;
        handshake_->readPending = true;
        queue.async([handshake = handshake_, read] {
            read();
            std::lock_guard lock(handshake->mutex);
            handshake->readPending = false;
            handshake->done.notify_all();
        });
        // Also wakes on ending, so the destructor never waits for a read that the queue may not
        // run.
        handshake_->done.wait(lock, [this] { return !handshake_->readPending || handshake_->ending; });
        if (handshake_->ending)
            return;
    }
}

} // namespace screenshare::x11
