/*
 * Turns each captured frame into one RFB FramebufferUpdate for a viewer. changedRects compares the
 * frame with the one kept from the last send and returns rectangles. send writes the update
 * header, then each rectangle's header and Raw or ZRLE body into out_, and flushes through the
 * Writer whenever out_ passes the chunk size. The deflate stream and the tileData_ scratch buffer
 * persist between calls, and statistics accumulate until each logging period ends.
 */
#include "screenshare/rfb/RFBUpdateEncoder.h"

#include "screenshare/EngineLog.h"
#include "screenshare/Socket.h"
#include "screenshare/rfb/RFBMessages.h"

#include <algorithm>
#include <cstring>

namespace screenshare {

RFBUpdateEncoder::RFBUpdateEncoder(int tile, size_t writeChunkBytes, std::chrono::milliseconds statsPeriod)
    : tile_(tile > 0 ? tile : 64), writeChunkBytes_(writeChunkBytes), statsPeriod_(statsPeriod)
{
}

RFBUpdateEncoder::~RFBUpdateEncoder()
{
    if (zready_)
        deflateEnd(&zstream_);
}

std::vector<UpdateRect> RFBUpdateEncoder::changedRects(const Frame& frame, bool full) const
{
    // When nothing has been sent yet, or the byte size differs (a resize), every tile counts as
    // changed.
    full = full || !lastSent_ || lastSent_->bgra.size() != frame.bgra.size();
    std::vector<UpdateRect> rects;
    // Both counts round up so that a partial tile at the right or bottom edge is included: a width
    // of 1000 with tile 64 gives 16 columns, the last one 40 pixels wide.
    int columns = (frame.width + tile_ - 1) / tile_, bands = (frame.height + tile_ - 1) / tile_;
    size_t stride = frame.stride();
    for (int band = 0; band < bands; ++band) {
        int y = band * tile_, bandHeight = std::min(tile_, frame.height - y);
        // A still screen is the common case: one compare of the whole band (its rows are contiguous)
        // settles it before the tile by tile search.
        size_t bandStart = static_cast<size_t>(y) * stride;
        if (!full && std::memcmp(frame.bgra.data() + bandStart, lastSent_->bgra.data() + bandStart,
                                 static_cast<size_t>(bandHeight) * stride) == 0)
            continue;
        auto changed = [&](int column) {
            if (full)
                return true;
            int x = column * tile_;
            // The last column is clipped to the frame width, and only this tile's bytes of each
            // row are compared.
            size_t offset = static_cast<size_t>(x) * 4, bytes = static_cast<size_t>(std::min(tile_, frame.width - x)) * 4;
            for (int row = y; row < y + bandHeight; ++row) {
                size_t at = static_cast<size_t>(row) * stride + offset;
                if (std::memcmp(frame.bgra.data() + at, lastSent_->bgra.data() + at, bytes) != 0)
                    return true;
            }
            return false;
        };
        for (int column = 0; column < columns;) {
            if (!changed(column)) {
                ++column;
                continue;
            }
            int first = column;
            // Extends the run while tiles keep differing; column ends on the first unchanged tile
            // or past the end.
            while (column < columns && changed(column))
                ++column;
            int x = first * tile_;
            // The run is clipped to the frame: with a width of 1000, columns 14 and 15 give x 896
            // and a width of min(128, 104) = 104.
            rects.push_back({x, y, std::min(tile_ * (column - first), frame.width - x), bandHeight});
        }
    }
    return rects;
}

void RFBUpdateEncoder::appendRaw(const Frame& frame, const UpdateRect& r, const PixelConverter& pixels)
{
    size_t at = out_.size();
    // Grows out_ by exactly the rectangle's pixel bytes in the viewer's format, so the pointer
    // below stays inside it.
    out_.resize(at + static_cast<size_t>(r.width) * static_cast<size_t>(r.height) * pixels.bytesPerPixel());
    uint8_t* p = out_.data() + at;
    for (int y = r.y; y < r.y + r.height; ++y) {
        const uint8_t* src = frame.pixel(r.x, y);
        if (pixels.isServerFormat()) {
            // The frame's B, G, R bytes are the pixel's bytes already; the fourth is always 0.
            for (int x = 0; x < r.width; ++x, src += 4, p += 4) {
                std::memcpy(p, src, 3);
                p[3] = 0;
            }
        } else {
            for (int x = 0; x < r.width; ++x, src += 4)
                p = pixels.writePixel(p, src);
        }
    }
}

void RFBUpdateEncoder::appendZRLE(const Frame& frame, const UpdateRect& r, const PixelConverter& pixels)
{
    tileData_.clear();
    size_t cpixel = pixels.bytesPerCPixel();
    // ZRLE splits each rectangle into 64 by 64 tiles, left to right and then top to bottom, with
    // smaller tiles at the right and bottom edges, whatever tile_ is.
    for (int ty = r.y; ty < r.y + r.height; ty += 64) {
        int th = std::min(64, r.y + r.height - ty);
        for (int tx = r.x; tx < r.x + r.width; tx += 64) {
            int tw = std::min(64, r.x + r.width - tx);
            // Solid when every pixel has the first one's blue, green and red (alpha does not count).
            uint32_t first;
            std::memcpy(&first, frame.pixel(tx, ty), 4);
            first &= 0x00FFFFFF;
            bool solid = true;
            for (int y = ty; y < ty + th && solid; ++y) {
                const uint8_t* row = frame.pixel(tx, y);
                for (int x = 0; x < tw; ++x) {
                    uint32_t v;
                    std::memcpy(&v, row + x * 4, 4);
                    if ((v & 0x00FFFFFF) != first) {
                        solid = false;
                        break;
                    }
                }
            }
            size_t at = tileData_.size();
            if (solid) {
                // A solid tile is subencoding byte 1 followed by one CPIXEL.
                tileData_.resize(at + 1 + cpixel);
                tileData_[at] = 1;
                pixels.writeCPixel(tileData_.data() + at + 1, frame.pixel(tx, ty));
                continue;
            }
            tileData_.resize(at + 1 + static_cast<size_t>(tw) * static_cast<size_t>(th) * cpixel);
            uint8_t* p = tileData_.data() + at;
            *p++ = 0;
            for (int y = ty; y < ty + th; ++y) {
                const uint8_t* src = frame.pixel(tx, y);
                if (pixels.isServerFormat()) {
                    // The CPIXEL is the frame's own B, G, R.
                    for (int x = 0; x < tw; ++x, src += 4, p += 3)
                        std::memcpy(p, src, 3);
                } else {
                    for (int x = 0; x < tw; ++x, src += 4)
                        p = pixels.writeCPixel(p, src);
                }
            }
        }
    }

    if (!zready_) {
        zstream_ = z_stream{};
        // Level 1 favours speed; the stream is made once and reused for every later rectangle.
        zready_ = deflateInit(&zstream_, 1) == Z_OK;
    }
    size_t lengthAt = out_.size();
    // Leaves room for the compressed length, which is filled in once the size is known.
    out_.resize(lengthAt + 4);
    uint32_t compressed = 0;
    if (zready_) {
        zstream_.next_in = tileData_.data();
        zstream_.avail_in = static_cast<uInt>(tileData_.size());
        // One call normally suffices with this room; more only if the bound was too tight.
        do {
            size_t room = deflateBound(&zstream_, zstream_.avail_in) + 64;
            size_t at = out_.size();
            out_.resize(at + room);
            zstream_.next_out = out_.data() + at;
            zstream_.avail_out = static_cast<uInt>(room);
            // A sync flush emits all of this rectangle's input and byte-aligns the output without
            // ending the stream, so the viewer's single inflate stream continues across rectangles
            // and updates.
            deflate(&zstream_, Z_SYNC_FLUSH);
            out_.resize(at + room - zstream_.avail_out);
        } while (zstream_.avail_out == 0);
        compressed = static_cast<uint32_t>(out_.size() - lengthAt - 4);
    }
    // Without a stream the rectangle goes out empty; the next ZRLE rectangle tries again.
    putBE32(out_.data() + lengthAt, compressed);
}

bool RFBUpdateEncoder::send(const FramePtr& frame, const std::vector<UpdateRect>& rects, bool zrle,
                            const PixelConverter& pixels, const Writer& write)
{
    auto started = std::chrono::steady_clock::now();
    // Recorded before any write, so even a failed write makes this frame the base of the next
    // comparison.
    lastSent_ = frame;
    out_.clear();
    out_.reserve(64 * 1024);
    // Message type 0 and one padding byte, then the 16-bit rectangle count.
    out_.resize(4, 0);
    putBE16(out_.data() + 2, static_cast<uint16_t>(rects.size()));
    size_t total = 0;
    for (const UpdateRect& r : rects) {
        size_t at = out_.size();
        out_.resize(at + 12);
        putBE16(&out_[at], static_cast<uint16_t>(r.x));
        putBE16(&out_[at + 2], static_cast<uint16_t>(r.y));
        putBE16(&out_[at + 4], static_cast<uint16_t>(r.width));
        putBE16(&out_[at + 6], static_cast<uint16_t>(r.height));
        putBE32(&out_[at + 8], static_cast<uint32_t>(zrle ? rfb::kEncodingZRLE : rfb::kEncodingRaw));
        if (zrle)
            appendZRLE(*frame, r, pixels);
        else
            appendRaw(*frame, r, pixels);
        // out_ is flushed after each rectangle that pushes it past writeChunkBytes_; clearing it
        // keeps its capacity for the next rectangles.
        if (out_.size() > writeChunkBytes_) {
            if (!write(out_.data(), out_.size()))
                return false;
            total += out_.size();
            out_.clear();
        }
    }
    // An empty remainder is not written, so an update that ended exactly on a flush adds no extra
    // write.
    bool ok = out_.empty() || write(out_.data(), out_.size());
    total += out_.size();
    countStatistics(rects.size(), total, started, zrle);
    return ok;
}

void RFBUpdateEncoder::countStatistics(size_t rects, size_t bytes, std::chrono::steady_clock::time_point started,
                                       bool zrle)
{
    auto now = std::chrono::steady_clock::now();
    ++statUpdates_;
    statRects_ += static_cast<long>(rects);
    statBytes_ += static_cast<long long>(bytes);
    statEncodeMs_ += std::chrono::duration<double, std::milli>(now - started).count();
    // Between logs only the totals grow. statSince_ starts at construction, so the first line
    // comes one period after it.
    if (now - statSince_ < statsPeriod_)
        return;
    engineLogf("%s%ld updates, %ld rects, %lld KB, avg %d ms encode+send, zrle=%d", kLogStats, statUpdates_,
               statRects_, statBytes_ / 1024, static_cast<int>(statEncodeMs_ / std::max(statUpdates_, 1L)), zrle ? 1 : 0);
    statUpdates_ = statRects_ = 0;
    statBytes_ = 0;
    statEncodeMs_ = 0;
    statSince_ = now;
}

} // namespace screenshare
