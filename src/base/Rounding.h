#pragma once
// Rounding of values worked out in floating point: to the nearest whole number,
// halves to the even neighbour (the default rounding mode; never std::round,
// which takes halves away from zero). Values that are not finite give 0.
#include <cmath>
#include <limits>

// Kept within the range of int.
inline int RoundHalfEven(double value)
{
    if (!std::isfinite(value)) return 0;
    const double rounded = std::nearbyint(value);
    if (rounded >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (rounded <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(rounded);
}

// For values that may pass the range of int.
inline long long RoundHalfEven64(double value)
{
    if (!std::isfinite(value)) return 0;
    return static_cast<long long>(std::nearbyint(value));
}
