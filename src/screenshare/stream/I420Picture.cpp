#include "screenshare/stream/I420Picture.h"

#include <libyuv/convert_from_argb.h>
#include <libyuv/scale.h>

namespace screenshare {

void I420Picture::resize(int width, int height)
{
    width_ = width;
    height_ = height;
    data_.assign(lumaSize() + 2 * chromaSize(), 0);
}

namespace {
void toI420(const std::uint8_t* bgra, int stride, I420Picture& out)
{
    // libyuv's "ARGB" is a little-endian word, that is B, G, R, A in memory: our frame layout.
    libyuv::ARGBToI420(bgra, stride, out.y(), out.strideY(), out.u(), out.strideUV(), out.v(), out.strideUV(),
                       out.width(), out.height());
}
} // namespace

void convertBgraToI420(const std::uint8_t* bgra, int srcWidth, int srcHeight, int srcStride, I420Picture& out,
                       I420Picture& scratch)
{
    if (srcWidth == out.width() && srcHeight == out.height()) {
        toI420(bgra, srcStride, out);
        return;
    }
    // Convert first and scale the planar result: a third of the bytes of scaling BGRA.
    if (scratch.width() != srcWidth || scratch.height() != srcHeight)
        scratch.resize(srcWidth, srcHeight);
    toI420(bgra, srcStride, scratch);
    libyuv::I420Scale(scratch.y(), scratch.strideY(), scratch.u(), scratch.strideUV(), scratch.v(),
                      scratch.strideUV(), srcWidth, srcHeight, out.y(), out.strideY(), out.u(), out.strideUV(),
                      out.v(), out.strideUV(), out.width(), out.height(), libyuv::kFilterBox);
}

} // namespace screenshare
