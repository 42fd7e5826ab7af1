#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// Truncates toward zero into the signed 64-bit range: NaN gives 0, values beyond the range (1e300,
// infinities) give the nearest end. Backend numbers can be anything, so no conversion may be undefined.
inline std::int64_t truncateToInt64(double value)
{
    if (std::isnan(value))
        return 0;
    // 2^63 is exactly representable; every double below it fits after truncation.
    constexpr double limit = 9223372036854775808.0;
    if (value >= limit)
        return std::numeric_limits<std::int64_t>::max();
    if (value < -limit)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}
