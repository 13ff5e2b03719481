/*
 * Scores how well the samples match themselves at each candidate lag, then turns the first strong
 * local peak into a frequency.
 */
#include "PitchEstimate.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace testsupport
{
double estimateFrequency(const float* samples, int count, double sampleRate, double minHz, double maxHz)
{
    const int shortest = std::max(2, (int) std::floor(sampleRate / maxHz));
    const int longest = (int) std::ceil(sampleRate / minHz);
    if (count < 2 * longest + 2)
        return 0.0;

    // r[lag] over a fixed span, so every lag compares equally many samples.
    const int span = count - longest - 1;
    // At 44100 Hz and 60 to 1000 Hz the searched lags are 44 to 735; one more on each side is
    // filled because the peak test reads both neighbours.
    std::vector<double> r((size_t) longest + 2, 0.0);
    for (int lag = shortest - 1; lag <= longest + 1; ++lag)
    {
        double cross = 0.0, a = 0.0, b = 0.0;
        for (int i = 0; i < span; ++i)
        {
            const double x = samples[i], y = samples[i + lag];
            cross += x * y;
            a += x * x;
            b += y * y;
        }
        // The tiny term keeps silence from dividing by zero, so it scores 0 and fails the 0.5
        // threshold.
        r[(size_t) lag] = cross / std::sqrt(a * b + 1e-30);
    }

    double best = 0.0;
    for (int lag = shortest; lag <= longest; ++lag)
        best = std::max(best, r[(size_t) lag]);
    if (best < 0.5)
        return 0.0;

    for (int lag = shortest; lag <= longest; ++lag)
    {
        const double c0 = r[(size_t) lag - 1], c1 = r[(size_t) lag], c2 = r[(size_t) lag + 1];
        if (c1 >= 0.9 * best && c1 >= c0 && c1 >= c2)
        {
            const double den = c0 - 2.0 * c1 + c2;
            // Scores 0.8, 1.0, 0.9 give den -0.3 and offset +0.17, towards the higher neighbour.
            const double offset = den < 0.0 ? 0.5 * (c0 - c2) / den : 0.0;
            return sampleRate / (lag + offset);
        }
    }
    return 0.0;
}
} // namespace testsupport
