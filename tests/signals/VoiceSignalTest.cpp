/*
 * Renders short voices, sines and pitch contours in memory and checks them against numbers worked
 * out by hand. Pitch is judged from the samples through measuredPeriod, level through peakOf, and
 * contours by calling them at chosen times. Where two settings must mean the same voice, the
 * sample vectors are compared for exact equality, so these checks rely on the generator being
 * deterministic.
 */
#include "FormantSets.h"
#include "VoiceSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace
{
using namespace testsignals;

// Period in samples of the strongest normalised autocorrelation peak over [minLag, maxLag],
// refined by a parabola, measured on a stretch of the signal.
double measuredPeriod(const std::vector<float>& x, size_t start, size_t length, int minLag, int maxLag)
{
    // One lag beyond each end is computed so the parabola below has both neighbours. The caller
    // must keep minLag at 1 or more and x at least start + length + maxLag + 1 samples long.
    std::vector<double> r((size_t) maxLag + 2, 0.0);
    for (int lag = minLag - 1; lag <= maxLag + 1; ++lag)
    {
        double xy = 0.0, xx = 0.0, yy = 0.0;
        for (size_t n = start; n < start + length; ++n)
        {
            xy += (double) x[n] * x[n + (size_t) lag];
            xx += (double) x[n] * x[n];
            yy += (double) x[n + (size_t) lag] * x[n + (size_t) lag];
        }
        // Dividing by both stretches' energy keeps a level change from moving the peak; the tiny
        // term makes silence give 0 instead of 0/0.
        r[(size_t) lag] = xy / std::sqrt(xx * yy + 1e-30);
    }
    int best = minLag;
    for (int lag = minLag; lag <= maxLag; ++lag)
        if (r[(size_t) lag] > r[(size_t) best])
            best = lag;
    const double y0 = r[(size_t) best - 1], y1 = r[(size_t) best], y2 = r[(size_t) best + 1];
    const double den = y0 - 2.0 * y1 + y2;
    // With neighbours 0.8 and 0.9 around a peak of 1.0, den is -0.3 and the offset +0.17 samples,
    // towards the higher side. When den is not negative there is no peak to refine, and the whole
    // lag stands.
    return best + (den < 0.0 ? 0.5 * (y0 - y2) / den : 0.0);
}

double peakOf(const std::vector<float>& x)
{
    double peak = 0.0;
    for (float v : x)
        peak = std::max(peak, (double) std::abs(v));
    return peak;
}
} // namespace

TEST(VoiceSignal, VowelsHaveTheirPitchAndPeakLevel)
{
    struct Case { Vowel vowel; double hz; };
    for (const Case c : { Case { Vowel::a, 110.0 }, Case { Vowel::i, 220.0 }, Case { Vowel::u, 440.0 },
                          Case { Vowel::e, 700.0 }, Case { Vowel::o, 150.0 } })
    {
        VoiceSettings s;
        s.f0 = steadyPitch(c.hz);
        s.vowel = c.vowel;
        s.level = 0.3;
        s.seconds = 0.3;
        const auto x = voice(s);
        ASSERT_EQ(x.size(), (size_t) 13230);
        EXPECT_NEAR(peakOf(x), 0.3, 1e-6);
        const double expected = 44100.0 / c.hz;
        // The range of 0.7 to 1.3 periods shuts out half and double the period, which could
        // correlate as strongly. At 110 Hz the last sample read is 6521, well inside the 13230.
        const double period = measuredPeriod(x, 4000, 2000, (int) (expected * 0.7), (int) (expected * 1.3));
        EXPECT_NEAR(period, expected, expected * 0.003) << c.hz << " Hz";
    }
}

TEST(VoiceSignal, SameSettingsGiveTheSameSamples)
{
    VoiceSettings s;
    s.f0 = vibrato(200.0, 5.5, 50.0);
    // Noise has to be present, or the seed changed below would make no difference.
    s.breathiness = 0.5;
    s.seconds = 0.2;
    EXPECT_EQ(voice(s), voice(s));
    VoiceSettings other = s;
    other.noiseSeed = 2;
    EXPECT_NE(voice(s), voice(other));
}

// A tract given formant by formant shapes the voice: the table's own four give the table's
// voice, and a fifth formant changes it.
TEST(VoiceSignal, AGivenTractShapesTheVowel)
{
    VoiceSettings s;
    s.vowel = Vowel::e;
    s.formants = Formants::female;
    s.seconds = 0.2;
    VoiceSettings given = s;
    given.tract = { { 610, 80 }, { 2330, 110 }, { 2990, 180 }, { 4200, 250 } };
    EXPECT_EQ(voice(given), voice(s));
    given.tract.push_back({ 4800, 280 });
    EXPECT_NE(voice(given), voice(s));
}

// The sweeps name their formant sets; the generator's own two must give the voices the tests sing,
// and a table typed in wrong (formants out of order, a bandwidth missing) must not pass for a vowel.
TEST(VoiceSignal, FormantSetsGiveTheirVowels)
{
    for (const auto& [name, formants] : { std::pair { "male", Formants::male }, std::pair { "female", Formants::female } })
        for (int v = 0; v < 5; ++v)
        {
            VoiceSettings s;
            // The numbers 0 to 4 follow the declaration order of Vowel, a to u.
            s.vowel = (Vowel) v;
            s.formants = formants;
            s.seconds = 0.1;
            VoiceSettings given = s;
            given.tract = findFormantSet(name)->tract((Vowel) v);
            EXPECT_EQ(voice(given), voice(s)) << name << " " << v;
        }

    ASSERT_NE(findFormantSet("pb-female"), nullptr);
    EXPECT_EQ(findFormantSet("nobody"), nullptr);
    for (const auto& set : formantSets())
        for (int v = 0; v < 5; ++v)
        {
            const auto& tract = set.tract((Vowel) v);
            for (size_t f = 0; f < tract.size(); ++f)
            {
                EXPECT_GT(tract[f].bandwidthHz, 0.0) << set.name << " " << v << " F" << f + 1;
                // F1 is compared with 0, each later formant with the one before it, so equal
                // frequencies fail too.
                EXPECT_GT(tract[f].hz, f > 0 ? tract[f - 1].hz : 0.0) << set.name << " " << v << " F" << f + 1;
            }
        }
}

TEST(VoiceSignal, ContoursFollowTheirShape)
{
    EXPECT_NEAR(hzFromCents(6900.0), 440.0, 1e-12);
    EXPECT_NEAR(centsFromHz(220.0), 5700.0, 1e-9);

    const auto g = glide(100.0, 400.0, 0.5, 1.0);
    EXPECT_DOUBLE_EQ(g(0.2), 100.0);
    // 100 to 400 Hz is 2400 cents; half of that is one octave, 200 Hz, where a glide linear in Hz
    // would give 250.
    EXPECT_NEAR(g(1.0), 200.0, 1e-9);   // halfway in cents
    EXPECT_DOUBLE_EQ(g(2.0), 400.0);

    const auto steps = noteSteps({ { 220.0, 0.1 }, { 330.0, 0.2 } });
    EXPECT_DOUBLE_EQ(steps(0.05), 220.0);
    EXPECT_DOUBLE_EQ(steps(0.15), 330.0);
    // The notes last 0.3 s together, so this reads the held last note.
    EXPECT_DOUBLE_EQ(steps(5.0), 330.0);

    const auto v = vibrato(300.0, 5.0, 100.0);
    EXPECT_NEAR(v(0.05), 300.0 * std::pow(2.0, 100.0 / 1200.0), 1e-9);   // a quarter cycle: peak
    EXPECT_NEAR(v(0.1), 300.0, 1e-9);

    const auto s = sine(48000.0, 0.01, 1000.0, 0.5);
    ASSERT_EQ(s.size(), (size_t) 480);
    // 1000 Hz at 48000 Hz takes 48 samples a cycle; sample 12 is the quarter, where the sine
    // peaks.
    EXPECT_NEAR(s[12], 0.5, 1e-6);
}

TEST(VoiceSignal, AttackAndReleaseFadeTheEnds)
{
    VoiceSettings s;
    s.seconds = 0.5;
    s.attackSeconds = 0.1;
    s.releaseSeconds = 0.1;
    const auto x = voice(s);
    EXPECT_EQ(x.front(), 0.0f);
    // 441 samples are the first 10 ms of a 100 ms linear attack, so the gain there stays below a
    // tenth.
    EXPECT_LT(peakOf(std::vector<float>(x.begin(), x.begin() + 441)), 0.1 * peakOf(x));
    EXPECT_LT(std::abs(x.back()), 1e-3f);
}
