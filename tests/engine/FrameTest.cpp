/*
 * Feeds synthetic audio to a PitchEngine and checks its analysis front end: derived sizes, ring
 * buffers, hop counting, the running difference function and its energy, and the effects of reset
 * and range changes. Tests push samples through process(), which overwrites its buffers, then read
 * the engine's state through a const reference that stays live across later calls. Expected values
 * come from hand-worked tables, from exactDifference() on the same decimated history, or from a
 * second engine fed the same input. Many comparisons are bit for bit, so the order and grouping of
 * arithmetic in the helpers matters as much as the formula.
 */
#include "AllocationCounter.h"
#include "PitchEngine.h"
#include "VoiceSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace
{
// A harmonic-rich periodic signal; what matters here is that it is busy, not that it is a voice.
std::vector<float> busySignal(int length, double sampleRate, double frequency = 220.0)
{
    // The signal depends on nothing but its arguments, so two calls with the same ones give
    // identical samples. Tests rely on this when they compare engines exactly.
    std::vector<float> signal((size_t) length);
    for (int i = 0; i < length; ++i)
    {
        const double phase = 6.283185307179586 * frequency * i / sampleRate;
        signal[(size_t) i] = (float) (0.4 * std::sin(phase) + 0.2 * std::sin(2 * phase + 0.3)
                                      + 0.1 * std::sin(3 * phase + 1.1));
    }
    return signal;
}

void processMono(PitchEngine& engine, std::vector<float>& signal, int offset, int count)
{
    // The engine writes its output over the input, so a caller that needs the original samples
    // must copy them first. The count goes through unchecked, which lets a test hand zero or a
    // negative number to process().
    float* channels[] = { signal.data() + offset };
    engine.process(channels, 1, count);
}

// d[k] and the window energy computed directly from the decimated history.
std::vector<double> exactDifference(const FrameState& f, double& energy)
{
    // Indices are absolute decimated sample numbers and the mask folds them into the ring. With
    // 8192 entries, sample 8193 sits in slot 1.
    auto x = [&f](std::int64_t i) { return f.decimatedRing[(size_t) (i & FrameState::decimatedMask)]; };
    // The counter is the number of samples written, so the newest one has index counter - 1.
    const std::int64_t t = f.decimatedCounter - 1;
    // Entries 0 and maxLag + 1 stay zero because the loop fills 1 to maxLag. The size matches the
    // engine's own vector, so whole vectors can be compared with ==.
    std::vector<double> d((size_t) f.maxLag + 2, 0.0);
    for (int k = 1; k <= f.maxLag; ++k)
        for (int j = 0; j < f.windowLength; ++j)
            d[(size_t) k] += (x(t - j) - x(t - j - k)) * (x(t - j) - x(t - j - k));
    // The caller's energy is overwritten, not added to, so one variable can serve several calls.
    // The sums run from the newest sample back; another order could round differently and break
    // the exact comparisons.
    energy = 0.0;
    for (int j = 0; j < f.windowLength; ++j)
        energy += x(t - j) * x(t - j);
    return d;
}

void expectSameFrameState(const FrameState& a, const FrameState& b)
{
    // These are EXPECT checks, so one mismatch does not hide the rest. Floating-point fields are
    // compared exactly, with no tolerance, and a NaN on both sides would still fail.
    EXPECT_EQ(a.sampleCounter, b.sampleCounter);
    EXPECT_EQ(a.decimatedCounter, b.decimatedCounter);
    EXPECT_EQ(a.hopCounter, b.hopCounter);
    EXPECT_EQ(a.maxLag, b.maxLag);
    EXPECT_EQ(a.minLag, b.minLag);
    EXPECT_EQ(a.windowLength, b.windowLength);
    EXPECT_EQ(a.windowEnergy, b.windowEnergy);
    EXPECT_EQ(a.difference, b.difference);
    EXPECT_EQ(a.decimatedRing, b.decimatedRing);
    EXPECT_EQ(a.monoRing, b.monoRing);
    EXPECT_EQ(a.inputRings[0], b.inputRings[0]);
    EXPECT_EQ(a.inputRings[1], b.inputRings[1]);
    // The low-pass memory carries over between calls, so a difference here would reach later
    // decimated samples even if the rings still agree.
    for (int s = 0; s < 2; ++s)
    {
        EXPECT_EQ(a.lowpassZ1[s], b.lowpassZ1[s]);
        EXPECT_EQ(a.lowpassZ2[s], b.lowpassZ2[s]);
    }
}

void expectSameOutputs(const PitchEngine& a, const PitchEngine& b)
{
    EXPECT_EQ(a.isVoiced(), b.isVoiced());
    EXPECT_EQ(a.getPeriod(), b.getPeriod());
    EXPECT_EQ(a.getDetectedPitch(), b.getDetectedPitch());
    EXPECT_EQ(a.getTargetPitch(), b.getTargetPitch());
    EXPECT_EQ(a.getCorrection(), b.getCorrection());
    EXPECT_EQ(a.getAppliedTranspose(), b.getAppliedTranspose());
    EXPECT_EQ(a.getDelay(), b.getDelay());
}
} // namespace

struct DerivedSizes
{
    double sampleRate;
    // The rows below fill this struct by position, so the order of these fields must match them:
    // the longest lag comes before the shortest.
    int decimation, hopSize, maxLag, minLag, windowLength;
};

// Adds nothing to the base class; it exists so that TEST_P has a fixture carrying a DerivedSizes
// parameter.
class FrameSizes : public ::testing::TestWithParam<DerivedSizes>
{
};

TEST_P(FrameSizes, PrepareDerivesRatesLagsAndBuffers)
{
    const auto expected = GetParam();
    PitchEngine engine;
    engine.prepare(expected.sampleRate, 2);

    const auto& f = engine.frameState();
    EXPECT_EQ(f.decimation, expected.decimation);
    EXPECT_EQ(f.hopSize, expected.hopSize);
    EXPECT_EQ(f.maxLag, expected.maxLag);
    EXPECT_EQ(f.minLag, expected.minLag);
    EXPECT_EQ(f.windowLength, expected.windowLength);
    EXPECT_EQ(f.difference.size(), (size_t) expected.maxLag + 2);
    EXPECT_EQ(f.inputRings[0].size(), 32768u);
    EXPECT_EQ(f.inputRings[1].size(), 32768u);
    EXPECT_EQ(f.monoRing.size(), 32768u);
    EXPECT_EQ(f.decimatedRing.size(), 8192u);
    // The running update reads back to t - windowLength - maxLag, which together with t spans
    // windowLength + maxLag + 1 samples. The sum must therefore stay strictly below the ring size,
    // or the oldest read would land on a newer sample.
    EXPECT_LT(f.windowLength + f.maxLag, 8192);
    EXPECT_TRUE(engine.isPrepared());
    EXPECT_EQ(engine.getDelay(), 12.0);
    EXPECT_EQ(engine.targetingState().ratio, 1.0);
    EXPECT_EQ(engine.targetingState().targetNote, -1);
}

// The lags follow from the decimated rate and the 75..900 Hz range. At 48 kHz, 48000 / 4 = 12000;
// 12000 / 75 = 160, plus 2 gives 162, and 12000 / 900 = 13.3 is cut to 13. The rate is cast to int
// for the test name because names may not contain a decimal point.
INSTANTIATE_TEST_SUITE_P(DefaultVoiceRange, FrameSizes,
                         ::testing::Values(DerivedSizes { 22050.0, 2, 16, 149, 12, 149 },
                                           DerivedSizes { 44100.0, 4, 31, 149, 12, 149 },
                                           DerivedSizes { 48000.0, 4, 34, 162, 13, 162 },
                                           DerivedSizes { 96000.0, 9, 67, 145, 11, 145 }),
                         [](const ::testing::TestParamInfo<DerivedSizes>& sizes) { return std::to_string((int) sizes.param.sampleRate) + "Hz"; });

// At rates whose half lies at or under the 2400 Hz analysis low-pass or the 3 kHz high-pass of the
// crossfade, those filters pass everything or nothing. A breathy tone an octave down, so that the
// shifter splices with little correlation, keeps the audio near its own level and the outputs
// finite.
TEST(FrameLowRates, FiltersAtOrPastHalfTheRateKeepTheSignalSound)
{
    // 4800 is exactly twice the low-pass frequency and 6000 exactly twice the high-pass one, so
    // both boundaries are hit, with 4799 just under the first. At 5000 and 5500 just the high-pass
    // is past half the rate.
    for (const double rate : { 100.0, 1000.0, 3000.0, 4000.0, 4799.0, 4800.0, 5000.0, 5500.0, 6000.0 })
    {
        SCOPED_TRACE(rate);
        PitchEngine engine;
        engine.config.transposeCents = -1200.0;
        engine.prepare(rate, 1);

        // A fixed seed makes the breath noise repeat from run to run and gives the same sequence
        // at each rate. The tone has a period of 37.3 samples whatever the rate, so its frequency
        // scales with it: about 161 Hz at 6000 Hz.
        std::mt19937 random(7);
        std::normal_distribution<float> breath(0.0f, 0.1f);
        std::vector<float> signal(100000);
        for (size_t i = 0; i < signal.size(); ++i)
            signal[i] = (float) (0.4 * std::sin(6.283185307179586 * (double) i / 37.3)) + breath(random);
        // The peak has to be taken before processing, since the output replaces the signal.
        float inputPeak = 0.0f;
        for (const float x : signal)
            inputPeak = std::max(inputPeak, std::abs(x));
        processMono(engine, signal, 0, (int) signal.size());

        // A NaN fails this too, because comparing it with <= gives false.
        EXPECT_TRUE(std::all_of(signal.begin(), signal.end(), [inputPeak](float x) { return std::abs(x) <= 2.0f * inputPeak; }));
        EXPECT_TRUE(std::isfinite(engine.getDelay()));
        EXPECT_TRUE(std::isfinite(engine.getDetectedPitch()));
        EXPECT_TRUE(std::isfinite(engine.frameState().windowEnergy));
    }
}

TEST(FrameVoiceRanges, LagsFollowTheVoiceRange)
{
    struct Case
    {
        double sampleRate, low, high;
        int maxLag, minLag;
    };
    // Longest lag: the decimated rate over the low frequency, rounded up, plus 2. Shortest: the
    // rate over the high frequency, rounded down. For 55..600 Hz at 44.1 kHz, 11025 / 55 = 200.5
    // gives 201 + 2 = 203, and 11025 / 600 = 18.4 gives 18. With the limits applied, 11025 / 40 =
    // 275.6 gives 278 and 11025 / 1600 = 6.9 gives 6.
    const Case cases[] = { { 44100, 110, 1300, 103, 8 }, { 44100, 75, 900, 149, 12 }, { 44100, 55, 600, 203, 18 },
                           { 48000, 110, 1300, 112, 9 }, { 48000, 75, 900, 162, 13 }, { 48000, 55, 600, 221, 20 },
                           // the 40 Hz floor and the 1600 Hz ceiling
                           { 44100, 10, 5000, 278, 6 } };
    for (const auto& c : cases)
    {
        PitchEngine engine;
        // The range is set before prepare(), which derives the lags from it. On an engine already
        // prepared, setVoiceRange() applies a change.
        engine.config.minFrequencyHz = c.low;
        engine.config.maxFrequencyHz = c.high;
        engine.prepare(c.sampleRate, 1);
        EXPECT_EQ(engine.frameState().maxLag, c.maxLag) << c.sampleRate << " " << c.low;
        EXPECT_EQ(engine.frameState().minLag, c.minLag) << c.sampleRate << " " << c.high;
        EXPECT_EQ(engine.frameState().windowLength, c.maxLag);
    }
}

TEST(FrameChannels, ChannelCountIsClampedAndExtraChannelsAreLeftAlone)
{
    PitchEngine engine;
    engine.prepare(44100, 0);
    EXPECT_EQ(engine.getNumChannels(), 1);
    engine.prepare(44100, 6);
    EXPECT_EQ(engine.getNumChannels(), 2);

    // Prepared for one channel but handed two below: the second buffer must come back untouched
    // and must not enter the mono mix.
    engine.prepare(44100, 1);
    std::vector<float> left = busySignal(100, 44100), right(100, 0.25f);
    const auto leftIn = left;
    float* channels[] = { left.data(), right.data() };
    engine.process(channels, 2, 100);

    EXPECT_EQ(right, std::vector<float>(100, 0.25f));
    // After prepare() writing starts at slot 0, so slot i holds sample i. A single channel goes
    // into the mono ring as it is, without halving.
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(engine.frameState().monoRing[(size_t) i], leftIn[(size_t) i]);
}

TEST(FrameChannels, MonoMixIsTheSinglePrecisionAverage)
{
    PitchEngine engine;
    engine.prepare(44100, 2);
    std::vector<float> a = busySignal(64, 44100, 310.0), b = busySignal(64, 44100, 97.0);
    // Copies of the dry input, because process() replaces a and b while the rings keep what came
    // in.
    const auto aIn = a, bIn = b;
    float* channels[] = { a.data(), b.data() };
    engine.process(channels, 2, 64);

    const auto& f = engine.frameState();
    for (size_t i = 0; i < 64; ++i)
    {
        EXPECT_EQ(f.inputRings[0][i], aIn[i]);
        EXPECT_EQ(f.inputRings[1][i], bIn[i]);
        // Halving a float of this size is exact, so the sum is the one step that rounds and an
        // exact comparison is fair.
        const float expected = (aIn[i] + bIn[i]) / 2.0f;
        EXPECT_EQ(f.monoRing[i], expected);
    }
}

TEST(FrameHops, FirstHopRunsOnTheHopSizethSample)
{
    PitchEngine engine;
    engine.prepare(44100, 1);
    // The hop size at 44.1 kHz is 31, as in the table above. After 30 samples the counter stands
    // at 30; the 31st completes the hop and sets it back to 0.
    auto signal = busySignal(31, 44100);
    processMono(engine, signal, 0, 30);
    EXPECT_EQ(engine.frameState().hopCounter, 30);
    processMono(engine, signal, 30, 1);
    EXPECT_EQ(engine.frameState().hopCounter, 0);
}

TEST(FrameChunking, AnyChunkingGivesBitIdenticalResults)
{
    // 1000 samples end before the difference function is first computed, at 1192; 6000 run well
    // past it.
    for (int length : { 1000, 6000 })
    {
        const auto input = busySignal(length, 44100);

        PitchEngine whole;
        whole.prepare(44100, 1);
        auto wholeOut = input;
        processMono(whole, wholeOut, 0, length);

        // With a hop of 31 and a decimation of 4, chunks of 1 and 7 end in the middle of hops and
        // decimation steps, while 294 spans several hops. The last chunk may be short: 1000
        // samples in chunks of 7 leave 6.
        for (int chunk : { 1, 7, 294 })
        {
            PitchEngine chunked;
            chunked.prepare(44100, 1);
            auto chunkedOut = input;
            for (int start = 0; start < length; start += chunk)
                processMono(chunked, chunkedOut, start, std::min(chunk, length - start));

            EXPECT_EQ(chunkedOut, wholeOut) << "chunks of " << chunk << ", " << length << " samples";
            expectSameFrameState(chunked.frameState(), whole.frameState());
            expectSameOutputs(chunked, whole);
        }
    }
}

TEST(FrameDifference, FirstComputedWhenTheWindowFills)
{
    PitchEngine engine;
    engine.prepare(44100, 1);
    // 75..900 Hz at 44.1 kHz: window 149 + longest lag 149 = 298 decimated samples = 1192 samples.
    auto signal = busySignal(1192, 44100);
    // 1191 / 4 leaves 297 whole decimated samples, one short of the 298 needed, so the sums must
    // still be zero.
    processMono(engine, signal, 0, 1191);

    const auto& f = engine.frameState();
    EXPECT_EQ(f.decimatedCounter, 297);
    for (double d : f.difference)
        EXPECT_EQ(d, 0.0);
    EXPECT_EQ(f.windowEnergy, 0.0);

    processMono(engine, signal, 1191, 1);
    EXPECT_EQ(f.decimatedCounter, 298);
    double energy = 0.0;
    const auto exact = exactDifference(f, energy);
    // Exact equality holds because the first computation is a full sum, not a running update with
    // gathered rounding.
    EXPECT_EQ(f.difference, exact);
    EXPECT_EQ(f.windowEnergy, energy);
    // Guards against a match between two sets of zeros.
    EXPECT_GT(energy, 0.0);
}

TEST(FrameDifference, RunningSumsTrackTheExactSumsAndAreRecomputedEvery8192)
{
    PitchEngine engine;
    engine.prepare(44100, 1);
    // 8192 decimated samples are 32768 full-rate ones; stop just before the recomputation at the
    // 8193rd decimated sample, then take that one sample.
    auto signal = busySignal(32772, 44100, 183.0);
    processMono(engine, signal, 0, 32768);

    const auto& f = engine.frameState();
    ASSERT_EQ(f.decimatedCounter, 8192);
    double energy = 0.0;
    auto exact = exactDifference(f, energy);
    // Running sums gather rounding errors, so they are compared with a tolerance that grows with
    // the value: an exact sum of 3 allows 4e-9.
    for (int k = 1; k <= f.maxLag; ++k)
        EXPECT_NEAR(f.difference[(size_t) k], exact[(size_t) k], 1e-9 * (1.0 + exact[(size_t) k]));
    EXPECT_NEAR(f.windowEnergy, energy, 1e-9 * (1.0 + energy));

    // Four samples make one decimated sample, with index 8192. Its masked index is 0, which
    // triggers the full recomputation, so the comparisons become exact again.
    processMono(engine, signal, 32768, 4);
    ASSERT_EQ(f.decimatedCounter, 8193);
    exact = exactDifference(f, energy);
    EXPECT_EQ(f.difference, exact);
    EXPECT_EQ(f.windowEnergy, energy);
}

TEST(FrameDifference, RunningSumsEqualTheMaskedRingUpdateBitForBit)
{
    // The running update done here as plainly as possible, on the decimated ring with masked
    // indices, beside the engine's, over a sung voice that passes the recomputation at 8192.
    testsignals::VoiceSettings settings;
    settings.sampleRate = 48000.0;
    // 0.8 s at 48 kHz is 38400 samples, or 9600 decimated ones, enough to pass index 8192.
    settings.seconds = 0.8;
    settings.f0 = testsignals::vibrato(196.0, 5.5, 40.0);
    auto signal = testsignals::voice(settings);

    PitchEngine engine;
    engine.prepare(48000, 1);
    const auto& f = engine.frameState();
    const std::int64_t span = (std::int64_t) f.windowLength + f.maxLag;
    auto x = [&f](std::int64_t i) { return f.decimatedRing[(size_t) (i & FrameState::decimatedMask)]; };

    std::vector<double> d((size_t) f.maxLag + 2, 0.0);
    double energy = 0.0;
    int compared = 0;
    // Feeding one sample per call means at most one decimated sample appears between checks, so no
    // intermediate state is skipped.
    for (int i = 0; i < (int) signal.size(); ++i)
    {
        const std::int64_t before = f.decimatedCounter;
        processMono(engine, signal, i, 1);
        if (f.decimatedCounter == before)
            continue;

        // The count before the call is the index of the sample just added.
        const std::int64_t t = before;
        if (t >= span)
        {
            for (int k = 1; k <= f.maxLag; ++k)
            {
                // a is the pair entering the window and b the pair leaving it. Adding a * a - b *
                // b as one term matters: adding and subtracting in two steps could round
                // differently and break the bit-for-bit match.
                const double a = x(t) - x(t - k);
                const double b = x(t - f.windowLength) - x(t - f.windowLength - k);
                d[(size_t) k] += a * a - b * b;
            }
            energy += x(t) * x(t) - x(t - f.windowLength) * x(t - f.windowLength);
            if ((t & FrameState::decimatedMask) == 0)
                d = exactDifference(f, energy);
        }
        else if (t + 1 == span)
        {
            // The first full window: at 48 kHz the span is 162 + 162 = 324, so this happens at t =
            // 323. Before that both sides stay zero.
            d = exactDifference(f, energy);
        }
        // Stops at the first mismatch, since an error in a running sum would carry into the
        // samples after it.
        ASSERT_EQ(f.difference, d) << "decimated sample " << t;
        ASSERT_EQ(f.windowEnergy, energy) << "decimated sample " << t;
        ++compared;
    }
    // Shows that the loop really went past the recomputation and did not end early on a short
    // signal.
    EXPECT_GT(compared, 8200);
}

TEST(FrameVoiceRanges, SetVoiceRangeRecomputesFromAFullHistory)
{
    PitchEngine engine;
    engine.prepare(44100, 1);
    auto signal = busySignal(8000, 44100);
    processMono(engine, signal, 0, 8000);

    // Writing to config does not by itself change the lags; setVoiceRange() does. The 2000
    // decimated samples held here exceed the 406 the new range needs, so the sums can be rebuilt
    // at once.
    engine.config.minFrequencyHz = 55.0;
    engine.config.maxFrequencyHz = 600.0;
    engine.setVoiceRange();

    const auto& f = engine.frameState();
    EXPECT_EQ(f.maxLag, 203);
    EXPECT_EQ(f.minLag, 18);
    EXPECT_EQ(f.windowLength, 203);
    ASSERT_EQ(f.difference.size(), 205u);
    double energy = 0.0;
    // This call also fills energy, so it has to come before the line that compares it.
    EXPECT_EQ(f.difference, exactDifference(f, energy));
    EXPECT_EQ(f.windowEnergy, energy);

    // The same range again changes nothing, not even the running sums.
    processMono(engine, signal, 0, 777);
    // auto makes a copy here; a reference would follow the engine and compare the vector with
    // itself. After 777 more samples the running sums carry their own rounding, so a needless
    // recomputation could show up in the last bits.
    const auto before = f.difference;
    const double energyBefore = f.windowEnergy;
    engine.setVoiceRange();
    EXPECT_EQ(f.difference, before);
    EXPECT_EQ(f.windowEnergy, energyBefore);
}

TEST(FrameVoiceRanges, SetVoiceRangeWithShortHistoryWaitsForTheWindow)
{
    PitchEngine engine;
    engine.prepare(44100, 1);
    auto signal = busySignal(4000, 44100);
    processMono(engine, signal, 0, 400);

    engine.config.minFrequencyHz = 55.0;
    engine.config.maxFrequencyHz = 600.0;
    engine.setVoiceRange();
    // 400 samples give 100 decimated ones, too few for the new window, so the sums start from
    // zero.
    const auto& f = engine.frameState();
    for (double d : f.difference)
        EXPECT_EQ(d, 0.0);

    // 203 + 203 = 406 decimated samples = 1624 full-rate samples.
    processMono(engine, signal, 400, 1623 - 400);
    for (double d : f.difference)
        EXPECT_EQ(d, 0.0);
    // The 100 decimated samples from before the range change still count. 1623 samples give 405
    // and this one completes the 406th, so the history was kept and not restarted.
    processMono(engine, signal, 1623, 1);
    double energy = 0.0;
    EXPECT_EQ(f.difference, exactDifference(f, energy));
    EXPECT_GT(energy, 0.0);
}

TEST(FrameVoiceRanges, SetVoiceRangeOnAnUnpreparedEngineResets)
{
    // No sample rate has been given, yet the lags come out as in the 44.1 kHz, 55 Hz row above.
    // Setting the range must not mark the engine as prepared.
    PitchEngine engine;
    engine.config.minFrequencyHz = 55.0;
    engine.setVoiceRange();
    EXPECT_EQ(engine.frameState().maxLag, 203);
    EXPECT_EQ(engine.frameState().difference.size(), 205u);
    EXPECT_FALSE(engine.isPrepared());
}

TEST(FrameLifecycle, ProcessWithNoSamplesChangesNothing)
{
    // The reference engine gets the same audio but not the empty calls, so any trace they leave
    // shows as a difference.
    PitchEngine engine, reference;
    engine.prepare(44100, 1);
    reference.prepare(44100, 1);
    auto signal = busySignal(2000, 44100);
    auto copy = signal;
    processMono(engine, signal, 0, 2000);
    processMono(reference, copy, 0, 2000);

    processMono(engine, signal, 0, 0);
    processMono(engine, signal, 0, -5);
    expectSameFrameState(engine.frameState(), reference.frameState());
    expectSameOutputs(engine, reference);
}

TEST(FrameLifecycle, ResetAfterPrepareEqualsPrepareAndResetAfterUseRestores)
{
    PitchEngine fresh, resetTwice, used;
    fresh.prepare(48000, 2);
    resetTwice.prepare(48000, 2);
    resetTwice.reset();
    expectSameFrameState(resetTwice.frameState(), fresh.frameState());
    expectSameOutputs(resetTwice, fresh);

    used.prepare(48000, 2);
    auto a = busySignal(5000, 48000), b = busySignal(5000, 48000, 330.0);
    float* channels[] = { a.data(), b.data() };
    used.process(channels, 2, 5000);
    // The rings are part of the comparison, so reset() has to clear their contents and the filter
    // memory, not just the counters.
    used.reset();
    expectSameFrameState(used.frameState(), fresh.frameState());
    expectSameOutputs(used, fresh);
}

TEST(FrameRealTime, ProcessResetAndSetVoiceRangeDoNotAllocate)
{
    // Also at a rate whose detector reads the fine signal: the same stretch of time, in chunks
    // of the same length.
    for (const double rate : { 44100.0, 768000.0 })
    {
        SCOPED_TRACE(rate);
        // 768000 / 44100 is cut to 17, so that run takes 340000 samples, about 0.44 s against 0.45
        // s at 44.1 kHz.
        const int scale = (int) (rate / 44100.0);
        PitchEngine engine;
        engine.prepare(rate, 2);
        auto a = busySignal(20000 * scale, rate), b = busySignal(20000 * scale, rate, 150.0);
        float* channels[] = { a.data(), b.data() };

        // Counting starts after the engine, its prepare() and the signals have done their
        // allocating. What follows in this scope must not allocate, including the test's own code,
        // which is why chunk is a plain array.
        testsupport::ScopedAllocationCount count;
        bool voiced = false;
        for (int start = 0; start < 20000 * scale; start += 500)
        {
            float* chunk[] = { channels[0] + start, channels[1] + start };
            engine.process(chunk, 2, 500);
            voiced = voiced || engine.isVoiced();
            // start moves in steps of 500, so the range change and the reset must fall on
            // multiples of 500 to be reached.
            if (start == 5000 * scale)
            {
                engine.config.minFrequencyHz = 55.0;
                // At 44.1 kHz the longest lag grows from 149 to 203 and the difference vector from
                // 151 to 205 entries, so room for the larger size must already be there.
                engine.setVoiceRange();
            }
            if (start == 10000 * scale)
                engine.reset();
        }
        EXPECT_EQ(count.allocations(), 0);
        // Without a voiced stretch the zero count would say nothing about the work done on voiced
        // sound.
        EXPECT_TRUE(voiced);
    }
}

TEST(FrameRealTime, AllocationCounterSeesAllocations)
{
    testsupport::ScopedAllocationCount count;
    // The volatile pointers keep the compiler from dropping allocations whose results are
    // otherwise unused.
    void* volatile block = std::malloc(64);
    std::free(block);
    std::vector<int>* volatile vector = new std::vector<int>(100);
    delete vector;
    // The three are the malloc, the vector object and its 100 ints. The check is a minimum because
    // operator new may itself call malloc and be counted twice.
    EXPECT_GE(count.allocations(), 3);
}
