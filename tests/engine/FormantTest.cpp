/*
 * Checks the formant filter inside a pitch engine by recomputing its designs with slow direct sums
 * and comparing intermediate values and filter taps. Synthetic vowels, noise or silence go through
 * the engine, mostly one sample at a time, and its internal state is read between calls. Ratios
 * and delay are captured before a sample is processed, and the design is examined before the next
 * sample, because the recomputation reads the engine's live ring buffer and counters. Other tests
 * cover table sizes, exact pass-through, gain limits, crossfading and allocation, and a last one
 * measures how far the formants of a transposed voice move. Configuration is set before prepare,
 * except where a test changes it between passes.
 */
#include "AllocationCounter.h"
#include "Fft1024.h"
#include "PitchEngine.h"
#include "RealFft1024.h"
#include "VoiceSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr double pi = 3.141592653589793;
constexpr double twoPi = 6.283185307179586;
constexpr int fftSize = 1024;
// 1024 / 2 + 1: a real signal's spectrum is Hermitian, so indices 0 (DC) to 512 (half the sample
// rate) determine the remaining ones.
constexpr int bins = 513;

using Complex = std::complex<double>;

// exp(-j 2 pi m / 1024) for m = 0..1023, computed directly.
const std::vector<Complex>& unitRoots()
{
    // A function-local static, so the table is built once on the first call and then shared by the
    // tests that need it.
    static const std::vector<Complex> roots = [] {
        std::vector<Complex> r(fftSize);
        for (int m = 0; m < fftSize; ++m)
            r[(size_t) m] = std::polar(1.0, -twoPi * m / fftSize);
        return r;
    }();
    return roots;
}

// Direct sum over about a million products per call, independent of the fast transforms it judges.
// The inverse conjugates the roots and divides by 1024, so a forward transform followed by an
// inverse returns the input.
std::vector<Complex> directDft(const std::vector<Complex>& x, bool inverse)
{
    const auto& roots = unitRoots();
    std::vector<Complex> y(fftSize);
    for (int k = 0; k < fftSize; ++k)
    {
        Complex sum = 0.0;
        for (int n = 0; n < fftSize; ++n)
        {
            // The roots repeat with period 1024, so reducing the product changes nothing: k = 3, n
            // = 500 gives 1500 and reads entry 476. The largest product, 1023 * 1023, still fits
            // an int.
            const Complex w = roots[(size_t) ((k * n) % fftSize)];
            sum += x[(size_t) n] * (inverse ? std::conj(w) : w);
        }
        y[(size_t) k] = inverse ? sum / (double) fftSize : sum;
    }
    return y;
}

std::vector<float> vowel(double sampleRate, double seconds, double hz, testsignals::Vowel v = testsignals::Vowel::a)
{
    testsignals::VoiceSettings settings;
    settings.sampleRate = sampleRate;
    settings.seconds = seconds;
    settings.f0 = testsignals::vibrato(hz, 5.0, 20.0);
    settings.vowel = v;
    settings.level = 0.5;
    return testsignals::voice(settings);
}

// Compares exactly, without a tolerance: a filter that merely comes close to a unit impulse is not
// the identity, and neither is an empty one.
bool isIdentity(const std::vector<double>& fir)
{
    if (fir.empty() || fir[0] != 1.0)
        return false;
    return std::all_of(fir.begin() + 1, fir.end(), [](double c) { return c == 0.0; });
}

// The ratio process uses for the sample just processed (the hop, if any, has already run).
double sampleRatio(const PitchEngine& engine)
{
    // Interpolates linearly across the hop. Counter 0 gives previousRatio; a quarter of the way
    // from 1.0 to 1.2 gives 1.05. The cast avoids integer division.
    const auto& t = engine.targetingState();
    return t.previousRatio + ((double) engine.frameState().hopCounter / engine.getHopSize()) * (t.ratio - t.previousRatio);
}

// The newest filter input of a channel, as the shifter handed it to the FIR step.
double newestFirInput(const FormantState& f, int channel)
{
    // The write position is one past the newest sample, and adding firTaps first keeps the modulo
    // from going negative. The line holds two copies of the history; this reads the upper one.
    // With 265 taps and write position 0, newest is 264 and the index is 529, the last element.
    const int newest = (f.firWritePos + f.firTaps - 1) % f.firTaps;
    return f.firDelayLines[channel][(size_t) (newest + f.firTaps)];
}

// Linear interpolation in a 513-entry log envelope. Frequencies above pi, which a warp ratio below
// 1 asks for, read the last entry.
double envelopeAt(const std::vector<double>& logEnvelope, double omega)
{
    const double pos = std::min(omega, pi) * 512.0 / pi;
    // Capped at 511 so that entry i + 1 exists. At pos = 512 the fraction becomes 1 and the result
    // is exactly entry 512.
    const int i = std::min((int) std::floor(pos), 511);
    return logEnvelope[(size_t) i] + (logEnvelope[(size_t) i + 1] - logEnvelope[(size_t) i]) * (pos - i);
}

// A filter design computed the slow, obvious way (direct sums instead of transforms), from the
// engine's state at the moment of the design.
struct ReferenceDesign
{
    // When set, the vectors below stay empty, and the two ratios are the values left to compare.
    bool identity = false;
    double pitchRatio = 1.0, formantRatio = 1.0;
    // logEnvelope and gains are natural-log amplitudes for indices 0..512; untapered and fir hold
    // one value per tap.
    std::vector<double> logEnvelope, gains, untapered, fir;
    double level = 0.0;
};

// Call it right after the engine has made a design, since the ring, sample counter and voicing are
// read live. The previous ratios and the delay must date from before that sample, because
// processing it updates them.
ReferenceDesign referenceDesign(const PitchEngine& engine, double ratio, double previousPitchRatio,
                                double previousFormantRatio, double delay)
{
    const auto& config = engine.config;
    const auto& f = engine.formantState();
    const double fs = engine.getSampleRate();
    ReferenceDesign d;

    // The follow setting scales the pitch warp in the log domain: seven semitones down is 0.667,
    // and a follow of 0.5 makes it 0.817.
    double t = std::pow(ratio, config.formantFollow);
    double u = std::pow(2.0, config.formantSemitones / 12.0);
    if (config.warpSmoothingMs > 0.0)
    {
        // One-pole smoothing of the log ratios, advanced once per design. With a period of 64
        // samples, 15 ms and 44.1 kHz, a is about 0.908, so each design covers some 9 % of the
        // remaining distance. A setting of 0 takes the targets at once.
        const double a = std::exp(-1000.0 * f.filterUpdatePeriod / (config.warpSmoothingMs * fs));
        t = std::exp(std::log(previousPitchRatio) + (std::log(t) - std::log(previousPitchRatio)) * (1.0 - a));
        u = std::exp(std::log(previousFormantRatio) + (std::log(u) - std::log(previousFormantRatio)) * (1.0 - a));
    }
    d.pitchRatio = t;
    d.formantRatio = u;
    // About a third of a cent. Exponential smoothing approaches its target gradually, so an exact
    // comparison with 1 could keep a needless filter running for long.
    const bool noFormant = std::abs(std::log(u)) < 2e-4;
    // For an unvoiced frame the pitch warp is disregarded, so without a formant shift the design
    // is the identity whatever t is.
    d.identity = noFormant && (! engine.isVoiced() || std::abs(std::log(t)) < 2e-4);
    if (d.identity)
        return d;

    const int wa = f.analysisWindowLength, p = f.lpcOrder, taps = f.firTaps;
    const auto& mono = engine.frameState().monoRing;
    // Index of the window's last sample, placed the rounded delay behind the newest one, so that
    // the frame describes the sound being read out rather than the sound coming in.
    const std::int64_t end = engine.frameState().sampleCounter - 1 - std::lround(delay);
    // One sample more than the window, because pre-emphasis of the first frame value needs its
    // predecessor. The mask wraps the index into the ring, also early in a run when it is
    // negative.
    std::vector<double> x((size_t) wa + 1);
    for (int i = 0; i <= wa; ++i)
        x[(size_t) i] = mono[(size_t) ((end - wa + i) & FrameState::ringMask)];
    std::vector<double> frameValues((size_t) wa);
    // Pre-emphasis flattens the voice's falling spectrum before the prediction; the window phase
    // is offset by half a sample, so neither end is weighted zero.
    for (int i = 0; i < wa; ++i)
        frameValues[(size_t) i] = (x[(size_t) i + 1] - 0.9 * x[(size_t) i]) * (0.5 - 0.5 * std::cos((twoPi * i + pi) / wa));

    std::vector<double> r((size_t) p + 1);
    for (int l = 0; l <= p; ++l)
    {
        // Starting at i = l keeps both factors inside the frame, so values outside it count as
        // zero.
        for (int i = l; i < wa; ++i)
            r[(size_t) l] += frameValues[(size_t) i] * frameValues[(size_t) (i - l)];
        // A Gaussian lag window of 60 Hz, which blurs the spectrum so that the envelope does not
        // cling to single harmonics. Lag 0 keeps its value; at 44.1 kHz lag 24 is scaled by about
        // 0.979.
        r[(size_t) l] *= std::exp(-0.5 * std::pow(twoPi * 60.0 * l / fs, 2.0));
    }
    // Near silence there is no envelope to model, and the recursion below would divide by almost
    // nothing. The test comes before the white-noise correction, so it sees the frame's own
    // energy.
    if (r[0] < 1e-9)
    {
        d.identity = true;
        return d;
    }
    // Raising lag 0 alone acts like a faint noise floor and keeps the prediction error away from
    // zero for strongly tonal frames.
    r[0] *= 1.0 + config.whiteNoiseCorrection;

    std::vector<double> a((size_t) p + 1, 0.0);
    a[0] = 1.0;
    double error = r[0];
    // Levinson-Durbin recursion: round i extends the predictor from order i - 1 to i, and error
    // holds the prediction error left so far.
    for (int i = 1; i <= p; ++i)
    {
        double acc = r[(size_t) i];
        for (int j = 1; j < i; ++j)
            acc += a[(size_t) j] * r[(size_t) (i - j)];
        const double k = -acc / error;
        // A reflection coefficient of magnitude 1 or more means the predictor would not be stable,
        // so the design falls back to the identity.
        if (std::abs(k) >= 1.0)
        {
            d.identity = true;
            return d;
        }
        // The update combines entry j with entry i - j, so it needs the coefficients as they were
        // before this round; working in place would mix old and new ones.
        const auto old = a;
        for (int j = 1; j < i; ++j)
            a[(size_t) j] = old[(size_t) j] + k * old[(size_t) (i - j)];
        a[(size_t) i] = k;
        error *= 1.0 - k * k;
    }
    // Pulls the poles of the envelope towards the origin, which widens very sharp peaks. The last
    // coefficient at order 24 is scaled by about 0.887.
    for (int m = 1; m <= p; ++m)
        a[(size_t) m] *= std::pow(0.995, m);

    d.logEnvelope.resize(bins);
    for (int k = 0; k < bins; ++k)
    {
        Complex response = 0.0;
        for (int m = 0; m <= p; ++m)
            response += a[(size_t) m] * std::polar(1.0, -twoPi * k * m / fftSize);
        // Log magnitude of the pre-emphasis filter. Subtracting it gives the voice its own slope
        // back: at index 0 it is log 0.1, so the envelope rises there by about 2.30.
        const double tilt = std::log(std::abs(1.0 - 0.9 * std::polar(1.0, -twoPi * k / fftSize)));
        // The envelope is the inverse of the prediction filter's magnitude, hence the minus sign;
        // the tiny offset keeps the logarithm finite.
        d.logEnvelope[(size_t) k] = -std::log(std::abs(response) + 1e-12) - (config.removeTilt ? tilt : 0.0);
    }

    // Converts decibels to natural-log amplitude, since ln(10) / 20 is about 0.11513: 18 dB
    // becomes 2.07.
    const double limit = config.gainLimitDb * 0.11513, boost = config.formantBoostLimitDb * 0.11513;
    double weightSum = 0.0, total = 0.0;
    d.gains.resize(bins);
    for (int k = 0; k < bins; ++k)
    {
        const double omega = twoPi * k / fftSize, hz = k * fs / fftSize;
        // Shifting the pitch by t also stretches the envelope to E(omega / t). This term is what
        // brings it back to E(omega), and it vanishes at t = 1.
        const double pitchTerm = envelopeAt(d.logEnvelope, omega) - envelopeAt(d.logEnvelope, omega / t);
        // Moves the envelope by u: with u = 2, index 100 takes the level of index 50, so a formant
        // lands an octave higher.
        const double formantTerm = envelopeAt(d.logEnvelope, omega / u) - envelopeAt(d.logEnvelope, omega);
        const double fadeStart = config.formantFadeHz;
        // Raised-cosine fade for the formant term: 1 up to the start, 0.5 at 1250 Hz above it, 0
        // from 2500 Hz above it.
        const double fade = hz <= fadeStart ? 1.0
                          : hz >= fadeStart + 2500.0 ? 0.0
                          : 0.5 + 0.5 * std::cos((hz - fadeStart) * pi / 2500.0);
        // The formant term is clamped before it is faded, so the fade starts from the limited
        // value and reaches 0 smoothly. The sum needs its own clamp: a 14 dB boost plus an 18 dB
        // pitch term would be 32 dB and is held to 18.
        const double g = std::clamp(fade * std::clamp(formantTerm, -limit, boost) + std::clamp(pitchTerm, -limit, limit),
                                    -limit, limit);
        d.gains[(size_t) k] = g;
        if (hz >= 80.0 && hz <= 10000.0)
        {
            // Weighs each gain by the power of the already shifted envelope, the spectrum the
            // filter receives.
            const double power = std::exp(2.0 * envelopeAt(d.logEnvelope, omega / t));
            weightSum += power;
            total += std::exp(2.0 * g) * power;
        }
    }
    // Half the log of the weighted mean power gain. Subtracting it from the gains leaves the power
    // between 80 Hz and 10 kHz unchanged; an empty band gives no offset.
    d.level = weightSum > 0.0 && total > 0.0 ? 0.5 * std::log(total / weightSum) : 0.0;

    // Real cepstrum of the even log-gain spectrum, folded to positive quefrencies.
    std::vector<Complex> spectrum(fftSize);
    // Mirrors the upper half, for example 600 reads gain 424. The even, real spectrum makes the
    // cepstrum real and even as well.
    for (int k = 0; k < fftSize; ++k)
        spectrum[(size_t) k] = d.gains[(size_t) (k <= 512 ? k : fftSize - k)] - d.level;
    auto cepstrum = directDft(spectrum, true);
    // Doubling 1..511 makes up for clearing the negative side at 513..1023, while 0 and 512 are
    // their own mirrors and stay single. The log magnitude is kept, and the causal cepstrum
    // supplies the minimum phase.
    for (int n = 1; n < 512; ++n)
        cepstrum[(size_t) n] *= 2.0;
    for (int n = 513; n < fftSize; ++n)
        cepstrum[(size_t) n] = 0.0;
    // Back in the frequency domain the values are log magnitude plus j times phase, so the
    // exponential yields the complex response.
    auto minimumPhase = directDft(cepstrum, false);
    for (auto& z : minimumPhase)
        z = std::exp(z);
    const auto response = directDft(minimumPhase, true);

    d.untapered.resize((size_t) taps);
    d.fir.resize((size_t) taps);
    // Minimum phase gathers the energy at the start of the impulse response, which is why keeping
    // just the first taps gives a usable filter.
    for (int i = 0; i < taps; ++i)
    {
        d.untapered[(size_t) i] = response[(size_t) i].real();
        // Fades the last 16 taps so the cut leaves no step: the first of them is scaled by about
        // 0.99, the last by about 0.01.
        const double taper = i < taps - 16 ? 1.0 : 0.5 + 0.5 * std::cos((i - taps + 17) * pi / 17.0);
        d.fir[(size_t) i] = taper * d.untapered[(size_t) i];
    }
    return d;
}

double maxAbsDifference(const std::vector<double>& a, const std::vector<double>& b)
{
    double worst = 0.0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        worst = std::max(worst, std::abs(a[i] - b[i]));
    // A size mismatch returns infinity so that a comparison over the common part alone cannot
    // pass.
    return a.size() == b.size() ? worst : INFINITY;
}

// Runs the engine one sample at a time over the input and calls check after every design, with
// the state the design started from.
template <typename Check>
void forEachDesign(PitchEngine& engine, std::vector<float> input, Check check)
{
    // The input was taken by value because process writes its output over it; the caller's signal
    // stays intact.
    for (size_t i = 0; i < input.size(); ++i)
    {
        const auto& f = engine.formantState();
        // Copied before process runs, since a design overwrites the smoothed ratios and the
        // reference has to smooth from the same starting point.
        const double pitchRatio = f.smoothedPitchRatio, formantRatio = f.smoothedFormantRatio;
        const double delay = engine.getDelay();
        const bool wasVoiced = engine.isVoiced();

        float* channels[] = { &input[i] };
        engine.process(channels, 1, 1);

        // The counter reads 0 exactly after a sample on which a design ran; other samples have
        // nothing to check.
        if (f.filterUpdateCounter != 0)
            continue;
        // A hop counter of 0 means the hop ran on this sample. If it ended voicing, the design
        // starts from a pitch ratio of 1 with no history, while the formant ratio goes on
        // smoothing from its former value.
        const bool voicingLost = wasVoiced && ! engine.isVoiced() && engine.frameState().hopCounter == 0;
        if (voicingLost)
            check(1.0, 1.0, formantRatio, delay);
        else
            check(sampleRatio(engine), pitchRatio, formantRatio, delay);
    }
}
} // namespace

TEST(FormantFft, MatchesTheDirectTransformBothWays)
{
    // The engine's real-input transform, which the formant design runs on, against the plain sum
    // of the definition; and the tests' own complex transform, which the other tests compare with.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    RealFft1024 engineFft;
    engineFft.prepare();

    // Forward, from a whole window and from a short one (the rest zero, whatever the array holds).
    std::vector<double> signal(fftSize);
    for (double& x : signal)
        x = value(random);
    // 265 is the tap count at 44.1 kHz. The signal stays non-zero beyond that length, so a
    // transform that read too far would miss the expected result.
    for (const int length : { fftSize, 265 })
    {
        std::vector<Complex> zeroPadded(fftSize, 0.0);
        std::copy(signal.begin(), signal.begin() + length, zeroPadded.begin());
        const auto expected = directDft(zeroPadded, false);
        std::vector<double> re(RealFft1024::bins), im(RealFft1024::bins);
        engineFft.forward(signal.data(), re.data(), im.data(), length);
        for (int k = 0; k < RealFft1024::bins; ++k)
            ASSERT_LT(std::abs(Complex(re[(size_t) k], im[(size_t) k]) - expected[(size_t) k]), 1e-11)
                << "forward from " << length << " samples, bin " << k;
    }

    // Inverse, from a half spectrum: the direct inverse of the Hermitian spectrum it stands for.
    std::vector<double> halfRe(RealFft1024::bins), halfIm(RealFft1024::bins);
    for (int k = 0; k < RealFft1024::bins; ++k)
    {
        halfRe[(size_t) k] = value(random);
        // DC and the middle index of a real signal's spectrum have no imaginary part; random
        // values there would describe no real signal.
        halfIm[(size_t) k] = k == 0 || k == fftSize / 2 ? 0.0 : value(random);
    }
    std::vector<Complex> hermitian(fftSize);
    // Negative frequencies are the conjugates of their mirrors: index 1000 takes the conjugate of
    // 24.
    for (int k = 0; k < fftSize; ++k)
        hermitian[(size_t) k] = k <= fftSize / 2 ? Complex(halfRe[(size_t) k], halfIm[(size_t) k])
                                                 : std::conj(Complex(halfRe[(size_t) (fftSize - k)], halfIm[(size_t) (fftSize - k)]));
    const auto expectedSignal = directDft(hermitian, true);
    std::vector<double> inverse(fftSize);
    engineFft.inverse(halfRe.data(), halfIm.data(), inverse.data());
    for (int n = 0; n < fftSize; ++n)
    {
        ASSERT_NEAR(expectedSignal[(size_t) n].imag(), 0.0, 1e-13);
        ASSERT_NEAR(inverse[(size_t) n], expectedSignal[(size_t) n].real(), 1e-13) << "inverse " << n;
    }

    // Round trip through the engine's transforms.
    std::vector<double> re(RealFft1024::bins), im(RealFft1024::bins), back(fftSize);
    engineFft.forward(signal.data(), re.data(), im.data());
    engineFft.inverse(re.data(), im.data(), back.data());
    // A much tighter bound than the 1e-11 used against the direct sums, where each output
    // accumulates the rounding of 1024 products.
    for (int n = 0; n < fftSize; ++n)
        ASSERT_NEAR(back[(size_t) n], signal[(size_t) n], 1e-14) << "round trip " << n;

    // The tests' complex transform, both ways.
    std::vector<Complex> twiddles;
    std::vector<int> bitReverse;
    fft1024::buildTables(twiddles, bitReverse);
    ASSERT_EQ(twiddles.size(), 512u);
    ASSERT_EQ(bitReverse.size(), 1024u);
    // Entry 256 is a quarter turn, exp(-j pi / 2) = -j.
    EXPECT_NEAR(std::abs(twiddles[256] - Complex(0.0, -1.0)), 0.0, 1e-15);
    EXPECT_EQ(bitReverse[1], 512);
    // Ten-bit reversal: 6 is 0000000110, which reversed is 0110000000, or 256 + 128.
    EXPECT_EQ(bitReverse[6], 384);
    EXPECT_EQ(bitReverse[1023], 1023);
    std::vector<Complex> input(fftSize);
    for (auto& z : input)
        z = { value(random), value(random) };
    for (bool inverseWay : { false, true })
    {
        auto buffer = input;
        fft1024::transform(buffer.data(), twiddles.data(), bitReverse.data(), inverseWay);
        const auto expected = directDft(input, inverseWay);
        for (int k = 0; k < fftSize; ++k)
            ASSERT_LT(std::abs(buffer[(size_t) k] - expected[(size_t) k]), 1e-11) << (inverseWay ? "inverse " : "forward ") << k;
    }
    auto roundTrip = input;
    fft1024::transform(roundTrip.data(), twiddles.data(), bitReverse.data(), false);
    fft1024::transform(roundTrip.data(), twiddles.data(), bitReverse.data(), true);
    for (int k = 0; k < fftSize; ++k)
        ASSERT_LT(std::abs(roundTrip[(size_t) k] - input[(size_t) k]), 1e-14);
}

// The first three fields are inputs, the last four the sizes prepare should derive from them. An
// order setting of 0 leaves the order to the sample rate.
struct FormantSizes
{
    double sampleRate;
    int lpcOrderSetting;
    double firLengthMs;
    int window, lpcOrder, taps, updatePeriod;
};

TEST(FormantPrepare, SizesAndTablesFollowTheRate)
{
    // The windows last 17.4 ms, rounded: 767 samples at 44.1 kHz. Taps follow the filter length, 6
    // ms * 44100 = 264.6, hence 265. Order settings of 3 and 40 end at the bounds 8 and 32. At 96
    // kHz the update period doubles, so designs are as far apart in time as at 48 kHz.
    const FormantSizes cases[] = {
        { 44100, 0, 6.0, 767, 24, 265, 64 },
        { 48000, 0, 6.0, 835, 26, 288, 64 },
        { 96000, 0, 6.0, 1670, 32, 512, 128 },   // order 52 and 576 taps clamped
        { 22050, 0, 6.0, 384, 12, 132, 64 },
        { 44100, 12, 1.0, 767, 12, 48, 64 },     // order override; length below the 48-tap floor
        { 44100, 3, 6.0, 767, 8, 265, 64 },
        { 44100, 40, 6.0, 767, 32, 265, 64 },
    };
    for (const auto& c : cases)
    {
        PitchEngine engine;
        engine.config.lpcOrder = c.lpcOrderSetting;
        engine.config.firLengthMs = c.firLengthMs;
        engine.prepare(c.sampleRate, 1);
        const auto& f = engine.formantState();
        const std::string where = std::to_string((int) c.sampleRate) + " Hz, order " + std::to_string(c.lpcOrderSetting);

        EXPECT_EQ(f.analysisWindowLength, c.window) << where;
        EXPECT_EQ(f.lpcOrder, c.lpcOrder) << where;
        EXPECT_EQ(f.firTaps, c.taps) << where;
        EXPECT_EQ(f.filterUpdatePeriod, c.updatePeriod) << where;
        EXPECT_EQ(f.hannWindow.size(), (size_t) c.window);
        EXPECT_EQ(f.lpcFrame.size(), (size_t) c.window);
        EXPECT_EQ(f.preEmphasisResponse.size(), 513u);
        EXPECT_EQ(f.logEnvelope.size(), 513u);
        EXPECT_EQ(f.binGains.size(), 513u);
        EXPECT_TRUE(isIdentity(f.firOld) && isIdentity(f.firNew)) << where;
        EXPECT_EQ(f.firOld.size(), (size_t) c.taps);
        for (const auto& line : f.firDelayLines)
            EXPECT_EQ(line, std::vector<double>((size_t) c.taps * 2, 0.0)) << where;
        EXPECT_EQ(f.smoothedPitchRatio, 1.0);
        EXPECT_EQ(f.smoothedFormantRatio, 1.0);
    }

    PitchEngine engine;
    engine.prepare(44100, 2);
    const auto& f = engine.formantState();
    // Hann window at the sample centres: symmetric and never 0.
    for (int i = 0; i < f.analysisWindowLength; ++i)
    {
        EXPECT_GT(f.hannWindow[(size_t) i], 0.0);
        EXPECT_NEAR(f.hannWindow[(size_t) i], f.hannWindow[(size_t) (f.analysisWindowLength - 1 - i)], 1e-15);
    }
    // The magnitude of 1 - 0.9 exp(-j omega) is 0.1 at DC, 1.9 at the top, and sqrt(1 + 0.81) a
    // quarter turn round, which is where 0.5 * log(1.81) comes from.
    EXPECT_NEAR(f.preEmphasisResponse[0], std::log(0.1), 1e-12);
    EXPECT_NEAR(f.preEmphasisResponse[512], std::log(1.9), 1e-12);
    EXPECT_NEAR(f.preEmphasisResponse[256], 0.5 * std::log(1.81), 1e-12);
}

TEST(FormantIdentity, RatioOneAndNoFormantShiftPassTheShifterOutputExactly)
{
    // From a reset, with no correction and no formant shift: every design is the identity, and
    // every output sample is the shifter's own sample, bit for bit.
    PitchEngine engine;
    engine.config.amount = 0.0;
    engine.prepare(44100, 2);

    auto left = vowel(44100, 0.5, 196.0);
    // A different vowel and pitch from the left channel, so that mixed-up channels would show.
    auto right = vowel(44100, 0.5, 247.0, testsignals::Vowel::o);
    for (size_t i = 0; i < left.size(); ++i)
    {
        float* channels[] = { &left[i], &right[i] };
        engine.process(channels, 2, 1);

        const auto& f = engine.formantState();
        ASSERT_TRUE(isIdentity(f.firOld) && isIdentity(f.firNew)) << "sample " << i;
        // process has replaced left[i] with the output. Exact equality is fair here: a unit
        // impulse returns its newest input unchanged, and fading between two equal filters adds
        // nothing.
        ASSERT_EQ(left[i], (float) newestFirInput(f, 0)) << "sample " << i;
        ASSERT_EQ(right[i], (float) newestFirInput(f, 1)) << "sample " << i;
    }
}

TEST(FormantIdentity, SilenceAndUnvoicedFramesGiveTheIdentity)
{
    struct Case
    {
        const char* name;
        double formantSemitones;
        bool silent;
    };
    // The silent case asks for a formant shift, so the identity has to come from the lack of
    // signal energy; the noise case has energy but no voicing and no shift.
    const Case cases[] = { { "digital silence with a formant shift", 5.0, true },
                           { "breath noise without a formant shift", 0.0, false } };
    for (const auto& c : cases)
    {
        PitchEngine engine;
        engine.config.formantSemitones = c.formantSemitones;
        engine.config.transposeCents = 300.0;
        engine.prepare(48000, 1);

        std::vector<float> input(24000, 0.0f);
        if (! c.silent)
        {
            std::mt19937 random(3);
            std::uniform_real_distribution<float> noise(-0.3f, 0.3f);
            for (auto& s : input)
                s = noise(random);
        }
        int designs = 0;
        // A failed ASSERT returns from the lambda alone, so the remaining designs are still
        // visited.
        forEachDesign(engine, input, [&](double, double, double, double) {
            ++designs;
            EXPECT_FALSE(engine.isVoiced()) << c.name;
            ASSERT_TRUE(isIdentity(engine.formantState().firNew)) << c.name;
        });
        // 24000 is a multiple of 64, so one design per period gives 375 whatever phase the counter
        // starts in.
        EXPECT_EQ(designs, 24000 / 64) << c.name;
    }
}

struct DesignCase
{
    const char* name;
    double formantSemitones, transposeCents, formantFollow, warpSmoothingMs;
    bool removeTilt;
    int lpcOrder;
    double sampleRate;
};

// Carries no state of its own; it gives the parameterised test its case type.
class FormantDesign : public ::testing::TestWithParam<DesignCase>
{
};

TEST_P(FormantDesign, MatchesAStraightforwardDesign)
{
    // Every design against the same steps done with direct sums: the frame at the read point,
    // LPC, the envelope, both warp terms with fade and limits, the level, minimum phase, taper.
    const auto c = GetParam();
    PitchEngine engine;
    engine.config.formantSemitones = c.formantSemitones;
    engine.config.transposeCents = c.transposeCents;
    engine.config.formantFollow = c.formantFollow;
    engine.config.warpSmoothingMs = c.warpSmoothingMs;
    engine.config.removeTilt = c.removeTilt;
    engine.config.lpcOrder = c.lpcOrder;
    engine.prepare(c.sampleRate, 1);

    int compared = 0, designs = 0;
    forEachDesign(engine, vowel(c.sampleRate, 0.3, 185.0, testsignals::Vowel::e),
                  [&](double ratio, double pitchRatio, double formantRatio, double delay) {
                      // Every sixth design keeps the slow reference affordable.
                      if (designs++ % 6 != 0)
                          return;
                      const auto& f = engine.formantState();
                      const auto expected = referenceDesign(engine, ratio, pitchRatio, formantRatio, delay);
                      // The ratios are compared before the identity branch, because they are
                      // defined for identity designs too.
                      ASSERT_NEAR(f.smoothedPitchRatio, expected.pitchRatio, 1e-12);
                      ASSERT_NEAR(f.smoothedFormantRatio, expected.formantRatio, 1e-12);
                      if (expected.identity)
                      {
                          ASSERT_TRUE(isIdentity(f.firNew));
                          return;
                      }
                      // Counts the full comparisons, so that a run consisting purely of identity
                      // designs fails at the end instead of passing unnoticed.
                      ++compared;
                      ASSERT_LT(maxAbsDifference(f.logEnvelope, expected.logEnvelope), 1e-9);
                      ASSERT_LT(maxAbsDifference(f.binGains, expected.gains), 1e-9);
                      ASSERT_LT(maxAbsDifference(f.firNew, expected.fir), 1e-9);
                  });
    EXPECT_GT(compared, 0);
}

// The names become part of the test names, so they must be unique and use letters, digits and
// underscores. The high-rate case also covers the largest order and tap count, 32 and 512.
INSTANTIATE_TEST_SUITE_P(
    Settings, FormantDesign,
    ::testing::Values(DesignCase { "formant_up_an_octave_unsmoothed", 12.0, 0.0, 1.0, 0.0, true, 0, 44100 },
                      DesignCase { "formant_down_smoothed", -5.0, 0.0, 1.0, 15.0, true, 0, 44100 },
                      DesignCase { "tilt_kept_low_order", 3.0, 0.0, 1.0, 15.0, false, 12, 48000 },
                      DesignCase { "semitone_up", 0.0, 100.0, 1.0, 15.0, true, 0, 48000 },
                      DesignCase { "fifth_down_half_follow_with_formant", 4.0, -700.0, 0.5, 15.0, true, 0, 44100 },
                      DesignCase { "high_rate", 2.0, 200.0, 1.0, 15.0, true, 0, 96000 }),
    [](const ::testing::TestParamInfo<DesignCase>& param) { return std::string(param.param.name); });

TEST(FormantVoicingLoss, ResetsThePitchWarpAtOnce)
{
    // A transposed voice that stops: on the hop that loses voicing the pitch warp is 1 and the new
    // filter takes over without a crossfade (formant-only with a formant shift, else the identity).
    for (double semitones : { 0.0, 3.0 })
    {
        PitchEngine engine;
        engine.config.transposeCents = 200.0;
        engine.config.formantSemitones = semitones;
        engine.prepare(44100, 1);

        auto input = vowel(44100, 0.4, 220.0);
        // A tenth of a second of silence, time for the engine to notice that the voice has ended.
        input.resize(input.size() + 4410, 0.0f);
        bool lost = false;
        for (size_t i = 0; i < input.size() && ! lost; ++i)
        {
            const bool wasVoiced = engine.isVoiced();
            const double pitchRatio = engine.formantState().smoothedPitchRatio;
            float* channels[] = { &input[i] };
            engine.process(channels, 1, 1);
            // Skips ahead until the one sample on which voicing turns from true to false.
            if (! wasVoiced || engine.isVoiced())
                continue;

            lost = true;
            const auto& f = engine.formantState();
            // 200 cents is a ratio of 1.122, so a value above 1.05 shows the warp was well under
            // way and the reset to 1 means something.
            EXPECT_GT(pitchRatio, 1.05) << semitones;
            EXPECT_EQ(f.smoothedPitchRatio, 1.0) << semitones;
            // With equal old and new filters the crossfade has no effect, so the change is
            // immediate.
            EXPECT_EQ(f.firOld, f.firNew) << semitones;
            EXPECT_EQ(isIdentity(f.firNew), semitones == 0.0) << semitones;
        }
        EXPECT_TRUE(lost) << semitones;
    }
}

TEST(FormantGains, StayWithinTheLimitsAndTheFormantTermFadesOut)
{
    struct Case
    {
        double formantSemitones, gainLimitDb, boostLimitDb;
    };
    const Case cases[] = { { 24.0, 18.0, 14.0 }, { -24.0, 18.0, 14.0 }, { 12.0, 18.0, 14.0 }, { 12.0, 6.0, 3.0 } };
    for (const auto& c : cases)
    {
        PitchEngine engine;
        engine.config.formantSemitones = c.formantSemitones;
        engine.config.gainLimitDb = c.gainLimitDb;
        engine.config.formantBoostLimitDb = c.boostLimitDb;
        // Without smoothing or pitch correction the formant ratio is at its target from the first
        // design on and the pitch ratio stays 1, so the limits can be checked for the formant term
        // alone.
        engine.config.warpSmoothingMs = 0.0;
        engine.config.amount = 0.0;
        engine.prepare(44100, 1);
        const double limit = c.gainLimitDb * 0.11513, boost = c.boostLimitDb * 0.11513;

        double highest = -INFINITY, lowest = INFINITY;
        forEachDesign(engine, vowel(44100, 0.3, 220.0, testsignals::Vowel::i), [&](double, double, double, double) {
            const auto& g = engine.formantState().binGains;
            for (int k = 0; k < bins; ++k)
            {
                highest = std::max(highest, g[(size_t) k]);
                lowest = std::min(lowest, g[(size_t) k]);
                // With ratio 1 only the formant term acts, and it is gone from 7000 Hz on.
                if (k * 44100.0 / fftSize >= 7000.0)
                {
                    // Exactly 0, not merely small: the fade factor is 0 there and the pitch term
                    // subtracts equal values.
                    ASSERT_EQ(g[(size_t) k], 0.0) << k;
                }
            }
        });
        // The boost limit is the tighter upper bound here, as the pitch term contributes nothing;
        // downwards the general limit applies.
        EXPECT_LE(highest, boost) << c.formantSemitones;
        EXPECT_GE(lowest, -limit) << c.formantSemitones;
        // The shifts are large enough that the limits are reached.
        EXPECT_NEAR(c.formantSemitones > 0 ? highest : lowest, c.formantSemitones > 0 ? boost : -limit, 1e-12)
            << c.formantSemitones;
    }

    // Large pitch shifts: the pitch term is limited to the total limit in both directions.
    for (double transpose : { 1200.0, -1200.0 })
    {
        PitchEngine engine;
        engine.config.transposeCents = transpose;
        engine.config.formantSemitones = 12.0;
        engine.prepare(44100, 1);
        // Pitch and formant terms act together here, so this exercises the clamp on their sum.
        forEachDesign(engine, vowel(44100, 0.4, 220.0), [&](double, double, double, double) {
            for (double g : engine.formantState().binGains)
                ASSERT_LE(std::abs(g), 18.0 * 0.11513) << transpose;
        });
    }
}

TEST(FormantFir, RealisesTheLevelNormalisedGains)
{
    // The FIR's own magnitude response follows the design's gains less the level offset, and so
    // keeps the power of the shifted envelope over 80 Hz..10 kHz.
    for (double semitones : { 7.0, -7.0 })
    {
        PitchEngine engine;
        engine.config.formantSemitones = semitones;
        engine.config.warpSmoothingMs = 0.0;
        engine.config.amount = 0.0;
        engine.prepare(44100, 1);

        int checked = 0;
        forEachDesign(engine, vowel(44100, 0.2, 165.0, testsignals::Vowel::o), [&](double, double, double, double) {
            const auto& f = engine.formantState();
            if (isIdentity(f.firNew))
                return;
            ++checked;
            double weightSum = 0.0, total = 0.0, targetTotal = 0.0;
            std::vector<double> response(bins);
            for (int k = 0; k < bins; ++k)
            {
                Complex h = 0.0;
                // Evaluates the filter's response at the design frequencies by direct sum, without
                // relying on the engine's transform.
                for (int i = 0; i < f.firTaps; ++i)
                    h += f.firNew[(size_t) i] * unitRoots()[(size_t) ((k * i) % fftSize)];
                response[(size_t) k] = std::log(std::abs(h));
                const double hz = k * 44100.0 / fftSize;
                if (hz >= 80.0 && hz <= 10000.0)
                {
                    const double power = std::exp(2.0 * f.logEnvelope[(size_t) k]);   // ratio 1: t = 1
                    weightSum += power;
                    total += std::exp(2.0 * response[(size_t) k]) * power;
                    targetTotal += std::exp(2.0 * f.binGains[(size_t) k]) * power;
                }
            }
            // Recomputes the level offset from the engine's unnormalised gains, with the same
            // weighting over the same band.
            const double level = 0.5 * std::log(targetTotal / weightSum);
            EXPECT_NEAR(total / weightSum, 1.0, 0.03);
            // The 6 ms filter smooths the corners of the gain curve a little.
            double squares = 0.0;
            // Starts at index 4, about 172 Hz, because 265 taps at 44.1 kHz resolve roughly 166
            // Hz. The bounds 0.2 and 0.04 are about 1.7 dB and 0.35 dB.
            for (int k = 4; k < bins; ++k)
            {
                const double error = response[(size_t) k] - (f.binGains[(size_t) k] - level);
                squares += error * error;
                ASSERT_LT(std::abs(error), 0.2) << k;
            }
            EXPECT_LT(std::sqrt(squares / (bins - 4)), 0.04);
        });
        EXPECT_GT(checked, 0);
    }
}

TEST(FormantFir, TheNewSetFadesInOverOneUpdatePeriod)
{
    // Counting the sample of a design as n = 0, output sample n weighs the new set min(n + 1, U) / U.
    PitchEngine engine;
    engine.config.formantSemitones = -4.0;
    engine.prepare(44100, 1);
    const auto& f = engine.formantState();

    auto input = vowel(44100, 0.1, 220.0);
    // -1 marks that no design has happened yet, so there is no fade position to count from.
    int sinceDesign = -1;
    for (size_t i = 0; i < input.size(); ++i)
    {
        float* channels[] = { &input[i] };
        engine.process(channels, 1, 1);
        sinceDesign = f.filterUpdateCounter == 0 ? 0 : sinceDesign + 1;
        if (sinceDesign < 0)
            continue;

        const int newest = (f.firWritePos + f.firTaps - 1) % f.firTaps;
        // Points at the newest sample in the upper copy of the delay line, so q[-k] reaches back
        // over the full filter length without wrapping.
        const double* q = f.firDelayLines[0].data() + newest + f.firTaps;
        double yOld = 0.0, yNew = 0.0;
        for (int k = 0; k < f.firTaps; ++k)
        {
            yOld += q[-k] * f.firOld[(size_t) k];
            yNew += q[-k] * f.firNew[(size_t) k];
        }
        // With a period of 64, the design's own sample already gets 1/64 of the new filter and the
        // 64th gets all of it. The cap holds the weight at 1.
        const double weight = std::min(sinceDesign + 1, f.filterUpdatePeriod) / (double) f.filterUpdatePeriod;
        ASSERT_NEAR(input[i], yOld + weight * (yNew - yOld), 1e-6) << "sample " << i;
    }
}

TEST(FormantAllocation, NothingAllocatesOnceReady)
{
    // Voiced, unvoiced, silent, shifted and formant-shifted stretches, voice range changes and
    // resets, in blocks of several sizes and in stereo.
    PitchEngine engine;
    engine.prepare(48000, 2);

    const auto sung = vowel(48000, 1.0, 200.0);
    std::vector<float> left(sung.size()), right(sung.size());
    std::mt19937 random(11);
    std::uniform_real_distribution<float> noise(-0.2f, 0.2f);

    // Counting starts after prepare and the buffers, so their allocations are left out; the loop
    // below has to avoid allocating as well.
    testsupport::ScopedAllocationCount allocations;
    for (int pass = 0; pass < 6; ++pass)
    {
        // Transposes by 0, 100, -250, 0, -250 and 100 cents over the six passes; the formant shift
        // joins from pass 3.
        engine.config.transposeCents = pass % 3 == 0 ? 0.0 : (pass % 2 ? 100.0 : -250.0);
        engine.config.formantSemitones = pass >= 3 ? 5.0 : 0.0;
        engine.config.minFrequencyHz = pass % 2 ? 55.0 : 75.0;
        engine.config.maxFrequencyHz = pass % 2 ? 600.0 : 900.0;
        // Follows the changed frequency limits in each pass, so this call falls under the
        // allocation count too.
        engine.setVoiceRange();
        if (pass == 4)
            engine.reset();

        // Refilled in each pass because process overwrites the buffers. Of 48000 samples, the
        // stretch up to 36000 ends in noise, silence lasts until 42000, and then the voice
        // returns.
        for (size_t i = 0; i < sung.size(); ++i)
        {
            const bool breath = i > sung.size() * 5 / 8 && i < sung.size() * 6 / 8;
            const bool silent = i >= sung.size() * 6 / 8 && i < sung.size() * 7 / 8;
            left[i] = silent ? 0.0f : breath ? noise(random) : sung[i];
            right[i] = 0.5f * left[i];
        }
        // 509 is prime, so block edges drift against the 64-sample design period, and the last
        // block of a pass is short (154 samples).
        const int block = pass % 2 ? 64 : 509;
        for (size_t start = 0; start < sung.size(); start += (size_t) block)
        {
            const int count = (int) std::min((size_t) block, sung.size() - start);
            float* channels[] = { left.data() + start, right.data() + start };
            engine.process(channels, 2, count);
        }
    }
    EXPECT_EQ(allocations.allocations(), 0);
}

namespace
{
// The short-time LPC envelope of a stretch of signal, averaged over frames: frames of 767 samples
// at 44.1 kHz, pre-emphasis 0.9 (taken out again), Hann window, a 60 Hz lag window, white-noise
// correction 1e-4, order 24 and bandwidth expansion 0.995, as a log magnitude at the indices
// 0..512. This is the envelope the formant filter works to; it resolves a voice's first formants.
std::vector<double> lpcEnvelope(const std::vector<float>& signal, size_t start, size_t end, double fs)
{
    constexpr int order = 24, length = 767;
    std::vector<double> average(bins, 0.0);
    int frames = 0;
    // The caller must pass start >= 1, as pre-emphasis reads one sample earlier, and room for at
    // least one frame, as the sum is divided by the frame count. One second at 44.1 kHz gives 170
    // overlapping frames.
    for (size_t frameStart = start; frameStart + length <= end; frameStart += 256, ++frames)
    {
        std::vector<double> x(length);
        for (int i = 0; i < length; ++i)
            x[(size_t) i] = (signal[frameStart + (size_t) i] - 0.9 * signal[frameStart + (size_t) i - 1])
                          * (0.5 - 0.5 * std::cos((twoPi * i + pi) / length));
        std::vector<double> r(order + 1, 0.0);
        for (int l = 0; l <= order; ++l)
        {
            for (int i = l; i < length; ++i)
                r[(size_t) l] += x[(size_t) i] * x[(size_t) (i - l)];
            r[(size_t) l] *= std::exp(-0.5 * std::pow(twoPi * 60.0 * l / fs, 2.0));
        }
        r[0] *= 1.0001;

        std::vector<double> a(order + 1, 0.0);
        a[0] = 1.0;
        double error = r[0];
        // The same recursion as in referenceDesign but without its early exits, so the stretch
        // must contain sound.
        for (int i = 1; i <= order; ++i)
        {
            double acc = r[(size_t) i];
            for (int j = 1; j < i; ++j)
                acc += a[(size_t) j] * r[(size_t) (i - j)];
            const double k = -acc / error;
            const auto old = a;
            for (int j = 1; j < i; ++j)
                a[(size_t) j] = old[(size_t) j] + k * old[(size_t) (i - j)];
            a[(size_t) i] = k;
            error *= 1.0 - k * k;
        }
        for (int m = 1; m <= order; ++m)
            a[(size_t) m] *= std::pow(0.995, m);

        for (int k = 0; k < bins; ++k)
        {
            Complex response = 0.0;
            for (int m = 0; m <= order; ++m)
                response += a[(size_t) m] * unitRoots()[(size_t) ((k * m) % fftSize)];
            // Summing logarithms makes the result a geometric mean, so loud frames do not dominate
            // the shape.
            average[(size_t) k] += -std::log(std::abs(response)) - std::log(std::abs(1.0 - 0.9 * unitRoots()[(size_t) k]));
        }
    }
    for (auto& v : average)
        v /= frames;
    return average;
}

// The factor a for which moved(f) best matches reference(f / a) over 300..3500 Hz, after
// removing the level difference: how far the formants moved.
double formantWarp(const std::vector<double>& reference, const std::vector<double>& moved, double sampleRate)
{
    // At 44.1 kHz this is indices 7 to 81, the region of the first formants.
    const int first = (int) std::ceil(300.0 * fftSize / sampleRate), last = (int) (3500.0 * fftSize / sampleRate);
    double best = 1.0, bestError = INFINITY;
    // A plain search in steps of 0.0005. The range leaves room on both sides of a semitone,
    // 1.0595.
    for (double a = 0.9; a <= 1.1; a += 0.0005)
    {
        std::vector<double> difference;
        double mean = 0.0;
        for (int k = first; k <= last; ++k)
        {
            // With a = 1.05, index 63 is compared with reference index 60: a formant that moved up
            // from 60 to 63 matches. The highest position, 81 / 0.9 = 90, stays well inside the
            // envelope.
            const double pos = k / a;
            const int i = (int) pos;
            const double warped = reference[(size_t) i] + (reference[(size_t) i + 1] - reference[(size_t) i]) * (pos - i);
            difference.push_back(moved[(size_t) k] - warped);
            mean += difference.back();
        }
        // The mean log difference is a pure level change; taking it out leaves the error in shape.
        mean /= (double) difference.size();
        double error = 0.0;
        for (double d : difference)
            error += (d - mean) * (d - mean);
        if (error < bestError)
        {
            bestError = error;
            best = a;
        }
    }
    return best;
}
} // namespace

TEST(FormantEndToEnd, SemitoneShiftKeepsTheFormantsWherePlainResamplingMovesThem)
{
    constexpr double fs = 44100.0;
    const double semitone = std::pow(2.0, 1.0 / 12.0);
    for (auto vowelKind : { testsignals::Vowel::a, testsignals::Vowel::e })
    {
        const auto input = vowel(fs, 2.0, 196.0, vowelKind);

        PitchEngine engine;
        engine.config.transposeCents = 100.0;
        engine.prepare(fs, 1);
        auto output = input;
        float* channels[] = { output.data() };
        engine.process(channels, 1, (int) output.size());
        // Makes sure the engine really tracked and transposed the voice, since an untouched signal
        // would also keep its formants.
        ASSERT_TRUE(engine.isVoiced());
        ASSERT_EQ(engine.getAppliedTranspose(), 100.0);

        // The same voice read a semitone faster: pitch and formants both move up.
        std::vector<float> resampled(input.size() * 15 / 16);
        // At 15/16 of the input length the last read position is about 87603 of 88200 samples, so
        // input[j + 1] exists.
        for (size_t i = 0; i < resampled.size(); ++i)
        {
            const double pos = (double) i * semitone;
            const auto j = (size_t) pos;
            resampled[i] = (float) (input[j] + (input[j + 1] - input[j]) * (pos - (double) j));
        }

        // Compare the second after the first half second, once the correction has settled.
        const auto from = (size_t) (0.5 * fs), to = (size_t) (1.5 * fs);
        const auto original = lpcEnvelope(input, from, to, fs);
        const double engineWarp = formantWarp(original, lpcEnvelope(output, from, to, fs), fs);
        const double resampledWarp = formantWarp(original, lpcEnvelope(resampled, from, to, fs), fs);
        // The filter keeps the envelope within a third of the semitone (the remainder comes from
        // the smoothing of the warp and of the envelope); resampling moves it by about a semitone.
        EXPECT_NEAR(engineWarp, 1.0, 0.02) << "vowel " << (int) vowelKind;
        EXPECT_NEAR(resampledWarp, semitone, 0.012) << "vowel " << (int) vowelKind;
    }
}
