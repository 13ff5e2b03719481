#include "AllocationCounter.h"
#include "EngineConfig.h"
#include "PitchEngine.h"
#include "ScaleMask.h"
#include "TargetingRules.h"
#include "VoiceSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

// ---- Scale masks --------------------------------------------------------------------------------

TEST(ScaleMask, KeysAndScalesGiveTheirMasks)
{
    struct Case
    {
        int key, scale, mask;
    };
    const Case cases[] = {
        { 0, 0, 0x0FFF }, // chromatic
        { 0, 1, 0x0AB5 }, // C major
        { 9, 2, 0x0AB5 }, // A minor
        { 2, 1, 0x0AD6 }, // D major
        { 0, 2, 0x05AD }, // C minor
        { 7, 0, 0x0FFF }, // chromatic ignores the key
        { 5, 7, scaleMask(5, 2) }, // any other scale value is minor
    };
    for (const auto& c : cases)
        EXPECT_EQ(scaleMask(c.key, c.scale), c.mask) << "key " << c.key << " scale " << c.scale;
}

TEST(ScaleMask, EveryMinorKeySharesTheNotesOfItsRelativeMajor)
{
    for (int key = 0; key < 12; ++key)
        EXPECT_EQ(scaleMask((key + 9) % 12, 2), scaleMask(key, 1)) << "key " << key;
}

// ---- Retune time and humanize -------------------------------------------------------------------

TEST(RetuneTime, SpeedMapsThroughTheTableAndBeyond)
{
    struct Case
    {
        double speedMs, retuneMs;
    };
    const Case cases[] = { { -5, 0 },    { 0, 0 },        { 2.5, 2.2 },  { 5, 4.4 },   { 10, 10 },  { 40, 38.7 },
                           { 120, 85.96 }, { 400, 267 }, { 500, 345 } };
    for (const auto& c : cases)
        EXPECT_NEAR(retuneTimeMs(c.speedMs), c.retuneMs, 1e-9) << "speed " << c.speedMs;
}

TEST(RetuneTime, HumanizeLoosensHeldNotesBetween120And370Ms)
{
    struct Case
    {
        double noteSeconds, humanize, extraMs;
    };
    const Case cases[] = { { 0.0, 1, 0 },    { 0.12, 1, 0 },   { 0.245, 1, 200 }, { 0.37, 1, 400 },
                           { 3.0, 1, 400 },  { 0.37, 0.5, 200 }, { 3.0, 0, 0 } };
    for (const auto& c : cases)
        EXPECT_NEAR(humanizeMs(c.noteSeconds, c.humanize), c.extraMs, 1e-9) << c.noteSeconds << " s, " << c.humanize;
}

// ---- Candidate notes ----------------------------------------------------------------------------

TEST(CandidateNotes, NearestAllowedNoteWithTiesToTheLowerOne)
{
    constexpr unsigned cMajor = 0x0AB5;
    struct Case
    {
        double pitch;
        unsigned mask;
        int note;
    };
    const Case cases[] = {
        { 6049, cMajor, 60 },     // 49 cents above C, D is 151 away
        { 6150, cMajor, 62 },     // C# is not allowed: D (50) beats C (150)
        { 6050, 0x0FFF, 60 },     // exactly between C and C#: the lower
        { 6050.001, 0x0FFF, 61 },
        { 6000, 1u << 6, 54 },    // F# only: 54 and 66 both 600 away, the lower
        { 6000, 1u << 0, 60 },
        { 50, 0x0FFF, 0 },        // tie between notes 0 and 1 at the bottom
        { -300, 0x0FFF, 0 },      // below note 0, note 0 is still within reach
        { 6000, 0, -1 },          // empty mask
        { 50, 1u << 11, -1 },     // only B allowed, and note 11 is 8 notes up from note 1
        { -800, 0x0FFF, -1 },     // no note 0 or above within 7 notes
    };
    for (const auto& c : cases)
        EXPECT_EQ(nearestAllowedNote(c.pitch, c.mask), c.note) << "pitch " << c.pitch << " mask " << c.mask;
}

// ---- Leeway window ------------------------------------------------------------------------------

TEST(Leeway, BandNarrowsWithLeeway)
{
    const double halfBand = 600.0 / std::sqrt(120.0); // 54.77 cents at leeway 0.5
    struct Case
    {
        double leeway, error, weight;
    };
    const Case cases[] = {
        { 0.5, 50, 1 },   { 0.5, -50, 1 }, { 0.5, halfBand, 1 }, { 0.5, halfBand * 1.25, 0.5 },
        { 0.5, -halfBand * 1.25, 0.5 },    { 0.5, halfBand * 1.5, 0 }, { 0.5, 82.2, 0 },
        { 1, 5, 1 },      { 1, 7.5, 0.5 }, { 1, 10, 0 },          { 1, -12, 0 },
        { 0, 600, 1 },    { 0, 750, 0.5 }, { 0, 900, 0 },
        { -1, 600, 1 },   { 2, 7.5, 0.5 }, // leeway is clamped to 0..1
    };
    for (const auto& c : cases)
        EXPECT_NEAR(leewayWeight(c.error, c.leeway), c.weight, 1e-9) << "leeway " << c.leeway << " error " << c.error;
}

// ---- Glide and stability ------------------------------------------------------------------------

TEST(GlideAndStability, GlideThresholdFallsFromSpeedZeroTo20Ms)
{
    struct Case
    {
        double speedMs, slope, weight;
    };
    const Case cases[] = {
        { 0, 3.5, 0 },  { 0, 5.75, 0.5 }, { 0, 8, 1 }, { 0, 20, 1 },
        { 10, 4.75, 0.5 },                 // threshold halfway, 2.5 cents/ms
        { 20, 1.5, 0 }, { 20, 3.75, 0.5 }, { 200, 3.75, 0.5 },
    };
    for (const auto& c : cases)
    {
        EngineConfig config;
        config.speedMs = c.speedMs;
        EXPECT_NEAR(glideWeightFor(c.slope, config), c.weight, 1e-12) << "speed " << c.speedMs << " slope " << c.slope;
        config.glideEnabled = false;
        EXPECT_EQ(glideWeightFor(c.slope, config), 0.0);
    }
}

TEST(GlideAndStability, StabilityDropsTheHysteresisAsThePitchMoves)
{
    struct Case
    {
        double slope, stability;
    };
    const Case cases[] = { { 0, 1 }, { 1, 1 }, { 1.75, 0.5 }, { 2.5, 0 }, { 10, 0 } };
    for (const auto& c : cases)
    {
        EngineConfig config;
        EXPECT_NEAR(stabilityFor(c.slope, config), c.stability, 1e-12) << "slope " << c.slope;
        config.glideEnabled = false;
        EXPECT_EQ(stabilityFor(c.slope, config), 1.0);
    }
}

// ---- Octave folding and the prediction fit ------------------------------------------------------

TEST(OctaveWrap, DifferencesBeyond600CentsFoldByOctaves)
{
    struct Case
    {
        double cents, folded;
    };
    const Case cases[] = { { 1190, -10 }, { -1190, 10 }, { 600, 600 }, { -600, -600 }, { 900, -300 },
                           { 2410, 10 },  { 10, 10 } };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(foldOctaves(c.cents), c.folded) << c.cents;
}

TEST(OctaveWrap, PredictionFitFoldsOctaveErrorsInTheHistory)
{
    // A steady voice at 6000 whose oldest stored pitch of the fit was read 1190 cents low; the ring
    // wraps below index 0.
    const int newest = 3;
    double history[32] = {};
    for (int j = 0; j < 11; ++j)
        history[(newest - j) & 31] = 6000.0;
    history[(newest - 10) & 31] = 6000.0 - 1190.0;

    // Folded, it counts as 10 cents above: the line through the points falls by 10 / 22 cents a hop.
    EXPECT_NEAR(historySlope(history, newest, 11, 6000.0, true), -10.0 / 22.0, 1e-9);
    // Unfolded, the octave error dominates the fit.
    EXPECT_NEAR(historySlope(history, newest, 11, 6000.0, false), 1190.0 / 22.0, 1e-9);
}

TEST(OctaveWrap, PredictionFitIsTheLeastSquaresSlope)
{
    double history[32] = {};
    // 4 cents per hop over 3 points, exact line.
    history[0] = 5992.0;
    history[1] = 5996.0;
    history[2] = 6000.0;
    EXPECT_NEAR(historySlope(history, 2, 3, 6000.0, true), 4.0, 1e-9);
    // A flat history has no slope.
    double flat[32];
    for (double& h : flat)
        h = 5700.0;
    EXPECT_NEAR(historySlope(flat, 17, 32, 5700.0, true), 0.0, 1e-9);
}

// ---- The targeting step inside the engine, driven by generated voices -----------------------------

namespace
{
constexpr double fs = 44100.0;
constexpr int hopSize = 31; // at 44.1 kHz
constexpr unsigned cMajor = 0x0AB5;

// What one hop left behind.
struct Hop
{
    bool voiced;
    double detectedPitch, period;
    TargetingState targeting;
};

// Feeds a mono engine whole hops at a time, so that every chunk ends on a hop and the state after
// each chunk is that hop's.
class HopDriver
{
public:
    explicit HopDriver(const EngineConfig& config = {})
    {
        engine.config = config;
        engine.prepare(fs, 1);
    }

    std::vector<Hop> run(std::vector<float> signal)
    {
        std::vector<Hop> hops;
        hops.reserve(signal.size() / hopSize);
        for (size_t start = 0; start + hopSize <= signal.size(); start += hopSize)
        {
            float* channels[] = { signal.data() + start };
            const testsupport::ScopedAllocationCount allocations;
            engine.process(channels, 1, hopSize);
            processAllocations += allocations.allocations();
            hops.push_back({ engine.isVoiced(), engine.getDetectedPitch(), engine.getPeriod(), engine.targetingState() });
        }
        return hops;
    }

    PitchEngine engine;
    long long processAllocations = 0;
};

testsignals::VoiceSettings voiceSettings(testsignals::PitchContour f0, double seconds,
                                         testsignals::Vowel vowel = testsignals::Vowel::a)
{
    testsignals::VoiceSettings v;
    v.sampleRate = fs;
    v.seconds = seconds;
    v.f0 = std::move(f0);
    v.vowel = vowel;
    return v;
}

// A vowel held at a pitch in MIDI cents.
std::vector<float> heldVowel(double cents, double seconds, testsignals::Vowel vowel = testsignals::Vowel::a)
{
    return testsignals::voice(voiceSettings(testsignals::steadyPitch(testsignals::hzFromCents(cents)), seconds, vowel));
}

// A vowel that steps from one pitch to another.
std::vector<float> steppedVowel(double fromCents, double toCents, double stepSeconds, double seconds)
{
    using namespace testsignals;
    return voice(voiceSettings(noteSteps({ { hzFromCents(fromCents), stepSeconds }, { hzFromCents(toCents), 1.0 } }), seconds));
}

// A sine that follows a pitch contour, phase continuous.
std::vector<float> contourSine(const testsignals::PitchContour& f0, double seconds, double amplitude = 0.5)
{
    std::vector<float> out((size_t) (seconds * fs));
    double phase = 0.0;
    for (size_t n = 0; n < out.size(); ++n)
    {
        out[n] = (float) (amplitude * std::sin(phase));
        phase += 6.283185307179586 * f0((double) n / fs) / fs;
    }
    return out;
}

std::vector<float> silence(double seconds)
{
    return std::vector<float>((size_t) (seconds * fs), 0.0f);
}

// Smoothing factor per hop for a retune time in ms (and the default 1.2 scale), one stage.
double smoothingPerHop(double retuneMs)
{
    return 1.0 - std::exp(-hopSize / (retuneMs * 1.2 * fs * 0.001));
}

// Index of the first hop at or after from that satisfies pred; hops.size() when none does.
template <typename Pred>
size_t firstHop(const std::vector<Hop>& hops, size_t from, Pred pred)
{
    for (size_t i = from; i < hops.size(); ++i)
        if (pred(hops[i]))
            return i;
    return hops.size();
}
} // namespace

TEST(TargetingOnVoice, HeldVowelSungFlatLandsOnItsNoteAtSpeedZero)
{
    struct Case
    {
        double cents;
        testsignals::Vowel vowel;
    };
    // 35 cents flat of A3, D3 and E4.
    const Case cases[] = { { 5665, testsignals::Vowel::a }, { 4965, testsignals::Vowel::o }, { 6365, testsignals::Vowel::e } };
    for (const auto& c : cases)
    {
        EngineConfig config;
        config.speedMs = 0.0;
        HopDriver driver(config);
        const auto hops = driver.run(heldVowel(c.cents, 1.0, c.vowel));
        EXPECT_EQ(driver.processAllocations, 0);

        const int note = (int) std::lround(c.cents / 100.0);
        for (size_t i = hops.size() / 4; i < hops.size(); ++i)
        {
            const auto& h = hops[i];
            ASSERT_TRUE(h.voiced) << c.cents << " hop " << i;
            EXPECT_EQ(h.targeting.targetNote, note);
            EXPECT_EQ(h.targeting.targetPitch, 100.0 * note);
            EXPECT_NEAR(h.detectedPitch + h.targeting.correction, 100.0 * note, 2.0) << c.cents << " hop " << i;
            EXPECT_DOUBLE_EQ(h.targeting.ratio, std::exp2(h.targeting.correction / 1200.0));
        }
    }
}

TEST(TargetingOnVoice, FirstVoicedHopTakesTheNearestAllowedNoteAtOnce)
{
    struct Case
    {
        double cents;
        unsigned mask;
        double transpose;
        int note;
    };
    const Case cases[] = {
        { 6049, cMajor, 0, 60 },     // C is 49 cents away, D 151
        { 6090, cMajor, 0, 60 },     // C# is not in the scale: C is 90 cents away, D 110
        { 6170, cMajor, 0, 62 },
        { 6020, 0x0FFF, 1200, 72 },  // candidates are judged after transposition
        { 6020, 0x0FFF, -700, 53 },
    };
    for (const auto& c : cases)
    {
        EngineConfig config;
        config.noteMask = (std::uint16_t) c.mask;
        config.transposeCents = c.transpose;
        HopDriver driver(config);
        const auto hops = driver.run(heldVowel(c.cents, 0.3));

        const size_t first = firstHop(hops, 0, [](const Hop& h) { return h.voiced; });
        ASSERT_LT(first, hops.size()) << c.cents;
        EXPECT_EQ(hops[first - 1].targeting.targetNote, -1);
        EXPECT_EQ(hops[first].targeting.targetNote, c.note) << c.cents;
        EXPECT_EQ(hops[first].targeting.noteTime, hopSize);
        EXPECT_EQ(hops[first].targeting.targetPitch, 100.0 * c.note - c.transpose);
        EXPECT_EQ(hops.back().targeting.targetNote, c.note) << c.cents;
    }
}

TEST(TargetingOnVoice, TransposedVoiceShiftsByTheTranspositionWhileVoicedOnly)
{
    EngineConfig config;
    config.noteMask = cMajor;
    config.transposeCents = 1200.0;
    HopDriver driver(config);
    const auto voiced = driver.run(heldVowel(6000, 0.5));

    const auto& held = voiced.back().targeting;
    ASSERT_TRUE(voiced.back().voiced);
    EXPECT_EQ(held.targetNote, 72);
    EXPECT_EQ(held.targetPitch, 6000.0);
    EXPECT_EQ(held.appliedTranspose, 1200.0);
    EXPECT_NEAR(held.correction, 0.0, 2.0);
    EXPECT_NEAR(held.ratio, 2.0, 0.003);
    EXPECT_DOUBLE_EQ(held.ratio, std::exp2((1200.0 + held.correction) / 1200.0));

    const auto quiet = driver.run(silence(0.1));
    const size_t first = firstHop(quiet, 0, [](const Hop& h) { return ! h.voiced; });
    ASSERT_LT(first, quiet.size());
    const auto& dropped = quiet[first].targeting;
    EXPECT_EQ(dropped.appliedTranspose, 0.0);
    EXPECT_DOUBLE_EQ(dropped.ratio, std::exp2(dropped.correction / 1200.0));
    EXPECT_EQ(dropped.targetPitch, 6000.0);
}

TEST(TargetingOnVoice, CorrectionFollowsItsTargetWithTheRetuneTime)
{
    struct Case
    {
        double speedMs, humanize;
        bool twoStages;
        double minNoteSeconds, maxNoteSeconds; // the hops looked at
        double perHop;                         // smoothing factor per hop (per stage)
    };
    const Case cases[] = {
        { 40, 0, false, 0.0, 10.0, smoothingPerHop(38.7) },   // 0.01502
        { 40, 1, false, 0.0, 0.12, smoothingPerHop(38.7) },   // humanize has not started yet
        { 40, 1, false, 0.37, 10.0, smoothingPerHop(438.7) }, // held notes loosen by 400 ms
        { 40, 0, true, 0.0, 10.0, 1.0 - std::exp(-hopSize / (38.7 * 1.2 * fs * 0.0005)) },
        { 0, 0, false, 0.0, 10.0, 1.0 },
    };
    for (const auto& c : cases)
    {
        EngineConfig config;
        config.speedMs = c.speedMs;
        config.humanize = c.humanize;
        config.twoStageSmoothing = c.twoStages;
        config.predictionWeight = 0.0; // the correction target is then plain arithmetic on the outputs
        HopDriver driver(config);
        const auto hops = driver.run(heldVowel(5665, 0.8));

        int checked = 0;
        for (size_t i = 1; i < hops.size(); ++i)
        {
            const auto& before = hops[i - 1].targeting;
            const auto& now = hops[i].targeting;
            const double noteSeconds = now.noteTime / fs;
            if (! hops[i].voiced || ! hops[i - 1].voiced || now.targetNote != before.targetNote
                || noteSeconds < c.minNoteSeconds || noteSeconds > c.maxNoteSeconds)
                continue;
            ASSERT_EQ(now.pendingNote, -1);
            const double target = (1.0 - 0.9 * now.glideWeight) * (now.targetPitch - hops[i].detectedPitch);
            if (c.twoStages)
            {
                EXPECT_NEAR(now.correctionStage1, before.correctionStage1 + c.perHop * (target - before.correctionStage1), 1e-9);
                EXPECT_NEAR(now.correction, before.correction + c.perHop * (now.correctionStage1 - before.correction), 1e-9);
            }
            else
            {
                EXPECT_NEAR(now.correction, before.correction + c.perHop * (target - before.correction), 1e-9)
                    << "speed " << c.speedMs << " hop " << i;
                EXPECT_EQ(now.correctionStage1, now.correction);
            }
            ++checked;
        }
        EXPECT_GT(checked, 10) << "speed " << c.speedMs << " humanize " << c.humanize;
    }
}

TEST(TargetingOnVoice, LeewayLeavesVoicesOutsideItsBandUncorrected)
{
    struct Case
    {
        double leeway, correction;
    };
    // A voice 35 cents flat at speed 0: inside the 54.8-cent band of leeway 0.5, outside the
    // 5..10-cent band of leeway 1.
    const Case cases[] = { { 0.0, 35.0 }, { 0.5, 35.0 }, { 1.0, 0.0 } };
    for (const auto& c : cases)
    {
        EngineConfig config;
        config.speedMs = 0.0;
        config.leeway = c.leeway;
        HopDriver driver(config);
        const auto hops = driver.run(heldVowel(5665, 0.5));
        EXPECT_NEAR(hops.back().targeting.correction, c.correction, 2.0) << "leeway " << c.leeway;
    }
}

TEST(TargetingOnVoice, NearerNoteWaitsOutTheDwellWhileTheCorrectionEasesOff)
{
    // Target 60 held, the voice moves to 6140: 61 is 100 cents nearer, more than the 20-cent
    // hysteresis, and not more than 400 cents from the target.
    HopDriver driver;
    const auto hops = driver.run(steppedVowel(6000, 6140, 0.4, 0.7));

    const size_t start = firstHop(hops, 0, [](const Hop& h) { return h.targeting.pendingNote == 61; });
    ASSERT_LT(start + 21, hops.size());
    ASSERT_GT(start, 0u);
    EXPECT_EQ(hops[start - 1].targeting.targetNote, 60);

    // Waiting on hops 1..21 of the candidate, the correction target weighted by 0: the correction
    // decays by the speed's smoothing factor each hop.
    const double keep = 1.0 - smoothingPerHop(20.0);
    for (size_t i = start; i < start + 21; ++i)
    {
        const auto& t = hops[i].targeting;
        EXPECT_EQ(t.targetNote, 60) << "hop " << i - start + 1;
        EXPECT_EQ(t.pendingNote, 61);
        EXPECT_EQ(t.pendingTime, (double) (i - start + 1) * hopSize);
        EXPECT_NEAR(t.correction, keep * hops[i - 1].targeting.correction, 1e-9);
    }

    // The 22nd hop switches: 22 x 31 = 682 >= 661.5 samples.
    const auto& switched = hops[start + 21].targeting;
    EXPECT_EQ(switched.targetNote, 61);
    EXPECT_EQ(switched.pendingNote, -1);
    EXPECT_EQ(switched.pendingTime, 0.0);
    EXPECT_EQ(switched.noteTime, hopSize);
    EXPECT_EQ(hops.back().targeting.targetNote, 61);
}

TEST(TargetingOnVoice, TargetSwitchesAtOnceBeyond400CentsAndOtherwiseAfterTheDwell)
{
    struct Case
    {
        double toCents;
        bool far;
    };
    const Case cases[] = { { 6520, true }, { 5440, true }, { 6230, false }, { 5770, false } };
    for (const auto& c : cases)
    {
        HopDriver driver;
        const auto hops = driver.run(steppedVowel(6000, c.toCents, 0.3, 0.6));
        EXPECT_EQ(hops.back().targeting.targetNote, nearestAllowedNote(c.toCents, 0x0FFF)) << c.toCents;

        // Every change of an existing target is either a voice beyond 400 cents of it, switched on
        // that very hop, or a candidate that has waited its 22nd hop.
        int farSwitches = 0, dwellSwitches = 0;
        for (size_t i = 1; i < hops.size(); ++i)
        {
            const auto& before = hops[i - 1].targeting;
            const auto& now = hops[i].targeting;
            if (! hops[i].voiced || before.targetNote < 0)
                continue;
            const bool far = std::abs(hops[i].detectedPitch - 100.0 * before.targetNote) > 400.0;
            if (far)
            {
                EXPECT_EQ(now.targetNote, nearestAllowedNote(hops[i].detectedPitch, 0x0FFF)) << c.toCents << " hop " << i;
                ++farSwitches;
            }
            else if (now.targetNote != before.targetNote)
            {
                EXPECT_EQ(before.pendingNote, now.targetNote) << c.toCents << " hop " << i;
                EXPECT_EQ(before.pendingTime, 21.0 * hopSize) << c.toCents << " hop " << i;
                ++dwellSwitches;
            }
        }
        EXPECT_EQ(farSwitches > 0, c.far) << c.toCents;
        EXPECT_EQ(dwellSwitches > 0, ! c.far) << c.toCents;
    }
}

TEST(TargetingOnVoice, MaskChangeThatDropsTheTargetSwitchesAtOnce)
{
    HopDriver driver;
    const auto held = driver.run(heldVowel(6010, 0.3));
    ASSERT_EQ(held.back().targeting.targetNote, 60);

    driver.engine.config.noteMask = cMajor & ~1u; // C major without C: B is 110 cents away, D 190
    const auto hops = driver.run(heldVowel(6010, 0.1));
    ASSERT_TRUE(hops.front().voiced);
    EXPECT_EQ(hops.front().targeting.targetNote, 59);
    EXPECT_EQ(hops.front().targeting.targetPitch, 5900.0);
    EXPECT_EQ(hops.front().targeting.noteTime, hopSize);
    EXPECT_EQ(hops.back().targeting.targetNote, 59);
}

TEST(TargetingOnVoice, NoAllowedNoteKeepsTargetAndCorrection)
{
    EngineConfig config;
    config.transposeCents = 300.0;
    HopDriver driver(config);
    const auto held = driver.run(heldVowel(5665, 0.4));
    const auto before = held.back().targeting;
    ASSERT_EQ(before.targetNote, 60);

    driver.engine.config.noteMask = 0;
    for (const auto& h : driver.run(heldVowel(5665, 0.1)))
    {
        ASSERT_TRUE(h.voiced);
        EXPECT_EQ(h.targeting.targetNote, before.targetNote);
        EXPECT_EQ(h.targeting.targetPitch, before.targetPitch);
        EXPECT_EQ(h.targeting.correction, before.correction);
        EXPECT_EQ(h.targeting.noteTime, before.noteTime);
        EXPECT_EQ(h.targeting.appliedTranspose, 300.0);
        EXPECT_DOUBLE_EQ(h.targeting.ratio, std::exp2((300.0 + before.correction) / 1200.0));
    }
}

TEST(TargetingOnVoice, SilenceHoldsThenDecaysTheCorrectionAndForgetsTheTarget)
{
    EngineConfig config;
    config.speedMs = 0.0;
    HopDriver driver(config);
    const auto sung = driver.run(heldVowel(5665, 0.5));
    ASSERT_NEAR(sung.back().targeting.correction, 35.0, 2.0);
    const auto quiet = driver.run(silence(0.3));

    // The voice's tail may stay voiced for a few hops; count from the last voiced one.
    size_t last = 0;
    for (size_t i = 0; i < quiet.size(); ++i)
        if (quiet[i].voiced)
            last = i + 1;
    ASSERT_LT(last, 20u);
    const TargetingState voicedEnd = last > 0 ? quiet[last - 1].targeting : sung.back().targeting;
    ASSERT_GT(std::abs(voicedEnd.correction), 5.0); // something to decay

    const double decay = 0.97684; // 30 ms time constant per 31-sample hop
    for (size_t k = 1; last + k - 1 < quiet.size() && k <= 300; ++k)
    {
        const auto& t = quiet[last + k - 1].targeting;
        const auto& previous = (k == 1 ? voicedEnd : quiet[last + k - 2].targeting);
        EXPECT_EQ(t.unvoicedTime, (int) k * hopSize);
        EXPECT_EQ(t.voicedHops, 0);
        EXPECT_EQ(t.glideWeight, 0.0);
        EXPECT_EQ(t.targetPitch, voicedEnd.targetPitch);
        if (k <= 56)
            EXPECT_EQ(t.correction, voicedEnd.correction) << "unvoiced hop " << k;
        else
            EXPECT_NEAR(t.correction, decay * previous.correction, 1e-5 * std::abs(previous.correction)) << "unvoiced hop " << k;
        EXPECT_EQ(t.correctionStage1, k <= 56 ? voicedEnd.correctionStage1 : t.correction);
        EXPECT_EQ(t.targetNote, k < 285 ? voicedEnd.targetNote : -1) << "unvoiced hop " << k;
    }
    ASSERT_GE(quiet.size(), last + 285);

    // Once forgotten, the next note is taken at once, even one a dwell would have held back.
    const auto next = driver.run(heldVowel(5840, 0.2));
    const size_t first = firstHop(next, 0, [](const Hop& h) { return h.voiced; });
    ASSERT_LT(first, next.size());
    EXPECT_EQ(next[first].targeting.targetNote, 58);
    EXPECT_EQ(next[first].targeting.noteTime, hopSize);
}

TEST(TargetingOnVoice, GlideWeightFollowsTheSlopeAboveTheSpeedsThreshold)
{
    struct Case
    {
        double speedMs, glideWeight;
    };
    // A glide of 5.75 cents/ms: 3.5 cents/ms over the threshold at speed 0 ((5.75 - 3.5) / 4.5),
    // 1.5 from 20 ms on.
    const Case cases[] = { { 0, 0.5 }, { 10, (5.75 - 2.5) / 4.5 }, { 20, (5.75 - 1.5) / 4.5 } };
    for (const auto& c : cases)
    {
        EngineConfig config;
        config.speedMs = c.speedMs;
        config.predictionWeight = 0.0;
        HopDriver driver(config);
        // 130 Hz, then 1150 cents up over 0.2 s.
        const double from = 130.0, to = from * std::exp2(1150.0 / 1200.0);
        const auto hops = driver.run(contourSine(testsignals::glide(from, to, 0.2, 0.2), 0.5));

        int checked = 0;
        for (const auto& h : hops)
        {
            const double seconds = (double) (&h - hops.data() + 1) * hopSize / fs;
            if (seconds < 0.25 || seconds > 0.39)
                continue;
            ASSERT_TRUE(h.voiced);
            const auto& t = h.targeting;
            EXPECT_NEAR(t.pitchSlope, 5.75, 0.3) << "speed " << c.speedMs << " at " << seconds;
            EXPECT_NEAR(t.glideWeight, c.glideWeight, 0.05) << "speed " << c.speedMs << " at " << seconds;
            // The correction target keeps 1 - 0.9 x glideWeight of the error, none while a switch
            // waits (the stability is 0 in a glide, so every nearer note is a candidate).
            if (c.speedMs == 0.0)
            {
                const double pending = t.pendingNote >= 0 ? 0.0 : 1.0;
                EXPECT_NEAR(t.correction, pending * (1.0 - 0.9 * t.glideWeight) * (t.targetPitch - h.detectedPitch), 1e-9);
            }
            ++checked;
        }
        EXPECT_GT(checked, 120);
    }
}

TEST(TargetingOnVoice, OctaveJumpCountsAsASmallStepInTheSlope)
{
    // 130 Hz with its octave; the fundamental fades out, so the detector, after holding the jump for
    // 15 ms, reports the octave above within one voiced run. Folded by octaves the slope sees next to
    // nothing; unfolded, 1200 cents in 10 ms.
    std::vector<float> signal((size_t) (0.6 * fs));
    for (size_t n = 0; n < signal.size(); ++n)
    {
        const double t = (double) n / fs;
        const double fundamental = std::clamp(1.0 - (t - 0.2) / 0.2, 0.0, 1.0);
        signal[n] = (float) (0.4 * fundamental * std::sin(6.283185307179586 * 130.0 * t)
                             + 0.3 * std::sin(6.283185307179586 * 260.0 * t + 0.5));
    }

    struct Case
    {
        bool octaveWrap;
        double minSlope, maxSlope;
    };
    const Case cases[] = { { true, 0.0, 1.5 }, { false, 100.0, 1e9 } };
    for (const auto& c : cases)
    {
        EngineConfig config;
        config.octaveWrap = c.octaveWrap;
        HopDriver driver(config);
        const auto hops = driver.run(signal);

        const size_t jump = firstHop(hops, 1, [](const Hop& h) { return h.voiced && h.detectedPitch > 5500.0; });
        ASSERT_LT(jump, hops.size());
        ASSERT_GT(hops[jump].targeting.voicedHops, 15) << "the jump must fall inside one voiced run";
        EXPECT_LT(hops[jump - 1].detectedPitch, 5000.0);
        EXPECT_GE(hops[jump].targeting.pitchSlope, c.minSlope) << "wrap " << c.octaveWrap;
        EXPECT_LE(hops[jump].targeting.pitchSlope, c.maxSlope) << "wrap " << c.octaveWrap;
    }
}
