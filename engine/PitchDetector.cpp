#include "PitchEngine.h"
#include "VectorKernels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>

namespace
{
constexpr double pi = 3.141592653589793;
// Least share of what a lag misses that lies in the undertone for the undertone to be ringing.
constexpr double ringingShare = 0.5;
constexpr double mostSteadiness = 0.8;  // of a ringing partial from the window before to this one
// Least full-rate normalised difference at which a lag truly misses, rather than by the grid.
constexpr double fullRateMiss = 0.04;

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
// their energy about their own means; `silent` when both stretches are (nearly) flat. An offset
// cancels in the difference, and must not count as energy either, or noise on it would look periodic.
template <typename SampleAt>
double normalisedDifference(SampleAt at, std::int64_t newest, int lag, int n, double silent)
{
    double num = 0.0, sumA = 0.0, sumC = 0.0, squares = 0.0;
    for (int j = 0; j < n; ++j)
    {
        const double a = at(newest - j);
        const double c = at(newest - j - lag);
        num += (a - c) * (a - c);
        sumA += a;
        sumC += c;
        squares += a * a + c * c;
    }
    const double den = squares - (sumA * sumA + sumC * sumC) / n;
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

    // The level that counts, for both gates and the running peak, is the window's variation: a
    // constant (a DC offset) is no voice, yet its difference function is 0 at every lag.
    const double level = decimatedVariation(window);
    detector.runningPeak *= std::pow(10.0, -hop / (6.0 * fs));

    if (config.relativeGateDb < 0.0 && level <= detector.runningPeak * std::pow(10.0, config.relativeGateDb / 20.0))
    {
        detector.voiced = false;
        return;
    }

    // A note that has stopped leaves its sound in the older part of the window only: the difference
    // then grows with the lag, whatever the pitch was, and a short lag wins; and what still sounds
    // is the ringing of the vocal tract, not the note. A reading that starts, or that leaps more
    // than a tritone from the period tracked, needs the newest period (the longer of the two lags)
    // to sound still, and not to be dying away.
    const bool leaps = tracking && leapsPastATritone(b, previousLag);
    if ((! prevVoiced || leaps) && ! isStillSounding(std::max(b, tracking ? (int) std::ceil(previousLag) : 0), level))
    {
        detector.voiced = false;
        return;
    }

    const double threshold = prevVoiced ? config.voicingHoldThreshold : config.voicingThreshold;
    detector.voiced = level > config.minRms && std::min(q[(size_t) b], qSel) < threshold
                   && minLag <= b && b < maxLag - 1;

    // A note that starts may not have settled the cumulative difference yet; a plain normalised
    // difference over a short window can still vouch for it.
    if (! detector.voiced && ! prevVoiced && config.onsetThreshold > 0.0)
        detector.voiced = findOnsetLag(b);

    if (! detector.voiced)
        return;

    detector.runningPeak = std::max(detector.runningPeak, level);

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

    constexpr double continuityMargin = 0.1;
    const int c = firstSmallestLag(lo, hi);
    if (c == b)
        return b;
    if (q[(size_t) c] < q[(size_t) b] + continuityMargin)
        return c;
    // A high voice whose period drifts between two decimated lags can lose its dip there to a lag
    // a fifth or more away; the full-rate signal, at fractional lags, says whether it still repeats
    // at the period tracked.
    const bool hiddenDip = c > frame.minLag && c < frame.maxLag - 1 && q[(size_t) c] <= q[(size_t) c - 1]
                        && q[(size_t) c] <= q[(size_t) c + 1] && leastBetweenLags(c) < q[(size_t) b] + continuityMargin;
    if (hiddenDip && leapsPastATritone(b, previousLag) && repeatsAsWellAtFullRate(c, b))
        return c;
    return b;
}

// When the second harmonic outweighs the fundamental (it sits on the first formant of an open
// vowel), the first dip under the threshold is half the period, and nothing after it looks at
// longer lags. The dip is then shallow, while the signal repeats better at twice the lag. The
// decimated lag grid cannot tell this apart from a high voice whose period falls between two lags
// (its dip looks shallow too), so the full-rate signal has the last word; and a natural voice's
// irregular periods can make its own double repeat better too, so what b misses decides at last.
// Returns the lag twice as long when lag b is half the period, else 0.
int PitchEngine::doubleOfHalfPeriod(int b) const
{
    constexpr double shallowDip = 0.05;         // least q at b: the dip only just made the threshold
    constexpr double fullRateShare = 0.1;       // full-rate difference at the double at most this share
    constexpr double clearlyShallow = 0.075;    // q at b from which a far deeper double speaks for itself
    constexpr double clearlyDeeper = 0.25;      // q at the double at most this share of q at b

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
    if (qm > q[(size_t) m - 1] || qm > q[(size_t) m + 1] || qm >= qb)
        return 0;

    const int d = frame.decimation;
    const int length = fullRateComparisonLength(m);
    if (length == 0)
        return 0;
    double halfLag = 0.0;
    const double atLag = leastFullRateDifference(b * d, d, length, halfLag);
    const double atDouble = leastFullRateDifference(m * d, d, length);
    if (atLag < fullRateMiss || atDouble >= fullRateShare * atLag)
        return 0;

    // What b misses decides: a ringing undertone never doubles; partials above the fundamental of
    // the double do, and so does a double that repeats far better on its own, or a clearly shallow
    // dip whose miss is nearly all a steady undertone (the voice's own fundamental). Each piece of
    // evidence is taken only when the ones before leave the answer open.
    const double lag = halfLag / d;
    double share = 0.0;
    const auto lowest = missedPartial(lag, 0.5 / lag, 0, &share);
    const bool clearlyShallowDip = qb >= clearlyShallow;
    const bool undertoneAlone = share >= ringingShare;
    if (! undertoneAlone && clearlyShallowDip && qm <= clearlyDeeper * qb)
        return m;
    if (undertoneAlone && clearlyShallowDip && ! isUnsteadyUndertone(lag, 2, lowest))
        return m;
    return upperPartialsOutweigh(lag, 2, std::norm(lowest)) ? m : 0;
}

// The least normalised difference of the newest `length` full-rate samples against the samples a
// lag earlier, over lags centre - halfWidth .. centre + halfWidth, where a parabola through the
// least and its neighbours bottoms out; the fractional lag of that minimum goes to `lag`. All in
// full-rate samples; at high rates the search runs on the fine signal, in its own coarser steps.
double PitchEngine::leastFullRateDifference(int centre, int halfWidth, int length, double& lag) const
{
    const FineSignal fine = fineSignal();
    if (fine.step > 1)
    {
        centre = (int) std::lround((double) centre / fine.step);
        halfWidth = (halfWidth + fine.step - 1) / fine.step;
        length = std::max(1, (int) std::lround((double) length / fine.step));
    }
    const float* m = fine.ring;
    const std::int64_t s = fine.counter - 1;
    auto at = [m](std::int64_t index) { return (double) m[(size_t) (index & FrameState::ringMask)]; };
    auto differenceAt = [&](int k) { return normalisedDifference(at, s, k, length, 1.0); };

    const int lo = std::max(2, centre - halfWidth);
    double previous = differenceAt(lo - 1), current = differenceAt(lo);
    double y0 = previous, y1 = current, y2 = current;
    int best = lo;
    for (int k = lo; k <= centre + halfWidth; ++k)
    {
        const double next = differenceAt(k + 1);
        if (k == lo || current < y1)
        {
            y0 = previous;
            y1 = current;
            y2 = next;
            best = k;
        }
        previous = current;
        current = next;
    }
    const double delta = parabolicOffset(y0, y1, y2);
    lag = (best + delta) * fine.step;
    return std::max(0.0, y1 + 0.5 * delta * (y2 - y0) + 0.5 * delta * delta * (y0 - 2.0 * y1 + y2));
}

double PitchEngine::leastFullRateDifference(int centre, int halfWidth, int length) const
{
    double lag = 0.0;
    return leastFullRateDifference(centre, halfWidth, length, lag);
}

PitchEngine::FineSignal PitchEngine::fineSignal() const
{
    if (frame.fineStep > 1)
        return { frame.fineRing.data(), frame.fineCounter, frame.fineStep };
    return { frame.monoRing.data(), frame.sampleCounter, 1 };
}

// The Hann-weighted sum, at `frequency` (cycles per decimated sample), of what misses when a
// window of the decimated signal is compared with the samples a fractional lag earlier. The window
// starts `start` samples before the newest; every start keeps the same phase reference, so a steady
// partial gives the same sum wherever the window lies.
std::complex<double> PitchEngine::missedPartial(double lag, double frequency, int start, double* share) const
{
    const double* x = newestDecimatedFirst() + start;
    const int whole = (int) std::floor(lag);
    const double fraction = lag - whole;
    const int n = frame.windowLength;
    const std::complex<double> step = std::polar(1.0, -2.0 * pi * frequency);
    const std::complex<double> hannStep = std::polar(1.0, 2.0 * pi / n);
    std::complex<double> phasor = std::polar(1.0, -2.0 * pi * frequency * start), hann = 1.0, sum = 0.0;
    double energy = 0.0;
    for (int j = 0; j < n; ++j)
    {
        const double missed = x[j] - (1.0 - fraction) * x[j + whole] - fraction * x[j + whole + 1];
        const double weighted = missed * (0.5 - 0.5 * hann.real());
        sum += weighted * phasor;
        energy += weighted * weighted;
        phasor *= step;
        hann *= hannStep;
    }
    // A steady partial alone: |sum|^2 = (A n / 4)^2 over a weighted energy of 3 n A^2 / 16.
    if (share != nullptr)
        *share = energy > 1e-30 ? 3.0 * std::norm(sum) / (n * energy) : 0.0;
    return sum;
}

// The decimated ring newest first: element k is the sample k decimated samples before the newest.
const double* PitchEngine::newestDecimatedFirst() const
{
    const auto slot = (size_t) ((frame.decimatedCounter - 1) & FrameState::decimatedMask);
    return frame.decimatedHistory.data() + (FrameState::decimatedMask - slot);
}

// Whether a lag lies more than a tritone (half an octave) from the period tracked.
bool PitchEngine::leapsPastATritone(int lag, double previousLag)
{
    return std::abs(std::log2(lag / previousLag)) > 0.5;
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
        // A high voice whose period falls between two decimated lags dips only shallowly at m, while
        // two or three periods land near a whole lag: the full-rate signal, at fractional lags, says
        // whether m repeats as well as b.
        if (localMinimum && confirmed && qm < config.voicingHoldThreshold && leastBetweenLags(m) < qSel + margin
            && repeatsAsWellAtFullRate(m, b))
            return m;
        // A lag that still repeats well, whose multiple only wins by a ringing undertone.
        if (localMinimum && qm < config.voicingHoldThreshold
            && isRingingUndertone(m + parabolicOffset(q[(size_t) m - 1], qm, q[(size_t) m + 1]), k))
            return m;
    }
    return b;
}

// The least q that a dip at lag m (a local minimum) can hide between the lags: that of a V through
// q at m and its neighbours, the sharpest a dip gets, whose steeper side is the one that rises more.
double PitchEngine::leastBetweenLags(int m) const
{
    const auto& q = detector.cmndf;
    const double steep = std::max(q[(size_t) m - 1], q[(size_t) m + 1]) - q[(size_t) m];
    const double gentle = std::min(q[(size_t) m - 1], q[(size_t) m + 1]) - q[(size_t) m];
    const double offset = steep > 0.0 ? 0.5 * (1.0 - gentle / steep) : 0.0;
    return q[(size_t) m] - steep * offset;
}

// The full-rate samples over which lags up to decimated lag `longest` are compared (at least 5 ms),
// or 0 while the history is too short for them.
int PitchEngine::fullRateComparisonLength(int longest) const
{
    const int d = frame.decimation;
    const int length = std::max(longest * d, (int) (0.005 * frame.sampleRate));
    return frame.sampleCounter < (std::int64_t) length + (longest + 1) * d + 2 ? 0 : length;
}

// Whether the full-rate signal repeats at about decimated lag `lag` all but as well as at about
// lag `other`: it misses by less than a true miss more.
bool PitchEngine::repeatsAsWellAtFullRate(int lag, int other) const
{
    const int d = frame.decimation;
    const int length = fullRateComparisonLength(std::max(lag, other));
    if (length == 0)
        return false;
    const double atLag = leastFullRateDifference(lag * d, d, length);
    const double atOther = leastFullRateDifference(other * d, d, length);
    return atLag < atOther + fullRateMiss;
}

// What fails to repeat at a (fractional) lag, seen at the partials of the undertone k times as
// long. A low formant near the undertone, set ringing by the irregular periods of a natural voice,
// is nearly all that misses, alone and unsteady: the signal then repeats better at k periods than
// at one, yet the undertone is not the voice's pitch.
bool PitchEngine::isRingingUndertone(double lag, int k) const
{
    double share = 0.0;
    const auto lowest = missedPartial(lag, 1.0 / (k * lag), 0, &share);
    return share >= ringingShare && isUnsteadyUndertone(lag, k, lowest)
        && ! upperPartialsOutweigh(lag, k, std::norm(lowest));
}

// Whether the undertone's partial in this window (`lowest`) differs from the one in the window
// before by more than a partial of the voice would.
bool PitchEngine::isUnsteadyUndertone(double lag, int k, std::complex<double> lowest) const
{
    return partialSteadiness(lag, k, 1, lowest, voicePartialsAt(lag, k)) < mostSteadiness;
}

// The voice's own partial at a lag (k times the undertone's frequency), in this window and in the
// one before.
PitchEngine::VoicePartials PitchEngine::voicePartialsAt(double lag, int k) const
{
    const double atLag = k * (1.0 / (k * lag));
    return { voicePartial(atLag, 0), voicePartial(atLag, frame.windowLength) };
}

// How well the missed partial at n times the undertone of a lag (`now`, in this window) is kept
// from the window before, 1 when alike. A vibrato or a glide moves every partial of the voice
// together, the n-th partial of the undertone n/k times as far in phase as the voice's partial at
// the lag, so the phase is taken against that partial: a partial of a true voice keeps the relation
// while the voice drifts; a formant that rings after irregular periods, or the noise those periods
// leave between the voice's partials, does not.
double PitchEngine::partialSteadiness(double lag, int k, int n, std::complex<double> now, const VoicePartials& voice) const
{
    const double undertone = 1.0 / (k * lag);
    const auto before = missedPartial(lag, n * undertone, frame.windowLength, nullptr);
    if (std::abs(now) * std::abs(before) < 1e-30 || std::abs(voice.now) * std::abs(voice.before) < 1e-30)
        return 0.0;

    // The partial's phase k times over, less n times the phase of the voice's partial at the lag.
    auto relativePhase = [&](std::complex<double> partial, std::complex<double> reference) {
        return std::pow(partial / std::abs(partial), k) * std::pow(std::conj(reference / std::abs(reference)), n);
    };
    const double phaseKept = std::real(relativePhase(now, voice.now) * std::conj(relativePhase(before, voice.before)));
    // An upper partial's level is taken over the voice's partial, which it follows as a note swells
    // or dies away; the undertone's own level is what swings when a formant rings.
    const double scaleNow = n > 1 ? std::abs(voice.now) : 1.0, scaleBefore = n > 1 ? std::abs(voice.before) : 1.0;
    const double levelNow = std::abs(now) / scaleNow, levelThen = std::abs(before) / scaleBefore;
    const double levelKept = 2.0 * levelNow * levelThen / (levelNow * levelNow + levelThen * levelThen);
    return levelKept * phaseKept;
}

// The Hann-weighted sum of the decimated signal itself at `frequency`, on the window that starts
// `start` samples before the newest, with the phase reference of missedPartial.
std::complex<double> PitchEngine::voicePartial(double frequency, int start) const
{
    const double* x = newestDecimatedFirst() + start;
    const int n = frame.windowLength;
    const std::complex<double> step = std::polar(1.0, -2.0 * pi * frequency);
    const std::complex<double> hannStep = std::polar(1.0, 2.0 * pi / n);
    std::complex<double> phasor = std::polar(1.0, -2.0 * pi * frequency * start), hann = 1.0, sum = 0.0;
    for (int j = 0; j < n; ++j)
    {
        sum += x[j] * (0.5 - 0.5 * hann.real()) * phasor;
        phasor *= step;
        hann *= hannStep;
    }
    return sum;
}

// A voice that truly has the period k times the lag has partials above its fundamental that the
// lag misses too (those not at multiples of k), and they keep their phase against the voice's
// partial at the lag as the undertone's partials do. A rough voice's irregular periods leave noise
// there as well, which does not: it is no partial and does not count.
bool PitchEngine::upperPartialsOutweigh(double lag, int k, double undertoneEnergy) const
{
    constexpr double upperShare = 0.25;         // least energy of the upper partials, over the undertone's
    const double undertone = 1.0 / (k * lag);
    constexpr int highest = 5;
    std::array<std::complex<double>, highest + 1> partials {};
    double upper = 0.0;
    for (int n = 2; n <= highest && n * undertone < 0.45; ++n)
        if (n % k != 0)
        {
            partials[(size_t) n] = missedPartial(lag, n * undertone, 0, nullptr);
            upper += std::norm(partials[(size_t) n]);
        }
    // Steadiness is asked only where the partials would outweigh.
    if (upper < upperShare * undertoneEnergy)
        return false;
    const auto voice = voicePartialsAt(lag, k);
    for (int n = 2; n <= highest && upper >= upperShare * undertoneEnergy; ++n)
        if (std::norm(partials[(size_t) n]) > 0.0 && partialSteadiness(lag, k, n, partials[(size_t) n], voice) < mostSteadiness)
            upper -= std::norm(partials[(size_t) n]);
    return upper >= upperShare * undertoneEnergy;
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

// Whether the newest `length` decimated samples pass both level gates on their own, and keep at
// least half the level of the window (`windowLevel`) they end.
bool PitchEngine::isStillSounding(int length, double windowLevel) const
{
    constexpr double dyingShare = 0.5;          // newest level under this share of the window's: dying away
    const double level = decimatedVariation(std::max(length, 2));
    const bool overRelativeGate = config.relativeGateDb >= 0.0
                               || level > detector.runningPeak * std::pow(10.0, config.relativeGateDb / 20.0);
    return level > config.minRms && overRelativeGate && level >= dyingShare * windowLevel;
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

double PitchEngine::fullRateLookBack(double longestPeriod, double sampleRate)
{
    // In samples of the signal the steps read, for the longest window the refinement allows.
    const double step = fineStepFor(sampleRate);
    const double period = longestPeriod / step;
    const double decimation = std::ceil(decimationFor(sampleRate) / step);
    const double refinement = 8192.0 + std::ceil(period) + decimation + 6.0;
    const double doubledLag = std::ceil(std::max(period, 0.005 * sampleRate / step) + period) + decimation + 3.0;
    return std::max(refinement, doubledLag);
}

// Searches the full-rate signal around the estimate for the lag that repeats best. At high rates
// it searches the fine signal instead (estimate, window and search in its steps), so that its work
// per hop does not grow with the rate.
bool PitchEngine::refinePeriod(double estimate, double& period)
{
    const FineSignal fine = fineSignal();
    const int decimation = (frame.decimation + fine.step - 1) / fine.step;
    estimate /= fine.step;

    const int n = (int) std::clamp(std::lround(estimate * config.refineWindowPeriods), 32L, 8192L);
    int half = std::max(decimation + 2, (int) std::ceil(estimate * config.refineSearchScale));
    // A wide search must not outgrow the room prepare reserved: this runs on the audio thread.
    half = std::min(half, ((int) detector.refineScratch.capacity() - 3) / 2);
    const int lo = std::max(2, (int) std::floor(estimate) - half);
    const int hi = (int) std::ceil(estimate) + half;

    if (fine.counter < (std::int64_t) n + hi + 4)
        return false;

    // The newest n + hi samples, newest first and widened to double: every lag's sum then runs
    // over contiguous memory, all lags in one pass, each sum still taken in the order of j.
    const float* m = fine.ring;
    const std::int64_t s = fine.counter - 1;
    auto& x = detector.refineSignal;
    const int span = n + hi;
    x.resize((size_t) span + 3);   // the kernel reads whole vectors past the last lag
    for (int j = 0; j < span;)
    {
        // Backwards through the ring, in at most two contiguous stretches.
        const auto from = (int) ((s - j) & FrameState::ringMask);
        const int run = std::min(span - j, from + 1);
        const float* newest = m + from;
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

    period = (lo + best + parabolicOffset(e[(size_t) best - 1], e[(size_t) best], e[(size_t) best + 1])) * fine.step;
    return true;
}
