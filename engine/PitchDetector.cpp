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

    int b = firstDip();
    if (tracking)
        b = keepContinuity(b, previousLag);
    const double qSel = q[(size_t) b];

    if (config.subharmonicCheck)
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

    const double threshold = prevVoiced ? config.voicingHoldThreshold : config.voicingThreshold;
    detector.voiced = rms > config.minRms && std::min(q[(size_t) b], qSel) < threshold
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

int PitchEngine::firstDip() const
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
            return b;
        }
    }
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

    const int span = std::max(24, 2 * minLag);
    double energy = 0.0;
    for (int j = 0; j < span; ++j)
        energy += at(t - j) * at(t - j);
    if (std::sqrt(energy / span) <= config.minRms)
        return false;

    auto& v = detector.onsetScratch;
    for (int lag = minLag; lag <= frame.maxLag - 1; ++lag)
    {
        const int n = std::max(24, lag);
        double num = 0.0, den = 0.0;
        for (int j = 0; j < n; ++j)
        {
            const double a = at(t - j);
            const double c = at(t - j - lag);
            num += (a - c) * (a - c);
            den += a * a + c * c;
        }
        v[(size_t) lag] = den > 1e-12 ? num / den : 1.0;

        if (lag > minLag && v[(size_t) lag - 1] < config.onsetThreshold && v[(size_t) lag] >= v[(size_t) lag - 1])
        {
            b = lag - 1;
            return true;
        }
    }
    return false;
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
    for (int j = 0; j < span; ++j)
        x[(size_t) j] = m[(size_t) ((s - j) & FrameState::ringMask)];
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
