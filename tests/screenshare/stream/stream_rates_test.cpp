/*
 * Tests the stream rate rules: how a source dimension and scale give an even encoded size, how a
 * viewer's JSON settings are clamped and decide whether the encoder is reconfigured, and how
 * BitrateAdaptation moves the rate up or down at most once per 2 s depending on the worst value it
 * is given.
 */
#include "screenshare/stream/StreamRates.h"

#include <gtest/gtest.h>

#include <vector>

using namespace screenshare;
using nlohmann::json;

TEST(StreamRates, EncodedSizeRule)
{
    struct Case {
        int source;
        double scale;
        int expected;
    };
    // The product is truncated, then made even, with 2 as the least: 5 gives 4, 1023 gives 1022,
    // and both 1 and 0 give 2.
    const Case cases[] = {
        {1440, 1.0, 1440}, {1440, 0.5, 720}, {900, 0.5, 450}, {1440, 0.3, 432}, {900, 0.3, 270},
        {5, 1.0, 4},       {3, 1.0, 2},      {1, 1.0, 2},     {0, 1.0, 2},      {1023, 1.0, 1022},
        // 1366 x 0.3 is 409.79...: truncated first, then made even.
        {1366, 0.3, 408},
    };
    for (const auto& c : cases)
        EXPECT_EQ(encodedDimension(c.source, c.scale), c.expected) << c.source << " x " << c.scale;

    auto size = encodedSize(1440, 900, 0.5);
    EXPECT_EQ(size.width, 720);
    EXPECT_EQ(size.height, 450);
}

TEST(StreamRates, ViewerSettingsAreClampedAndDecideReconfiguration)
{
    struct Case {
        const char* settings;
        std::optional<int> kbps;
        double scale;
        int fps;
        bool reconfigure;
    };
    // Current values: scale 1.0, 30 frames a second.
    const Case cases[] = {
        {R"({"kbps":20000})", 8000, 1.0, 30, false},
        {R"({"kbps":100})", 500, 1.0, 30, false},
        {R"({"kbps":-5})", 500, 1.0, 30, false},
        {R"({"kbps":99999999999999})", 8000, 1.0, 30, false},
        {R"({"kbps":2500.5})", std::nullopt, 1.0, 30, false},
        {R"({"kbps":"4000"})", std::nullopt, 1.0, 30, false},
        {R"({"scale":0.5})", std::nullopt, 0.5, 30, true},
        {R"({"scale":0.995})", std::nullopt, 0.995, 30, false},
        {R"({"scale":0.1})", std::nullopt, 0.3, 30, true},
        {R"({"scale":2})", std::nullopt, 1.0, 30, false},
        {R"({"scale":"half"})", std::nullopt, 1.0, 30, false},
        {R"({"fps":3})", std::nullopt, 1.0, 5, true},
        {R"({"fps":100})", std::nullopt, 1.0, 60, true},
        {R"({"fps":30})", std::nullopt, 1.0, 30, false},
        {R"({"fps":15.5})", std::nullopt, 1.0, 30, false},
        {R"({"auth":"pw","kbps":1200,"scale":0.75,"fps":15})", 1200, 0.75, 15, true},
    };
    for (const auto& c : cases) {
        auto wants = evaluateViewerSettings(json::parse(c.settings), 1.0, 30);
        EXPECT_EQ(wants.kbps, c.kbps) << c.settings;
        EXPECT_DOUBLE_EQ(wants.scale, c.scale) << c.settings;
        EXPECT_EQ(wants.fps, c.fps) << c.settings;
        EXPECT_EQ(wants.reconfigure, c.reconfigure) << c.settings;
    }
    // 0.505 against a current 0.5 is within the 0.01 dead band.
    EXPECT_FALSE(evaluateViewerSettings(json::parse(R"({"scale":0.505})"), 0.5, 30).reconfigure);
}

namespace {
std::vector<int> runAdaptation(std::uint32_t worst, int steps)
{
    using namespace std::chrono;
    // Time starts one hour after the clock's epoch, and steps are 2001 ms, just past the 2 s
    // minimum between adaptations.
    auto t = BitrateAdaptation::Clock::time_point{} + hours(1);
    BitrateAdaptation adaptation(t);
    int kbps = kInitialKbps;
    std::vector<int> seen{kbps};
    for (int i = 0; i < steps; ++i) {
        // A call within 2 s of the last adaptation never changes anything.
        EXPECT_FALSE(adaptation.adapt(worst, kbps, t + milliseconds(2000)));
        t += milliseconds(2001);
        if (auto next = adaptation.adapt(worst, kbps, t)) {
            kbps = *next;
            seen.push_back(kbps);
        }
    }
    return seen;
}
} // namespace

TEST(StreamRates, AdaptationTables)
{
    // A worst of 0 to 4 raises the rate about 15% a step, up to 8000. A worst of 13 lowers it
    // about 30% a step, down to 500. A worst of 5 to 12 leaves 3000 unchanged.
    EXPECT_EQ(runAdaptation(0, 12), (std::vector<int>{3000, 3449, 3966, 4560, 5244, 6030, 6934, 7974, 8000}));
    EXPECT_EQ(runAdaptation(13, 10), (std::vector<int>{3000, 2100, 1470, 1029, 720, 503, 500}));
    EXPECT_EQ(runAdaptation(4, 1), (std::vector<int>{3000, 3449}));
    EXPECT_EQ(runAdaptation(5, 3), (std::vector<int>{3000}));
    EXPECT_EQ(runAdaptation(12, 3), (std::vector<int>{3000}));
}
