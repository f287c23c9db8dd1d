#pragma once
// A moving stereo signal for the fake audio endpoint: peaks that rise and fall
// like music (a slow swell under a faster beat, the channels out of step), so
// that the meter has something to show under Wine, whose own endpoint has no
// peak meter.
#include <cmath>

struct DemoPeaks {
    float Left;
    float Right;
};

inline DemoPeaks DemoSignalAt(double seconds)
{
    constexpr double Pi = 3.14159265358979323846;
    auto channel = [&](double swell, double beat, double phase) {
        const double envelope = 0.55 + 0.35 * std::sin(2 * Pi * swell * seconds + phase);
        const double pulse = std::fabs(std::sin(2 * Pi * beat * seconds + phase));
        const double flutter = 0.08 * std::sin(2 * Pi * 13.7 * seconds + 3 * phase);
        const double peak = envelope * (0.35 + 0.65 * pulse) + flutter;
        return static_cast<float>(std::fmin(1.0, std::fmax(0.0, peak)));
    };
    return DemoPeaks{channel(0.23, 1.9, 0.0), channel(0.31, 2.3, 1.3)};
}
