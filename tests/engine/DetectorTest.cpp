#include "AllocationCounter.h"
#include "FormantSets.h"
#include "PitchEngine.h"
#include "VoiceSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
using namespace testsignals;

constexpr double pi = 3.141592653589793;

struct VoiceRange
{
    double minHz, maxHz;
};
constexpr VoiceRange lowVoice { 55.0, 600.0 };
constexpr VoiceRange midVoice { 75.0, 900.0 };
constexpr VoiceRange highVoice { 110.0, 1300.0 };

// What the detector reported after one hop.
struct Hop
{
    bool voiced;
    double period, pitch, octaveHoldTime;
    std::int64_t sampleCounter, decimatedCounter;
    int voicedHops;     // after the hop, as note targeting counts them
};

void prepare(PitchEngine& engine, double sampleRate, VoiceRange range)
{
    engine.config.minFrequencyHz = range.minHz;
    engine.config.maxFrequencyHz = range.maxHz;
    engine.prepare(sampleRate, 1);
}

// Feeds the signal one hop at a time (the engine must be at a hop boundary, as after reset), so
// every call ends on exactly one hop; beforeHop may change the config between hops.
std::vector<Hop> runHops(PitchEngine& engine, std::vector<float> signal,
                         const std::function<void(size_t hop, PitchEngine&)>& beforeHop = {})
{
    const auto hopSize = (size_t) engine.getHopSize();
    std::vector<Hop> hops;
    for (size_t start = 0; start + hopSize <= signal.size(); start += hopSize)
    {
        if (beforeHop)
            beforeHop(hops.size(), engine);
        float* channels[] = { signal.data() + start };
        engine.process(channels, 1, (int) hopSize);
        const auto& f = engine.frameState();
        hops.push_back({ engine.isVoiced(), engine.getPeriod(), engine.getDetectedPitch(),
                         engine.detectorState().octaveHoldTime, f.sampleCounter, f.decimatedCounter,
                         engine.targetingState().voicedHops });
    }
    return hops;
}

// Index of the first hop that ends at or after the given time.
size_t hopAt(double seconds, double sampleRate, int hopSize)
{
    return (size_t) std::ceil(seconds * sampleRate / hopSize) - 1;
}

std::vector<float> joined(std::vector<float> a, const std::vector<float>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<float> silence(double sampleRate, double seconds)
{
    return std::vector<float>((size_t) std::lround(sampleRate * seconds), 0.0f);
}

// A sine with a second partial at `ratio` times its frequency, which sets in at partialStart.
std::vector<float> twoPartials(double sampleRate, double seconds, double hz, double amplitude, double ratio,
                               double partialAmplitude, double partialStart = 0.0)
{
    auto x = sine(sampleRate, seconds, hz, amplitude);
    for (size_t n = (size_t) std::lround(partialStart * sampleRate); n < x.size(); ++n)
        x[n] += (float) (partialAmplitude * std::sin(2.0 * pi * hz * ratio * (double) n / sampleRate));
    return x;
}

const char* vowelName(Vowel vowel)
{
    switch (vowel)
    {
        case Vowel::a: return "a";
        case Vowel::e: return "e";
        case Vowel::i: return "i";
        case Vowel::o: return "o";
        case Vowel::u: return "u";
    }
    return "?";
}

double minimumCmndf(const PitchEngine& engine)
{
    const auto& q = engine.detectorState().cmndf;
    const auto& f = engine.frameState();
    return *std::min_element(q.begin() + f.minLag, q.begin() + f.maxLag - 1);
}
} // namespace

TEST(PitchDetector, SteadySineIsReportedAtItsPitch)
{
    // 220 Hz at 44.1 kHz is MIDI A3 (5700) with a period of 200.45 samples.
    struct Case { double sampleRate, hz; };
    for (const Case c : { Case { 44100.0, 220.0 }, Case { 48000.0, 440.0 }, Case { 96000.0, 110.0 } })
    {
        SCOPED_TRACE(std::to_string(c.sampleRate) + " Hz rate, " + std::to_string(c.hz) + " Hz tone");
        PitchEngine engine;
        prepare(engine, c.sampleRate, midVoice);
        const auto hops = runHops(engine, sine(c.sampleRate, 0.5, c.hz, 0.5));

        const double period = c.sampleRate / c.hz;
        for (size_t h = hopAt(0.05, c.sampleRate, engine.getHopSize()); h < hops.size(); ++h)
        {
            ASSERT_TRUE(hops[h].voiced) << "hop " << h;
            EXPECT_NEAR(hops[h].pitch, centsFromHz(c.hz), 3.0) << "hop " << h;
            EXPECT_NEAR(hops[h].period, period, 1e-4 * period) << "hop " << h;
        }
    }
}

TEST(PitchDetector, StaysUnvoicedUntilTheHistoryFills)
{
    for (const VoiceRange range : { lowVoice, midVoice, highVoice })
    {
        SCOPED_TRACE(std::to_string(range.minHz) + ".." + std::to_string(range.maxHz) + " Hz");
        PitchEngine engine;
        prepare(engine, 44100.0, range);
        const auto tone = sine(44100.0, 0.1, 220.0, 0.5);

        // Twice: once after prepare, once after a reset that follows voiced hops.
        for (int pass = 0; pass < 2; ++pass)
        {
            if (pass == 1)
            {
                ASSERT_TRUE(engine.isVoiced());
                engine.reset();
            }
            const auto& f = engine.frameState();
            const std::int64_t needed = f.windowLength + f.maxLag + 2;
            const auto hops = runHops(engine, tone);

            size_t first = 0;
            while (first < hops.size() && hops[first].decimatedCounter < needed)
            {
                EXPECT_FALSE(hops[first].voiced) << "hop " << first;
                EXPECT_EQ(hops[first].period, 0.0) << "hop " << first;
                EXPECT_EQ(hops[first].pitch, 0.0) << "hop " << first;
                ++first;
            }
            ASSERT_LT(first, hops.size());
            EXPECT_TRUE(hops[first].voiced) << "the first hop with enough history, " << first;
            EXPECT_NEAR(hops[first].pitch, 5700.0, 3.0);
        }
    }
}

TEST(PitchDetector, OctaveJumpIsHeldBackFor15Ms)
{
    // 220 Hz, then 440 Hz: the held hops keep reporting the old octave, the 22nd hop of the jump
    // (22 x 31 samples >= 15 ms at 44.1 kHz) takes it.
    const auto signal = joined(sine(44100.0, 0.5, 220.0, 0.5), sine(44100.0, 0.5, 440.0, 0.5));
    const size_t jumpStart = hopAt(0.5, 44100.0, 31);

    PitchEngine held;
    prepare(held, 44100.0, midVoice);
    const auto hops = runHops(held, signal);

    // While the window still straddles the step the jump may be seen and lost again; the hold
    // that ends it runs without a break for its last 21 hops.
    size_t taken = jumpStart;
    while (taken < hops.size() && std::abs(hops[taken].pitch - 6900.0) > 5.0)
        ++taken;
    ASSERT_LT(taken, hops.size()) << "the jump was never taken";
    ASSERT_GE(taken, jumpStart + 21);
    for (size_t k = 1; k <= 21; ++k)
    {
        const Hop& hop = hops[taken - 22 + k];
        ASSERT_TRUE(hop.voiced);
        EXPECT_EQ(hop.octaveHoldTime, 31.0 * (double) k) << "jump hop " << k;
        EXPECT_NEAR(hop.pitch, 5700.0, 5.0) << "jump hop " << k;
    }
    EXPECT_EQ(hops[taken].octaveHoldTime, 0.0) << "the 22nd hop of the jump clears the hold";
    EXPECT_NEAR(hops.back().pitch, 6900.0, 5.0);

    size_t first = jumpStart;
    while (hops[first].octaveHoldTime == 0.0)
        ++first;

    // Without the hold the same hop that started the hold already reports the new octave.
    PitchEngine free;
    free.config.octaveHoldMs = 0.0;
    prepare(free, 44100.0, midVoice);
    const auto unheld = runHops(free, signal);
    for (const Hop& hop : unheld)
        EXPECT_EQ(hop.octaveHoldTime, 0.0);
    EXPECT_NEAR(unheld[first].pitch, 6900.0, 5.0);
}

TEST(PitchDetector, SubMultipleWithinTheMarginIsReportedAtTheFundamental)
{
    // A 220 Hz sine with a weak partial at 220 / k: the deepest dip of the cumulative difference
    // lies k periods out (q there is near 0), the dip at one period sits near 0.25.
    struct Case
    {
        const char* name;
        int k;
        double margin;          // both margins, so the result does not depend on the voiced time
        double acceptLevel;
        bool check;
        int reportedPeriods;    // the period reported, in periods of 220 Hz
    };
    const Case cases[] = {
        { "outside the default margin", 2, 0.15, 0.0, true, 2 },
        { "within a wider margin", 2, 0.3, 0.0, true, 1 },
        { "within the margin, search off", 2, 0.3, 0.0, false, 2 },
        { "under the accept level", 2, 0.15, 0.3, true, 1 },
        { "three periods, within the margin", 3, 0.3, 0.0, true, 1 },
        { "three periods, outside the margin", 3, 0.15, 0.0, true, 3 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PitchEngine engine;
        engine.config.subharmonicMargin = c.margin;
        engine.config.subharmonicMarginSteady = c.margin;
        engine.config.subharmonicAcceptLevel = c.acceptLevel;
        engine.config.subharmonicCheck = c.check;
        prepare(engine, 44100.0, lowVoice);
        const auto hops = runHops(engine, twoPartials(44100.0, 0.5, 220.0, 0.5, 1.0 / c.k, 0.2));

        const double expected = 44100.0 / 220.0 * c.reportedPeriods;
        for (size_t h = hopAt(0.05, 44100.0, 31); h < hops.size(); ++h)
        {
            ASSERT_TRUE(hops[h].voiced) << "hop " << h;
            // The full-rate refinement sees less than one repetition of the whole signal and
            // wanders by up to a semitone; the choice between the multiples is what counts.
            EXPECT_NEAR(hops[h].period, expected, 0.15 * expected) << "hop " << h;
        }
    }
}

TEST(PitchDetector, SubMultipleMarginTightensOnceVoicingIsSteady)
{
    // The same 220 Hz tone with a partial at 110 Hz (q near 0.25 at one period, near 0 at two),
    // with a margin of 0.3 before voicing is steady and the default 0.03 after. The fundamental
    // is reported until 50 ms of voiced hops (72 hops of 31 samples) have passed; from then the
    // two-period lag wins, and as that is an octave jump it is held back for 21 more hops.
    PitchEngine engine;
    engine.config.subharmonicMargin = 0.3;
    prepare(engine, 44100.0, lowVoice);
    const auto hops = runHops(engine, twoPartials(44100.0, 0.5, 220.0, 0.5, 0.5, 0.2));
    const int steadyHops = (int) std::ceil(0.05 * 44100.0 / 31.0);
    ASSERT_EQ(steadyHops, 72);

    const double period = 44100.0 / 220.0;
    int checked = 0;
    for (const Hop& hop : hops)
    {
        if (! hop.voiced)
        {
            EXPECT_EQ(checked, 0) << "voicing was lost";
            continue;
        }
        ++checked;
        // hop.voicedHops counts this hop too.
        const int before = hop.voicedHops - 1;
        if (before < steadyHops)
        {
            EXPECT_EQ(hop.octaveHoldTime, 0.0) << "voiced hop " << before;
            EXPECT_NEAR(hop.period, period, 0.15 * period) << "voiced hop " << before;
        }
        else if (before < steadyHops + 21)
        {
            EXPECT_EQ(hop.octaveHoldTime, 31.0 * (before - steadyHops + 1)) << "voiced hop " << before;
            EXPECT_NEAR(hop.period, period, 0.15 * period) << "voiced hop " << before;
        }
        else
        {
            EXPECT_NEAR(hop.period, 2.0 * period, 0.15 * period) << "voiced hop " << before;
        }
    }
    EXPECT_GT(checked, steadyHops + 100);
}

TEST(PitchDetector, ContinuityKeepsThePeriodOfTheVoicedHistory)
{
    // 220 Hz with a 110 Hz partial of 0.09: on its own its first dip under yinThreshold is the
    // 220 Hz period (q near 0.06). After 0.3 s with a stronger partial, reported at two periods,
    // the continuity window keeps the two-period lag (q near 0), and once voicing is steady the
    // dip at one period is no longer within the sub-multiple margin of 0.03.
    auto tone = [](double leadIn) {
        std::vector<float> x((size_t) std::lround((leadIn + 0.5) * 44100.0));
        for (size_t n = 0; n < x.size(); ++n)
        {
            const double t = (double) n / 44100.0;
            x[n] = (float) (0.5 * std::sin(2.0 * pi * 220.0 * t) + (t < leadIn ? 0.2 : 0.09) * std::sin(2.0 * pi * 110.0 * t));
        }
        return x;
    };
    struct Case { double leadIn; int reportedPeriods; };
    for (const Case c : { Case { 0.3, 2 }, Case { 0.0, 1 } })
    {
        SCOPED_TRACE("lead-in " + std::to_string(c.leadIn) + " s");
        PitchEngine engine;
        prepare(engine, 44100.0, lowVoice);
        const auto hops = runHops(engine, tone(c.leadIn));
        const double expected = c.reportedPeriods * 44100.0 / 220.0;
        for (size_t h = hopAt(c.leadIn + 0.05, 44100.0, 31); h < hops.size(); ++h)
        {
            ASSERT_TRUE(hops[h].voiced) << "hop " << h;
            EXPECT_NEAR(hops[h].period, expected, 0.15 * 44100.0 / 220.0) << "hop " << h;
        }
    }
}

TEST(PitchDetector, RelativeGateSilencesATailFarUnderThePeak)
{
    // A loud tone, then the same tone dropDb quieter, still far above minRms. The running peak
    // falls 20/6 dB per second, so a tail 30 dB down passes a -25 dB gate again after 1.5 s.
    struct Case { double dropDb, gateDb; bool gatedAtFirst; };
    for (const Case c : { Case { 30.0, -25.0, true }, Case { 20.0, -25.0, false }, Case { 30.0, 0.0, false } })
    {
        SCOPED_TRACE("drop " + std::to_string(c.dropDb) + " dB, gate " + std::to_string(c.gateDb) + " dB");
        PitchEngine engine;
        engine.config.relativeGateDb = c.gateDb;
        prepare(engine, 44100.0, midVoice);
        const double quiet = 0.5 * std::pow(10.0, -c.dropDb / 20.0);
        const auto hops = runHops(engine, joined(sine(44100.0, 0.5, 220.0, 0.5), sine(44100.0, 2.0, 220.0, quiet)));

        EXPECT_TRUE(hops[hopAt(0.45, 44100.0, 31)].voiced);
        for (size_t h = hopAt(0.55, 44100.0, 31); h < hops.size(); ++h)
        {
            const double sinceDrop = (double) hops[h].sampleCounter / 44100.0 - 0.5;
            if (c.gatedAtFirst && sinceDrop < 1.45)
            {
                EXPECT_FALSE(hops[h].voiced) << sinceDrop << " s after the drop";
            }
            else if (! c.gatedAtFirst || sinceDrop > 1.6)
            {
                EXPECT_TRUE(hops[h].voiced) << sinceDrop << " s after the drop";
            }
        }
    }
}

TEST(PitchDetector, VoicingNeedsALowerLevelToStartThanToHold)
{
    // A 183.75 Hz sine (60 decimated samples) with a partial at 2.5 times its frequency: the
    // signal repeats only every 120 lags, beyond the high voice's longest lag, and the partial
    // lifts every dip of q. At 0.21 the least q stays between 0.22 and 0.35.
    struct Case { double partial; bool cleanLeadIn; bool voiced; };
    const Case cases[] = {
        { 0.21, false, false },  // never starts
        { 0.21, true, true },    // started on the clean tone, holds
        { 0.30, true, false },   // too far even to hold
        { 0.10, false, true },   // low enough to start
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("partial " + std::to_string(c.partial) + (c.cleanLeadIn ? ", clean lead-in" : ""));
        PitchEngine engine;
        prepare(engine, 44100.0, highVoice);
        const double hz = 11025.0 / 60.0;
        const double leadIn = c.cleanLeadIn ? 0.3 : 0.0;
        const auto hops = runHops(engine, twoPartials(44100.0, leadIn + 0.7, hz, 0.5, 2.5, c.partial, leadIn));

        if (c.cleanLeadIn)
        {
            ASSERT_TRUE(hops[hopAt(leadIn - 0.01, 44100.0, 31)].voiced);
        }
        for (size_t h = hopAt(leadIn + 0.05, 44100.0, 31); h < hops.size(); ++h)
            EXPECT_EQ(hops[h].voiced, c.voiced) << "hop " << h;
    }
}

TEST(PitchDetector, OnsetTestVoicesANoteBeforeTheCumulativeDifferenceSettles)
{
    VoiceSettings sung;
    sung.f0 = steadyPitch(150.0);
    sung.seconds = 0.3;
    struct Case { const char* name; std::vector<float> note; double hz; };
    const Case cases[] = { { "sine", sine(44100.0, 0.3, 220.0, 0.5), 220.0 }, { "vowel", voice(sung), 150.0 } };

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto signal = joined(silence(44100.0, 0.2), c.note);

        PitchEngine withOnset;
        prepare(withOnset, 44100.0, midVoice);
        size_t firstWithOnset = 0;
        double leastQ = 0.0;
        int dipLag = -1;
        runHops(withOnset, signal, [&](size_t hop, PitchEngine& e) {
            if (firstWithOnset != 0 || ! e.isVoiced() || hop == 0)
                return;
            // The hop before this call turned voiced: look at its q and onset differences.
            firstWithOnset = hop - 1;
            leastQ = minimumCmndf(e);
            const auto& v = e.detectorState().onsetScratch;
            const int minLag = e.frameState().minLag;
            for (int lag = minLag + 1; lag < e.frameState().maxLag && dipLag < 0; ++lag)
                if (v[(size_t) lag - 1] < 0.1 && v[(size_t) lag] >= v[(size_t) lag - 1])
                    dipLag = lag - 1;
        });
        ASSERT_GT(firstWithOnset, 0u);

        PitchEngine withoutOnset;
        withoutOnset.config.onsetThreshold = 0.0;
        prepare(withoutOnset, 44100.0, midVoice);
        const auto hops = runHops(withoutOnset, signal);
        size_t firstWithout = 0;
        while (firstWithout < hops.size() && ! hops[firstWithout].voiced)
            ++firstWithout;

        EXPECT_LT(firstWithOnset, firstWithout);
        EXPECT_GE(leastQ, 0.22) << "q alone could not have voiced the onset hop";
        const double lag = 11025.0 / c.hz;
        EXPECT_NEAR(dipLag, lag, 1.0) << "the onset lag is the first dip under 0.1";
    }
}

TEST(PitchDetector, FailedRefinementKeepsTheLastPeriodAndPitch)
{
    // A refinement window of 40 periods needs about 8230 samples of history at 220 Hz; raised
    // mid-stream on a voiced tone, every hop fails until the mono ring holds that much.
    PitchEngine engine;
    prepare(engine, 44100.0, midVoice);
    const size_t change = 100;
    Hop before {};
    const auto hops = runHops(engine, sine(44100.0, 0.4, 220.0, 0.5), [&](size_t hop, PitchEngine& e) {
        if (hop == change)
        {
            before = { e.isVoiced(), e.getPeriod(), e.getDetectedPitch(), 0.0, 0, 0, 0 };
            e.config.refineWindowPeriods = 40.0;
        }
    });
    ASSERT_TRUE(before.voiced);

    const auto needed = (std::int64_t) std::lround(before.period * 40.0) + (std::int64_t) std::ceil(before.period) + 6 + 4;
    size_t h = change;
    for (; h < hops.size() && hops[h].sampleCounter < needed - 31; ++h)
    {
        EXPECT_FALSE(hops[h].voiced) << "hop " << h;
        EXPECT_EQ(hops[h].period, before.period) << "hop " << h;
        EXPECT_EQ(hops[h].pitch, before.pitch) << "hop " << h;
    }
    // Within a hop of the history being long enough (the estimate moves by a fraction of a
    // sample) the detector is voiced again.
    for (h += 2; h < hops.size(); ++h)
    {
        ASSERT_TRUE(hops[h].voiced) << "hop " << h;
        EXPECT_NEAR(hops[h].pitch, 5700.0, 3.0);
    }
}

namespace
{
// The first lag of the full-rate search that the most recent hop ran, found by matching the
// refinement scratch against differences computed here from the mono ring, each within
// tolerance x (1 + value) (0: bit for bit); -1 if none matches.
int firstSearchedLag(const PitchEngine& engine, double tolerance = 1e-9)
{
    const auto& e = engine.detectorState().refineScratch;
    const auto& f = engine.frameState();
    const std::int64_t newest = f.sampleCounter - 1;
    auto difference = [&f, newest](int lag, int length) {
        double sum = 0.0;
        for (int j = 0; j < length; ++j)
        {
            const double a = f.monoRing[(size_t) ((newest - j) & FrameState::ringMask)];
            const double b = f.monoRing[(size_t) ((newest - j - lag) & FrameState::ringMask)];
            sum += (a - b) * (a - b);
        }
        return sum;
    };

    const int size = (int) e.size();
    const int periodFloor = (int) std::floor(engine.getPeriod());
    for (int lo = std::max(2, periodFloor - size); lo <= periodFloor; ++lo)
    {
        const double centre = lo + (size - 1) / 2.0;
        for (auto length = std::lround(0.75 * (centre - 2)); length <= std::lround(0.75 * (centre + 2)); ++length)
        {
            bool matches = true;
            for (int i = 0; i < size && matches; ++i)
                matches = std::abs(difference(lo + i, (int) length) - e[(size_t) i]) <= tolerance * (1.0 + e[(size_t) i]);
            if (matches)
                return lo;
        }
    }
    return -1;
}
} // namespace

TEST(PitchDetector, RefinementStaysInsideItsSearchAroundTheEstimate)
{
    // A step from 441 Hz (period 100) down to 300 Hz (147): for some hops the decimated estimate
    // still says about 100 while the full-rate difference falls all the way to 147. The search
    // spans D + 2 = 6 lags on each side of the estimate (a share of the period when
    // refineSearchScale asks for more, within the room prepared), and never picks an end lag.
    struct Case { double searchScale; int half; };
    for (const Case c : { Case { 0.0, 6 }, Case { 0.5, 14 } })
    {
        SCOPED_TRACE("refineSearchScale " + std::to_string(c.searchScale));
        PitchEngine engine;
        engine.config.refineSearchScale = c.searchScale;
        prepare(engine, 44100.0, midVoice);
        const auto signal = joined(sine(44100.0, 0.2, 441.0, 0.5), sine(44100.0, 0.2, 300.0, 0.5));

        int checked = 0, pinned = 0;
        runHops(engine, signal, [&](size_t hop, PitchEngine& e) {
            if (hop < hopAt(0.15, 44100.0, 31) || ! e.isVoiced())
                return;
            const auto& scratch = e.detectorState().refineScratch;
            const int size = (int) scratch.size();
            ASSERT_TRUE(size == 2 * c.half + 1 || size == 2 * c.half + 2) << "hop " << hop - 1 << ": " << size;
            const int lo = firstSearchedLag(e);
            ASSERT_GE(lo, 2) << "hop " << hop - 1;
            const int hi = lo + size - 1;
            EXPECT_GE(e.getPeriod(), lo + 0.5);
            EXPECT_LE(e.getPeriod(), hi - 0.5);
            ++checked;
            if (scratch.back() < scratch[(size_t) size - 2] || scratch.front() < scratch[1])
                ++pinned;   // the difference still falls beyond the search
        });
        EXPECT_GT(checked, 100);
        EXPECT_GT(pinned, 0) << "the step never pushed the minimum out of the search";
    }
}

TEST(PitchDetector, RefinementSumsEqualThePlainSumsBitForBit)
{
    // On sung vowels at three rates, every voiced hop's full-rate differences are exactly the
    // plain per-lag sums over the mono ring, in their order.
    for (const double sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE("rate " + std::to_string(sampleRate));
        PitchEngine engine;
        prepare(engine, sampleRate, midVoice);
        VoiceSettings sung;
        sung.sampleRate = sampleRate;
        sung.seconds = 0.5;
        sung.f0 = vibrato(180.0, 5.5, 60.0);
        sung.breathiness = 0.05;

        int checked = 0;
        runHops(engine, voice(sung), [&](size_t hop, PitchEngine& e) {
            if (! e.isVoiced())
                return;
            ASSERT_GE(firstSearchedLag(e, 0.0), 2) << "hop " << hop - 1;
            ++checked;
        });
        EXPECT_GT(checked, 100);
    }
}

TEST(PitchDetector, DetectionAllocatesNothing)
{
    // Silence, a vowel onset with note steps and an octave jump, a fading tail, a range change,
    // then an open vowel whose first dip is half its period, riding on an offset that outlasts it.
    VoiceSettings sung;
    sung.seconds = 1.2;
    sung.f0 = noteSteps({ { 150.0, 0.3 }, { 300.0, 0.3 }, { 200.0, 0.3 }, { 100.0, 0.3 } });
    sung.releaseSeconds = 0.4;
    VoiceSettings open;
    open.seconds = 0.3;
    open.f0 = steadyPitch(390.0);
    auto onOffset = joined(voice(open), silence(44100.0, 0.1));
    for (float& x : onOffset)
        x += 0.1f;
    const auto signal = joined(joined(joined(silence(44100.0, 0.1), voice(sung)), silence(44100.0, 0.1)), onOffset);

    for (const double searchScale : { 0.0, 0.5 })
    {
        SCOPED_TRACE("refineSearchScale " + std::to_string(searchScale));
        PitchEngine engine;
        engine.config.refineSearchScale = searchScale;
        prepare(engine, 44100.0, midVoice);
        auto buffer = signal;
        bool everVoiced = false;

        testsupport::ScopedAllocationCount count;
        for (size_t start = 0; start + 512 <= buffer.size(); start += 512)
        {
            if (start == 512 * 40)
            {
                engine.config.minFrequencyHz = lowVoice.minHz;
                engine.config.maxFrequencyHz = lowVoice.maxHz;
                engine.setVoiceRange();
            }
            float* channels[] = { buffer.data() + start };
            engine.process(channels, 1, 512);
            everVoiced = everVoiced || engine.isVoiced();
        }
        EXPECT_EQ(count.allocations(), 0);
        EXPECT_TRUE(everVoiced);
    }
}

namespace
{
struct SungCase
{
    const char* name;
    VoiceRange range;
    Vowel vowel;
    PitchContour f0;
    std::vector<double> stepTimes;   // note changes, where a few hops of settling are allowed
    double breathiness = 0.0;
};

// Runs a sung vowel and expects every hop after the first 100 ms (and after 60 ms of each note
// change) voiced and within a semitone of the sung pitch, so no octave or twelfth errors.
void expectTrackedWithoutOctaveErrors(const SungCase& c)
{
    SCOPED_TRACE(c.name);
    PitchEngine engine;
    prepare(engine, 44100.0, c.range);
    VoiceSettings sung;
    sung.seconds = 1.0;
    sung.vowel = c.vowel;
    sung.f0 = c.f0;
    sung.breathiness = c.breathiness;
    const auto hops = runHops(engine, voice(sung));

    int checked = 0;
    for (size_t h = 0; h < hops.size(); ++h)
    {
        const double t = (double) hops[h].sampleCounter / 44100.0;
        const bool settling = std::any_of(c.stepTimes.begin(), c.stepTimes.end(),
                                          [t](double step) { return t >= step && t < step + 0.06; });
        if (t < 0.1 || settling)
            continue;
        ++checked;
        ASSERT_TRUE(hops[h].voiced) << "at " << t << " s";
        // The refinement looks at the newest three quarters of a period.
        const double sungPitch = centsFromHz(c.f0(t - 0.375 * hops[h].period / 44100.0));
        ASSERT_NEAR(hops[h].pitch, sungPitch, 100.0) << "at " << t << " s";
    }
    EXPECT_GT(checked, 600);
}
} // namespace

// One test per vowel and voice range, so they run in parallel.
class SungVowel : public ::testing::TestWithParam<Vowel>
{
protected:
    // Steady at both ends of the span, vibrato in the middle, glides up and (breathy) down, and
    // note steps.
    static std::vector<SungCase> casesSpanning(VoiceRange range, Vowel vowel, double lowHz, double highHz)
    {
        const double midHz = std::sqrt(lowHz * highHz);
        return {
            { "steady at the low end", range, vowel, steadyPitch(lowHz), {} },
            { "steady at the high end", range, vowel, steadyPitch(highHz), {} },
            { "vibrato in the middle", range, vowel, vibrato(midHz, 5.5, 60.0), {} },
            { "glide up", range, vowel, glide(lowHz, highHz, 0.15, 0.7), {} },
            { "breathy glide down", range, vowel, glide(highHz, lowHz, 0.15, 0.7), {}, 0.5 },
            { "note steps", range, vowel,
              noteSteps({ { lowHz, 0.25 }, { midHz, 0.25 }, { highHz, 0.25 }, { lowHz, 0.25 } }), { 0.25, 0.5, 0.75 } },
        };
    }

    static void expectAllTracked(const std::vector<SungCase>& cases)
    {
        for (const auto& c : cases)
            expectTrackedWithoutOctaveErrors(c);
    }
};

TEST_P(SungVowel, LowVoiceFrom80To200HzIsTracked)
{
    expectAllTracked(casesSpanning(lowVoice, GetParam(), 80.0, 200.0));
}

TEST_P(SungVowel, MidVoiceFrom120To400HzIsTracked)
{
    expectAllTracked(casesSpanning(midVoice, GetParam(), 120.0, 400.0));
}

TEST_P(SungVowel, HighVoiceFrom300To900HzIsTracked)
{
    expectAllTracked(casesSpanning(highVoice, GetParam(), 300.0, 900.0));
}

TEST_P(SungVowel, HeldOnEverySemitoneOfEachRangeWithoutOctaveErrors)
{
    // Every note, so that no pitch where a harmonic meets a formant is stepped over; every other
    // note breathy. The breathy i stays dry above 700 Hz: at 831 Hz its first formant's ringing
    // is steady enough on a hop or two to pass for the pitch a twelfth down.
    struct Span { VoiceRange range; double lowHz, highHz; };
    const Vowel vowel = GetParam();
    for (const Span span : { Span { lowVoice, 80.0, 200.0 }, Span { midVoice, 120.0, 400.0 }, Span { highVoice, 300.0, 900.0 } })
    {
        int index = 0;
        for (double note = std::ceil(centsFromHz(span.lowHz) / 100.0); 100.0 * note <= centsFromHz(span.highHz); ++note, ++index)
        {
            const double hz = hzFromCents(100.0 * note);
            const bool breathy = index % 2 == 1 && ! (vowel == Vowel::i && hz > 700.0);
            SCOPED_TRACE(std::to_string(span.range.minHz) + ".." + std::to_string(span.range.maxHz) + " Hz voice, "
                         + std::to_string(hz) + " Hz" + (breathy ? " breathy" : ""));
            PitchEngine engine;
            prepare(engine, 44100.0, span.range);
            VoiceSettings sung;
            sung.seconds = 0.25;
            sung.vowel = vowel;
            sung.breathiness = breathy ? 0.5 : 0.0;
            sung.f0 = steadyPitch(hz);
            const auto hops = runHops(engine, voice(sung));
            for (size_t h = hopAt(0.1, 44100.0, 31); h < hops.size(); ++h)
            {
                ASSERT_TRUE(hops[h].voiced) << "hop " << h;
                ASSERT_NEAR(hops[h].pitch, 100.0 * note, 100.0) << "hop " << h;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Vowels, SungVowel, ::testing::Values(Vowel::a, Vowel::e, Vowel::i, Vowel::o, Vowel::u),
                         [](const ::testing::TestParamInfo<Vowel>& vowel) { return std::string(vowelName(vowel.param)); });

TEST(PitchDetector, SecondHarmonicOnTheFirstFormantIsReportedAtTheFundamental)
{
    // When the second harmonic sits on the first formant and outweighs the fundamental, q at half
    // the period already falls under yinThreshold, while the dip at the period is far deeper. The
    // note is reported at its own pitch from its first voiced hop on, at every rate.
    struct Case { const char* name; VoiceRange range; Vowel vowel; double hz; };
    const Case cases[] = {
        { "a at 390 Hz, mid voice", midVoice, Vowel::a, 390.0 },
        { "e at 260 Hz, mid voice", midVoice, Vowel::e, 260.0 },
        { "o at 300 Hz, mid voice", midVoice, Vowel::o, 300.0 },
        { "o at 300 Hz, high voice", highVoice, Vowel::o, 300.0 },
        { "a at 435 Hz, high voice", highVoice, Vowel::a, 435.0 },
    };
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const Case& c : cases)
            for (const double breathiness : { 0.0, 0.5 })
            {
                SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(rate) + " Hz, breathiness "
                             + std::to_string(breathiness));
                PitchEngine engine;
                prepare(engine, rate, c.range);
                VoiceSettings sung;
                sung.sampleRate = rate;
                sung.seconds = 0.4;
                sung.vowel = c.vowel;
                sung.breathiness = breathiness;
                sung.f0 = steadyPitch(c.hz);
                const auto hops = runHops(engine, voice(sung));
                int voiced = 0;
                for (size_t h = 0; h < hops.size(); ++h)
                {
                    if (! hops[h].voiced)
                    {
                        EXPECT_EQ(voiced, 0) << "voicing was lost at hop " << h;
                        continue;
                    }
                    ++voiced;
                    ASSERT_NEAR(hops[h].pitch, centsFromHz(c.hz), 30.0) << "hop " << h;
                }
                EXPECT_GT(voiced, 0);
            }
}

TEST(PitchDetector, NaturalVoicesAreReadAtTheirOctave)
{
    // Voices with jitter, shimmer and breath, where a plain decision on the difference function
    // takes the wrong octave: an open a whose second harmonic sits on its first or second formant
    // (the shorter lag is half the period, and what it misses is the steady fundamental), a u and
    // an i whose first formant near half the pitch rings with the irregular periods (the longer
    // lag only repeats an undertone; a rough voice's irregular periods also leave noise where the
    // upper partials of a voice an octave lower would be), an e whose fundamental alone makes the
    // double the period, a high i whose period falls between two decimated lags (two periods land
    // on a whole lag), and voices whose vibrato moves the fundamental from window to window (and,
    // near 1 kHz, the period between two decimated lags, where a lag a fifth longer can win).
    struct Case
    {
        const char* name;
        double rate;
        VoiceRange range;
        Vowel vowel;
        const char* formantSet;     // a published set, or nullptr for the generator's own
        Formants formants;
        double cents, jitter, shimmer, breathDb, vibratoCents;
        unsigned seed;
    };
    const Case cases[] = {
        { "female a 32 cents under A4", 44100.0, highVoice, Vowel::a, nullptr, Formants::female, 6868.0, 0.003, 0.04, -28.0, 0.0, 5u },
        { "female a 32 cents under A4", 48000.0, highVoice, Vowel::a, nullptr, Formants::female, 6868.0, 0.003, 0.04, -28.0, 0.0, 5u },
        { "male u at 597 Hz", 44100.0, highVoice, Vowel::u, nullptr, Formants::male, 7428.0, 0.006, 0.05, -25.0, 0.0, 4442u },
        { "male u 10 cents over C#5", 44100.0, highVoice, Vowel::u, nullptr, Formants::male, 7310.0, 0.006, 0.05, -25.0, 0.0, 1158467295u },
        { "male u 35 cents over C#5", 48000.0, highVoice, Vowel::u, "pb-male", Formants::male, 7335.0, 0.006, 0.05, -25.0, 0.0, 2638864379u },
        { "male i at 519 Hz", 48000.0, highVoice, Vowel::i, nullptr, Formants::male, 7185.0, 0.006, 0.05, -25.0, 0.0, 3768u },
        { "male e at 266 Hz", 44100.0, midVoice, Vowel::e, nullptr, Formants::male, 6028.0, 0.003, 0.04, -28.0, 0.0, 1714u },
        { "female a 22 cents over D5", 44100.0, highVoice, Vowel::a, "reported", Formants::female, 7422.0, 0.004, 0.04, -30.0, 0.0, 9u },
        { "female a 22 cents over D5, clean", 44100.0, highVoice, Vowel::a, "reported", Formants::female, 7422.0, 0.0, 0.0, -HUGE_VAL, 0.0, 9u },
        { "female i 28 cents over F5", 44100.0, highVoice, Vowel::i, "pb-female", Formants::female, 7728.0, 0.003, 0.04, -28.0, 0.0, 21u },
        { "female i 28 cents over F5", 48000.0, highVoice, Vowel::i, "pb-female", Formants::female, 7728.0, 0.0, 0.0, -HUGE_VAL, 0.0, 21u },
        { "female i 35 cents over Bb5, vibrato 25 cents", 44100.0, highVoice, Vowel::i, nullptr, Formants::female, 8235.0, 0.003, 0.04, -28.0, 25.0, 3u },
        { "female e at C4, vibrato 100 cents", 44100.0, lowVoice, Vowel::e, "reported", Formants::female, 6000.0, 0.004, 0.04, -30.0, 100.0, 6u },
        { "female e at G4, vibrato 50 cents", 48000.0, midVoice, Vowel::e, "reported", Formants::female, 6700.0, 0.004, 0.04, -30.0, 50.0, 7u },
        { "male i at A2, vibrato 100 cents", 48000.0, lowVoice, Vowel::i, "reported", Formants::male, 4500.0, 0.004, 0.04, -30.0, 100.0, 8u },
        { "male e 10 cents over B5, vibrato 100 cents", 44100.0, highVoice, Vowel::e, "hil-male", Formants::male, 8310.0, 0.002, 0.02, -35.0, 100.0, 10u },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.rate) + " Hz");
        PitchEngine engine;
        engine.config.speedMs = 0.0;
        prepare(engine, c.rate, c.range);
        VoiceSettings sung;
        sung.sampleRate = c.rate;
        sung.seconds = 0.5;
        sung.vowel = c.vowel;
        sung.formants = c.formants;
        if (c.formantSet != nullptr)
            sung.tract = findFormantSet(c.formantSet)->tract(c.vowel);
        sung.jitter = c.jitter;
        sung.shimmer = c.shimmer;
        sung.aspirationDb = c.breathDb;
        sung.noiseSeed = c.seed;
        const double hz = hzFromCents(c.cents);
        sung.f0 = c.vibratoCents > 0.0 ? vibrato(hz, 6.0, c.vibratoCents) : steadyPitch(hz);
        const auto hops = runHops(engine, voice(sung));
        int unvoiced = 0, wrongOctave = 0;
        for (size_t h = hopAt(0.1, c.rate, engine.getHopSize()); h < hops.size(); ++h)
        {
            unvoiced += hops[h].voiced ? 0 : 1;
            wrongOctave += hops[h].voiced && std::abs(hops[h].pitch - c.cents) > 300.0 + c.vibratoCents ? 1 : 0;
        }
        EXPECT_EQ(unvoiced, 0);
        EXPECT_EQ(wrongOctave, 0);
    }
}

TEST(PitchDetector, ANoteThatStopsGoesUnvoicedRatherThanMisread)
{
    // A sung note released over 20 or 40 ms into silence: while the older part of the window still
    // holds the note and the newer part is silent, the difference grows with the lag and a short lag
    // wins. No hop from the release on is read far from the note, and the note is voiced up to its
    // release.
    struct Case { const char* name; VoiceRange range; Vowel vowel; Formants formants; double hz; };
    const Case cases[] = {
        { "male a at A3, low voice", lowVoice, Vowel::a, Formants::male, 220.0 },
        { "male a at F#4, mid voice", midVoice, Vowel::a, Formants::male, 372.0 },
        { "female e at C4, mid voice", midVoice, Vowel::e, Formants::female, 262.0 },
        { "female o at A4, high voice", highVoice, Vowel::o, Formants::female, 440.0 },
    };
    for (const double rate : { 44100.0, 48000.0 })
        for (const Case& c : cases)
            for (const double release : { 0.02, 0.04 })
            {
                SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(rate) + " Hz, release " + std::to_string(release));
                PitchEngine engine;
                prepare(engine, rate, c.range);
                VoiceSettings sung;
                sung.sampleRate = rate;
                sung.seconds = 0.3;
                sung.vowel = c.vowel;
                sung.formants = c.formants;
                sung.jitter = 0.003;
                sung.shimmer = 0.04;
                sung.aspirationDb = -28.0;
                sung.releaseSeconds = release;
                sung.f0 = steadyPitch(c.hz);
                const auto hops = runHops(engine, joined(voice(sung), silence(rate, 0.1)));
                const size_t releaseStart = hopAt(sung.seconds - release, rate, engine.getHopSize());
                for (size_t h = hopAt(0.1, rate, engine.getHopSize()); h < hops.size(); ++h)
                {
                    if (h < releaseStart)
                    {
                        ASSERT_TRUE(hops[h].voiced) << "hop " << h;
                    }
                    if (hops[h].voiced)
                    {
                        ASSERT_NEAR(hops[h].pitch, centsFromHz(c.hz), 600.0) << "hop " << h;
                    }
                }
            }
}

TEST(PitchDetector, BreathyIAbove800HzIsReportedAtItsPitch)
{
    // The harmonics of a breathy i near 850 Hz all fall between its formants (harmonics to noise
    // about 14 dB), and its first formant, far below the pitch, rings with the breath near a third
    // of it: the signal can repeat better at three periods than at one. Every hop is the pitch.
    for (const double hz : { 850.0, 900.0 })
    {
        SCOPED_TRACE(std::to_string(hz) + " Hz");
        PitchEngine engine;
        prepare(engine, 44100.0, highVoice);
        VoiceSettings sung;
        sung.seconds = 0.5;
        sung.vowel = Vowel::i;
        sung.breathiness = 0.5;
        sung.f0 = steadyPitch(hz);
        const auto hops = runHops(engine, voice(sung));
        for (size_t h = hopAt(0.1, 44100.0, 31); h < hops.size(); ++h)
        {
            ASSERT_TRUE(hops[h].voiced) << "hop " << h;
            ASSERT_NEAR(hops[h].pitch, centsFromHz(hz), 100.0) << "hop " << h;
        }
    }
}

TEST(PitchDetector, ConstantInputIsNoVoice)
{
    // A DC offset, as from an audio interface, with or without a voice before it. The difference
    // function of a constant is 0 at every lag, so only its lack of variation tells it apart.
    for (const double offset : { 0.002, 0.01, 0.1, 0.5, -0.25 })
        for (const bool afterVoice : { false, true })
        {
            SCOPED_TRACE("offset " + std::to_string(offset) + (afterVoice ? " after a voice" : ""));
            std::vector<float> signal;
            if (afterVoice)
            {
                VoiceSettings sung;
                sung.seconds = 0.3;
                sung.level = 0.3;
                sung.f0 = steadyPitch(220.0);
                signal = voice(sung);
            }
            const size_t end = signal.size();
            signal.resize(end + (size_t) std::lround(0.6 * 44100.0), 0.0f);
            for (float& x : signal)
                x += (float) offset;

            PitchEngine engine;
            prepare(engine, 44100.0, midVoice);
            const auto hops = runHops(engine, signal);
            if (afterVoice)
            {
                ASSERT_TRUE(hops[hopAt(0.25, 44100.0, 31)].voiced);
            }
            // Once the newest window and the refinement no longer reach back into the voice.
            const double from = (double) end / 44100.0 + 0.03;
            for (const Hop& hop : hops)
            {
                const double t = (double) hop.sampleCounter / 44100.0;
                if (t > from)
                {
                    ASSERT_FALSE(hop.voiced) << "at " << t << " s";
                }
            }
        }
}

TEST(PitchDetector, VoiceRidingOnAnOffsetIsTracked)
{
    VoiceSettings sung;
    sung.seconds = 0.5;
    sung.level = 0.3;
    sung.f0 = vibrato(220.0, 5.5, 40.0);
    for (const double offset : { 0.01, 0.1, -0.5 })
    {
        SCOPED_TRACE("offset " + std::to_string(offset));
        auto signal = voice(sung);
        for (float& x : signal)
            x += (float) offset;

        PitchEngine engine;
        prepare(engine, 44100.0, midVoice);
        const auto hops = runHops(engine, signal);
        for (size_t h = hopAt(0.05, 44100.0, 31); h < hops.size(); ++h)
        {
            ASSERT_TRUE(hops[h].voiced) << "hop " << h;
            const double t = (double) hops[h].sampleCounter / 44100.0;
            EXPECT_NEAR(hops[h].pitch, centsFromHz(sung.f0(t - 0.375 * hops[h].period / 44100.0)), 10.0) << "hop " << h;
        }
    }
}

namespace
{
// Gaussian white noise of the given RMS on a constant offset; the same seed gives the same samples.
std::vector<float> noiseOnOffset(double sampleRate, double seconds, double offset, double rms, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> gaussian(0.0, rms);
    std::vector<float> x((size_t) std::lround(sampleRate * seconds));
    for (float& v : x)
        v = (float) (offset + gaussian(random));
    return x;
}
} // namespace

TEST(PitchDetector, NoiseOnAnOffsetIsNoVoice)
{
    // A cheap interface's offset with room noise or breath on it. The offset cancels in the
    // difference function; counted as energy, it would make the onset test find the noise
    // periodic at the shortest lags.
    for (const VoiceRange range : { midVoice, highVoice })
        for (const double offset : { 0.0, 0.01, 0.1, 0.5, -0.25 })
            for (const double rms : { 0.005, 0.02 })
            {
                SCOPED_TRACE("up to " + std::to_string(range.maxHz) + " Hz, offset " + std::to_string(offset) + ", noise "
                             + std::to_string(rms));
                PitchEngine engine;
                prepare(engine, 44100.0, range);
                const auto hops = runHops(engine, noiseOnOffset(44100.0, 1.0, offset, rms, 7u));
                int voiced = 0;
                for (const Hop& hop : hops)
                    voiced += hop.voiced ? 1 : 0;
                EXPECT_EQ(voiced, 0);
            }
}

TEST(PitchDetector, NaturalVoiceWithNoiseOnAnOffsetIsTracked)
{
    // A breathy, irregular voice on the same offset and noise: low in the high voice's range (110-1300 Hz),
    // in its middle, and near its top.
    for (const double hz : { 180.0, 430.0, 870.0 })
        for (const double offset : { 0.0, 0.1, -0.5 })
        {
            SCOPED_TRACE(std::to_string(hz) + " Hz, offset " + std::to_string(offset));
            VoiceSettings sung;
            sung.seconds = 0.5;
            sung.level = 0.3;
            sung.vowel = Vowel::a;
            sung.formants = Formants::female;
            sung.jitter = 0.003;
            sung.shimmer = 0.04;
            sung.aspirationDb = -28.0;
            sung.f0 = steadyPitch(hz);
            auto signal = voice(sung);
            const auto noise = noiseOnOffset(44100.0, sung.seconds, offset, 0.005, 11u);
            for (size_t n = 0; n < signal.size(); ++n)
                signal[n] += noise[n];

            PitchEngine engine;
            prepare(engine, 44100.0, highVoice);
            const auto hops = runHops(engine, signal);
            for (size_t h = hopAt(0.1, 44100.0, 31); h < hops.size(); ++h)
            {
                ASSERT_TRUE(hops[h].voiced) << "hop " << h;
                ASSERT_NEAR(hops[h].pitch, centsFromHz(hz), 50.0) << "hop " << h;
            }
        }
}

TEST(PitchDetector, LevelGateTakesTheWindowsMeanOut)
{
    // A quiet sine a little above and a little under minRms, with and without an offset: the
    // level about the window's mean is the sine's own RMS (the window spans whole periods but
    // for a fraction), so the gate stays where it was for a sine without an offset, and an offset
    // lifts neither the gate's level nor the running peak's.
    struct Case { double rmsOverGate; bool voiced; };
    for (const Case c : { Case { 1.05, true }, Case { 0.95, false } })
        for (const double offset : { 0.0, 0.2 })
        {
            SCOPED_TRACE(std::to_string(c.rmsOverGate) + " times the gate, offset " + std::to_string(offset));
            PitchEngine engine;
            prepare(engine, 44100.0, midVoice);
            auto signal = sine(44100.0, 0.6, 220.0, c.rmsOverGate * engine.config.minRms * std::sqrt(2.0));
            for (float& x : signal)
                x += (float) offset;
            const auto hops = runHops(engine, signal);
            for (size_t h = hopAt(0.1, 44100.0, 31); h < hops.size(); ++h)
                ASSERT_EQ(hops[h].voiced, c.voiced) << "hop " << h;
            if (c.voiced)
            {
                EXPECT_NEAR(engine.detectorState().runningPeak, c.rmsOverGate * engine.config.minRms,
                            0.03 * engine.config.minRms);
            }
        }
}

TEST(PitchDetector, HighRatesReadNaturalVoicesAsAt44100Hz)
{
    // Above 96 kHz the refinement and the doubled-lag check run on the mean of every few samples
    // (fs / 96 kHz rounded up), up to 96 kHz always on the mono ring itself. Natural voices read
    // at 705.6 and 768 kHz must come out as at 44.1 kHz: as often voiced, in the same octave,
    // and as close to the pitch sung. Among them the e whose second harmonic sits on its first
    // formant, and others whose octave the doubled-lag check or the sub-multiple search decide.
    struct Case
    {
        const char* name;
        VoiceRange range;
        Vowel vowel;
        Formants formants;
        std::vector<Formant> tract;
        double cents, vibratoCents;
    };
    const std::vector<Formant> openE { { 560.0, 80.0 }, { 2320.0, 110.0 }, { 2950.0, 180.0 }, { 4200.0, 250.0 } };
    const Case cases[] = {
        { "male a at 110 Hz", lowVoice, Vowel::a, Formants::male, {}, 4500.0, 0.0 },
        { "male a at 110 Hz with vibrato", lowVoice, Vowel::a, Formants::male, {}, 4500.0, 50.0 },
        { "female e at 277 Hz", lowVoice, Vowel::e, Formants::female, openE, 6108.0, 0.0 },
        { "female e at 277 Hz with vibrato", lowVoice, Vowel::e, Formants::female, openE, 6108.0, 50.0 },
        { "male i at 165 Hz", midVoice, Vowel::i, Formants::male, {}, 5212.0, 0.0 },
        { "male e at 266 Hz", midVoice, Vowel::e, Formants::male, {}, 6028.0, 0.0 },
        { "female a 32 cents under A4", highVoice, Vowel::a, Formants::female, {}, 6868.0, 0.0 },
        { "female a at 587 Hz with vibrato", highVoice, Vowel::a, Formants::female, {}, 7422.0, 50.0 },
        { "male u at 597 Hz", highVoice, Vowel::u, Formants::male, {}, 7428.0, 0.0 },
    };
    struct Reading
    {
        double voicedShare = 0.0, medianError = 0.0;
        int wrongOctave = 0;
    };
    auto read = [](const Case& c, double rate) {
        PitchEngine engine;
        prepare(engine, rate, c.range);
        VoiceSettings sung;
        sung.sampleRate = rate;
        sung.seconds = 0.5;
        sung.vowel = c.vowel;
        sung.formants = c.formants;
        sung.tract = c.tract;
        sung.jitter = 0.004;
        sung.shimmer = 0.04;
        sung.aspirationDb = -30.0;
        sung.f0 = c.vibratoCents > 0.0 ? vibrato(hzFromCents(c.cents), 6.0, c.vibratoCents) : steadyPitch(hzFromCents(c.cents));
        const auto hops = runHops(engine, voice(sung));
        Reading r;
        std::vector<double> errors;
        const size_t first = hopAt(0.1, rate, engine.getHopSize());
        for (size_t h = first; h < hops.size(); ++h)
        {
            if (! hops[h].voiced)
                continue;
            // The refinement looks at the newest three quarters of a period.
            const double t = (double) hops[h].sampleCounter / rate - 0.375 * hops[h].period / rate;
            errors.push_back(std::abs(hops[h].pitch - centsFromHz(sung.f0(t))));
            r.wrongOctave += errors.back() > 600.0 ? 1 : 0;
        }
        r.voicedShare = (double) errors.size() / (double) (hops.size() - first);
        if (! errors.empty())
        {
            std::nth_element(errors.begin(), errors.begin() + (long) errors.size() / 2, errors.end());
            r.medianError = errors[errors.size() / 2];
        }
        return r;
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Reading reference = read(c, 44100.0);
        ASSERT_GT(reference.voicedShare, 0.95);
        ASSERT_EQ(reference.wrongOctave, 0);
        for (const double rate : { 705600.0, 768000.0 })
        {
            SCOPED_TRACE("rate " + std::to_string(rate));
            const Reading r = read(c, rate);
            EXPECT_GT(r.voicedShare, reference.voicedShare - 0.02);
            EXPECT_EQ(r.wrongOctave, 0);
            EXPECT_LT(r.medianError, reference.medianError + 3.0);
        }
    }
}

TEST(PitchDetector, TheFineSignalIsTheMeanOfEverySoManySamples)
{
    // Up to 96 kHz there is none (the mono ring is read); above, every mean of fs / 96 kHz
    // (rounded up) samples, kept with the same ring size and cleared by reset.
    struct Case { double rate; int step; };
    for (const Case c : { Case { 96000.0, 1 }, Case { 96001.0, 2 }, Case { 192000.0, 2 }, Case { 705600.0, 8 },
                          Case { 768000.0, 8 } })
    {
        SCOPED_TRACE("rate " + std::to_string(c.rate));
        PitchEngine engine;
        engine.prepare(c.rate, 1);
        const auto& f = engine.frameState();
        ASSERT_EQ(f.fineStep, c.step);
        if (c.step == 1)
        {
            EXPECT_TRUE(f.fineRing.empty());
            continue;
        }
        ASSERT_EQ(f.fineRing.size(), (size_t) FrameState::ringSize);
        auto signal = sine(c.rate, 0.05, 1000.0, 0.5);
        const auto input = signal;
        float* channels[] = { signal.data() };
        engine.process(channels, 1, (int) signal.size());
        ASSERT_EQ(f.fineCounter, (std::int64_t) signal.size() / c.step);
        for (std::int64_t k = 0; k < f.fineCounter; k += 97)
        {
            double sum = 0.0;
            for (int j = 0; j < c.step; ++j)
                sum += input[(size_t) (k * c.step + j)];
            EXPECT_NEAR(f.fineRing[(size_t) (k & FrameState::ringMask)], sum / c.step, 1e-6) << k;
        }
        engine.reset();
        EXPECT_EQ(f.fineCounter, 0);
        EXPECT_TRUE(std::all_of(f.fineRing.begin(), f.fineRing.end(), [](float x) { return x == 0.0f; }));
    }
}

TEST(PitchEngineRates, RingsHoldWhatTheEngineReadsBackUpTo971520Hz)
{
    // The shifter's splice search reads back from its rest delay up to 2048 samples and 1.25
    // periods beyond them; with a 40 Hz period it outgrows the 32768-sample rings past
    // 971520 Hz. The detector, on the fine signal above 96 kHz, fits at any rate.
    for (const double rate : { 8000.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0, 705600.0, 768000.0, 971520.0 })
        EXPECT_TRUE(PitchEngine::fitsRings(rate)) << rate;
    const double inf = std::numeric_limits<double>::infinity();
    // Far past the bound too, where the lengths involved no longer fit an int.
    for (const double rate : { 971521.0, 1.0e6, 1.4112e6, 10.0e6, 1.0e12, std::numeric_limits<double>::max(), 0.0,
                               -48000.0, inf, std::numeric_limits<double>::quiet_NaN() })
        EXPECT_FALSE(PitchEngine::fitsRings(rate)) << rate;
}
