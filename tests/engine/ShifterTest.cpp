#include "AllocationCounter.h"
#include "PitchEngine.h"
#include "PitchEstimate.h"
#include "VoiceSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace
{
constexpr int taps = 16;
constexpr double pi = 3.141592653589793;

const float* sincRow(const PitchEngine& engine, int q)
{
    return engine.shifterState().sincTable.data() + (size_t) q * taps;
}

void processMono(PitchEngine& engine, std::vector<float>& signal)
{
    float* channels[] = { signal.data() };
    engine.process(channels, 1, (int) signal.size());
}

std::vector<float> sungVowel(double cents, double seconds, double rate = 44100.0,
                             testsignals::Vowel vowel = testsignals::Vowel::a)
{
    testsignals::VoiceSettings settings;
    settings.sampleRate = rate;
    settings.seconds = seconds;
    settings.f0 = testsignals::steadyPitch(testsignals::hzFromCents(cents));
    settings.vowel = vowel;
    settings.attackSeconds = 0.01;
    return testsignals::voice(settings);
}

double estimateCents(const std::vector<float>& signal, double rate, double fromSeconds, double toSeconds)
{
    const auto from = (size_t) (fromSeconds * rate), to = (size_t) (toSeconds * rate);
    const double hz = testsupport::estimateFrequency(signal.data() + from, (int) (to - from), rate);
    return hz > 0.0 ? testsignals::centsFromHz(hz) : 0.0;
}

// What the shifter did on one sample: its state on entry and on exit, and the ratio it followed.
struct ShifterStep
{
    double delayBefore;
    bool crossfadingBefore;
    double ratio;
    const ShifterState& after;
    bool spliced() const { return ! crossfadingBefore && after.crossfading && after.crossfadePosition == 1; }
};

// Runs the engine one sample at a time, showing each step to observe(index, step).
template <typename Observe>
void processSampleBySample(PitchEngine& engine, std::vector<float>& signal, Observe&& observe)
{
    for (size_t i = 0; i < signal.size(); ++i)
    {
        const double delayBefore = engine.getDelay();
        const bool crossfadingBefore = engine.shifterState().crossfading;
        float* channels[] = { signal.data() + i };
        engine.process(channels, 1, 1);

        // The ratio of this sample, as the engine interpolates it across the hop.
        const auto& t = engine.targetingState();
        const double r = t.previousRatio
                       + ((double) engine.frameState().hopCounter / engine.getHopSize()) * (t.ratio - t.previousRatio);
        observe(i, ShifterStep { delayBefore, crossfadingBefore, r, engine.shifterState() });
    }
}
} // namespace

TEST(ShifterTables, SincRowsHaveUnitSumAndRowOneThousandTwentyFourIsRowZeroMovedByOneTap)
{
    PitchEngine engine;
    engine.prepare(44100, 1);
    ASSERT_EQ(engine.shifterState().sincTable.size(), 1025u * taps);

    for (int q = 0; q <= 1024; ++q)
    {
        const float* row = sincRow(engine, q);
        double sum = 0.0;
        for (int t = 0; t < taps; ++t)
            sum += row[t];
        EXPECT_NEAR(sum, 1.0, 1e-6) << "row " << q;
    }

    // Row 0 reads an integer position: tap 7 sits on it with the largest weight, but the other taps
    // are not 0 since the sinc is cut below Nyquist.
    const float* first = sincRow(engine, 0);
    const float* last = sincRow(engine, 1024);
    EXPECT_EQ(std::max_element(first, first + taps) - first, 7);
    EXPECT_LT(first[7], 1.0f);
    EXPECT_GT(std::abs(first[6]), 1e-3f);
    EXPECT_EQ(first[15], 0.0f);
    EXPECT_EQ(last[0], 0.0f);
    for (int t = 0; t + 1 < taps; ++t)
        EXPECT_NEAR(last[t + 1], first[t], 1e-6f) << "tap " << t;

    // Half way between two samples the row is symmetric about the gap between taps 7 and 8.
    const float* half = sincRow(engine, 512);
    for (int t = 0; t < taps; ++t)
        EXPECT_NEAR(half[t], half[15 - t], 1e-6f) << "tap " << t;
}

TEST(ShifterTables, CrossfadeHighpassPassesTheBandAboveThreeKilohertz)
{
    for (const double rate : { 22050.0, 44100.0, 48000.0, 96000.0 })
    {
        PitchEngine engine;
        engine.prepare(rate, 1);
        const auto& s = engine.shifterState();
        auto gainAt = [&](double hz) {
            const std::complex<double> z1 = std::polar(1.0, -2.0 * pi * hz / rate);
            return std::abs((s.highpassB0 + s.highpassB1 * z1 + s.highpassB2 * z1 * z1)
                            / (1.0 + s.highpassA1 * z1 + s.highpassA2 * z1 * z1));
        };
        EXPECT_NEAR(gainAt(0.0), 0.0, 1e-12) << rate;
        EXPECT_NEAR(gainAt(3000.0), std::sqrt(0.5), 1e-6) << rate;
        EXPECT_NEAR(gainAt(rate / 2.0), 1.0, 1e-9) << rate;
        EXPECT_LT(gainAt(1000.0), 0.15) << rate;
    }
}

// At rest the shifter reads 12 samples back through the interpolator's row 0, so an impulse comes
// out as that row, reversed in time and centred 12 samples late; taps 8..15 reach the samples newer
// than the read point, which is why the delay never falls under 9.
TEST(ShifterAtRest, ImpulseComesOutAsTheIntegerRowTwelveSamplesLate)
{
    PitchEngine engine;
    engine.prepare(44100, 2);
    constexpr int length = 300, leftAt = 100, rightAt = 140;
    std::vector<float> left(length, 0.0f), right(length, 0.0f);
    left[leftAt] = 1.0f;
    right[rightAt] = -0.5f;
    float* channels[] = { left.data(), right.data() };
    engine.process(channels, 2, length);

    const float* row = sincRow(engine, 0);
    for (int j = 0; j < length; ++j)
    {
        const int tLeft = leftAt + 19 - j, tRight = rightAt + 19 - j;
        const float expectedLeft = tLeft >= 0 && tLeft < taps ? row[tLeft] : 0.0f;
        const float expectedRight = tRight >= 0 && tRight < taps ? -0.5f * row[tRight] : 0.0f;
        EXPECT_FLOAT_EQ(left[(size_t) j], expectedLeft) << "sample " << j;
        EXPECT_FLOAT_EQ(right[(size_t) j], expectedRight) << "sample " << j;
    }
    EXPECT_EQ(engine.getDelay(), 12.0);
    EXPECT_FALSE(engine.shifterState().crossfading);
}

TEST(ShifterAtRest, ConstantAndLowSineComeBackTwelveSamplesLate)
{
    PitchEngine engine;
    // Keep the detector unvoiced (a constant passes its onset test), so the ratio stays 1.
    engine.config.minRms = 1.0;
    engine.prepare(48000, 1);
    constexpr int length = 4000;
    std::vector<float> constant(length, 0.3f);
    processMono(engine, constant);
    for (int j = 20; j < length; ++j)
        ASSERT_NEAR(constant[(size_t) j], 0.3f, 1e-7f) << "sample " << j;

    engine.reset();
    std::vector<float> sine(length);
    for (int j = 0; j < length; ++j)
        sine[(size_t) j] = (float) (0.5 * std::sin(2.0 * pi * 440.0 * j / 48000.0));
    const auto input = sine;
    processMono(engine, sine);
    for (int j = 20; j < length; ++j)
        ASSERT_NEAR(sine[(size_t) j], input[(size_t) j - 12], 1e-3f) << "sample " << j;
}

TEST(ShifterEndToEnd, IndependentEstimateReadsTheGeneratedVoice)
{
    const auto voice = sungVowel(5700 - 35, 1.0);
    EXPECT_NEAR(estimateCents(voice, 44100.0, 0.2, 1.0), 5665.0, 1.0);
}

TEST(ShifterEndToEnd, FlatVowelComesOutOnItsNote)
{
    struct Case
    {
        double rate;
        int channels;
        double noteCents, offsetCents;
        testsignals::Vowel vowel;
    };
    const Case cases[] = {
        { 44100.0, 1, 5700.0, -35.0, testsignals::Vowel::a },
        { 48000.0, 2, 6400.0, -35.0, testsignals::Vowel::o },
        { 44100.0, 1, 5200.0, +35.0, testsignals::Vowel::e },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.noteCents + c.offsetCents);
        PitchEngine engine;
        engine.prepare(c.rate, c.channels);
        auto left = sungVowel(c.noteCents + c.offsetCents, 1.5, c.rate, c.vowel);
        auto right = left;
        float* channels[] = { left.data(), right.data() };
        engine.process(channels, c.channels, (int) left.size());

        EXPECT_NEAR(estimateCents(left, c.rate, 0.5, 1.5), c.noteCents, 3.0);
        if (c.channels == 2)
        {
            EXPECT_EQ(left, right);
        }
    }
}

// A splice jumps the read point by about a period and crossfades the two; done right, the output
// never moves from one sample to the next much further than the voice itself does. The voice is
// sung over a 50 Hz hum, so that a period of the signal never repeats the one before: a splice
// without its crossfade then steps by about twice the largest step of the input.
TEST(ShifterEndToEnd, SplicesLeaveNoClicks)
{
    for (const double transpose : { 100.0, -100.0, 300.0, -500.0 })
    {
        SCOPED_TRACE(transpose);
        PitchEngine engine;
        engine.prepare(44100, 1);
        auto signal = sungVowel(5700, 2.0);
        const auto hum = testsignals::sine(44100.0, 2.0, 50.0, 0.1);
        for (size_t i = 0; i < signal.size(); ++i)
            signal[i] += hum[i];
        float inputJump = 0.0f;
        for (size_t i = 1; i < signal.size(); ++i)
            inputJump = std::max(inputJump, std::abs(signal[i] - signal[i - 1]));

        engine.config.transposeCents = transpose;
        std::vector<size_t> splices;
        splices.reserve(1000);
        testsupport::ScopedAllocationCount allocations;
        processSampleBySample(engine, signal, [&](size_t i, const ShifterStep& step) {
            if (step.spliced())
                splices.push_back(i);
        });
        EXPECT_EQ(allocations.allocations(), 0);
        EXPECT_GE(splices.size(), 8u);

        float outputJump = 0.0f, spliceJump = 0.0f;
        for (size_t i = 1; i < signal.size(); ++i)
            outputJump = std::max(outputJump, std::abs(signal[i] - signal[i - 1]));
        for (const size_t splice : splices)
            for (size_t i = std::max<size_t>(splice, 3) - 2; i <= std::min(splice + 2, signal.size() - 1); ++i)
                spliceJump = std::max(spliceJump, std::abs(signal[i] - signal[i - 1]));
        EXPECT_LT(outputJump, 1.5f * inputJump);
        EXPECT_LT(spliceJump, 1.25f * inputJump);
    }
}

// At 220 Hz (P = 200.45) a semitone up splices back once the delay would fall under 12 within one
// 200-sample fade (D < 23.89); a semitone down splices forward once D > 1.25 P + 16 = 266.56.
TEST(ShifterEndToEnd, SpliceThresholdsForASemitoneUpAndDown)
{
    struct Case
    {
        double transpose;
        bool backward;
        double threshold;
    };
    for (const Case c : { Case { 100.0, true, 23.89 }, Case { -100.0, false, 266.56 } })
    {
        SCOPED_TRACE(c.transpose);
        PitchEngine engine;
        engine.prepare(44100, 1);
        engine.config.transposeCents = c.transpose;
        auto signal = sungVowel(5700, 2.0);

        int checked = 0;
        processSampleBySample(engine, signal, [&](size_t i, const ShifterStep& step) {
            if (i < 44100 / 4 || ! step.spliced())
                return;
            // Past the onset the voice is steady: the period is 220 Hz's and the ratio a semitone.
            ASSERT_NEAR(engine.getPeriod(), 200.45, 0.3);
            ASSERT_NEAR(step.ratio, std::pow(2.0, c.transpose / 1200.0), 2e-4);
            const double drift = std::abs(1.0 - step.ratio);
            // The splice starts on the first sample past the threshold.
            EXPECT_LE(std::abs(step.delayBefore - c.threshold), drift + 0.1) << "sample " << i;
            EXPECT_EQ(step.after.crossfadeLength, 200);
            EXPECT_EQ(step.after.previousDelay, step.delayBefore + (1.0 - step.ratio));
            const double lag = std::abs(step.after.delay - step.after.previousDelay);
            EXPECT_NEAR(lag, 200.45, 2.0);
            EXPECT_EQ(step.after.delay > step.after.previousDelay, c.backward);
            EXPECT_GT(step.after.spliceCorrelation, 0.8);
            ++checked;
        });
        EXPECT_GE(checked, 3);
    }
}

TEST(ShifterEndToEnd, NoSpliceAtRatioExactlyOne)
{
    PitchEngine engine;
    engine.prepare(44100, 1);
    engine.config.amount = 0.0;   // no correction: the ratio stays exactly 1 while voiced
    testsignals::VoiceSettings settings;
    settings.seconds = 1.5;
    settings.f0 = testsignals::vibrato(233.0, 5.5, 60.0);
    auto signal = testsignals::voice(settings);

    bool everVoiced = false;
    processSampleBySample(engine, signal, [&](size_t i, const ShifterStep& step) {
        everVoiced = everVoiced || engine.isVoiced();
        ASSERT_EQ(step.ratio, 1.0) << "sample " << i;
        ASSERT_FALSE(step.after.crossfading) << "sample " << i;
        ASSERT_EQ(step.after.delay, 12.0) << "sample " << i;
    });
    EXPECT_TRUE(everVoiced);
}

// Every interpolator row sums to 1, so a constant comes back unchanged at whatever fractional delay
// the shifter reads, also while it splices. Here the voice stops and the input holds a level too low
// to be voiced; the correction it left keeps the ratio away from 1 for a while, so the delay keeps
// moving and the formant filter is the identity.
TEST(ShifterEndToEnd, ConstantComesBackUnchangedAtAnyDelay)
{
    constexpr double rate = 44100.0;
    constexpr float level = 0.001f;
    auto signal = sungVowel(5700 - 35, 0.6);
    const size_t cut = signal.size();
    signal.resize(cut + (size_t) (0.3 * rate), level);

    PitchEngine engine;
    engine.prepare(rate, 1);
    bool fractions[8] = {};
    int steady = 0, fading = 0, splices = 0;
    double lowest = 1e9, highest = 0.0;
    processSampleBySample(engine, signal, [&](size_t i, const ShifterStep& step) {
        if (i < cut + 400 || engine.isVoiced() || std::abs(1.0 - step.ratio) < 1e-3)
            return;
        const double delay = step.after.delay;
        fractions[(int) ((delay - std::floor(delay)) * 8.0)] = true;
        lowest = std::min(lowest, delay);
        highest = std::max(highest, delay);
        splices += step.spliced() ? 1 : 0;
        if (step.after.crossfading)
        {
            ++fading;
            ASSERT_NEAR(signal[i], level, 1e-6f) << "sample " << i;
        }
        else
        {
            ++steady;
            ASSERT_NEAR(signal[i], level, 2e-9f) << "sample " << i;
        }
    });
    EXPECT_GT(steady, 1000);
    EXPECT_GE(splices, 1);
    EXPECT_GT(fading, 100);
    EXPECT_GT(highest - lowest, 8.0);
    for (int bin = 0; bin < 8; ++bin)
        EXPECT_TRUE(fractions[bin]) << "fraction bin " << bin;
}

// After 20 ms of unvoiced hops with the ratio within 0.002 of 1, a delay above 34 samples returns to
// the rest delay of 12 over a 4 ms raised-cosine fade; a delay at or under 34 is left where it is.
// The input after the voice is a faint, slow ramp: unvoiced, and with old and new read points that
// differ by a known amount, so the fade's weight can be read off the output.
TEST(ShifterEndToEnd, ReturnToRestAfterTwentyMillisecondsOfSilence)
{
    constexpr double rate = 44100.0, slope = 7.5e-8;
    struct Case
    {
        double transpose, voiceSeconds;
        bool returns;
    };
    for (const Case c : { Case { -100.0, 1.0, true }, Case { -10.0, 0.09, false } })
    {
        SCOPED_TRACE(c.transpose);
        auto signal = sungVowel(5700, c.voiceSeconds);
        const size_t cut = signal.size();
        signal.resize(cut + (size_t) (0.3 * rate));
        for (size_t i = cut; i < signal.size(); ++i)
            signal[i] = (float) (slope * (double) (i - cut));
        auto ramp = [&](double position) { return slope * (position - (double) cut); };

        PitchEngine engine;
        engine.prepare(rate, 1);
        engine.config.transposeCents = c.transpose;
        engine.config.amount = 0.0;   // the ratio is the transposition alone, and exactly 1 once unvoiced
        const int restLength = (int) (rate * 0.004);
        double delayAtSilence = -1.0, delayAfterRest = -1.0;
        long restStart = -1, lastSplice = -1;
        processSampleBySample(engine, signal, [&](size_t i, const ShifterStep& step) {
            const auto& s = step.after;
            if (i < cut || engine.isVoiced())
                return;
            if (step.spliced())
                lastSplice = (long) i;
            if (delayAtSilence < 0.0 && engine.targetingState().unvoicedTime > rate * 0.02 && ! step.crossfadingBefore)
            {
                ASSERT_EQ(step.ratio, 1.0);
                delayAtSilence = step.delayBefore;
                if (step.spliced())
                {
                    restStart = (long) i;
                    EXPECT_EQ(s.crossfadeLength, restLength);
                    EXPECT_EQ(s.spliceCorrelation, 0.0);
                    EXPECT_EQ(s.delay, 12.0 + (1.0 - step.ratio));
                }
            }
            if (restStart >= 0 && ! s.crossfading && delayAfterRest < 0.0)
            {
                delayAfterRest = s.delay;
                EXPECT_EQ((long) i - restStart + 1, restLength);   // the fade ends with its 176th sample
            }
            if (restStart < 0 || ! s.crossfading)
                return;
            // Old and new read points on the ramp; past the high-pass's settling the output is
            // their plain crossfade, from which the weight follows.
            const int k = s.crossfadePosition - 1;
            const double oldValue = ramp((double) i - s.previousDelay), newValue = ramp((double) i - s.delay);
            const double weight = 0.5 - 0.5 * std::cos(pi * (k + 1) / restLength);
            if (k >= 20)
            {
                EXPECT_NEAR((signal[i] - oldValue) / (newValue - oldValue), weight, 2e-3) << "fade sample " << k;
            }
        });

        ASSERT_GE(delayAtSilence, 0.0);
        if (c.returns)
        {
            EXPECT_GT(delayAtSilence, 34.0);
            EXPECT_GE(restStart, 0);
            EXPECT_EQ(delayAfterRest, 12.0);
        }
        else
        {
            ASSERT_GT(delayAtSilence, 28.0);   // near the limit, well away from rest
            ASSERT_LE(delayAtSilence, 34.0);
            EXPECT_LT(restStart, 0);
            EXPECT_LT(lastSplice, (long) cut);
            EXPECT_EQ(engine.getDelay(), delayAtSilence);
        }
        EXPECT_FALSE(engine.shifterState().crossfading);
    }
}

// Two uncorrelated signals lose half their power at the middle of a plain amplitude fade. The return
// to rest fades between read points with nothing in common (correlation 0), so above 3 kHz the fade
// is lifted by 1 / sqrt(w^2 + (1 - w)^2), and high-band noise keeps its power through it.
TEST(ShifterEndToEnd, HighBandKeepsItsPowerThroughAnUncorrelatedFade)
{
    constexpr double rate = 44100.0;
    auto signal = sungVowel(5700, 1.0);
    const size_t cut = signal.size();
    signal.resize(cut + (size_t) (0.3 * rate));

    // Second differences of white noise: nearly all of the power lies above 3 kHz, and too little
    // below the analysis low-pass to be voiced.
    std::mt19937 random(7);
    std::normal_distribution<double> normal(0.0, 0.02);
    double a = 0.0, b = 0.0;
    for (size_t i = cut; i < signal.size(); ++i)
    {
        const double c = normal(random);
        signal[i] = (float) (c - 2.0 * b + a);
        a = b;
        b = c;
    }

    PitchEngine engine;
    engine.prepare(rate, 1);
    engine.config.transposeCents = -100.0;
    long restStart = -1;
    double fadeMiddlePower = 0.0, steadyPower = 0.0;
    int fadeMiddleCount = 0, steadyCount = 0;
    processSampleBySample(engine, signal, [&](size_t i, const ShifterStep& step) {
        if (i < cut || engine.isVoiced())
            return;
        if (restStart < 0 && step.spliced())
            restStart = (long) i;
        const double power = (double) signal[i] * signal[i];
        if (restStart >= 0 && (long) i > restStart + 400)
        {
            ASSERT_FALSE(step.after.crossfading);
            steadyPower += power;
            ++steadyCount;
        }
        else if (restStart >= 0 && std::abs((long) i - restStart - 88) <= 30)
        {
            fadeMiddlePower += power;
            ++fadeMiddleCount;
        }
    });
    ASSERT_GE(restStart, 0);
    ASSERT_GT(steadyCount, 1000);
    ASSERT_EQ(fadeMiddleCount, 61);
    EXPECT_NEAR(fadeMiddlePower / fadeMiddleCount / (steadyPower / steadyCount), 1.0, 0.3);
}

TEST(ShifterEndToEnd, DelayedReadsEqualThePlainSincSumBitForBit)
{
    // A voice tuned up a semitone past the end of the 32768-sample ring: outside crossfades the
    // filter's newest input is the delayed read, which must equal the 16 taps blended between
    // their two table rows and summed in tap order in single precision, read with masked indices.
    auto signal = sungVowel(5500.0, 1.0, 48000.0);
    PitchEngine engine;
    engine.config.transposeCents = 100.0;
    engine.prepare(48000.0, 1);
    const auto& ring = engine.frameState().inputRings[0];
    const auto& f = engine.formantState();

    int compared = 0, fractional = 0;
    processSampleBySample(engine, signal, [&](size_t i, const ShifterStep& step) {
        if (step.crossfadingBefore || step.after.crossfading)
            return;
        const double x = (double) (engine.frameState().sampleCounter - 1) - engine.getDelay();
        const double whole = std::floor(x);
        const double frac = x - whole;
        const int q = std::min((int) (frac * 1024.0), 1023);
        const auto g = (float) (frac * 1024.0 - q);
        const float* row0 = sincRow(engine, q);
        const float* row1 = sincRow(engine, q + 1);
        float expected = 0.0f;
        for (int t = 0; t < taps; ++t)
            expected += (row0[t] + (row1[t] - row0[t]) * g) * ring[(size_t) (((std::int64_t) whole - 7 + t) & FrameState::ringMask)];

        const int newest = (f.firWritePos + f.firTaps - 1) % f.firTaps;
        ASSERT_EQ((float) f.firDelayLines[0][(size_t) (newest + f.firTaps)], expected) << "sample " << i;
        ++compared;
        fractional += q != 0 || g != 0.0f;
    });
    EXPECT_GT(compared, 30000);
    EXPECT_GT(fractional, 10000);
}

// Above 96 kHz the splice search looks on the fine signal (the mean of every fs / 96 kHz samples)
// first and at full rate only around its best. On a natural voice transposed up and down at
// 768 kHz, every splice must still land on (or next to) the lag that the full search over every
// lag would take, or on one that correlates as well.
TEST(ShifterEndToEnd, HighRateSplicesFindWhatTheFullSearchFinds)
{
    constexpr double rate = 768000.0;
    for (const double transpose : { 100.0, -100.0, 300.0 })
    {
        SCOPED_TRACE(transpose);
        PitchEngine engine;
        engine.config.transposeCents = transpose;
        engine.prepare(rate, 1);
        testsignals::VoiceSettings settings;
        settings.sampleRate = rate;
        settings.seconds = 0.6;
        settings.f0 = testsignals::vibrato(196.0, 6.0, 30.0);
        settings.formants = testsignals::Formants::female;
        settings.jitter = 0.003;
        settings.shimmer = 0.04;
        settings.aspirationDb = -28.0;
        auto signal = testsignals::voice(settings);

        const auto& f = engine.frameState();
        auto at = [&f](std::int64_t index) { return (double) f.monoRing[(size_t) (index & FrameState::ringMask)]; };
        // The normalised correlation of the n samples before the read point with those a lag away.
        auto correlation = [&](std::int64_t refStart, int n, int lag, bool backward) {
            double c = 0.0, s = 0.0, e = 0.0;
            for (int j = 0; j < n; ++j)
            {
                const double v = at(refStart + j + (backward ? -lag : lag));
                c += v * at(refStart + j);
                s += v * v;
                e += at(refStart + j) * at(refStart + j);
            }
            return c / std::sqrt(s * e + 1e-18);
        };

        int splices = 0, onTheBest = 0;
        processSampleBySample(engine, signal, [&](size_t i, const ShifterStep& step) {
            if (i < (size_t) (0.15 * rate) || ! step.spliced() || step.after.spliceCorrelation == 0.0)
                return;
            const double p = engine.getPeriod();
            const bool backward = step.after.delay > step.after.previousDelay;
            const double d = step.delayBefore;
            const int n = std::clamp((int) std::lround(p), 32, 2048);
            const int lo = (int) std::floor(0.8 * p);
            const int hi = backward ? (int) std::ceil(1.25 * p) : std::min((int) std::ceil(1.25 * p), (int) std::floor(d - 12.0));
            const std::int64_t refStart = (std::int64_t) std::floor((double) (f.sampleCounter - 1) - d) - n;

            int best = lo;
            double bestCorrelation = -2.0;
            for (int lag = lo; lag <= hi; ++lag)
            {
                const double c = correlation(refStart, n, lag, backward);
                if (c > bestCorrelation)
                {
                    bestCorrelation = c;
                    best = lag;
                }
            }
            const int chosen = (int) std::lround(std::abs(step.after.delay - step.after.previousDelay));
            ++splices;
            onTheBest += std::abs(chosen - best) <= 1 ? 1 : 0;
            EXPECT_GT(correlation(refStart, n, chosen, backward), bestCorrelation - 0.01) << "sample " << i;
        });
        EXPECT_GE(splices, 4);
        EXPECT_GE(onTheBest, splices * 9 / 10);
    }
}

// A low voice shifted an octave up at the highest rates: the backward splice starts while the
// delay is high, and searches a window and up to 1.25 periods beyond it. All it reads must stay
// within the 32768-sample ring, and the lag it takes must still be about the period.
TEST(ShifterEndToEnd, ABackwardSpliceOfALowVoiceAtTheHighestRateReadsWithinTheRing)
{
    constexpr double rate = 768000.0;
    PitchEngine engine;
    engine.config.minFrequencyHz = 40.0;
    engine.config.maxFrequencyHz = 600.0;
    engine.config.transposeCents = 1200.0;
    engine.prepare(rate, 1);
    testsignals::VoiceSettings settings;
    settings.sampleRate = rate;
    settings.seconds = 1.0;
    settings.f0 = testsignals::steadyPitch(46.0);
    settings.jitter = 0.003;
    settings.shimmer = 0.03;
    auto signal = testsignals::voice(settings);

    int backwardSplices = 0;
    double farthest = 0.0;
    processSampleBySample(engine, signal, [&](size_t i, const ShifterStep& step) {
        if (! step.spliced() || step.after.delay <= step.after.previousDelay)
            return;
        ++backwardSplices;
        const double p = engine.getPeriod();
        const double oldestRead = step.delayBefore + std::clamp(std::round(p), 32.0, 2048.0) + std::ceil(1.25 * p);
        farthest = std::max(farthest, oldestRead);
        EXPECT_NEAR(step.after.delay - step.after.previousDelay, p, 0.1 * p) << "sample " << i;
    });
    EXPECT_GE(backwardSplices, 4);
    EXPECT_LT(farthest, (double) FrameState::ringSize);
}
