#include "PitchEngine.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double pi = 3.141592653589793;

constexpr int sincRows = 1025;          // fractional positions q / 1024, q = 0..1024
constexpr int sincTaps = 16;
constexpr double restDelay = 12.0;      // rest read delay, and the least delay a splice leaves
constexpr double minimumDelay = 9.0;    // keeps the newest sinc tap on a sample already written

// The splice search compares a window of about one period, at most 2048 samples, with the signal
// up to 1.25 periods away. Whole numbers in double, for any period spliceLookBack is asked about.
double spliceWindow(double period)
{
    return std::clamp(std::round(period), 32.0, 2048.0);
}

double longestSpliceLag(double period)
{
    return std::ceil(1.25 * period);
}

// The energy of the n ring samples from `start`, and their normalised correlation with the n from
// `candidate` against that energy: how alike a splice's two read points are.
template <typename SampleAt>
double energyOf(SampleAt at, std::int64_t start, int n)
{
    double energy = 0.0;
    for (int j = 0; j < n; ++j)
        energy += at(start + j) * at(start + j);
    return energy;
}

template <typename SampleAt>
double correlationWith(SampleAt at, std::int64_t start, std::int64_t candidate, int n, double energy)
{
    double c = 0.0, s = 0.0;
    for (int j = 0; j < n; ++j)
    {
        const double v = at(candidate + j);
        c += v * at(start + j);
        s += v * v;
    }
    return c / std::sqrt(s * energy + 1e-18);
}

// Transposed direct form II biquad step on a (z1, z2) state pair.
double highpassStep(const ShifterState& s, double* z, double x)
{
    const double out = s.highpassB0 * x + z[0];
    z[0] = s.highpassB1 * x - s.highpassA1 * out + z[1];
    z[1] = s.highpassB2 * x - s.highpassA2 * out;
    return out;
}
} // namespace

void PitchEngine::designCrossfadeHighpass()
{
    // RBJ high-pass at 3 kHz, Q = 1 / sqrt 2.
    if (frame.sampleRate <= 6000.0)
    {
        // No band above 3 kHz to compensate at such a rate, and the formulas below would place
        // the poles outside the unit circle: the high-pass puts out nothing.
        shifter.highpassB0 = shifter.highpassB1 = shifter.highpassB2 = 0.0;
        shifter.highpassA1 = shifter.highpassA2 = 0.0;
        return;
    }

    const double w = 18849.55592153876 / frame.sampleRate;
    const double alpha = std::sin(w) * 0.707106782373095;
    const double cosW = std::cos(w);
    const double a0 = 1.0 + alpha;

    shifter.highpassB0 = (1.0 + cosW) / 2.0 / a0;
    shifter.highpassB1 = -(1.0 + cosW) / a0;
    shifter.highpassB2 = shifter.highpassB0;
    shifter.highpassA1 = -2.0 * cosW / a0;
    shifter.highpassA2 = (1.0 - alpha) / a0;
}

void PitchEngine::buildSincTable()
{
    // Row q holds the 16 taps for a read point q / 1024 of a sample past tap 7: a sinc cut at 0.94
    // of Nyquist under a 16-sample 4-term Blackman-Harris window, normalised to unit DC gain.
    auto& table = shifter.sincTable;
    table.assign((size_t) sincRows * sincTaps, 0.0f);

    for (int q = 0; q < sincRows; ++q)
    {
        float* row = table.data() + (size_t) q * sincTaps;
        const double f = q / 1024.0;

        for (int t = 0; t < sincTaps; ++t)
        {
            const double x = (t - 7) - f;
            const double s = std::abs(x) < 1e-9 ? 0.94 : std::sin(0.94 * pi * x) / (pi * x);
            const double b = std::abs(x) < 8.0
                           ? 0.35875 + 0.48829 * std::cos(pi * x / 8.0) + 0.14128 * std::cos(2.0 * pi * x / 8.0)
                                 + 0.01168 * std::cos(3.0 * pi * x / 8.0)
                           : 0.0;
            row[t] = (float) (b * s);
        }

        double sum = 0.0;
        for (int t = 0; t < sincTaps; ++t)
            sum += row[t];
        for (int t = 0; t < sincTaps; ++t)
            row[t] = (float) (row[t] / sum);
    }
}

float PitchEngine::readDelayed(int channel, double delay) const
{
    const double x = (double) (frame.sampleCounter - 1) - delay;
    const double whole = std::floor(x);
    const double f = x - whole;
    const auto i = (std::int64_t) whole;

    const int q = std::min((int) (f * 1024.0), 1023);
    const auto g = (float) (f * 1024.0 - q);

    const float* row0 = shifter.sincTable.data() + (size_t) q * sincTaps;
    const float* row1 = row0 + sincTaps;

    // The 16 samples are contiguous unless they run across the ring's end.
    const float* ring = frame.inputRings[channel].data();
    const auto first = (size_t) ((i - 7) & FrameState::ringMask);
    const float* samples = ring + first;
    float wrapped[sincTaps];
    if (first + sincTaps > (size_t) FrameState::ringSize)
    {
        for (int t = 0; t < sincTaps; ++t)
            wrapped[t] = ring[(first + (size_t) t) & FrameState::ringMask];
        samples = wrapped;
    }

    // The products side by side, then their sum in tap order.
    float products[sincTaps];
    for (int t = 0; t < sincTaps; ++t)
        products[t] = (row0[t] + (row1[t] - row0[t]) * g) * samples[t];
    float result = 0.0f;
    for (int t = 0; t < sincTaps; ++t)
        result += products[t];
    return result;
}

double PitchEngine::spliceLookBack(double period)
{
    return restDelay + 1.0 + spliceWindow(period) + longestSpliceLag(period);
}

double PitchEngine::findSplice(double delay, double period, bool backward)
{
    const int n = (int) spliceWindow(period);
    const int lo = (int) std::floor(0.8 * period);
    int hi = (int) longestSpliceLag(period);
    if (! backward)
        hi = std::min(hi, (int) std::floor(delay - restDelay));   // the delay stays at least 12

    if (hi < lo)
        return std::max(1.0, std::min(period, backward ? period : delay - restDelay));

    const float* m = frame.monoRing.data();
    auto at = [m](std::int64_t index) { return (double) m[(size_t) (index & FrameState::ringMask)]; };

    // The reference is the n samples just before the read point; candidates sit one lag away.
    const auto pt = (std::int64_t) std::floor((double) (frame.sampleCounter - 1) - delay);
    const std::int64_t refStart = pt - n;

    // Every lag costs a window of about a period, so at high rates the lags are first searched
    // on the fine signal, and at full rate only within a step of its best.
    int first = lo, last = hi;
    if (frame.fineStep > 1)
    {
        const int centre = coarseSpliceLag(refStart, n, lo, hi, backward);
        first = std::max(lo, centre - frame.fineStep - 1);
        last = std::min(hi, centre + frame.fineStep + 1);
    }

    const double energy = energyOf(at, refStart, n);
    auto& corr = shifter.correlationScratch;
    corr.resize((size_t) (last - first + 1));

    int best = 0;
    for (int lag = first; lag <= last; ++lag)
    {
        const int index = lag - first;
        corr[(size_t) index] = correlationWith(at, refStart, refStart + (backward ? -lag : lag), n, energy);
        if (corr[(size_t) index] > corr[(size_t) best])
            best = index;
    }

    double chosen = first + best;
    const std::int64_t candStart = refStart + (backward ? -(first + best) : first + best);

    // Correlation of the first differences: how alike the high bands of the two read points are.
    double cross = 0.0, candPower = 0.0, refPower = 0.0;
    for (int j = 1; j < n; ++j)
    {
        const double dr = at(refStart + j) - at(refStart + j - 1);
        const double dc = at(candStart + j) - at(candStart + j - 1);
        cross += dr * dc;
        candPower += dc * dc;
        refPower += dr * dr;
    }
    shifter.spliceCorrelation = std::clamp(cross / std::sqrt(candPower * refPower + 1e-18), 0.0, 1.0);

    // Parabolic refinement of the peak to a fraction of a sample.
    if (best > 0 && best + 1 < last - first + 1)
    {
        const double c0 = corr[(size_t) best - 1], c1 = corr[(size_t) best], c2 = corr[(size_t) best + 1];
        const double den = c0 - 2.0 * c1 + c2;
        if (den < 0.0)
            chosen += std::clamp(0.5 * (c0 - c2) / den, -0.5, 0.5);
    }
    return chosen;
}

// The lag in lo..hi (full-rate samples, a multiple of the fine step) whose stretch of the fine
// signal correlates best with the reference's: the n full-rate samples from refStart, read as
// the means that cover them.
int PitchEngine::coarseSpliceLag(std::int64_t refStart, int n, int lo, int hi, bool backward) const
{
    const int step = frame.fineStep;
    const float* f = frame.fineRing.data();
    auto at = [f](std::int64_t index) { return (double) f[(size_t) (index & FrameState::ringMask)]; };

    // The mean k covers full-rate samples k step .. k step + step - 1.
    const std::int64_t ref = (refStart >= 0 ? refStart : refStart - step + 1) / step;
    const int count = std::max(1, n / step);
    const int from = (lo + step - 1) / step;
    const int to = hi / step;
    if (to < from)
        return (lo + hi) / 2;

    const double energy = energyOf(at, ref, count);
    int best = from;
    double bestCorrelation = -2.0;
    for (int lag = from; lag <= to; ++lag)
    {
        const double correlation = correlationWith(at, ref, ref + (backward ? -lag : lag), count, energy);
        if (correlation > bestCorrelation)
        {
            bestCorrelation = correlation;
            best = lag;
        }
    }
    return best * step;
}

void PitchEngine::controlShifter(double r)
{
    const double fs = frame.sampleRate;
    const double dr = 1.0 - r;
    const double d = shifter.delay;

    if (! shifter.crossfading)
    {
        const double p = detector.period > 0.0 ? detector.period : fs * 0.005;
        int length = std::clamp((int) std::lround(p * shifter.crossfadePeriods), (int) (fs * 0.0015), (int) (fs * 0.024));
        bool started = false;

        // Shifting up, the backward splice starts while the delay is still length x (r - 1) above
        // the rest delay, and its search reads a window and up to 1.25 periods beyond: for a low
        // voice at the highest rates the fade is shortened so that all of that stays in the ring.
        if (r > 1.0)
        {
            const double reach = restDelay + 16.0 + spliceWindow(p) + longestSpliceLag(p);
            length = std::min(length, (int) std::max(1.0, (FrameState::ringSize - reach) / (r - 1.0)));
        }

        if (r > 1.0 && d + length * dr < restDelay)
        {
            // The delay would fall under 12 within one fade: jump back by about one period.
            const double lag = findSplice(d, p, true);
            shifter.previousDelay = d;
            shifter.delay = d + lag;
            // Short enough that the delay falls by at most 90% of the lag during the fade.
            length = std::min(length, (int) std::min(0.9 * lag / (r - 1.0), 1e6));
            length = std::max(length, std::max(8, (int) (fs * 0.0005)));
            started = true;
        }
        else if (r < 1.0 && d > 1.25 * p + 16.0)
        {
            const double lag = findSplice(d, p, false);
            shifter.previousDelay = d;
            shifter.delay = d - lag;
            started = true;
        }
        else if (! detector.voiced && targeting.unvoicedTime > fs * 0.02 && std::abs(dr) < 0.002 && d > 34.0)
        {
            // Between phrases the latency falls back to its rest value.
            shifter.spliceCorrelation = 0.0;
            shifter.previousDelay = d;
            shifter.delay = restDelay;
            length = std::max(8, (int) (fs * 0.004));
            started = true;
        }

        if (started)
        {
            for (auto& channelStates : shifter.highpassState)
                for (auto& point : channelStates)
                    point[0] = point[1] = 0.0;
            shifter.crossfading = true;
            shifter.crossfadePosition = 0;
            shifter.crossfadeLength = std::max(8, length);
        }
    }

    if (shifter.crossfading)
        shifter.previousDelay += dr;
    shifter.delay = std::max(shifter.delay + dr, minimumDelay);
}

float PitchEngine::shifterOutput(int channel)
{
    float y = readDelayed(channel, shifter.delay);
    if (! shifter.crossfading)
        return y;

    const double w = 0.5 - 0.5 * std::cos(pi * (shifter.crossfadePosition + 1) / shifter.crossfadeLength);
    const float yNew = y;
    const float yOld = readDelayed(channel, std::max(shifter.previousDelay, minimumDelay));
    y = (float) (yOld * (1.0 - w) + yNew * w);

    if (shifter.highBandCompensation)
    {
        // Two partly correlated signals lose power in a plain amplitude fade; restore it above 3 kHz.
        const double hn = highpassStep(shifter, shifter.highpassState[channel][0], yNew);
        const double ho = highpassStep(shifter, shifter.highpassState[channel][1], yOld);
        const double rho = shifter.spliceCorrelation;
        const double g = std::sqrt(w * w + (1.0 - w) * (1.0 - w) + 2.0 * rho * w * (1.0 - w));
        y += (float) ((1.0 / g - 1.0) * (w * hn + (1.0 - w) * ho));
    }
    return y;
}

void PitchEngine::advanceCrossfade()
{
    if (shifter.crossfading && ++shifter.crossfadePosition == shifter.crossfadeLength)
        shifter.crossfading = false;
}
