/*
 * Maps pitch, slope and settings to retune times, a target note and 0-to-1 weights, mostly through
 * clamped linear ramps. The functions keep no state; nearestAllowedNote filters its candidates
 * through isNoteAllowed, and historySlope folds entries through foldOctaves. historySlope returns
 * cents per hop, whereas glideWeightFor and stabilityFor expect cents per ms, so its result needs
 * converting before it reaches them.
 */
#include "TargetingRules.h"

#include <algorithm>
#include <cmath>

double retuneTimeMs(double speedMs)
{
    if (speedMs <= 0.0)
        return 0.0;

    // Speed 7.5 falls between 5 and 10, giving 4.4 + 5.6 x 2.5 / 5 = 7.2 ms.
    for (int i = 1; i < 12; ++i)
    {
        const auto& lower = retuneTimeTable[i - 1];
        const auto& upper = retuneTimeTable[i];
        if (speedMs <= upper.speedMs)
            return lower.retuneMs
                 + (upper.retuneMs - lower.retuneMs) * (speedMs - lower.speedMs) / (upper.speedMs - lower.speedMs);
    }

    const auto& last = retuneTimeTable[11];
    return last.retuneMs + retuneSlopeBeyondTable * (speedMs - last.speedMs);
}

double humanizeMs(double noteSeconds, double humanize)
{
    return std::clamp((noteSeconds - 0.12) * 4.0, 0.0, 1.0) * humanize * 400.0;
}

bool isNoteAllowed(int note, unsigned noteMask)
{
    // The sign is checked first because a negative remainder would be an invalid shift count.
    return note >= 0 && ((noteMask >> (note % 12)) & 1u) != 0;
}

int nearestAllowedNote(double pitch, unsigned noteMask)
{
    const long centre = std::lround(pitch / 100.0);
    int best = -1;
    for (long k = centre - 7; k <= centre + 7; ++k)
    {
        if (k < 0 || ! isNoteAllowed((int) k, noteMask))
            continue;
        // Strictly nearer only, so on a tie the lower note stays.
        if (best == -1 || std::abs(pitch - 100.0 * (double) k) < std::abs(pitch - 100.0 * best))
            best = (int) k;
    }
    return best;
}

double foldOctaves(double cents)
{
    // 1150 becomes -50, while exactly 600 stays 600.
    if (std::abs(cents) > 600.0)
        cents -= (double) std::lround(cents / 1200.0) * 1200.0;
    return cents;
}

double glideWeightFor(double slope, const EngineConfig& config)
{
    if (! config.glideEnabled)
        return 0.0;

    // Full weight toward the zero-speed threshold at speed 0, the plain threshold from 20 ms on.
    const double s = std::clamp(1.0 - config.speedMs * 0.05, 0.0, 1.0);
    const double threshold = (config.glideThresholdAtZeroSpeed - config.glideThreshold) * s + config.glideThreshold;
    return std::clamp((slope - threshold) / config.glideRamp, 0.0, 1.0);
}

double stabilityFor(double slope, const EngineConfig& config)
{
    if (! config.glideEnabled)
        return 1.0;
    return std::clamp(1.0 - (slope - config.stabilitySlope) * (2.0 / 3.0), 0.0, 1.0);
}

double leewayWeight(double error, double leeway)
{
    // Leeway 0.5 gives a band of about 54.8 cents, with the weight reaching 0 near 82.2.
    const double band = 600.0 * std::pow(1.0 / 120.0, std::clamp(leeway, 0.0, 1.0));
    return std::clamp(1.0 - (std::abs(error) - band) / std::max(band / 2.0, 5.0), 0.0, 1.0);
}

double historySlope(const double (&history)[32], int newest, int count, double pitch, bool octaveWrap)
{
    // Points (-j, v_j), j = 0 the newest.
    double sumJ = 0.0, sumV = 0.0, sumJV = 0.0, sumJJ = 0.0;
    for (int j = 0; j < count; ++j)
    {
        // The mask wraps negative indices too: newest 2 with j 5 reads entry 29.
        double v = history[(newest - j) & 31] - pitch;
        if (octaveWrap)
            v = foldOctaves(v);
        v += pitch;
        sumJ += j;
        sumV += v;
        sumJV += j * v;
        sumJJ += (double) j * j;
    }
    const double m = count;
    // Time runs as -j, hence the flipped signs: newest 110 and older 100 give +10. A single entry
    // gives 0, the floor preventing 0 / 0.
    return (-m * sumJV + sumJ * sumV) / std::max(m * sumJJ - sumJ * sumJ, 1e-9);
}
