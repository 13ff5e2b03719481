#include "PitchEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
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
