#include "KeyFinder.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int hopSize = 294;
constexpr double hopSeconds = hopSize / sampleRate;
constexpr int hopsPerTick = 75; // one 500 ms timer tick of display hops

// Pitch classes of G major: G A B C D E F#.
constexpr std::array<int, 7> gMajorNotes { 7, 9, 11, 0, 2, 4, 6 };

std::array<float, 12> histogramOf(const KeyFinderState& state)
{
    std::array<float, 12> bins {};
    for (size_t i = 0; i < 12; ++i)
        bins[i] = state.histogram[i].load();
    return bins;
}

void setHistogram(KeyFinderState& state, const std::array<double, 12>& bins)
{
    for (size_t i = 0; i < 12; ++i)
        state.histogram[i].store(static_cast<float>(bins[i]));
}

std::array<double, 12> gMajorHistogram()
{
    std::array<double, 12> bins {};
    for (int note : gMajorNotes)
        bins[static_cast<size_t>(note)] = 1.0;
    return bins;
}

// Sings for ticks timer ticks, the note of each hop given by pitchOfHop (cents, 0 = unvoiced),
// stepping the finder after every tick as the processor's timer does. Returns the listened time
// at the step that found the decision due, or -1.
double singAndStep(KeyFinderState& state, int ticks, const std::function<double(int)>& pitchOfHop)
{
    int hop = 0;
    for (int tick = 0; tick < ticks; ++tick)
    {
        for (int i = 0; i < hopsPerTick; ++i)
            feedKeyFinder(state, pitchOfHop(hop++), 0.0, hopSeconds);
        if (keyDecisionDue(state))
            return state.secondsListened.load();
    }
    return -1.0;
}
} // namespace

TEST(KeyFinderFeed, AddsTheHopToTheBinOfTheNearestNoteWeightedByCloseness)
{
    struct Case
    {
        double detectedCents;
        double transposeCents;
        int bin;
        double weight;
    };
    const Case cases[] = {
        { 6900.0, 0.0, 9, 1.0 },                      // A on the semitone
        { 6900.0, 200.0, 11, 1.0 },                   // A transposed up two semitones counts as B
        { 6920.0, 0.0, 9, 1.0 - 0.2 / 0.35 },         // 0.2 semitone sharp
        { 6880.0, 0.0, 9, 1.0 - 0.2 / 0.35 },         // 0.2 semitone flat
        { 6935.0, 0.0, 9, 0.0 },                      // 0.35 semitone off counts for nothing
        { 6950.0, 0.0, 10, 0.0 },                     // a half rounds away from zero, to Bb
        { 6000.0, -1200.0, 0, 1.0 },                  // C transposed an octave down is still C
        { 4510.0, 0.0, 9, 1.0 - 0.1 / 0.35 },
    };

    for (const auto& c : cases)
    {
        KeyFinderState state;
        startKeyFinder(state);
        feedKeyFinder(state, c.detectedCents, c.transposeCents, hopSeconds);

        const auto bins = histogramOf(state);
        for (int i = 0; i < 12; ++i)
        {
            const double expected = i == c.bin ? hopSeconds * c.weight : 0.0;
            EXPECT_NEAR(bins[static_cast<size_t>(i)], expected, 1e-7)
                << "pitch " << c.detectedCents << " transpose " << c.transposeCents << " bin " << i;
        }
        EXPECT_FLOAT_EQ(state.secondsListened.load(), static_cast<float>(hopSeconds)) << c.detectedCents;
    }
}

TEST(KeyFinderFeed, CountsOnlyVoicedHopsWhileListeningAndStopsAtTheLimit)
{
    KeyFinderState idle;
    feedKeyFinder(idle, 6900.0, 0.0, hopSeconds);
    EXPECT_EQ(idle.secondsListened.load(), 0.0f);
    EXPECT_EQ(histogramOf(idle)[9], 0.0f);

    KeyFinderState state;
    startKeyFinder(state);
    for (int i = 0; i < 100000; ++i) // silence, however long, adds nothing
        feedKeyFinder(state, 0.0, 0.0, hopSeconds);
    EXPECT_EQ(state.secondsListened.load(), 0.0f);
    EXPECT_EQ(keyDecisionDue(state), false);
    EXPECT_EQ(state.bestKey, -1);

    for (int i = 0; i < 10000; ++i) // about 67 s of singing
        feedKeyFinder(state, 6900.0, 0.0, hopSeconds);
    const float listened = state.secondsListened.load();
    EXPECT_GE(listened, 40.0f);
    EXPECT_LT(listened, 40.0f + static_cast<float>(hopSeconds));
    EXPECT_NEAR(histogramOf(state)[9], listened, 1e-3);
}

TEST(KeyFinderScores, GMajorScaleMatchesGMajorAheadOfEMinor)
{
    const auto scores = keyScores(gMajorHistogram());
    EXPECT_NEAR(scores[7], 0.76, 0.01);       // G major
    EXPECT_NEAR(scores[12 + 4], 0.71, 0.01);  // E minor

    const auto best = bestKeyOf(scores);
    EXPECT_EQ(best.key, 7);
    EXPECT_EQ(best.mode, keyfinder::majorMode);
    for (size_t i = 0; i < 24; ++i)
    {
        if (i != 7)
        {
            EXPECT_LT(scores[i], scores[7]) << i;
        }
    }
}

TEST(KeyFinderScores, ProfilesAreMeanCentred)
{
    // A histogram shaped like a profile correlates perfectly with its own key.
    std::array<double, 12> aMinor {};
    for (size_t j = 0; j < 12; ++j)
        aMinor[(9 + j) % 12] = keyfinder::minorProfile[j] * 3.0 + 5.0;
    const auto scores = keyScores(aMinor);
    EXPECT_NEAR(scores[12 + 9], 1.0, 1e-9);
    EXPECT_EQ(bestKeyOf(scores).key, 9);
    EXPECT_EQ(bestKeyOf(scores).mode, keyfinder::minorMode);
}

TEST(KeyFinderScores, TiesGoToMajorThenToTheLowerPitchClass)
{
    struct Case
    {
        const char* what;
        std::array<std::pair<int, double>, 2> raised; // score index and value, others 0
        int key;
        int mode;
    };
    const Case cases[] = {
        { "major and minor tie", { { { 12 + 2, 0.5 }, { 5, 0.5 } } }, 5, keyfinder::majorMode },
        { "two majors tie", { { { 9, 0.5 }, { 3, 0.5 } } }, 3, keyfinder::majorMode },
        { "two minors tie", { { { 12 + 11, 0.5 }, { 12 + 1, 0.5 } } }, 1, keyfinder::minorMode },
        { "minor strictly ahead", { { { 12 + 6, 0.6 }, { 0, 0.5 } } }, 6, keyfinder::minorMode },
    };

    for (const auto& c : cases)
    {
        std::array<double, 24> scores {};
        for (const auto& [index, value] : c.raised)
            scores[static_cast<size_t>(index)] = value;
        const auto best = bestKeyOf(scores);
        EXPECT_EQ(best.key, c.key) << c.what;
        EXPECT_EQ(best.mode, c.mode) << c.what;
    }

    // A flat histogram ties every key at 0: C major.
    const auto flat = bestKeyOf(keyScores({}));
    EXPECT_EQ(flat.key, 0);
    EXPECT_EQ(flat.mode, keyfinder::majorMode);
    EXPECT_EQ(flat.score, 0.0);
}

TEST(KeyFinderStep, GMajorSungEvenlyIsDecidedAtFifteenSeconds)
{
    KeyFinderState state;
    startKeyFinder(state);

    // Each hop sings the next note of the scale, so the seven notes get equal times.
    const auto scale = [](int hop) { return 100.0 * (60 + gMajorNotes[static_cast<size_t>(hop % 7)]); };

    EXPECT_EQ(singAndStep(state, 5, scale), -1.0); // 2.5 s: nothing evaluated yet
    EXPECT_EQ(state.bestKey, -1);

    EXPECT_EQ(singAndStep(state, 2, scale), -1.0); // 3.5 s: first evaluation, a change
    EXPECT_EQ(state.bestKey, 7);
    EXPECT_EQ(state.bestMode, keyfinder::majorMode);
    EXPECT_GE(state.lastChangeAt, 3.0);

    const double decidedAt = singAndStep(state, 100, scale);
    EXPECT_GE(decidedAt, 15.0);
    EXPECT_LT(decidedAt, 15.5);
    EXPECT_EQ(state.bestKey, 7);
    EXPECT_EQ(state.bestMode, keyfinder::majorMode);
    EXPECT_TRUE(state.active.load()); // finishing belongs to the processor
}

TEST(KeyFinderStep, SingingOffEveryNoteIsDecidedAsCMajorAtFifteenSeconds)
{
    KeyFinderState state;
    startKeyFinder(state);
    const double decidedAt = singAndStep(state, 100, [](int) { return 6940.0; });
    EXPECT_GE(decidedAt, 15.0);
    EXPECT_LT(decidedAt, 15.5);
    EXPECT_EQ(state.bestKey, 0);
    EXPECT_EQ(state.bestMode, keyfinder::majorMode);
}

TEST(KeyFinderStep, ChangesOfTheBestMatchDelayTheDecision)
{
    std::array<double, 12> cMajor {};
    for (int note : { 0, 2, 4, 5, 7, 9, 11 })
        cMajor[static_cast<size_t>(note)] = 1.0;

    // Steps every 0.5 s from 3 s on; histogramAt chooses what has been heard by then.
    const auto firstDecision = [](const std::function<std::array<double, 12>(double)>& histogramAt) {
        KeyFinderState state;
        startKeyFinder(state);
        for (double t = 3.0; t <= 45.0; t += 0.5)
        {
            setHistogram(state, histogramAt(t));
            state.secondsListened.store(static_cast<float>(t));
            if (keyDecisionDue(state))
                return t;
        }
        return -1.0;
    };

    EXPECT_EQ(firstDecision([&](double t) { return t < 12.0 ? cMajor : gMajorHistogram(); }), 22.0);
    EXPECT_EQ(firstDecision([&](double t) { return t < 4.5 ? cMajor : gMajorHistogram(); }), 15.0);
    EXPECT_EQ(firstDecision([&](double t) { return t < 5.5 ? cMajor : gMajorHistogram(); }), 15.5);
    // Still changing at 39 s: decided at the limit.
    EXPECT_EQ(firstDecision([&](double t) {
                  return static_cast<int>(t * 2.0) % 2 == 0 ? cMajor : gMajorHistogram();
              }),
              40.0);
}

TEST(KeyFinderStep, DoesNothingWhileIdleOrBeforeThreeSeconds)
{
    KeyFinderState state;
    setHistogram(state, gMajorHistogram());
    state.secondsListened.store(20.0f);
    EXPECT_FALSE(keyDecisionDue(state)); // not active
    EXPECT_EQ(state.bestKey, -1);

    startKeyFinder(state);
    setHistogram(state, gMajorHistogram());
    state.secondsListened.store(2.99f);
    EXPECT_FALSE(keyDecisionDue(state));
    EXPECT_EQ(state.bestKey, -1);
}

TEST(KeyFinderStart, RestartingWhileListeningStartsOver)
{
    KeyFinderState state;
    startKeyFinder(state);
    singAndStep(state, 12, [](int) { return 6400.0; }); // 6 s of E
    ASSERT_NE(state.bestKey, -1);
    const int mode = state.bestMode;

    startKeyFinder(state);
    EXPECT_TRUE(state.active.load());
    EXPECT_EQ(state.secondsListened.load(), 0.0f);
    EXPECT_EQ(state.bestKey, -1);
    EXPECT_EQ(state.lastChangeAt, 0.0);
    EXPECT_EQ(state.bestMode, mode); // kept, unused while there is no best key
    for (float bin : histogramOf(state))
        EXPECT_EQ(bin, 0.0f);
}
