/*
 * Runs one capture session on a serial queue, driven by start and stop. start and stop only change
 * flags under the mutex and post work, and each bumps a generation so that a start overtaken by a
 * later call does nothing. startOnQueue opens the display, checks the pixel layout and DAMAGE, and
 * probes one grab; it then arms an event watcher and a periodic timer, and both call tick. tick
 * drains events, limits grabs to one per minFrameInterval, keeps a pointer-free copy of the last
 * grab and blends the pointer over it for the handler. endSession tears this down, either on a
 * stop or when the connection breaks.
 */
#include "screenshare/x11/X11ScreenCapture.h"

#include "screenshare/EngineLog.h"
#include "screenshare/x11/XDisplay.h"
#include "screenshare/x11/XEventWatcher.h"

#include <xcb/damage.h>
#include <xcb/randr.h>

#include <cstdlib>

namespace screenshare::x11 {

using SteadyClock = std::chrono::steady_clock;

struct X11ScreenCapture::Session {
    std::unique_ptr<XDisplay> display;
    std::unique_ptr<ImageGrabber> grabber;
    xcb_damage_damage_t damage = 0;
    uint8_t damageEventBase = 0;
    Rect area;
    bool changed = true; // the first frame is always delivered
    // Neither a frame nor a pointer check before these (minFrameInterval after the last one).
    SteadyClock::time_point nextFrame{};
    SteadyClock::time_point nextPointerCheck{};
    // A tick for a change that came too soon after the last frame.
    SerialQueue::TaskId laterTick = 0;
    std::unique_ptr<XEventWatcher> watcher;
    // The last grab without the pointer, so a pointer that only moved costs no new grab.
    FramePtr clean;
    bool haveCursor = false;
    int cursorX = 0, cursorY = 0;
    uint32_t cursorSerial = 0;
};

X11ScreenCapture::X11ScreenCapture(CaptureSettings settings)
    : settings_(std::move(settings)), queue_(std::make_unique<SerialQueue>(settings_.queueLabel))
{
}

X11ScreenCapture::~X11ScreenCapture()
{
    // Ends the session on the queue and waits for it, so X resources are released before the queue
    // is destroyed.
    queue_->sync([this] { endSession(); });
    queue_.reset();
}

void X11ScreenCapture::setOnFrame(FrameHandler handler)
{
    std::lock_guard lock(mutex_);
    onFrame_ = std::move(handler);
}

void X11ScreenCapture::start()
{
    std::lock_guard lock(mutex_);
    // A repeated start while one is pending or running queues nothing.
    if (running_ || starting_)
        return;
    starting_ = true;
    // Taken under the lock so that startOnQueue can tell whether a stop or another start came
    // after it.
    uint64_t generation = ++generation_;
    queue_->async([this, generation] { startOnQueue(generation); });
}

void X11ScreenCapture::stop()
{
    std::lock_guard lock(mutex_);
    if (!running_ && !starting_)
        return;
    running_ = starting_ = false;
    ++generation_;
    // Queued behind any start under way, so a stop never leaves a capture running behind it.
    queue_->async([this] { endSession(); });
}

void X11ScreenCapture::startOnQueue(uint64_t generation)
{
    {
        std::lock_guard lock(mutex_);
        if (generation != generation_)
            return;
    }
    // The flags change only if no later start or stop superseded this one; otherwise the later
    // call's state stands.
    auto finish = [&](bool ok) {
        std::lock_guard lock(mutex_);
        if (generation == generation_) {
            starting_ = false;
            running_ = ok;
        }
    };
    std::string error;
    auto session = std::make_unique<Session>();
    session->display = XDisplay::open(settings_.displayName, error);
    if (!session->display) {
        engineLogf("%sfailed to start: %s", kLogCapture, error.c_str());
        return finish(false);
    }
    XDisplay& display = *session->display;
    xcb_connection_t* c = display.connection();
    if (!display.hasBgrxPixels()) {
        engineLogf("%sfailed to start: the display's pixels are not 32-bit BGRX", kLogCapture);
        return finish(false);
    }
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(c, &xcb_damage_id);
    if (!damage || !damage->present) {
        engineLogf("%sfailed to start: the display has no DAMAGE extension", kLogCapture);
        return finish(false);
    }
    // The reply is awaited only to complete the version handshake, and then freed.
    std::free(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
    session->damageEventBase = damage->first_event;
    session->damage = xcb_generate_id(c);
    // NON_EMPTY reports once, when the damage region becomes non-empty; the subtract in tick
    // empties it so the next change reports again.
    xcb_damage_create(c, session->damage, display.root(), XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
    if (display.hasRandr())
        xcb_randr_select_input(c, display.root(), XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE);
    session->area = display.primaryOutput();
    session->grabber = std::make_unique<ImageGrabber>(display, true);
    // This one-off read proves the screen can be read before the session is published; with SHM it
    // also sets up the segment that later grabs reuse.
    if (std::vector<uint8_t> probe; !session->grabber->grab(session->area, probe)) {
        engineLogf("%sfailed to start: cannot read the screen", kLogCapture);
        return finish(false);
    }
    session_ = std::move(session);
    // The watcher and the timer are armed only after session_ is set, because both call tick, and
    // tick returns early without a session.
    session_->watcher = std::make_unique<XEventWatcher>(xcb_get_file_descriptor(c), *queue_, [this] { tick(); });
    tickTask_ = queue_->every(settings_.minFrameInterval, [this] { tick(); });
    engineLogf("%sstarted %dx%d", kLogCapture, session_->area.width, session_->area.height);
    finish(true);
    // Delivers the first frame at once, because changed starts true.
    tick();
}

void X11ScreenCapture::endSession()
{
    if (tickTask_) {
        queue_->cancel(tickTask_);
        tickTask_ = 0;
    }
    if (session_) {
        // First: the watcher must not wait on a connection that is about to close.
        session_->watcher.reset();
        queue_->cancel(session_->laterTick);
    }
    // X requests are skipped on a broken connection, since they could not be sent.
    if (session_ && !session_->display->broken()) {
        xcb_damage_destroy(session_->display->connection(), session_->damage);
        xcb_flush(session_->display->connection());
    }
    if (session_) {
        // The grabber's segment detach sends a request, so the grabber must go while the display
        // connection is still open.
        session_->grabber.reset();
        session_.reset();
    }
}

// Takes DAMAGE and screen-size events off the connection (or, after a grab, only those xcb already
// read along with the grab's replies).
void X11ScreenCapture::readEvents(bool fromConnection)
{
    Session& s = *session_;
    xcb_connection_t* c = s.display->connection();
    while (xcb_generic_event_t* event = fromConnection ? xcb_poll_for_event(c) : xcb_poll_for_queued_event(c)) {
        // Masks off the high bit, which marks events delivered by SendEvent.
        uint8_t type = event->response_type & 0x7F;
        if (type == s.damageEventBase + XCB_DAMAGE_NOTIFY) {
            s.changed = true;
        } else if (s.display->hasRandr() && type == s.display->randrEventBase() + XCB_RANDR_SCREEN_CHANGE_NOTIFY) {
            // A screen-size change re-reads the primary output, so the next grab uses the new area
            // and size.
            s.area = s.display->primaryOutput();
            s.changed = true;
        }
        std::free(event);
    }
}

void X11ScreenCapture::tickAgainAt(SteadyClock::time_point due)
{
    // At most one deferred tick is pending; changes that arrive before it fires are handled by
    // that tick.
    if (session_->laterTick)
        return;
    session_->laterTick = queue_->after(due - SteadyClock::now(), [this] {
        // Cleared before tick runs, so that tick can schedule a new deferred tick if needed.
        if (session_)
            session_->laterTick = 0;
        tick();
    });
}

void X11ScreenCapture::tick()
{
    if (!session_)
        return;
    Session& s = *session_;
    xcb_connection_t* c = s.display->connection();
    readEvents(true);
    // A lost connection is noticed here; the watcher stops on hangup and leaves the cleanup to
    // this tick.
    if (s.display->broken()) {
        engineLogf("%sstopped with error %s", kLogCapture, "the display connection was lost");
        endSession();
        std::lock_guard lock(mutex_);
        running_ = false;
        return;
    }
    const auto now = SteadyClock::now();
    // Too soon after the last frame, so a pending change waits for nextFrame. For example, with a
    // 33 ms interval and a frame at t=0, a change seen at t=10 ms is grabbed at t=33 ms.
    if (now < s.nextFrame) {
        if (s.changed)
            tickAgainAt(s.nextFrame);
        return;
    }
    // Pointer checks are throttled to one per minFrameInterval as well.
    const bool checkPointer = settings_.compositeCursor && now >= s.nextPointerCheck;
    bool grabNeeded = s.changed;
    if (!grabNeeded && !checkPointer)
        return;
    if (grabNeeded) {
        // Cleared before the grab: whatever changes while it runs is reported again.
        xcb_damage_subtract(c, s.damage, XCB_NONE, XCB_NONE);
        std::vector<uint8_t> pixels;
        s.changed = false;
        if (!s.grabber->grab(s.area, pixels)) {
            s.changed = true; // the output is changing size under us; the next tick tries again
            return;
        }
        s.clean = makeFrame(s.area.width, s.area.height, std::move(pixels));
        // Picks up DAMAGE events that xcb read while waiting for the grab reply, so a change
        // during the grab sets changed again.
        readEvents(false);
    }

    std::optional<CursorImage> cursor;
    if (settings_.compositeCursor) {
        s.nextPointerCheck = now + settings_.minFrameInterval;
        cursor = currentCursor(*s.display);
        // A new serial means the pointer's shape changed, even if its position did not.
        bool moved = cursor && (!s.haveCursor || cursor->x != s.cursorX || cursor->y != s.cursorY
                                || cursor->serial != s.cursorSerial);
        if (cursor) {
            s.haveCursor = true;
            s.cursorX = cursor->x;
            s.cursorY = cursor->y;
            s.cursorSerial = cursor->serial;
        }
        // A pointer-only change reuses the clean grab instead of reading the screen again.
        grabNeeded = grabNeeded || moved;
    }
    if (!grabNeeded)
        return;

    s.nextFrame = now + settings_.minFrameInterval;
    if (s.changed)
        tickAgainAt(s.nextFrame); // it changed again during the grab
    FramePtr frame = s.clean;
    if (cursor) {
        // Copies the clean pixels so that the stored grab stays pointer-free for the next
        // pointer-only frame.
        std::vector<uint8_t> pixels = frame->bgra;
        drawCursor(*cursor, {s.area.x, s.area.y, frame->width, frame->height}, pixels);
        frame = makeFrame(frame->width, frame->height, std::move(pixels));
    }
    FrameHandler handler;
    {
        std::lock_guard lock(mutex_);
        handler = onFrame_;
    }
    if (handler)
        handler(std::move(frame));
}

} // namespace screenshare::x11
