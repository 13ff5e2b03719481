#pragma once

#include "PitchEngine.h"

#include <algorithm>
#include <cmath>
#include <vector>

// What the tuning-accuracy sweeps share: the engine set up for hard tune, and percentiles.
namespace hardtune
{
// Hard tune to every note of the chromatic scale within a voice range, mono.
inline void prepare(PitchEngine& engine, double minHz, double maxHz, double sampleRate)
{
    engine.config.minFrequencyHz = minHz;
    engine.config.maxFrequencyHz = maxHz;
    engine.config.speedMs = 0.0;
    engine.config.noteMask = 0x0FFF;
    engine.prepare(sampleRate, 1);
}

inline double percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const auto index = (size_t) std::min((double) values.size() - 1.0, std::floor(share * (double) values.size()));
    return values[index];
}
} // namespace hardtune
