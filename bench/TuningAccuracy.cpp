// Measures how well the engine tunes generated voices, judged by the tests' independent pitch
// estimate of the tuned output rather than by the engine's own numbers. For each voice range it
// runs held vowels (all five, dry and breathy, at 44.1, 48 and 96 kHz, a little off their notes)
// through the engine at hard tune with every note allowed, and reports, judged on 40 ms windows:
//   - the share of voiced hops with an octave error in the engine's account of its output: the
//     pitch it believes it puts out (detected pitch + correction, what the MIDI note follows) is
//     more than 600 cents from the pitch the estimate finds in the output;
//   - the share of windows whose output itself is an octave off: the estimate is more than 600
//     cents from the note nearest to the sung pitch;
//   - the error of the tuned output against that note, in cents (median and 95th percentile of
//     its size);
//   - as a check on the estimate itself, the share of windows in which it reads the untouched
//     input more than 600 cents from the sung pitch (where it misreads the voice, it may misread
//     the tuned output too);
//   - the octave errors and the error again with the estimate searched only within a fifth of
//     the note, which keeps its own octave slips out of the figures.
//
// --natural sweeps voices as singers give them instead: every semitone of each range, every vowel,
// male and female formants, clean and with jitter, shimmer and breath noise at three strengths, at
// 44.1 and 48 kHz. It judges the detector against the pitch sung (the share of voiced hops read an
// octave or more off, and more than 50 cents but less than an octave off) and the tuned output by
// the estimate (the hard-tune error, median and 95th percentile), per range, vowel and rate, for
// the clean voices and for the irregular ones. The estimate of the output is searched within a
// fifth of the note, which keeps its own octave slips out of the error.
//
// Usage: pexa_tuning_accuracy [--by-vowel | --by-note | --natural [--by-note]]
//   (--by-note: also every note with an octave error)
#include "PitchEngine.h"
#include "PitchEstimate.h"
#include "VoiceSignal.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace testsignals;

struct Range
{
    const char* name;
    double minHz, maxHz;        // the engine's voice range
    double lowHz, highHz;       // the sung notes
};

const Range ranges[] = {
    { "Low", 55.0, 600.0, 80.0, 200.0 },
    { "Mid", 75.0, 900.0, 120.0, 400.0 },
    { "High", 110.0, 1300.0, 300.0, 900.0 },
};

const char* const vowelNames[] = { "a", "e", "i", "o", "u" };

struct Tally
{
    long voicedHops = 0, octaveErrors = 0, unclearWindows = 0, octaveOffWindows = 0, inputMisreadWindows = 0;
    std::vector<double> errors;     // |output - nearest note|, cents, one per window
    long nearOctaveErrors = 0;      // the same, with the estimate searched within a fifth of the note
    std::vector<double> nearErrors;

    void add(const Tally& other)
    {
        voicedHops += other.voicedHops;
        octaveErrors += other.octaveErrors;
        unclearWindows += other.unclearWindows;
        octaveOffWindows += other.octaveOffWindows;
        inputMisreadWindows += other.inputMisreadWindows;
        errors.insert(errors.end(), other.errors.begin(), other.errors.end());
        nearOctaveErrors += other.nearOctaveErrors;
        nearErrors.insert(nearErrors.end(), other.nearErrors.begin(), other.nearErrors.end());
    }
};

double percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const auto index = (size_t) std::min((double) values.size() - 1.0, std::floor(share * (double) values.size()));
    return values[index];
}

// Hard tune to every note of the chromatic scale within a voice range, mono.
void prepareHardTune(PitchEngine& engine, double minHz, double maxHz, double sampleRate)
{
    engine.config.minFrequencyHz = minHz;
    engine.config.maxFrequencyHz = maxHz;
    engine.config.speedMs = 0.0;
    engine.config.noteMask = 0x0FFF;
    engine.prepare(sampleRate, 1);
}

// One held note through the engine, judged window by window.
Tally measureNote(const Range& range, double sampleRate, Vowel vowel, double breathiness, double sungCents)
{
    VoiceSettings settings;
    settings.sampleRate = sampleRate;
    settings.seconds = 0.5;
    settings.vowel = vowel;
    settings.breathiness = breathiness;
    settings.f0 = steadyPitch(hzFromCents(sungCents));
    auto signal = voice(settings);
    const auto input = signal;

    PitchEngine engine;
    prepareHardTune(engine, range.minHz, range.maxHz, sampleRate);

    // The pitch the engine believes it puts out after each hop; 0 while unvoiced.
    const int hop = engine.getHopSize();
    std::vector<double> believed;
    for (size_t start = 0; start + (size_t) hop <= signal.size(); start += (size_t) hop)
    {
        float* channels[] = { signal.data() + start };
        engine.process(channels, 1, hop);
        believed.push_back(engine.isVoiced()
                               ? engine.getDetectedPitch() + engine.getAppliedTranspose() + engine.getCorrection()
                               : 0.0);
    }

    Tally tally;
    const double nearestNote = 100.0 * std::round(sungCents / 100.0);
    const auto window = (size_t) std::lround(0.04 * sampleRate);
    for (auto from = (size_t) std::lround(0.15 * sampleRate); from + window <= believed.size() * (size_t) hop; from += window)
    {
        const double inputHz = testsupport::estimateFrequency(input.data() + from, (int) window, sampleRate);
        if (inputHz <= 0.0 || std::abs(centsFromHz(inputHz) - sungCents) > 600.0)
            ++tally.inputMisreadWindows;
        const double hz = testsupport::estimateFrequency(signal.data() + from, (int) window, sampleRate);
        if (hz <= 0.0)
        {
            ++tally.unclearWindows;
            continue;
        }
        const double outputCents = centsFromHz(hz);
        tally.errors.push_back(std::abs(outputCents - nearestNote));
        if (std::abs(outputCents - nearestNote) > 600.0)
            ++tally.octaveOffWindows;
        const double noteHz = hzFromCents(nearestNote);
        const double nearHz = testsupport::estimateFrequency(signal.data() + from, (int) window, sampleRate, noteHz / 1.5, noteHz * 1.5);
        const double nearCents = nearHz > 0.0 ? centsFromHz(nearHz) : outputCents;
        tally.nearErrors.push_back(std::abs(nearCents - nearestNote));
        for (size_t h = from / (size_t) hop; h < (from + window) / (size_t) hop; ++h)
        {
            if (believed[h] == 0.0)
                continue;
            ++tally.voicedHops;
            if (std::abs(believed[h] - outputCents) > 600.0)
                ++tally.octaveErrors;
            if (std::abs(believed[h] - nearCents) > 600.0)
                ++tally.nearOctaveErrors;
        }
    }
    return tally;
}

// ---- The natural-voice sweep ----------------------------------------------------------------------

struct Irregularity
{
    const char* name;
    double jitter, shimmer, aspirationDb;
};

const Irregularity irregularities[] = {
    { "clean", 0.0, 0.0, -HUGE_VAL },
    { "mild", 0.002, 0.02, -35.0 },
    { "typical", 0.003, 0.04, -28.0 },
    { "rough", 0.006, 0.05, -25.0 },
};

struct NaturalRange
{
    const char* name;
    double minHz, maxHz;        // the engine's voice range
    double lowHz, highHz;       // the sung notes, every semitone
};

const NaturalRange naturalRanges[] = {
    { "Low", 55.0, 600.0, 80.0, 200.0 },
    { "Mid", 75.0, 900.0, 120.0, 400.0 },
    { "High", 110.0, 1300.0, 300.0, 1000.0 },
};

struct NaturalTally
{
    long hops = 0, voicedHops = 0, octaveErrors = 0, otherErrors = 0;
    std::vector<double> errors;     // |tuned output - nearest note|, cents, one per window

    void add(const NaturalTally& other)
    {
        hops += other.hops;
        voicedHops += other.voicedHops;
        octaveErrors += other.octaveErrors;
        otherErrors += other.otherErrors;
        errors.insert(errors.end(), other.errors.begin(), other.errors.end());
    }
};

struct NaturalNote
{
    int range, vowel, rate, irregularity;
    Formants formants;
    double sungCents;
    unsigned seed;
    NaturalTally tally;
};

// One held note at hard tune: the detector's reading against the pitch sung on every hop from
// 0.1 s on, and the tuned output against the nearest note on 40 ms windows from 0.15 s on.
NaturalTally measureNaturalNote(const NaturalRange& range, double sampleRate, const NaturalNote& note)
{
    const Irregularity& irregular = irregularities[note.irregularity];
    VoiceSettings settings;
    settings.sampleRate = sampleRate;
    settings.seconds = 0.5;
    settings.vowel = (Vowel) note.vowel;
    settings.formants = note.formants;
    settings.jitter = irregular.jitter;
    settings.shimmer = irregular.shimmer;
    settings.aspirationDb = irregular.aspirationDb;
    settings.noiseSeed = note.seed;
    settings.f0 = steadyPitch(hzFromCents(note.sungCents));
    auto signal = voice(settings);

    PitchEngine engine;
    prepareHardTune(engine, range.minHz, range.maxHz, sampleRate);

    NaturalTally tally;
    const int hop = engine.getHopSize();
    for (size_t start = 0; start + (size_t) hop <= signal.size(); start += (size_t) hop)
    {
        float* channels[] = { signal.data() + start };
        engine.process(channels, 1, hop);
        if ((double) (start + (size_t) hop) < 0.1 * sampleRate)
            continue;
        ++tally.hops;
        if (! engine.isVoiced())
            continue;
        ++tally.voicedHops;
        const double error = std::abs(engine.getDetectedPitch() - note.sungCents);
        if (error > 600.0)
            ++tally.octaveErrors;
        else if (error > 50.0)
            ++tally.otherErrors;
    }

    const double nearestNote = 100.0 * std::round(note.sungCents / 100.0);
    const auto window = (size_t) std::lround(0.04 * sampleRate);
    const size_t processed = signal.size() - signal.size() % (size_t) hop;
    for (auto from = (size_t) std::lround(0.15 * sampleRate); from + window <= processed; from += window)
    {
        // Searched within a fifth of the note: an open vowel's strong second harmonic can make the
        // estimate's first peak half the period, in the input as much as in the output.
        const double noteHz = hzFromCents(nearestNote);
        const double hz = testsupport::estimateFrequency(signal.data() + from, (int) window, sampleRate, noteHz / 1.5, noteHz * 1.5);
        // A window without a clear period counts as far off.
        tally.errors.push_back(hz > 0.0 ? std::abs(centsFromHz(hz) - nearestNote) : 1200.0);
    }
    return tally;
}

void printNaturalRow(const char* label, const NaturalTally& t)
{
    const auto share = [](long part, long whole) { return whole > 0 ? 100.0 * (double) part / (double) whole : 0.0; };
    std::printf("| %-12s | %6.1f | %6.2f | %6.2f | %6.1f | %6.1f |\n", label, share(t.voicedHops, t.hops),
                share(t.octaveErrors, t.voicedHops), share(t.otherErrors, t.voicedHops), percentile(t.errors, 0.5),
                percentile(t.errors, 0.95));
}

int naturalSweep(bool byNote)
{
    const double rates[] = { 44100.0, 48000.0 };
    // Within 35 cents of a note: a voice nearer the midpoint, wandering with its jitter, has no
    // clear nearest note, and hard tune rightly takes either.
    const double detunes[] = { -32.0, -15.0, 10.0, 28.0, 35.0, -35.0, 20.0 };

    std::vector<NaturalNote> notes;
    unsigned seed = 1;
    for (int r = 0; r < 3; ++r)
        for (int v = 0; v < 5; ++v)
            for (int rate = 0; rate < 2; ++rate)
                for (int i = 0; i < 4; ++i)
                    for (const Formants formants : { Formants::male, Formants::female })
                    {
                        const auto& range = naturalRanges[r];
                        int step = (int) formants + 2 * i;
                        for (double k = std::ceil(centsFromHz(range.lowHz) / 100.0); 100.0 * k <= centsFromHz(range.highHz); ++k, ++step)
                            notes.push_back({ r, v, rate, i, formants, 100.0 * k + detunes[step % 7], seed++, {} });
                    }

    std::atomic<size_t> next { 0 };
    std::vector<std::thread> workers;
    const unsigned threads = std::max(1u, std::min(6u, std::thread::hardware_concurrency()));
    for (unsigned w = 0; w < threads; ++w)
        workers.emplace_back([&] {
            for (size_t n = next++; n < notes.size(); n = next++)
                notes[n].tally = measureNaturalNote(naturalRanges[notes[n].range], rates[notes[n].rate], notes[n]);
        });
    for (auto& w : workers)
        w.join();

    const char* const formantNames[] = { "male", "female" };
    if (byNote)
        for (const auto& n : notes)
            if (n.tally.octaveErrors > 0 || n.tally.otherErrors > 0 || percentile(n.tally.errors, 0.95) > 10.0)
            {
                char label[96];
                std::snprintf(label, sizeof label, "%s /%s/ %.0f Hz %s %s %.1f kHz", naturalRanges[n.range].name,
                              vowelNames[n.vowel], hzFromCents(n.sungCents), formantNames[(int) n.formants],
                              irregularities[n.irregularity].name, rates[n.rate] / 1000.0);
                std::printf("%-44s voiced %ld/%ld  octave %ld  other %ld  p95 %.1f cents  (sung %.0f cents, seed %u)\n", label,
                            n.tally.voicedHops, n.tally.hops, n.tally.octaveErrors, n.tally.otherErrors,
                            percentile(n.tally.errors, 0.95), n.sungCents, n.seed);
            }

    for (const bool irregular : { true, false })
        for (int rate = 0; rate < 2; ++rate)
        {
            std::printf("\n%s voices, %.1f kHz (male and female formants%s)\n\n", irregular ? "Natural" : "Clean",
                        rates[rate] / 1000.0, irregular ? "; jitter 0.2-0.6 %, shimmer 2-5 %, breath -35 to -25 dB" : "");
            std::printf("| %-12s | %6s | %6s | %6s | %6s | %6s |\n", "range /vowel/", "voiced", "octave", ">50 c", "median", "p95");
            std::printf("|--------------|-------:|-------:|-------:|-------:|-------:|\n");
            for (int r = 0; r < 3; ++r)
            {
                NaturalTally rangeTally;
                for (int v = 0; v < 5; ++v)
                {
                    NaturalTally t;
                    for (const auto& n : notes)
                        if (n.range == r && n.vowel == v && n.rate == rate && (n.irregularity > 0) == irregular)
                            t.add(n.tally);
                    const std::string label = std::string(naturalRanges[r].name) + " /" + vowelNames[v] + "/";
                    printNaturalRow(label.c_str(), t);
                    rangeTally.add(t);
                }
                printNaturalRow(naturalRanges[r].name, rangeTally);
            }
        }
    std::printf("\nvoiced: %% of hops from 0.1 s on; octave: %% of voiced hops an octave or more (over 600 cents) "
                "from the pitch sung; >50 c: %% more than 50 cents but less than an octave off; median, p95: the "
                "hard-tune error of the output, cents, on 40 ms windows\n");
    return 0;
}

void print(const char* label, const Tally& t)
{
    const auto share = [](long part, long whole) { return whole > 0 ? 100.0 * (double) part / (double) whole : 0.0; };
    std::printf("%-32s voiced hops %7ld  octave errors %6.2f %% of hops, %6.2f %% of windows off  "
                "error median %6.1f  p95 %6.1f cents  unclear windows %ld  input misread %6.2f %%  "
                "| within a fifth: octave errors %6.2f %%  error median %6.1f  p95 %6.1f cents\n",
                label, t.voicedHops, share(t.octaveErrors, t.voicedHops),
                share(t.octaveOffWindows, (long) t.errors.size()), percentile(t.errors, 0.5), percentile(t.errors, 0.95),
                t.unclearWindows, share(t.inputMisreadWindows, (long) t.errors.size() + t.unclearWindows),
                share(t.nearOctaveErrors, t.voicedHops), percentile(t.nearErrors, 0.5), percentile(t.nearErrors, 0.95));
}
} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--natural") == 0)
        return naturalSweep(argc > 2 && std::strcmp(argv[2], "--by-note") == 0);

    const bool byNote = argc > 1 && std::strcmp(argv[1], "--by-note") == 0;
    const bool byVowel = byNote || (argc > 1 && std::strcmp(argv[1], "--by-vowel") == 0);
    const double detunes[] = { -40.0, -20.0, 25.0, 40.0 };

    for (const Range& range : ranges)
    {
        Tally total;
        for (int v = 0; v < 5; ++v)
        {
            Tally vowelTally;
            for (const double sampleRate : { 44100.0, 48000.0, 96000.0 })
                for (const double breathiness : { 0.0, 0.5 })
                {
                    int step = 0;
                    for (double note = std::ceil(centsFromHz(range.lowHz) / 100.0); 100.0 * note <= centsFromHz(range.highHz); ++note, ++step)
                    {
                        const double sung = 100.0 * note + detunes[step % 4];
                        const Tally tally = measureNote(range, sampleRate, (Vowel) v, breathiness, sung);
                        if (byNote && (tally.octaveErrors > 0 || tally.octaveOffWindows > 0))
                        {
                            char label[64];
                            std::snprintf(label, sizeof label, "  /%s/ %.0f Hz%s, %.1f kHz", vowelNames[v], hzFromCents(sung),
                                          breathiness > 0.0 ? " breathy" : "", sampleRate / 1000.0);
                            print(label, tally);
                        }
                        vowelTally.add(tally);
                    }
                }
            if (byVowel)
            {
                char label[32];
                std::snprintf(label, sizeof label, "%s /%s/", range.name, vowelNames[v]);
                print(label, vowelTally);
            }
            total.add(vowelTally);
        }
        print(range.name, total);
    }
    return 0;
}
