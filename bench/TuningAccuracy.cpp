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
// --natural sweeps voices as singers give them instead (NaturalSweep.cpp): sung notes with attacks,
// releases and gaps, from several published vowel tables, clean and irregular, steady and with
// vibrato, judged against the pitch sung; its options pick a subset, list the worst notes and replay
// one of them.
//
// Usage: pexa_tuning_accuracy [--by-vowel | --by-note | --natural [options]]
//   (--by-note: also every note with an octave error; pexa_tuning_accuracy --help lists the rest)
#include "HardTune.h"
#include "NaturalSweep.h"
#include "PitchEngine.h"
#include "PitchEstimate.h"
#include "VoiceSignal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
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
    hardtune::prepare(engine, range.minHz, range.maxHz, sampleRate);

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

void print(const char* label, const Tally& t)
{
    const auto share = [](long part, long whole) { return whole > 0 ? 100.0 * (double) part / (double) whole : 0.0; };
    std::printf("%-32s voiced hops %7ld  octave errors %6.2f %% of hops, %6.2f %% of windows off  "
                "error median %6.1f  p95 %6.1f cents  unclear windows %ld  input misread %6.2f %%  "
                "| within a fifth: octave errors %6.2f %%  error median %6.1f  p95 %6.1f cents\n",
                label, t.voicedHops, share(t.octaveErrors, t.voicedHops),
                share(t.octaveOffWindows, (long) t.errors.size()), hardtune::percentile(t.errors, 0.5), hardtune::percentile(t.errors, 0.95),
                t.unclearWindows, share(t.inputMisreadWindows, (long) t.errors.size() + t.unclearWindows),
                share(t.nearOctaveErrors, t.voicedHops), hardtune::percentile(t.nearErrors, 0.5), hardtune::percentile(t.nearErrors, 0.95));
}
} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--natural") == 0)
        return runNaturalSweep(std::vector<std::string>(argv + 2, argv + argc));
    if (argc > 1 && std::strcmp(argv[1], "--help") == 0)
    {
        std::printf("Usage: pexa_tuning_accuracy [--by-vowel | --by-note | --natural [options]]\n"
                    "  (no option): held vowels, clean and breathy, at 44.1, 48 and 96 kHz, per range\n"
                    "  --by-vowel: per range and vowel; --by-note: also every note with an octave error\n%s",
                    naturalSweepUsage);
        return 0;
    }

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
