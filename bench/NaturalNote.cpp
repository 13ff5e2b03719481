/*
 * Makes one sung note from a NoteSpec, plays it through a PitchEngine at hard tune and scores the
 * result. measureNote takes the signal from noteSignal and the true pitch from contourOf, both
 * built from the same spec, then feeds the engine one hop at a time and compares its readings with
 * the pitch sung. The engine's output replaces the input in the same buffer, so the tuned sound is
 * judged after that loop. A spec holds table indices that are used unchecked here; parseReplayLine
 * checks the ones it reads from text.
 */
#include "NaturalNote.h"

#include "FormantSets.h"
#include "HardTune.h"
#include "PitchEngine.h"
#include "PitchEstimate.h"
#include "VoiceSignal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace naturalnote
{
using namespace testsignals;

// "sung" is the voice users reported with: jitter 0.4 %, shimmer 4 %, breath 30 dB down.
const Irregularity irregularities[] = {
    { "clean", 0.0, 0.0, -HUGE_VAL },
    { "mild", 0.002, 0.02, -35.0 },
    { "typical", 0.003, 0.04, -28.0 },
    { "rough", 0.006, 0.05, -25.0 },
    { "sung", 0.004, 0.04, -30.0 },
};
// Must equal the number of rows above: irregularityIndex stops at this count, so a row beyond it
// could not be chosen by name.
const int irregularityCount = 5;

// The sung span lies inside the engine's range with room to spare, so octave slips stay possible:
// a Low note at 200 Hz misread as 400 Hz is still within 55 to 600 Hz.
const NaturalRange naturalRanges[] = {
    { "Low", 55.0, 600.0, 80.0, 200.0 },
    { "Mid", 75.0, 900.0, 120.0, 400.0 },
    { "High", 110.0, 1300.0, 300.0, 1000.0 },
};

// An index into this table is also cast to Vowel, so the order has to follow that enum.
const char* const vowelNames[] = { "a", "e", "i", "o", "u" };

namespace
{
constexpr double attackSeconds = 0.02;
// Longer than endSpanSeconds, so the hops just after the sound stops are still fed to the engine
// and judged.
constexpr double gapSeconds = 0.1;
// Long enough for a few periods of the lowest notes: 3.2 of them at 80 Hz.
constexpr double tuneWindowSeconds = 0.04;

PitchContour contourOf(const NoteSpec& n)
{
    const double hz = hzFromCents(n.sungCents);
    if (n.depth <= 0.0)
        return steadyPitch(hz);
    const auto cycle = vibrato(hz, n.vibratoHz, n.depth);
    // The phase becomes a shift in time: phase 0.37 at 6 Hz starts the contour 0.062 s into its
    // cycle.
    const double lead = n.vibratoPhase / n.vibratoHz;
    return [cycle, lead](double t) { return cycle(t + lead); };
}

// The least and greatest pitch sung over [from, to] seconds, in cents.
std::pair<double, double> sungSpan(const PitchContour& f0, double from, double to)
{
    // Starts inside out, so the first sample sets both ends.
    std::pair<double, double> span { HUGE_VAL, -HUGE_VAL };
    constexpr int steps = 8;
    for (int i = 0; i <= steps; ++i)
    {
        // The first hops look back past the start of the note; those times read the pitch at 0.
        const double cents = centsFromHz(f0(std::max(0.0, from + (to - from) * i / steps)));
        span.first = std::min(span.first, cents);
        span.second = std::max(span.second, cents);
    }
    return span;
}

double distanceToSpan(double cents, std::pair<double, double> span)
{
    // A reading inside the span is right wherever it lies. With a span of 6880 to 6920 cents, 6900
    // gives 0 and 6950 gives 30.
    return cents < span.first ? span.first - cents : cents > span.second ? cents - span.second : 0.0;
}

// The hard-tune error of one window of output: its pitch by the estimate against the nearest of
// the notes that the voice came near in the window and the 30 ms before it (the output follows the
// input late), searched within a fifth of those notes, which keeps the estimate's own octave slips
// out (an open vowel's strong second harmonic can make its first peak half the period).
double hardTuneError(const float* output, int length, const NoteSpec& n, std::pair<double, double> sung)
{
    // Notes lie at multiples of 100 cents. A span of 6868 to 6968 rounds to 6900 and 7000, and the
    // output may sit on either without error.
    const double lowNote = 100.0 * std::round(sung.first / 100.0);
    const double highNote = 100.0 * std::round(sung.second / 100.0);
    const double hz = testsupport::estimateFrequency(output, length, n.rate, hzFromCents(lowNote) / 1.5,
                                                     hzFromCents(highNote) * 1.5);
    if (hz <= 0.0)
        return 1200.0;      // a window without a clear period counts as far off
    const double cents = centsFromHz(hz);
    double error = HUGE_VAL;
    // Whole hundreds are exact in a double, so the loop does reach highNote; as lowNote is not
    // above it, at least one note is compared.
    for (double note = lowNote; note <= highNote; note += 100.0)
        error = std::min(error, std::abs(cents - note));
    return error;
}
} // namespace

std::vector<float> noteSignal(const NoteSpec& n)
{
    const Irregularity& irregular = irregularities[n.voice];
    VoiceSettings settings;
    settings.sampleRate = n.rate;
    // The release is part of the voice's length; the silence is added after it, below.
    settings.seconds = n.holdSeconds + n.releaseSeconds;
    settings.vowel = (Vowel) n.vowel;
    settings.tract = formantSets()[(size_t) n.set].tract((Vowel) n.vowel);
    settings.attackSeconds = attackSeconds;
    settings.releaseSeconds = n.releaseSeconds;
    settings.jitter = irregular.jitter;
    settings.shimmer = irregular.shimmer;
    settings.aspirationDb = irregular.aspirationDb;
    settings.noiseSeed = n.seed;
    settings.f0 = contourOf(n);
    auto signal = voice(settings);
    signal.resize(signal.size() + (size_t) std::lround(gapSeconds * n.rate), 0.0f);
    return signal;
}

// One note at hard tune: the detector's reading on every hop against the pitch sung over what it
// analysed (the window and one period before it), and the tuned output by the estimate.
NoteResult measureNote(const NoteSpec& n, std::vector<HopTrace>* trace)
{
    const NaturalRange& range = naturalRanges[n.range];
    const auto contour = contourOf(n);
    // A buffer of its own, because the engine is about to overwrite it with the tuned output.
    auto signal = noteSignal(n);

    PitchEngine engine;
    hardtune::prepare(engine, range.minHz, range.maxHz, n.rate);
    const auto& frame = engine.frameState();
    // The analysis window is counted in decimated samples; times the decimation it is in samples
    // at the note's rate. Valid only after prepare.
    const double windowSeconds = frame.windowLength * frame.decimation / n.rate;

    NoteResult result;
    // Feeding exactly one hop per call gives one detector reading per call to compare.
    const int hop = engine.getHopSize();
    result.hopSeconds = hop / n.rate;
    const double soundEnd = n.holdSeconds + n.releaseSeconds;
    long run = 0;
    // A note already misread when its release starts is counted by its octave errors, not at its end.
    bool heldRight = true;
    for (size_t start = 0; start + (size_t) hop <= signal.size(); start += (size_t) hop)
    {
        float* channels[] = { signal.data() + start };
        engine.process(channels, 1, hop);
        const double now = (double) (start + (size_t) hop) / n.rate;
        // Without a period yet, the longest one the range allows is assumed, which makes the span
        // compared against as wide as it can be.
        const double period = engine.getPeriod() > 0.0 ? engine.getPeriod() / n.rate : 1.0 / range.minHz;
        const auto sung = sungSpan(contour, now - windowSeconds - period, now);
        const bool voiced = engine.isVoiced();
        // An unvoiced hop has no reading to judge, so it counts as 0 off and can't become an
        // error.
        const double off = voiced ? distanceToSpan(engine.getDetectedPitch(), sung) : 0.0;
        if (trace != nullptr)
            trace->push_back({ now, sung.first, sung.second, voiced, engine.getDetectedPitch(), off });

        // Hops that end at or after the release stay out of the held counts, and of the run,
        // whatever they read.
        if (now >= n.holdSeconds)
        {
            if (voiced && heldRight && now <= soundEnd + endSpanSeconds)
            {
                ++result.endVoiced;
                if (off > octaveErrorCents)
                    ++result.endMisreads;
            }
            continue;
        }
        if (now < judgedFromSeconds)
            continue;
        ++result.hops;
        const bool octaveError = voiced && off > octaveErrorCents;
        // An unvoiced hop breaks a run just as a right reading does.
        run = octaveError ? run + 1 : 0;
        result.longestRun = std::max(result.longestRun, run);
        if (! voiced)
            continue;
        // Reached by voiced hops only, so a dropout before the release leaves the verdict of the
        // last voiced hop standing.
        heldRight = ! octaveError;
        ++result.voicedHops;
        if (octaveError)
            ++result.octaveErrors;
        else if (off > otherErrorCents)
            ++result.otherErrors;
    }

    const auto window = (size_t) std::lround(tuneWindowSeconds * n.rate);
    const auto released = (size_t) std::lround(n.holdSeconds * n.rate);
    // Windows follow one another without overlap and must end by the release. At 44.1 kHz with a
    // 0.5 s hold they are 1764 samples long, from 6615 up to 22050: eight fit and the rest is
    // dropped.
    for (auto from = (size_t) std::lround(tunedFromSeconds * n.rate); from + window <= released; from += window)
    {
        const double t = (double) from / n.rate;
        const auto sung = sungSpan(contour, t - 0.03, t + tuneWindowSeconds);
        result.errors.push_back(hardTuneError(signal.data() + from, (int) window, n, sung));
    }
    return result;
}

int rangeIndex(const std::string& name)
{
    // The 3 here and the 5 in vowelIndex are the table lengths written out; a new row needs them
    // raised.
    for (int r = 0; r < 3; ++r)
        if (name == naturalRanges[r].name)
            return r;
    return -1;
}

int irregularityIndex(const std::string& name)
{
    for (int i = 0; i < irregularityCount; ++i)
        if (name == irregularities[i].name)
            return i;
    return -1;
}

int vowelIndex(const std::string& name)
{
    for (int v = 0; v < 5; ++v)
        if (name == vowelNames[v])
            return v;
    return -1;
}

int setIndex(const std::string& name)
{
    const auto& sets = formantSets();
    for (size_t s = 0; s < sets.size(); ++s)
        if (sets[s].name == name)
            return (int) s;
    return -1;
}

// Tables are named rather than indexed, so a line still means the same note after rows are
// reordered. Cents are rounded to 0.1, the rate to 1 Hz and the release to 1 ms; the seed is
// written out, so it need not be derived again from the rounded values.
std::string replayLine(const NoteSpec& n)
{
    char line[320];
    std::snprintf(line, sizeof line,
                  "range=%s vowel=%s set=%s voice=%s rate=%.0f vibrato=%g@%g phase=%g cents=%.1f hold=%g release=%.0f seed=%u",
                  naturalRanges[n.range].name, vowelNames[n.vowel], formantSets()[(size_t) n.set].name.c_str(),
                  irregularities[n.voice].name, n.rate, n.depth, n.vibratoHz, n.vibratoPhase, n.sungCents, n.holdSeconds,
                  n.releaseSeconds * 1000.0, n.seed);
    return line;
}

// Fields may come in any order, and those left out keep what n already holds. On failure n may be
// partly changed.
bool parseReplayLine(const std::string& line, NoteSpec& n)
{
    std::stringstream stream(line);
    for (std::string field; stream >> field;)
    {
        const auto equals = field.find('=');
        if (equals == std::string::npos)
            return false;
        const std::string key = field.substr(0, equals), value = field.substr(equals + 1);
        // Stays 0 for the numeric fields, so the check after the chain rejects unknown names
        // alone.
        int index = 0;
        if (key == "range")
            index = n.range = rangeIndex(value);
        else if (key == "vowel")
            index = n.vowel = vowelIndex(value);
        else if (key == "set")
            index = n.set = setIndex(value);
        else if (key == "voice")
            index = n.voice = irregularityIndex(value);
        else if (key == "rate")
            n.rate = std::atof(value.c_str());
        else if (key == "vibrato")
        {
            // atof stops at the '@': "50@6" gives depth 50, then rate 6. Without an '@' the rate
            // keeps its earlier value.
            n.depth = std::atof(value.c_str());
            const auto at = value.find('@');
            if (at != std::string::npos)
                n.vibratoHz = std::atof(value.c_str() + at + 1);
        }
        else if (key == "cents")
            n.sungCents = std::atof(value.c_str());
        else if (key == "phase")
            n.vibratoPhase = std::atof(value.c_str());
        else if (key == "hold")
            n.holdSeconds = std::atof(value.c_str());
        else if (key == "release")
            n.releaseSeconds = std::atof(value.c_str()) / 1000.0;
        else if (key == "seed")
            n.seed = (unsigned) std::strtoul(value.c_str(), nullptr, 10);
        else
            return false;
        if (index < 0)
            return false;
    }
    // Names can be known one by one and still not go together: a set need not have every vowel.
    return formantSets()[(size_t) n.set].has((Vowel) n.vowel) && n.rate > 0.0;
}
} // namespace naturalnote
