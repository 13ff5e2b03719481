#include "PitchEngine.h"
#include "VectorKernels.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586;
}

void PitchEngine::prepare(double sampleRate, int numChannels)
{
    frame.sampleRate = sampleRate;
    frame.numChannels = std::clamp(numChannels, 1, 2);

    for (auto& ring : frame.inputRings)
        ring.assign(FrameState::ringSize, 0.0f);
    frame.monoRing.assign(FrameState::ringSize, 0.0f);
    frame.fineStep = (int) fineStepFor(sampleRate);
    if (frame.fineStep > 1)
        frame.fineRing.assign(FrameState::ringSize, 0.0f);
    else
        frame.fineRing = {};

    frame.decimation = (int) decimationFor(sampleRate);
    designLowpass();
    frame.hopSize = std::max(16, (int) std::lround(sampleRate * 0.0007));

    designCrossfadeHighpass();

    // Room for the longest lag at the 40 Hz floor, so voice-range changes never allocate.
    const double decimatedRate = sampleRate / frame.decimation;
    const auto lagRoom = (size_t) std::ceil(decimatedRate * 0.025) + 6;
    frame.difference.reserve(lagRoom);
    detector.cmndf.reserve(lagRoom);
    detector.refineScratch.reserve((size_t) (4 * frame.decimation + 16));
    // The refinement's window (at most 8192) and its longest lag.
    detector.refineSignal.reserve(8192 + lagRoom * (size_t) frame.decimation + (size_t) (4 * frame.decimation + 32));
    detector.onsetScratch.assign(lagRoom, 1.0);

    prepareFormantFilter();
    shifter.correlationScratch.reserve((size_t) std::trunc(sampleRate * 0.025) + 16);
    buildSincTable();

    reset();
}

// Both in double, whole numbers: fitsRings asks about rates far past any whose sizes fit an int.
double PitchEngine::decimationFor(double sampleRate)
{
    // fs / 11025 rounded: the analysis path runs near 11 kHz at every rate.
    return std::max(1.0, std::round(sampleRate * 9.070294784580499e-05));
}

double PitchEngine::fineStepFor(double sampleRate)
{
    return std::max(1.0, std::ceil(sampleRate / FrameState::fineRateLimit));
}

bool PitchEngine::fitsRings(double sampleRate)
{
    if (! (sampleRate > 0.0 && std::isfinite(sampleRate)))
        return false;
    // The longest period the detector can report, at the 40 Hz floor of the voice range: the
    // longest lag, its parabola and the refinement's widest search, with a little to spare.
    const double decimation = decimationFor(sampleRate);
    const double longestLag = std::ceil(sampleRate / decimation / 40.0) + 2.0;
    const double longestPeriod = (longestLag + 1.0) * decimation + 8.0;
    return fullRateLookBack(longestPeriod, sampleRate) < FrameState::ringSize
        && spliceLookBack(longestPeriod) < FrameState::ringSize;
}

void PitchEngine::designLowpass()
{
    // 4th-order Butterworth as two RBJ low-pass sections; k = 1 / (2Q) for Q = 0.5411961, 1.30656296.
    constexpr double sectionK[2] = { 0.9238795327608607, 0.3826834337933474 };
    if (config.lowpassHz >= 0.5 * frame.sampleRate)
    {
        // Nothing lies above the cut-off at such a rate, and the formulas below would place the
        // poles outside the unit circle: both sections pass the signal unchanged.
        for (int s = 0; s < 2; ++s)
        {
            frame.lowpassB0[s] = 1.0;
            frame.lowpassB1[s] = frame.lowpassB2[s] = frame.lowpassA1[s] = frame.lowpassA2[s] = 0.0;
        }
        return;
    }

    const double w = twoPi * config.lowpassHz / frame.sampleRate;
    const double cosW = std::cos(w);

    for (int s = 0; s < 2; ++s)
    {
        const double alpha = std::sin(w) * sectionK[s];
        const double a0 = 1.0 + alpha;
        frame.lowpassB0[s] = (1.0 - cosW) / 2.0 / a0;
        frame.lowpassB1[s] = (1.0 - cosW) / a0;
        frame.lowpassB2[s] = frame.lowpassB0[s];
        frame.lowpassA1[s] = -2.0 * cosW / a0;
        frame.lowpassA2[s] = (1.0 - alpha) / a0;
    }
}

// Stores nothing itself, so setVoiceRange can compare before it commits. At a decimated rate of
// 12000, limits of 100 and 1000 Hz give lags 12 to 122. The two extra lags leave room above the
// longest period, since detectPitch accepts a lag only below maxLag - 1.
void PitchEngine::deriveLags(int& maxLag, int& minLag, int& windowLength) const
{
    const double decimatedRate = frame.sampleRate / frame.decimation;
    maxLag = (int) std::ceil(decimatedRate / std::max(config.minFrequencyHz, 40.0)) + 2;
    minLag = std::max(2, (int) std::floor(decimatedRate / std::min(config.maxFrequencyHz, 1600.0)));
    windowLength = std::max(8, (int) std::lround(maxLag * config.windowScale));
}

void PitchEngine::reset()
{
    for (auto& ring : frame.inputRings)
        std::fill(ring.begin(), ring.end(), 0.0f);
    std::fill(frame.monoRing.begin(), frame.monoRing.end(), 0.0f);
    frame.sampleCounter = 0;
    std::fill(frame.fineRing.begin(), frame.fineRing.end(), 0.0f);
    frame.fineCounter = 0;
    frame.fineCountdown = frame.fineStep;
    frame.fineSum = 0.0;
    frame.decimationCountdown = frame.decimation;
    for (int s = 0; s < 2; ++s)
        frame.lowpassZ1[s] = frame.lowpassZ2[s] = 0.0;

    deriveLags(frame.maxLag, frame.minLag, frame.windowLength);

    frame.decimatedRing.assign(FrameState::decimatedSize, 0.0);
    frame.decimatedHistory.assign(2 * FrameState::decimatedSize, 0.0);
    frame.decimatedCounter = 0;
    frame.difference.assign((size_t) frame.maxLag + 2, 0.0);
    frame.windowEnergy = 0.0;

    resetFormantFilter();

    frame.hopCounter = 0;
    detector.octaveHoldTime = 0.0;
    targeting.appliedTranspose = 0.0;

    shifter.delay = shifter.previousDelay = 12.0;
    targeting.ratio = targeting.previousRatio = 1.0;

    detector.runningPeak = 0.0;
    detector.voiced = false;
    detector.period = detector.detectedPitch = 0.0;
    targeting.targetPitch = targeting.correction = 0.0;
    targeting.targetNote = -1;
    targeting.noteTime = 0.0;
    targeting.unvoicedTime = 0;
    shifter.crossfading = false;
}

// Applies changed frequency limits and keeps the sample history where the reserved room allows it.
void PitchEngine::setVoiceRange()
{
    int maxLag = 0, minLag = 0, windowLength = 0;
    deriveLags(maxLag, minLag, windowLength);

    if (maxLag == frame.maxLag && minLag == frame.minLag && windowLength == frame.windowLength)
        return;

    if (frame.difference.capacity() < (size_t) maxLag + 2)
    {
        reset();
        return;
    }

    frame.maxLag = maxLag;
    frame.minLag = minLag;
    frame.windowLength = windowLength;
    frame.difference.assign((size_t) maxLag + 2, 0.0);
    frame.windowEnergy = 0.0;

    // With enough history the new difference function is valid at once; otherwise it stays zero
    // until the window fills and process computes it.
    const auto span = (std::int64_t) windowLength + maxLag;
    if (frame.decimatedCounter >= span && span < FrameState::decimatedSize)
        computeDifferenceExactly(frame.decimatedCounter - 1);
}

void PitchEngine::computeDifferenceExactly(std::int64_t newest)
{
    const auto& x = frame.decimatedRing;
    const int window = frame.windowLength;
    auto at = [&x](std::int64_t index) { return x[(size_t) (index & FrameState::decimatedMask)]; };

    for (int k = 1; k <= frame.maxLag; ++k)
    {
        double sum = 0.0;
        for (int j = 0; j < window; ++j)
        {
            const double e = at(newest - j) - at(newest - j - k);
            sum += e * e;
        }
        frame.difference[(size_t) k] = sum;
    }

    double energy = 0.0;
    for (int j = 0; j < window; ++j)
        energy += at(newest - j) * at(newest - j);
    frame.windowEnergy = energy;
}

void PitchEngine::pushDecimatedSample(double y)
{
    auto& x = frame.decimatedRing;
    const std::int64_t t = frame.decimatedCounter;
    const auto slot = (size_t) (t & FrameState::decimatedMask);
    x[slot] = y;
    // The history holds the ring newest first, twice over, so x[t - k] sits at newest + k.
    double* newestFirst = frame.decimatedHistory.data() + (FrameState::decimatedMask - slot);
    // The write position moves down as slot moves up, so the previous sample is one place further
    // on. When slot wraps to 0, the previous sample is found in the second copy, and the kernel
    // can read straight ahead without masking.
    newestFirst[0] = newestFirst[FrameState::decimatedSize] = y;
    frame.decimatedCounter += 1;

    const int window = frame.windowLength;
    const int maxLag = frame.maxLag;

    if (t >= (std::int64_t) window + maxLag)
    {
        // Slide the window by one sample: add the newest pair, drop the oldest, for every lag.
        const double newest = newestFirst[0];
        // This sample has just left the window: with a window of 3, t - 2 is still inside and t -
        // 3 goes. Its partner at the longest lag is t - window - maxLag, so sliding has to wait
        // until t reaches that sum.
        const double oldest = newestFirst[window];
        vectorkernels::slideSquaredDifferences(frame.difference.data() + 1, newest, newestFirst + 1, oldest,
                                               newestFirst + window + 1, maxLag);
        frame.windowEnergy += newest * newest - oldest * oldest;

        // Bound the rounding drift of the running sums.
        if ((t & FrameState::decimatedMask) == 0)
            computeDifferenceExactly(t);
    }
    else if (t + 1 == (std::int64_t) window + maxLag)
    {
        // First moment at which every term exists: the oldest sample read is t - (window - 1) -
        // maxLag = 0. The sums slide from here on.
        computeDifferenceExactly(t);
    }
}

void PitchEngine::pushFineSample(float mono)
{
    frame.fineSum += mono;
    if (--frame.fineCountdown > 0)
        return;
    // A plain mean of fineStep samples: the voice lies far under the bounded rate's half, and the
    // steps that read it compare the signal with itself about a period away, which a delay leaves
    // alone.
    frame.fineRing[(size_t) (frame.fineCounter & FrameState::ringMask)] = (float) (frame.fineSum / frame.fineStep);
    frame.fineCounter += 1;
    frame.fineSum = 0.0;
    frame.fineCountdown = frame.fineStep;
}

void PitchEngine::runHop()
{
    targeting.previousRatio = targeting.ratio;
    // With the counter at 0, the current sample uses previousRatio, which is where the old ramp
    // ends, so the ratio does not step at the hop boundary.
    frame.hopCounter = 0;
    // Read before detectPitch overwrites the flag, to catch the hop in which voicing ends.
    const bool wasVoiced = detector.voiced;

    detectPitch();

    if (wasVoiced && ! detector.voiced && formant.redesignOnVoicingLoss)
        redesignFormantFilterOnVoicingLoss();

    if (detector.voiced)
        updateTargetVoiced();
    else
        updateTargetUnvoiced();

    updateRatio();
}

void PitchEngine::process(float* const* channels, int numChannels, int numSamples)
{
    if (numSamples <= 0)
        return;

    const int n = std::min(numChannels, frame.numChannels);
    const float channelCount = (float) n;

    for (int i = 0; i < numSamples; ++i)
    {
        // Input rings and the single-precision mono mix.
        const auto p = (size_t) (frame.sampleCounter & FrameState::ringMask);
        float sum = 0.0f;
        for (int c = 0; c < n; ++c)
        {
            const float s = channels[c][i];
            frame.inputRings[c][p] = s;
            sum += s;
        }
        const float mono = sum / channelCount;
        frame.monoRing[p] = mono;
        frame.sampleCounter += 1;
        if (frame.fineStep > 1)
            pushFineSample(mono);

        // Low-pass ahead of decimation, two transposed direct form II sections.
        double y = mono;
        for (int s = 0; s < 2; ++s)
        {
            const double x = y;
            y = frame.lowpassB0[s] * x + frame.lowpassZ1[s];
            frame.lowpassZ1[s] = frame.lowpassB1[s] * x - frame.lowpassA1[s] * y + frame.lowpassZ2[s];
            frame.lowpassZ2[s] = frame.lowpassB2[s] * x - frame.lowpassA2[s] * y;
        }

        // Every decimation-th sample, counted down rather than found by a remainder.
        if (--frame.decimationCountdown == 0)
        {
            frame.decimationCountdown = frame.decimation;
            pushDecimatedSample(y);
        }

        if (++frame.hopCounter == frame.hopSize)
            runHop();

        // The ratio moves linearly across each hop from the previous hop's value to the new one.
        const double r = targeting.previousRatio
                       + ((double) frame.hopCounter / frame.hopSize) * (targeting.ratio - targeting.previousRatio);

        updateFormantFilter(r);
        controlShifter(r);

        for (int c = 0; c < n; ++c)
            channels[c][i] = formantFirStep(c, shifterOutput(c));

        advanceFormantFilter();
        advanceCrossfade();
    }
}
