/*
 * Slides a 2048-sample window over a signal in half-window steps, finds one period per window by
 * comparing it with delayed copies of itself, and takes the median pitch. periodOf does no bounds
 * checks on its raw pointer, so measuredPitchCents passes it only positions with a whole window
 * left. Unvoiced windows return 0 and are dropped before the median.
 */
#include "PitchMeasurement.h"

#include <VoiceSignal.h>

#include <algorithm>
#include <cmath>

namespace vst3test
{
namespace
{
constexpr int window = 2048;

// One window's period in samples, or 0 when no dip of the normalised difference lies under the
// threshold between 60 and 1000 Hz.
double periodOf (const float* x, double sampleRate)
{
    const int minLag = std::max (2, (int) (sampleRate / 1000.0));
    const int maxLag = std::min (window / 2, (int) (sampleRate / 60.0));
    // Keeps x[i + lag] inside the window even at lag maxLag + 1: at 48000 Hz maxLag is 800, span
    // is 1247, and the last index is 1246 + 801 = 2047.
    const int span = window - maxLag - 1;
    std::vector<double> normalised ((size_t) maxLag + 2, 1.0);
    double running = 0.0;

    for (int lag = 1; lag <= maxLag + 1; ++lag)
    {
        double sum = 0.0;

        for (int i = 0; i < span; ++i)
        {
            const double diff = (double) x[i] - (double) x[i + lag];
            sum += diff * diff;
        }

        running += sum;
        normalised[(size_t) lag] = running > 0.0 ? sum * lag / running : 1.0;
    }

    for (int lag = minLag; lag <= maxLag; ++lag)
    {
        if (normalised[(size_t) lag] >= 0.1)
            continue;

        // The first dip under the threshold wins, not the deepest, because multiples of the period
        // dip as well and would read as lower octaves.
        while (lag < maxLag && normalised[(size_t) lag + 1] < normalised[(size_t) lag])
            ++lag;

        // Parabola through the dip and its neighbours.
        const double a = normalised[(size_t) lag - 1], b = normalised[(size_t) lag], c = normalised[(size_t) lag + 1];
        const double curvature = a - 2.0 * b + c;
        const double shift = curvature != 0.0 ? 0.5 * (a - c) / curvature : 0.0;
        return lag + std::clamp (shift, -0.5, 0.5);
    }

    return 0.0;
}
} // namespace

double measuredPitchCents (const std::vector<float>& signal, int start, int length, double sampleRate)
{
    std::vector<double> pitches;
    const int end = std::min (start + length, (int) signal.size());

    for (int at = std::max (0, start); at + window <= end; at += window / 2)
        if (const double period = periodOf (signal.data() + at, sampleRate); period > 0.0)
            pitches.push_back (testsignals::centsFromHz (sampleRate / period));

    if (pitches.empty())
        return 0.0;

    std::nth_element (pitches.begin(), pitches.begin() + (long) (pitches.size() / 2), pitches.end());
    return pitches[pitches.size() / 2];
}
} // namespace vst3test
