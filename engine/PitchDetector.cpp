#include "PitchEngine.h"
#include "VectorKernels.h"

#include <algorithm>
#include <cmath>

namespace
{
// Offset of the vertex of the parabola through (-1, y0), (0, y1), (1, y2), kept within half a
// sample; 0 when the points do not bend upward.
double parabolicOffset(double y0, double y1, double y2)
{
    const double den = y0 - 2.0 * y1 + y2;
    if (den > 0.0)
        return std::clamp((y0 - y2) * 0.5 / den, -0.5, 0.5);
    return 0.0;
}

// Squared difference of the n samples ending at `newest` and the n samples `lag` earlier, over
// their energy; `silent` when both stretches are (nearly) zero.
template <typename SampleAt>
double normalisedDifference(SampleAt at, std::int64_t newest, int lag, int n, double silent)
{
    double num = 0.0, den = 0.0;
    for (int j = 0; j < n; ++j)
    {
        const double a = at(newest - j);
        const double c = at(newest - j - lag);
        num += (a - c) * (a - c);
        den += a * a + c * c;
    }
    return den > 1e-12 ? num / den : silent;
}
} // namespace

void PitchEngine::detectPitch()
{
    const int minLag = frame.minLag;
    const int maxLag = frame.maxLag;
    const int window = frame.windowLength;
    const double hop = frame.hopSize;
    const double fs = frame.sampleRate;

    if (frame.decimatedCounter < (std::int64_t) window + maxLag + 2)
    {
        detector.voiced = false;
        return;
    }

    const bool prevVoiced = detector.voiced;
    const double previousPeriod = detector.period;
    const bool tracking = prevVoiced && previousPeriod > 0.0;
    const double previousLag = previousPeriod / frame.decimation;

    computeCmndf();
    const auto& q = detector.cmndf;

    bool underThreshold = false;
    const int first = firstDip(underThreshold);
    int b = tracking ? keepContinuity(first, previousLag) : first;
    // A first dip that is half the period gives way to its double, also when continuity kept it;
    // the sub-multiple search would only lead back to it.
    const int doubled = underThreshold ? doubleOfHalfPeriod(first) : 0;
    if (doubled > 0 && b == first)
        b = doubled;
    const double qSel = q[(size_t) b];

    if (config.subharmonicCheck && doubled == 0)
        b = searchSubmultiples(b, qSel, subharmonicMarginNow(prevVoiced));

    if (tracking && config.octaveHoldMs > 0.0)
        b = holdOctaveJump(b, previousLag);
    else
        detector.octaveHoldTime = 0.0;

    const double rms = std::sqrt(std::max(frame.windowEnergy, 0.0) / window);
    detector.runningPeak *= std::pow(10.0, -hop / (6.0 * fs));

    if (config.relativeGateDb < 0.0 && rms <= detector.runningPeak * std::pow(10.0, config.relativeGateDb / 20.0))
    {
        detector.voiced = false;
        return;
    }

    // The level that counts is the window's variation: a constant (a DC offset) is no voice, yet
    // its difference function is 0 at every lag.
    const double threshold = prevVoiced ? config.voicingHoldThreshold : config.voicingThreshold;
    detector.voiced = decimatedVariation(window) > config.minRms && std::min(q[(size_t) b], qSel) < threshold
                   && minLag <= b && b < maxLag - 1;

    // A note that starts may not have settled the cumulative difference yet; a plain normalised
    // difference over a short window can still vouch for it.
    if (! detector.voiced && ! prevVoiced && config.onsetThreshold > 0.0)
        detector.voiced = findOnsetLag(b);

    if (! detector.voiced)
        return;

    detector.runningPeak = std::max(detector.runningPeak, rms);

    const double delta = parabolicOffset(q[(size_t) b - 1], q[(size_t) b], q[(size_t) b + 1]);
    const double estimate = (b + delta) * frame.decimation;

    double refined = 0.0;
    if (refinePeriod(estimate, refined))
    {
        detector.period = refined;
        detector.detectedPitch = 1200.0 * std::log2(fs / refined / 440.0) + 6900.0;
    }
    else
    {
        detector.voiced = false;
    }
}

void PitchEngine::computeCmndf()
{
    const int maxLag = frame.maxLag;
    auto& q = detector.cmndf;
    q.resize((size_t) maxLag + 1, 1.0);

    double sum = 0.0;
    for (int lag = 1; lag <= maxLag; ++lag)
    {
        const double e = std::max(frame.difference[(size_t) lag], 0.0);
        sum += e;
        q[(size_t) lag] = sum > 1e-12 ? lag * e / sum : 1.0;
    }
}

int PitchEngine::firstSmallestLag(int lo, int hi) const
{
    const auto& q = detector.cmndf;
    int best = lo;
    for (int lag = lo + 1; lag <= hi; ++lag)
        if (q[(size_t) lag] < q[(size_t) best])
            best = lag;
    return best;
}

int PitchEngine::firstDip(bool& underThreshold) const
{
    const auto& q = detector.cmndf;
    const int minLag = frame.minLag;
    const int maxLag = frame.maxLag;

    for (int lag = minLag; lag <= maxLag - 1; ++lag)
    {
        if (q[(size_t) lag] < config.yinThreshold)
        {
            int b = lag;
            while (b + 1 < maxLag && q[(size_t) b] > q[(size_t) b + 1])
                ++b;
            underThreshold = true;
            return b;
        }
    }
    underThreshold = false;
    return firstSmallestLag(minLag, maxLag - 1);
}

int PitchEngine::keepContinuity(int b, double previousLag) const
{
    const auto& q = detector.cmndf;
    const int lo = std::max(frame.minLag, (int) std::floor(0.85 * previousLag));
    const int hi = std::min(frame.maxLag - 1, (int) std::ceil(1.18 * previousLag));
    if (lo > hi)
        return b;

    const int c = firstSmallestLag(lo, hi);
    if (c != b && q[(size_t) c] < q[(size_t) b] + 0.1)
        return c;
    return b;
}

// When the second harmonic outweighs the fundamental (it sits on the first formant of an open
// vowel), the first dip under the threshold is half the period, and nothing after it looks at
// longer lags. The dip is then shallow, barely under the threshold, while the dip at twice the lag
// is far deeper. The decimated lag grid alone cannot tell this apart from a high voice whose period
// falls between two lags (its dip looks shallow too), so the full-rate signal has the last word.
// Returns the lag twice as long when lag b is half the period, else 0.
int PitchEngine::doubleOfHalfPeriod(int b) const
{
    constexpr double shallowDip = 0.075;        // least q at b: the dip only just made the threshold
    constexpr double deeperShare = 0.25;        // q near 2b at most this share of q at b
    constexpr double fullRateMiss = 0.04;       // least full-rate difference at b: b truly misses
    constexpr double fullRateShare = 0.1;       // full-rate difference near 2b at most this share

    const auto& q = detector.cmndf;
    const int minLag = frame.minLag;
    const int maxLag = frame.maxLag;
    const double qb = q[(size_t) b];
    if (qb < shallowDip)
        return 0;

    const int lo = std::max(minLag, (int) std::floor(0.94 * 2 * b));
    const int hi = std::min(maxLag - 2, (int) std::ceil(1.06 * 2 * b));
    if (lo > hi)
        return 0;
    const int m = firstSmallestLag(lo, hi);
    if (! (minLag < m && m < maxLag - 1))
        return 0;
    const double qm = q[(size_t) m];
    if (qm > q[(size_t) m - 1] || qm > q[(size_t) m + 1] || qm > deeperShare * qb)
        return 0;

    const int d = frame.decimation;
    const int length = std::max(m * d, (int) (0.005 * frame.sampleRate));
    if (frame.sampleCounter < (std::int64_t) length + (m + 1) * d + 1)
        return 0;
    const double atDouble = leastFullRateDifference(m * d, d, length);
    const double atLag = leastFullRateDifference(b * d, d, length);
    if (atLag < fullRateMiss || atDouble >= fullRateShare * atLag)
        return 0;

    return m;
}

// The least normalised squared difference of the newest `length` full-rate samples against the
// samples `lag` earlier, over lags centre - halfWidth .. centre + halfWidth.
double PitchEngine::leastFullRateDifference(int centre, int halfWidth, int length) const
{
    const auto& m = frame.monoRing;
    const std::int64_t s = frame.sampleCounter - 1;
    auto at = [&m](std::int64_t index) { return (double) m[(size_t) (index & FrameState::ringMask)]; };

    double least = 1.0;
    for (int lag = std::max(1, centre - halfWidth); lag <= centre + halfWidth; ++lag)
        least = std::min(least, normalisedDifference(at, s, lag, length, 1.0));
    return least;
}

double PitchEngine::subharmonicMarginNow(bool prevVoiced) const
{
    const double voicedSamples = (double) targeting.voicedHops * frame.hopSize;
    const bool steady = prevVoiced && voicedSamples >= config.steadyVoicingMs * 0.001 * frame.sampleRate;
    return steady ? config.subharmonicMarginSteady : config.subharmonicMargin;
}

int PitchEngine::searchSubmultiples(int b, double qSel, double margin) const
{
    const auto& q = detector.cmndf;
    const int minLag = frame.minLag;
    const int maxLag = frame.maxLag;

    // Thirds first: a lag three periods long also has a dip at half its length that is not a period.
    for (int k = 3; k >= 2; --k)
    {
        const int lo = std::max(minLag, (int) std::floor(0.94 * b / k));
        const int hi = std::min(maxLag - 2, (int) std::ceil(1.06 * b / k));
        if (lo > hi)
            continue;

        const int m = firstSmallestLag(lo, hi);
        if (! (minLag < m && m < maxLag - 1))
            continue;

        const double qm = q[(size_t) m];
        const bool localMinimum = qm <= q[(size_t) m - 1] && qm <= q[(size_t) m + 1];

        bool confirmed = true;
        if (config.harmonicCrossCheck)
        {
            // A true period repeats: the next multiple of m must dip too.
            const double next = (double) (k + 1) * m;
            const int top = (int) std::ceil(1.04 * next);
            if (top < maxLag)
            {
                const int bottom = (int) std::floor(0.96 * next);
                double least = 1e9;
                for (int lag = bottom; lag <= top; ++lag)
                    least = std::min(least, q[(size_t) lag]);
                confirmed = least < std::max(qm, qSel) + margin;
            }
        }

        if (localMinimum && confirmed && (qm < qSel + margin || qm < config.subharmonicAcceptLevel))
            return m;
    }
    return b;
}

int PitchEngine::holdOctaveJump(int b, double previousLag)
{
    const double z = std::abs(std::log2(b / previousLag));
    if (std::abs(z - 1.0) >= 0.08)
    {
        detector.octaveHoldTime = 0.0;
        return b;
    }

    detector.octaveHoldTime += frame.hopSize;
    if (detector.octaveHoldTime >= config.octaveHoldMs * 0.001 * frame.sampleRate)
    {
        detector.octaveHoldTime = 0.0;
        return b;
    }

    const int lo = std::max(frame.minLag + 1, (int) std::floor(0.94 * previousLag));
    const int hi = std::min(frame.maxLag - 2, (int) std::ceil(1.06 * previousLag));
    return lo <= hi ? firstSmallestLag(lo, hi) : b;
}

bool PitchEngine::findOnsetLag(int& b)
{
    const auto& x = frame.decimatedRing;
    const std::int64_t t = frame.decimatedCounter - 1;
    auto at = [&x](std::int64_t index) { return x[(size_t) (index & FrameState::decimatedMask)]; };
    const int minLag = frame.minLag;

    if (decimatedVariation(std::max(24, 2 * minLag)) <= config.minRms)
        return false;

    auto& v = detector.onsetScratch;
    for (int lag = minLag; lag <= frame.maxLag - 1; ++lag)
    {
        v[(size_t) lag] = normalisedDifference(at, t, lag, std::max(24, lag), 1.0);

        if (lag > minLag && v[(size_t) lag - 1] < config.onsetThreshold && v[(size_t) lag] >= v[(size_t) lag - 1])
        {
            b = lag - 1;
            return true;
        }
    }
    return false;
}

// RMS about their mean of the newest `length` decimated samples.
double PitchEngine::decimatedVariation(int length) const
{
    const auto& x = frame.decimatedRing;
    const std::int64_t t = frame.decimatedCounter - 1;
    auto at = [&x](std::int64_t index) { return x[(size_t) (index & FrameState::decimatedMask)]; };

    double sum = 0.0;
    for (int j = 0; j < length; ++j)
        sum += at(t - j);
    const double mean = sum / length;
    double spread = 0.0;
    for (int j = 0; j < length; ++j)
        spread += (at(t - j) - mean) * (at(t - j) - mean);
    return std::sqrt(spread / length);
}

bool PitchEngine::refinePeriod(double estimate, double& period)
{
    const int n = (int) std::clamp(std::lround(estimate * config.refineWindowPeriods), 32L, 8192L);
    int half = std::max(frame.decimation + 2, (int) std::ceil(estimate * config.refineSearchScale));
    // A wide search must not outgrow the room prepare reserved: this runs on the audio thread.
    half = std::min(half, ((int) detector.refineScratch.capacity() - 3) / 2);
    const int lo = std::max(2, (int) std::floor(estimate) - half);
    const int hi = (int) std::ceil(estimate) + half;

    if (frame.sampleCounter < (std::int64_t) n + hi + 4)
        return false;

    // The newest n + hi samples, newest first and widened to double: every lag's sum then runs
    // over contiguous memory, all lags in one pass, each sum still taken in the order of j.
    const auto& m = frame.monoRing;
    const std::int64_t s = frame.sampleCounter - 1;
    auto& x = detector.refineSignal;
    const int span = n + hi;
    x.resize((size_t) span + 3);   // the kernel reads whole vectors past the last lag
    for (int j = 0; j < span;)
    {
        // Backwards through the ring, in at most two contiguous stretches.
        const auto from = (int) ((s - j) & FrameState::ringMask);
        const int run = std::min(span - j, from + 1);
        const float* newest = m.data() + from;
        double* to = x.data() + j;
        for (int r = 0; r < run; ++r)
            to[r] = newest[-r];
        j += run;
    }
    std::fill(x.begin() + span, x.end(), 0.0);

    auto& e = detector.refineScratch;
    e.resize((size_t) (hi - lo + 1));
    vectorkernels::squaredDifferenceSums(x.data(), n, lo, hi - lo + 1, e.data());

    if (hi - lo + 1 <= 2)
        return false;

    // The end lags are never chosen, so the parabola always has both neighbours.
    int best = -1;
    double least = 1e300;
    for (int i = 1; i <= hi - lo - 1; ++i)
    {
        if (e[(size_t) i] < least)
        {
            least = e[(size_t) i];
            best = i;
        }
    }
    if (best < 0)
        return false;

    period = lo + best + parabolicOffset(e[(size_t) best - 1], e[(size_t) best], e[(size_t) best + 1]);
    return true;
}
