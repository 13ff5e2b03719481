#include "Fft1024.h"
#include "PitchEngine.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
constexpr double pi = 3.141592653589793;
constexpr double twoPi = 6.283185307179586;
constexpr int spectrumSize = fft1024::size / 2 + 1;    // indices 0..512, DC to Nyquist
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

// The log envelope at any angular frequency, linear between the 513 indices, held at Nyquist.
double envelopeAt(const std::vector<double>& logEnvelope, double omega)
{
    const double pos = std::min(omega, pi) * 162.97466172610083;   // 512 / pi
    const int i = std::min((int) std::floor(pos), spectrumSize - 2);
    const double below = logEnvelope[(size_t) i];
    return below + (logEnvelope[(size_t) i + 1] - below) * (pos - i);
}

// Raised-cosine weight of the formant shift: 1 up to fadeHz, 0 from fadeHz + 2500 Hz on.
double formantFade(double hz, double fadeHz)
{
    if (hz <= fadeHz)
        return 1.0;
    if (hz >= fadeHz + 2500.0)
        return 0.0;
    return (1.0 + std::cos((hz - fadeHz) * pi / 2500.0)) / 2.0;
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
            std::log(std::abs(1.0 - preEmphasis * std::polar(1.0, -twoPi * k / fft1024::size)));

    fft1024::buildTables(f.twiddles, f.bitReverse);
    f.fftBuffer.assign(fft1024::size, {});
    f.binGains.assign(spectrumSize, 0.0);
    f.logEnvelope.assign(spectrumSize, 0.0);

    f.firOld.assign((size_t) f.firTaps, 0.0);
    f.firNew.assign((size_t) f.firTaps, 0.0);
    f.firOld[0] = f.firNew[0] = 1.0;
    for (auto& line : f.firDelayLines)
        line.assign((size_t) f.firTaps * 2, 0.0);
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
    for (auto& line : f.firDelayLines)
        std::fill(line.begin(), line.end(), 0.0);
}

void PitchEngine::fft1024(bool inverse)
{
    fft1024::transform(formant.fftBuffer.data(), formant.twiddles.data(), formant.bitReverse.data(), inverse);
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

    std::swap(f.firOld, f.firNew);
    f.firBlend = 0;

    const bool noFormantShift = std::abs(std::log(u)) < identityThreshold;
    if ((! detector.voiced && noFormantShift) || (std::abs(std::log(t)) < identityThreshold && noFormantShift))
    {
        setIdentity(f.firNew);
        return;
    }

    // Pre-emphasised, Hann-windowed frame ending where the shifter reads.
    const int window = f.analysisWindowLength;
    const std::int64_t end = frame.sampleCounter - 1 - std::lround(shifter.delay);
    auto mono = [this](std::int64_t index) { return (double) frame.monoRing[(size_t) (index & FrameState::ringMask)]; };
    double previous = mono(end - window);
    for (int i = 0; i < window; ++i)
    {
        const double x = mono(end - window + 1 + i);
        f.lpcFrame[(size_t) i] = (x - preEmphasis * previous) * f.hannWindow[(size_t) i];
        previous = x;
    }

    // Lag-windowed autocorrelation.
    const int order = f.lpcOrder;
    double r[maxLpcOrder + 1] = {};
    for (int lag = 0; lag <= order; ++lag)
    {
        double sum = 0.0;
        for (int i = lag; i < window; ++i)
            sum += f.lpcFrame[(size_t) i] * f.lpcFrame[(size_t) (i - lag)];
        const double spread = 376.99111843077515 * lag / fs;   // 2 pi x 60 Hz
        r[lag] = sum * std::exp(-0.5 * spread * spread);
    }

    if (r[0] < 1e-9)
    {
        setIdentity(f.firNew);
        return;
    }
    r[0] *= 1.0 + config.whiteNoiseCorrection;

    // Levinson-Durbin; an unstable predictor leaves the filter at the identity.
    double a[maxLpcOrder + 1] = { 1.0 };
    double error = r[0];
    for (int i = 1; i <= order; ++i)
    {
        double acc = r[i];
        for (int j = 1; j < i; ++j)
            acc += a[j] * r[i - j];
        const double k = -acc / error;
        if (std::abs(k) >= 1.0)
        {
            setIdentity(f.firNew);
            return;
        }
        double previousA[maxLpcOrder + 1];
        std::copy(a, a + i, previousA);
        for (int j = 1; j < i; ++j)
            a[j] = previousA[j] + k * previousA[i - j];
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
    auto& buffer = f.fftBuffer;
    std::fill(buffer.begin(), buffer.end(), std::complex<double> {});
    for (int m = 0; m <= order; ++m)
        buffer[(size_t) m] = a[m];
    fft1024(false);
    for (int k = 0; k < spectrumSize; ++k)
        f.logEnvelope[(size_t) k] = -std::log(std::abs(buffer[(size_t) k]) + 1e-12)
                                    - (config.removeTilt ? f.preEmphasisResponse[(size_t) k] : 0.0);

    // Per-index log gains: pitch compensation plus the faded, limited formant shift.
    const double gainLimit = config.gainLimitDb * decibelsToLog;
    const double boostLimit = config.formantBoostLimitDb * decibelsToLog;
    double weightSum = 0.0, total = 0.0;
    for (int k = 0; k < spectrumSize; ++k)
    {
        const double omega = twoPi * k / fft1024::size;
        const double hz = omega * fs / twoPi;
        const double here = envelopeAt(f.logEnvelope, omega);
        const double unshifted = envelopeAt(f.logEnvelope, omega / t);
        const double pitchTerm = here - unshifted;
        const double formantTerm = envelopeAt(f.logEnvelope, omega / u) - here;
        const double fade = formantFade(hz, config.formantFadeHz);
        const double g = std::clamp(fade * std::clamp(formantTerm, -gainLimit, boostLimit)
                                        + std::clamp(pitchTerm, -gainLimit, gainLimit),
                                    -gainLimit, gainLimit);
        f.binGains[(size_t) k] = g;

        if (hz >= 80.0 && hz <= 10000.0)
        {
            const double power = std::exp(2.0 * unshifted);
            weightSum += power;
            total += std::exp(2.0 * g) * power;
        }
    }

    // Keep the power of the shifted envelope over the voice band.
    const double level = (weightSum > 0.0 && total > 0.0) ? 0.5 * std::log(total / weightSum) : 0.0;

    // Real cepstrum of the log gains, folded onto positive quefrencies: minimum phase.
    for (int k = 0; k < spectrumSize; ++k)
        buffer[(size_t) k] = f.binGains[(size_t) k] - level;
    for (int k = spectrumSize; k < fft1024::size; ++k)
        buffer[(size_t) k] = buffer[(size_t) (fft1024::size - k)];
    fft1024(true);
    for (int n = 1; n < fft1024::size / 2; ++n)
        buffer[(size_t) n] *= 2.0;
    for (int n = spectrumSize; n < fft1024::size; ++n)
        buffer[(size_t) n] = 0.0;
    fft1024(false);
    for (auto& z : buffer)
        z = std::polar(std::exp(z.real()), z.imag());
    fft1024(true);

    // Taper the tail so the truncated response ends smoothly.
    const int taps = f.firTaps;
    for (int i = 0; i < taps; ++i)
    {
        const double taper = i < taps - taperLength ? 1.0 : (1.0 + std::cos((i - taps + 17) * 0.18479956785822313)) / 2.0;
        f.firNew[(size_t) i] = taper * buffer[(size_t) i].real();
    }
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
        f.filterUpdateCounter = 0;
    }
    else
    {
        setIdentity(f.firOld);
        setIdentity(f.firNew);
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
    auto& line = f.firDelayLines[channel];

    // The doubled line keeps the newest T inputs contiguous behind q.
    line[(size_t) (f.firWritePos + taps)] = y;
    line[(size_t) f.firWritePos] = y;
    const double* q = line.data() + f.firWritePos + taps;

    double yOld = 0.0, yNew = 0.0;
    for (int i = 0; i < taps; ++i)
    {
        yOld += q[-i] * f.firOld[(size_t) i];
        yNew += q[-i] * f.firNew[(size_t) i];
    }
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
