#include "platform/X11DisplayGrabber.h"

#include "screenshare/x11/DisplayGrab.h"

// The engine's B, G, R, X bytes are exactly QImage's RGB32 words on a little-endian machine.
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN);

X11DisplayGrabber::X11DisplayGrabber(QString display) : display_(std::move(display)) {}

QImage X11DisplayGrabber::grabPrimaryOutput()
{
    screenshare::FramePtr frame = screenshare::x11::grabPrimaryOutput(display_.toStdString());
    if (!frame || frame->width <= 0 || frame->height <= 0)
        return {};
    // The image borrows the frame's pixels and keeps the frame alive until it is done with them.
    auto* keeper = new screenshare::FramePtr(frame);
    return QImage(frame->bgra.data(), frame->width, frame->height, static_cast<qsizetype>(frame->stride()),
                  QImage::Format_RGB32, [](void* held) { delete static_cast<screenshare::FramePtr*>(held); }, keeper);
}
