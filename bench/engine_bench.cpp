// The engine's hot paths on 1920x1080 frames: tile comparison, a full ZRLE update, the bridge's ZRLE
// decode, BGRA to I420 and one H.264 frame, and a grab of the display.

#include "screenshare/EngineLog.h"
#include "screenshare/bridge/RFBBridge.h"
#include "screenshare/rfb/RFBMessages.h"
#include "screenshare/rfb/RFBUpdateEncoder.h"
#include "screenshare/stream/H264Encoder.h"
#include "screenshare/stream/I420Picture.h"
#include "screenshare/x11/DisplayGrab.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

using namespace screenshare;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kLineHeight = 16;

// A deterministic text desktop: a panel, two windows of dark text on light backgrounds, and glyphs
// (8x16 cells of pseudo-random strokes) whose lines are of varying lengths. `scroll` moves the text
// of the windows up by that many text lines, as a scrolling terminal does.
FramePtr textDesktop(int scroll = 0)
{
    std::vector<uint8_t> bgra(size_t(kWidth) * kHeight * 4);
    auto fill = [&](int x0, int y0, int x1, int y1, uint32_t rgb) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                uint8_t* p = &bgra[(size_t(y) * kWidth + x) * 4];
                p[0] = rgb & 0xff, p[1] = (rgb >> 8) & 0xff, p[2] = (rgb >> 16) & 0xff, p[3] = 0xff;
            }
    };
    fill(0, 0, kWidth, kHeight, 0x3a6ea5);      // wallpaper
    fill(0, 0, kWidth, 28, 0x202020);            // panel
    struct Window { int x0, y0, x1, y1; uint32_t bg, fg; };
    for (const Window& w : {Window{40, 60, 1000, 1040, 0xffffff, 0x202020}, Window{1040, 100, 1880, 900, 0x1e1e1e, 0xd0d0d0}}) {
        fill(w.x0, w.y0 - 24, w.x1, w.y0, 0xdddddd); // title bar
        fill(w.x0, w.y0, w.x1, w.y1, w.bg);
        const int columns = (w.x1 - w.x0 - 16) / 8;
        for (int line = 0; (line + 1) * kLineHeight < w.y1 - w.y0 - 8; ++line) {
            uint32_t seed = uint32_t(line + scroll) * 2654435761u + w.x0;
            auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
            const int length = int(next() % columns);
            for (int c = 0; c < length; ++c) {
                const uint32_t glyph = next() | (next() << 15);
                if ((glyph & 7) == 0)
                    continue; // a space
                const int gx = w.x0 + 8 + c * 8, gy = w.y0 + 4 + line * kLineHeight;
                for (int stroke = 0; stroke < 5; ++stroke) {
                    const int sx = (glyph >> (stroke * 3)) % 6, sy = 2 + (glyph >> (stroke * 2 + 1)) % 10;
                    if (stroke % 2)
                        fill(gx + sx, gy + sy, gx + sx + 1, gy + sy + 4, w.fg);
                    else
                        fill(gx + 1, gy + sy, gx + 2 + sx, gy + sy + 1, w.fg);
                }
            }
        }
    }
    return makeFrame(kWidth, kHeight, std::move(bgra));
}

RFBUpdateEncoder makeEncoder()
{
    return RFBUpdateEncoder(64, 4u * 1024 * 1024, std::chrono::hours(1));
}

bool discardWrite(const uint8_t*, size_t) { return true; }

void compareTiles(benchmark::State& state, FramePtr next)
{
    const PixelConverter pixels(PixelFormat::server());
    auto encoder = makeEncoder();
    FramePtr first = textDesktop();
    encoder.send(first, encoder.changedRects(*first, true), false, pixels, discardWrite);
    size_t rects = 0;
    for (auto _ : state)
        rects = encoder.changedRects(*next, false).size();
    state.counters["rects"] = double(rects);
}

void BM_TileCompareUnchanged(benchmark::State& state)
{
    compareTiles(state, textDesktop()); // equal content in a buffer of its own
}
BENCHMARK(BM_TileCompareUnchanged)->Unit(benchmark::kMillisecond);

// The floor of any comparison: one memcmp of two equal frames.
void BM_MemcmpFrame(benchmark::State& state)
{
    FramePtr a = textDesktop(), b = textDesktop();
    for (auto _ : state)
        benchmark::DoNotOptimize(std::memcmp(a->bgra.data(), b->bgra.data(), a->bgra.size()));
}
BENCHMARK(BM_MemcmpFrame)->Unit(benchmark::kMillisecond);

void BM_TileCompareScrolled(benchmark::State& state)
{
    compareTiles(state, textDesktop(1));
}
BENCHMARK(BM_TileCompareScrolled)->Unit(benchmark::kMillisecond);

// The whole frame as one ZRLE update in the server's pixel format, as the first update of a viewer.
std::vector<uint8_t> encodeFullZRLE(RFBUpdateEncoder& encoder, const FramePtr& frame)
{
    static const PixelConverter pixels(PixelFormat::server());
    std::vector<uint8_t> out;
    encoder.send(frame, encoder.changedRects(*frame, true), true, pixels, [&](const uint8_t* data, size_t n) {
        out.insert(out.end(), data, data + n);
        return true;
    });
    return out;
}

void BM_ZRLEFullUpdate(benchmark::State& state)
{
    FramePtr frame = textDesktop();
    size_t bytes = 0;
    for (auto _ : state) {
        auto encoder = makeEncoder(); // a new viewer: a new deflate stream
        bytes = encodeFullZRLE(encoder, frame).size();
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_ZRLEFullUpdate)->Unit(benchmark::kMillisecond);

// The bridge reading a service's handshake and one full ZRLE update of the text desktop.
void BM_BridgeZRLEDecode(benchmark::State& state)
{
    auto encoder = makeEncoder();
    const std::vector<uint8_t> update = encodeFullZRLE(encoder, textDesktop());
    std::vector<uint8_t> session{'R', 'F', 'B', ' ', '0', '0', '3', '.', '0', '0', '8', '\n', 1, 2};
    session.resize(session.size() + 16 + 4); // challenge, SecurityResult OK
    const std::vector<uint8_t> init = rfb::serverInit(kWidth, kHeight, "bench");
    session.insert(session.end(), init.begin(), init.end());
    session.insert(session.end(), update.begin(), update.end());
    setLogSink([](const std::string&) {}); // each run ends with "connection closed"
    for (auto _ : state) {
        RFBBridge bridge("127.0.0.1", 5900, "bench");
        BufferSource source(session);
        bridge.runSession(source); // ends when the bytes do
        benchmark::DoNotOptimize(bridge.takeDirty());
    }
    state.counters["bytes"] = double(update.size());
}
BENCHMARK(BM_BridgeZRLEDecode)->Unit(benchmark::kMillisecond);

void BM_BgraToI420(benchmark::State& state)
{
    FramePtr frame = textDesktop();
    I420Picture picture(kWidth, kHeight), scratch;
    for (auto _ : state)
        convertBgraToI420(frame->bgra.data(), kWidth, kHeight, int(frame->stride()), picture, scratch);
}
BENCHMARK(BM_BgraToI420)->Unit(benchmark::kMillisecond);

// Conversion and one P-frame of a scrolling text desktop at the stream's default settings.
void BM_H264ScrollFrame(benchmark::State& state)
{
    auto encoder = H264Encoder::create({kWidth, kHeight, 30, 3000});
    if (!encoder) {
        state.SkipWithError("x264 refused the configuration");
        return;
    }
    std::vector<FramePtr> frames;
    for (int i = 0; i < 8; ++i)
        frames.push_back(textDesktop(i));
    I420Picture picture(kWidth, kHeight), scratch;
    uint64_t pts = 0;
    size_t bytes = 0, count = 0;
    for (auto _ : state) {
        const FramePtr& frame = frames[count % frames.size()];
        convertBgraToI420(frame->bgra.data(), kWidth, kHeight, int(frame->stride()), picture, scratch);
        auto encoded = encoder->encode(picture, pts += 33333, false);
        bytes += encoded ? encoded->annexB.size() : 0;
        ++count;
    }
    state.counters["bytes_per_frame"] = count ? double(bytes) / double(count) : 0;
}
BENCHMARK(BM_H264ScrollFrame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime(); // x264 encodes in slices on threads of its own

// A grab of the primary output of DISPLAY (an Xvfb in the comparison); skipped without a display.
void BM_CaptureGrab(benchmark::State& state)
{
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("DISPLAY not set");
        return;
    }
    for (auto _ : state) {
        FramePtr frame = x11::grabPrimaryOutput();
        if (!frame) {
            state.SkipWithError("the display could not be read");
            return;
        }
        benchmark::DoNotOptimize(frame->bgra.data());
    }
}
BENCHMARK(BM_CaptureGrab)->Unit(benchmark::kMillisecond);

} // namespace
