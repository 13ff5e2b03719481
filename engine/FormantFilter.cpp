#include "PitchEngine.h"
#include "VectorKernels.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <utility>

namespace
{
constexpr double pi = 3.141592653589793;
constexpr double twoPi = 6.283185307179586;
constexpr int transformSize = RealFft1024::size;
constexpr int spectrumSize = RealFft1024::bins;        // indices 0..512, DC to Nyquist
constexpr int maxLpcOrder = 32;
constexpr int taperLength = 16;
constexpr double preEmphasis = 0.9;
constexpr double bandwidthExpansion = 0.995;
constexpr double decibelsToLog = 0.11513;              // dB to natural-log amplitude
constexpr double identityThreshold = 2e-4;             // |log ratio| below which a warp is none

void setIdentity(std::vector<double>& fir)
{
    std::fill(fir.begin(), fir.end(), 0.0);
    fir[0] = 1.0;
}

void reverseCoefficients(const std::vector<double>& fir, std::vector<double>& reversed)
{
    std::reverse_copy(fir.begin(), fir.end(), reversed.begin());
}

// clamp(x, low, high) for low <= high, in a form the compiler turns into vector min and max.
inline double limited(double x, double low, double high)
{
    return std::min(std::max(x, low), high);
}
} // namespace

void PitchEngine::prepareFormantFilter()
{
    auto& f = formant;
    const double fs = frame.sampleRate;

    f.analysisWindowLength = std::clamp((int) std::lround(fs * 0.0174), 256, 4096);
    f.lpcOrder = std::clamp(config.lpcOrder >= 1 ? config.lpcOrder : (int) std::lround(fs * 0.000544069640914037),
                            8, maxLpcOrder);
    f.firTaps = std::clamp((int) std::lround(config.firLengthMs * fs * 0.001), 48, 512);
    f.filterUpdatePeriod = std::max(64, (int) std::lround(fs * 0.0013333333333333333));

    const int window = f.analysisWindowLength;
    f.hannWindow.resize((size_t) window);
    for (int i = 0; i < window; ++i)
        f.hannWindow[(size_t) i] = 0.5 - 0.5 * std::cos((twoPi * i + pi) / window);
    f.lpcFrame.assign((size_t) window, 0.0);

    f.preEmphasisResponse.resize(spectrumSize);
    for (int k = 0; k < spectrumSize; ++k)
        f.preEmphasisResponse[(size_t) k] =
            std::log(std::abs(1.0 - preEmphasis * std::polar(1.0, -twoPi * k / transformSize)));

    f.binGains.assign(spectrumSize, 0.0);
    f.logEnvelope.assign(spectrumSize, 0.0);

    const int taps = f.firTaps;
    f.firOld.assign((size_t) taps, 0.0);
    f.firNew.assign((size_t) taps, 0.0);
    f.firOld[0] = f.firNew[0] = 1.0;
    f.firOldReversed.assign((size_t) taps, 0.0);
    f.firNewReversed.assign((size_t) taps, 0.0);
    for (auto& line : f.firDelayLines)
        line.assign((size_t) taps * 2, 0.0);

    // Gaussian lag window of 60 Hz.
    f.lagWindow.resize(maxLpcOrder + 1);
    for (int lag = 0; lag <= maxLpcOrder; ++lag)
    {
        const double spread = 376.99111843077515 * lag / fs;   // 2 pi x 60 Hz
        f.lagWindow[(size_t) lag] = std::exp(-0.5 * spread * spread);
    }

    // Raised-cosine taper over the last 16 coefficients.
    f.firTaper.resize((size_t) taps);
    for (int i = 0; i < taps; ++i)
        f.firTaper[(size_t) i] = i < taps - taperLength ? 1.0 : (1.0 + std::cos((i - taps + 17) * 0.18479956785822313)) / 2.0;

    f.formantFade.assign(spectrumSize, 0.0);
    f.fadeTableHz = -1.0;
    refreshFormantFade();

    // The level is kept over 80 Hz..10 kHz.
    f.levelBandFirst = spectrumSize;
    f.levelBandLast = -1;
    for (int k = 0; k < spectrumSize; ++k)
    {
        const double hz = k * fs / transformSize;
        if (hz >= 80.0 && hz <= 10000.0)
        {
            f.levelBandFirst = std::min(f.levelBandFirst, k);
            f.levelBandLast = k;
        }
    }

    f.realFft.prepare();
    f.designSignal.assign(transformSize, 0.0);
    f.designRe.assign(spectrumSize, 0.0);
    f.designIm.assign(spectrumSize, 0.0);
    f.shiftedEnvelope.assign(spectrumSize, 0.0);
    f.warpedEnvelope.assign(spectrumSize, 0.0);
    f.levelScratch.assign(spectrumSize, 0.0);
}

void PitchEngine::refreshFormantFade()
{
    // 1 up to the fade frequency, 0 from 2500 Hz above it, a raised cosine between.
    auto& f = formant;
    if (f.fadeTableHz == config.formantFadeHz)
        return;
    f.fadeTableHz = config.formantFadeHz;
    for (int k = 0; k < spectrumSize; ++k)
    {
        const double hz = k * frame.sampleRate / transformSize;
        const double above = hz - config.formantFadeHz;
        f.formantFade[(size_t) k] = above <= 0.0 ? 1.0 : above >= 2500.0 ? 0.0 : (1.0 + std::cos(above * pi / 2500.0)) / 2.0;
    }
}

void PitchEngine::resetFormantFilter()
{
    auto& f = formant;
    f.smoothedPitchRatio = f.smoothedFormantRatio = 1.0;
    f.filterUpdateCounter = 0;
    f.firWritePos = 0;
    f.firBlend = 0;
    if (f.firNew.empty())
        return;   // never prepared: no coefficient sets yet

    setIdentity(f.firOld);
    setIdentity(f.firNew);
    reverseCoefficients(f.firOld, f.firOldReversed);
    reverseCoefficients(f.firNew, f.firNewReversed);
    for (auto& line : f.firDelayLines)
        std::fill(line.begin(), line.end(), 0.0);
}

void PitchEngine::designFormantFilter(double ratio)
{
    auto& f = formant;
    const double fs = frame.sampleRate;

    // Warp ratios, smoothed by one pole in the log domain (one step per design).
    double t = std::pow(ratio, config.formantFollow);
    double u = std::pow(2.0, config.formantSemitones / 12.0);
    if (config.warpSmoothingMs > 0.0)
    {
        const double a = std::exp(-1000.0 * f.filterUpdatePeriod / (config.warpSmoothingMs * fs));
        const double logTs = std::log(f.smoothedPitchRatio);
        const double logUs = std::log(f.smoothedFormantRatio);
        t = std::exp(logTs + (std::log(t) - logTs) * (1.0 - a));
        u = std::exp(logUs + (std::log(u) - logUs) * (1.0 - a));
    }
    f.smoothedPitchRatio = t;
    f.smoothedFormantRatio = u;

    // The newest set becomes the old one (the storage is exchanged, not copied).
    std::swap(f.firOld, f.firNew);
    std::swap(f.firOldReversed, f.firNewReversed);
    f.firBlend = 0;

    // Without a warp, and while unvoiced without a formant shift, the filter is the identity;
    // so it is after a silent frame or an unstable prediction.
    const bool noFormantShift = std::abs(std::log(u)) < identityThreshold;
    const bool noWarp = noFormantShift && (! detector.voiced || std::abs(std::log(t)) < identityThreshold);
    if (noWarp || ! analyseFormantEnvelope())
        setIdentity(f.firNew);
    else
        buildMinimumPhaseFilter(computeFormantGains(t, u));

    reverseCoefficients(f.firNew, f.firNewReversed);
}

bool PitchEngine::analyseFormantEnvelope()
{
    auto& f = formant;
    const int window = f.analysisWindowLength;
    const int order = f.lpcOrder;

    // Pre-emphasised, Hann-windowed frame ending where the shifter reads.
    const std::int64_t end = frame.sampleCounter - 1 - std::lround(shifter.delay);
    const auto first = (size_t) ((end - window) & FrameState::ringMask);
    const float* ring = frame.monoRing.data();
    const double* hann = f.hannWindow.data();
    double* lpcFrame = f.lpcFrame.data();
    if (first + (size_t) window < FrameState::ringSize)
    {
        const float* x = ring + first;
        for (int i = 0; i < window; ++i)
            lpcFrame[i] = ((double) x[i + 1] - preEmphasis * (double) x[i]) * hann[i];
    }
    else
    {
        for (int i = 0; i < window; ++i)
        {
            const double previous = ring[(first + (size_t) i) & FrameState::ringMask];
            const double x = ring[(first + (size_t) i + 1) & FrameState::ringMask];
            lpcFrame[i] = (x - preEmphasis * previous) * hann[i];
        }
    }

    // Lag-windowed autocorrelation.
    double r[maxLpcOrder + 1];
    vectorkernels::autocorrelation(lpcFrame, window, order, r);
    for (int lag = 0; lag <= order; ++lag)
        r[lag] *= f.lagWindow[(size_t) lag];

    if (r[0] < 1e-9)
        return false;
    r[0] *= 1.0 + config.whiteNoiseCorrection;

    // Levinson-Durbin; a reflection coefficient of magnitude 1 or more means an unstable predictor.
    double a[maxLpcOrder + 1] = { 1.0 };
    double error = r[0];
    for (int i = 1; i <= order; ++i)
    {
        // Two partial sums, so that their additions overlap.
        double oddTerms = 0.0, evenTerms = 0.0;
        int term = 1;
        for (; term + 1 < i; term += 2)
        {
            oddTerms += a[term] * r[i - term];
            evenTerms += a[term + 1] * r[i - term - 1];
        }
        if (term < i)
            oddTerms += a[term] * r[i - term];
        const double k = -(r[i] + (oddTerms + evenTerms)) / error;
        if (std::abs(k) >= 1.0)
            return false;
        for (int j = 1, m = i - 1; j <= m; ++j, --m)
        {
            const double aj = a[j], am = a[m];
            a[j] = aj + k * am;
            a[m] = am + k * aj;   // when j == m both sides read the same old value
        }
        a[i] = k;
        error *= 1.0 - k * k;
    }

    double expansion = 1.0;
    for (int m = 1; m <= order; ++m)
    {
        expansion *= bandwidthExpansion;
        a[m] *= expansion;
    }

    // Log envelope 1 / |A|, with the pre-emphasis tilt taken out.
    f.realFft.forward(a, f.designRe.data(), f.designIm.data(), order + 1);
    double* envelope = f.logEnvelope.data();
    vectorkernels::negativeLogMagnitude(f.designRe.data(), f.designIm.data(), envelope, spectrumSize);
    if (config.removeTilt)
        for (int k = 0; k < spectrumSize; ++k)
            envelope[k] -= f.preEmphasisResponse[(size_t) k];
    return true;
}

double PitchEngine::computeFormantGains(double pitchRatio, double formantRatio)
{
    // Per-index log gains: the pitch term maps the envelope the shift moved back to where it was,
    // the formant term moves it by the formant ratio, faded out above formantFadeHz.
    auto& f = formant;
    refreshFormantFade();
    const double gainLimit = config.gainLimitDb * decibelsToLog;
    const double boostLimit = config.formantBoostLimitDb * decibelsToLog;
    const double* envelope = f.logEnvelope.data();
    const double* fade = f.formantFade.data();
    double* gains = f.binGains.data();
    double* shifted = f.shiftedEnvelope.data();
    // Without a formant shift the warped envelope is the envelope itself.
    const double* warped = formantRatio == 1.0 ? envelope : f.warpedEnvelope.data();

    // L(w / t) and L(w / u) at every index, then the two terms, faded and limited.
    vectorkernels::interpolateEnvelope(envelope, 1.0 / pitchRatio, shifted, spectrumSize);
    if (formantRatio != 1.0)
        vectorkernels::interpolateEnvelope(envelope, 1.0 / formantRatio, f.warpedEnvelope.data(), spectrumSize);
    for (int k = 0; k < spectrumSize; ++k)
    {
        const double here = envelope[k];
        const double g = fade[k] * limited(warped[k] - here, -gainLimit, boostLimit)
                       + limited(here - shifted[k], -gainLimit, gainLimit);
        gains[k] = limited(g, -gainLimit, gainLimit);
    }

    // The level that keeps the power of the shifted envelope over the voice band.
    const int first = f.levelBandFirst, count = f.levelBandLast - f.levelBandFirst + 1;
    if (count <= 0)
        return 0.0;
    double* power = f.levelScratch.data();
    double* filtered = f.designSignal.data();
    for (int k = 0; k < count; ++k)
    {
        power[k] = 2.0 * shifted[first + k];
        filtered[k] = 2.0 * (gains[first + k] + shifted[first + k]);
    }
    vectorkernels::expArray(power, power, count);
    vectorkernels::expArray(filtered, filtered, count);
    double weightSum = 0.0, total = 0.0;
    for (int k = 0; k < count; ++k)
    {
        weightSum += power[k];
        total += filtered[k];
    }
    return (weightSum > 0.0 && total > 0.0) ? 0.5 * std::log(total / weightSum) : 0.0;
}

void PitchEngine::buildMinimumPhaseFilter(double level)
{
    // Real cepstrum of the log gains, folded onto positive quefrencies, back to a spectrum,
    // exponentiated and transformed back: the minimum-phase filter with those gains.
    auto& f = formant;
    double* signal = f.designSignal.data();
    double* re = f.designRe.data();
    double* im = f.designIm.data();
    const double* gains = f.binGains.data();

    // The log spectrum is real and even, so its inverse transform is its forward one / 1024.
    for (int k = 0; k < spectrumSize; ++k)
        signal[k] = gains[k] - level;
    for (int k = spectrumSize; k < transformSize; ++k)
        signal[k] = signal[transformSize - k];
    f.realFft.forward(signal, re, im);

    constexpr double scale = 1.0 / transformSize;
    signal[0] = re[0] * scale;
    for (int n = 1; n < spectrumSize - 1; ++n)
        signal[n] = 2.0 * scale * re[n];
    signal[spectrumSize - 1] = re[spectrumSize - 1] * scale;
    std::fill(signal + spectrumSize, signal + transformSize, 0.0);

    // The spectrum of a real signal is Hermitian, and so is its exponential: half of it suffices.
    f.realFft.forward(signal, re, im);
    vectorkernels::expPolarArray(re, im, spectrumSize);
    f.realFft.inverse(re, im, signal, f.firTaps);

    const int taps = f.firTaps;
    for (int i = 0; i < taps; ++i)
        f.firNew[(size_t) i] = f.firTaper[(size_t) i] * signal[i];
}

void PitchEngine::redesignFormantFilterOnVoicingLoss()
{
    auto& f = formant;
    f.smoothedPitchRatio = 1.0;
    if (std::abs(config.formantSemitones) > 0.001)
    {
        // The formant-only filter takes over at once, without a crossfade.
        designFormantFilter(1.0);
        std::copy(f.firNew.begin(), f.firNew.end(), f.firOld.begin());
        std::copy(f.firNewReversed.begin(), f.firNewReversed.end(), f.firOldReversed.begin());
        f.filterUpdateCounter = 0;
    }
    else
    {
        setIdentity(f.firOld);
        setIdentity(f.firNew);
        reverseCoefficients(f.firOld, f.firOldReversed);
        reverseCoefficients(f.firNew, f.firNewReversed);
    }
}

void PitchEngine::updateFormantFilter(double r)
{
    if (++formant.filterUpdateCounter >= formant.filterUpdatePeriod)
    {
        formant.filterUpdateCounter = 0;
        designFormantFilter(r);
    }
}

float PitchEngine::formantFirStep(int channel, float y)
{
    auto& f = formant;
    const int taps = f.firTaps;
    double* line = f.firDelayLines[channel].data();

    // The doubled line keeps the newest T inputs contiguous: line[pos + 1 .. pos + T], oldest
    // first, which the reversed coefficient sets run over in step.
    line[f.firWritePos + taps] = y;
    line[f.firWritePos] = y;

    double yOld = 0.0, yNew = 0.0;
    vectorkernels::dualDotProduct(line + f.firWritePos + 1, f.firOldReversed.data(), f.firNewReversed.data(), taps,
                                  yOld, yNew);
    const double weight = (double) (f.firBlend + 1) / f.filterUpdatePeriod;
    return (float) (yOld + weight * (yNew - yOld));
}

void PitchEngine::advanceFormantFilter()
{
    auto& f = formant;
    if (f.firBlend < f.filterUpdatePeriod - 1)
        f.firBlend += 1;
    if (++f.firWritePos == f.firTaps)
        f.firWritePos = 0;
}
