/*
 * Sings a grid of notes, one for each combination of range, vowel, formant set, rate,
 * irregularity, depth, semitone and take, and reports how often the detector and the tuned output
 * go wrong. parseOptions fills an Options, planNotes expands it to specs, measureAll runs them on
 * worker threads, and runNaturalSweep pools the results into rows that the tables and summaries
 * print. Notes and results are two vectors joined by index, so neither may be reordered alone. A
 * note's variations and noise seed come from what it is, not from its place in the plan, so it can
 * be repeated in a smaller sweep. With a replay line, that one note is measured in detail instead.
 */
#include "NaturalSweep.h"

#include "FormantSets.h"
#include "HardTune.h"
#include "NaturalNote.h"
#include "VoiceSignal.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <tuple>

namespace
{
using namespace naturalnote;
using namespace testsignals;

// The index is the pitch class counted from C. These are the only spellings midiNoteOf reads, so
// "Db4" is no note name here.
const char* const noteNames[] = { "C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B" };

// A note's release, its vibrato rate and how far off its note it is sung change from note to note.
const double releases[] = { 0.02, 0.04, 0.08 };
// planNote passes the lengths of these three tables to wrap as plain numbers (3, 5 and 7), so an
// entry added at the end is not used until its number is raised too.
const double vibratoRates[] = { 5.0, 5.5, 6.0, 6.5, 7.0 };
// Within 35 cents of a note: a voice nearer the midpoint, wandering with its jitter, has no clear
// nearest note, and hard tune rightly takes either.
const double detunes[] = { -32.0, -15.0, 10.0, 28.0, 35.0, -35.0, 20.0 };

// ---- Options ----------------------------------------------------------------------------------------

struct Options
{
    // The sets stay empty until parseOptions fills them. Voice 4, "sung", is left out unless asked
    // for, and voice 0 is the clean one.
    std::vector<int> ranges { 0, 1, 2 }, vowels { 0, 1, 2, 3, 4 }, sets, voices { 0, 1, 2, 3 };
    std::vector<double> rates { 44100.0, 48000.0 }, depths { 0.0, 25.0, 50.0, 100.0 };
    double vibratoHz = 0.0;                 // 0: 5 to 7 Hz, a different rate from note to note
    int lowNote = 0, highNote = 0;          // MIDI notes; 0: every semitone of the range's span
    double pitchHz = 0.0;                   // sing this one pitch instead
    // When given it must be at least 0.2: the first tuned window runs from 0.15 to 0.19 s and has
    // to end by the release.
    double holdSeconds = 0.5;
    int takes = 1;                          // each note sung this many times, with other noise and vibrato phase
    // trace matters only to a replay; tables and byNote only to a sweep.
    bool tables = true, byNote = false, trace = false;
    int worst = 0;
    // hardware_concurrency may return 0 when the count is unknown; the outer max keeps one worker
    // even then, without which no note would be measured.
    unsigned threads = std::max(1u, std::min(6u, std::thread::hardware_concurrency()));
    std::string replay, wavPath;
};

std::vector<std::string> splitList(const std::string& text)
{
    std::vector<std::string> items;
    std::stringstream stream(text);
    // Empty items are dropped, so "a,,e" gives two names and "," gives none, which the callers
    // refuse.
    for (std::string item; std::getline(stream, item, ',');)
        if (! item.empty())
            items.push_back(item);
    return items;
}

// "C4", "F#3", "Eb5" to a MIDI note number; 0 when it is not a note name.
int midiNoteOf(const std::string& name)
{
    for (int pitchClass = 11; pitchClass >= 0; --pitchClass)
    {
        const std::string prefix = noteNames[pitchClass];
        // The name must be longer than the prefix: strtol on the empty rest of a bare "C" would
        // leave end on the terminator and pass for octave 0.
        if (name.rfind(prefix, 0) == 0 && name.size() > prefix.size())
        {
            char* end = nullptr;
            const long octave = std::strtol(name.c_str() + prefix.size(), &end, 10);
            // Requiring that the whole rest was a number is what tells "E" from "Eb". "Eb5" first
            // matches "E" and leaves "b5", where strtol reads nothing, so the search goes on to
            // "Eb" and gives 12 * 6 + 3 = 75.
            if (*end == '\0')
                return 12 * ((int) octave + 1) + pitchClass;
        }
    }
    return 0;
}

// The inverse of midiNoteOf for notes from 0 up: 69 is pitch class 9 and 69 / 12 - 1 = 4, so "A4".
// A negative note would index outside the table.
std::string noteName(int midiNote)
{
    return noteNames[midiNote % 12] + std::to_string(midiNote / 12 - 1);
}

bool parseNames(const std::string& text, std::vector<int>& into, int (*lookup)(const std::string&))
{
    // A list given on the command line replaces the default instead of adding to it.
    into.clear();
    for (const auto& item : splitList(text))
    {
        const int index = lookup(item);
        if (index < 0)
        {
            std::fprintf(stderr, "unknown name: %s\n", item.c_str());
            return false;
        }
        into.push_back(index);
    }
    // An empty list would plan no notes at all, so it is an error.
    return ! into.empty();
}

bool parseNumbers(const std::string& text, std::vector<double>& into)
{
    into.clear();
    for (const auto& item : splitList(text))
        into.push_back(std::atof(item.c_str()));
    return ! into.empty();
}

// Reads the arguments from left to right, a repeated option replacing the earlier one, and stops
// at the first that it can't use, leaving o partly filled.
bool parseOptions(const std::vector<std::string>& args, Options& o)
{
    // The default sets depend on the formant table, so they are collected here before any --set
    // can replace them. "reported" has to be asked for by name or with "all".
    for (const auto& set : formantSets())
        if (set.name != "reported")
            o.sets.push_back(setIndex(set.name));
    for (size_t i = 0; i < args.size(); ++i)
    {
        const std::string& arg = args[i];
        // The next argument is taken as a possible value before it is known whether this option
        // has one. The plain switches are matched first, so one of them may stand last; anything
        // else without a value fails.
        const bool hasValue = i + 1 < args.size();
        const std::string value = hasValue ? args[i + 1] : std::string();
        bool ok = true;
        if (arg == "--summary")
            o.tables = false;
        else if (arg == "--by-note")
            o.byNote = true;
        else if (arg == "--trace")
            o.trace = true;
        else if (! hasValue)
            ok = false;
        else if (arg == "--range")
            ok = parseNames(value, o.ranges, rangeIndex);
        else if (arg == "--vowel")
            ok = parseNames(value, o.vowels, [](const std::string& v) { return vowelIndex(v); });
        else if (arg == "--set")
        {
            if (value == "all")
            {
                // Unlike the default, this takes in "reported" as well.
                o.sets.clear();
                for (size_t s = 0; s < formantSets().size(); ++s)
                    o.sets.push_back((int) s);
            }
            else
                ok = parseNames(value, o.sets, setIndex);
        }
        else if (arg == "--voices")
            ok = parseNames(value, o.voices, irregularityIndex);
        else if (arg == "--rate")
            ok = parseNumbers(value, o.rates);
        else if (arg == "--vibrato")
            ok = parseNumbers(value, o.depths);
        else if (arg == "--vibrato-rate")
            o.vibratoHz = std::atof(value.c_str());
        else if (arg == "--notes")
        {
            // Splits at the first dash, so "C4-G4" becomes 60 and 67 and a single name gives a
            // span of one note. An unreadable name comes back as 0 and fails the check below.
            const auto dash = value.find('-');
            o.lowNote = midiNoteOf(value.substr(0, dash));
            o.highNote = dash == std::string::npos ? o.lowNote : midiNoteOf(value.substr(dash + 1));
            ok = o.lowNote > 0 && o.highNote >= o.lowNote;
        }
        else if (arg == "--pitch")
            ok = (o.pitchHz = std::atof(value.c_str())) > 0.0;
        else if (arg == "--hold")
            ok = (o.holdSeconds = std::atof(value.c_str())) >= 0.2;
        else if (arg == "--takes")
            ok = (o.takes = std::atoi(value.c_str())) >= 1;
        else if (arg == "--worst")
            o.worst = std::atoi(value.c_str());
        else if (arg == "--threads")
            ok = (o.threads = (unsigned) std::max(1, std::atoi(value.c_str()))) > 0;
        else if (arg == "--replay")
            o.replay = value;
        else if (arg == "--wav")
            o.wavPath = value;
        else
            ok = false;
        if (! ok)
        {
            std::fprintf(stderr, "bad option: %s %s\n", arg.c_str(), value.c_str());
            return false;
        }
        // Steps over the value just used. The three switches took none, so what follows them is
        // read as an option of its own.
        if (hasValue && arg != "--summary" && arg != "--by-note" && arg != "--trace")
            ++i;
    }
    return true;
}

// ---- Planning the notes -----------------------------------------------------------------------------

// The noise seed of a note from what it is, so a subset of the sweep sings the same notes as the whole.
unsigned seedOf(std::initializer_list<long> values)
{
    // A 32-bit FNV-1a hash over the eight bytes of each value, lowest first. Widening to 64 bits
    // makes the result the same whether long has four bytes or eight. The order of the values
    // counts, and changing it or the constants would give every note other noise.
    std::uint32_t hash = 2166136261u;
    for (const long value : values)
        for (int byte = 0; byte < 8; ++byte)
            hash = (hash ^ (std::uint32_t) ((std::uint64_t) value >> (8 * byte) & 0xFF)) * 16777619u;
    // Keeps 0 from being used as a seed.
    return hash == 0 ? 1u : hash;
}

int wrap(int index, int count)
{
    // In C++ the remainder takes the sign of the dividend, so a plain % could index below the
    // table. Notes under the range's span have a negative i: wrap(-2, 7) goes from -2 to 5.
    return (index % count + count) % count;
}

// One note of the sweep; i counts the semitones from the bottom of the range's span, so the same
// note gets the same detune, vibrato rate and release in a subset as in the whole sweep.
NoteSpec planNote(const Options& o, int r, int v, int s, double rate, int voice, double depth, int k, int take)
{
    // With A4 at 440 Hz, the Low span begins at 80 Hz, or 39.49 semitones, so its first note is k
    // = 40 and i counts from there.
    const int i = k - (int) std::ceil(centsFromHz(naturalRanges[r].lowHz) / 100.0);
    // Mixing in set, voice and depth gives the same semitone another detune in each. Set 1, voice
    // 2, depth 50 and i = 3 make 1 + 4 + 2 + 3 = 10, which wraps to 3 and picks 28 cents.
    const int step = s + 2 * voice + (int) (depth / 25.0) + i;
    NoteSpec n;
    n.range = r, n.vowel = v, n.set = s, n.voice = voice, n.rate = rate, n.depth = depth;
    // A pitch asked for in Hz is sung as it is, without a detune; k is then just the nearest
    // semitone.
    n.sungCents = o.pitchHz > 0.0 ? centsFromHz(o.pitchHz) : 100.0 * k + detunes[wrap(step, 7)];
    n.vibratoHz = o.vibratoHz > 0.0 ? o.vibratoHz : vibratoRates[wrap(i + v, 5)];
    // Takes 0 to 3 start at phases 0, 0.37, 0.74 and 0.11, so the release meets the vibrato at
    // different points.
    n.vibratoPhase = std::fmod(0.37 * take, 1.0);
    n.holdSeconds = o.holdSeconds;
    n.releaseSeconds = releases[wrap(i + voice + take, 3)];
    // Take 0 leaves its number out of the hash, so the first of several takes has the same seed as
    // the note sung once. Fractional values are scaled and rounded first, because the hash works
    // on whole numbers.
    n.seed = take == 0 ? seedOf({ r, v, s, voice, k, std::lround(rate), std::lround(depth * 10.0), std::lround(n.sungCents * 10.0) })
                       : seedOf({ r, v, s, voice, k, std::lround(rate), std::lround(depth * 10.0), std::lround(n.sungCents * 10.0), take });
    return n;
}

std::vector<NoteSpec> planNotes(const Options& o)
{
    std::vector<NoteSpec> notes;
    for (const int r : o.ranges)
    {
        const NaturalRange& range = naturalRanges[r];
        // Rounding inwards keeps every planned semitone within the span. With A4 at 440 Hz the
        // three ranges hold 16, 21 and 21 semitones.
        int first = (int) std::ceil(centsFromHz(range.lowHz) / 100.0), last = (int) std::floor(centsFromHz(range.highHz) / 100.0);
        // Notes given by name apply to every chosen range, even where they lie outside its span.
        if (o.lowNote > 0)
            first = o.lowNote, last = o.highNote;
        // Comes after the note names, so a single pitch wins when both are given.
        if (o.pitchHz > 0.0)
            first = last = (int) std::lround(centsFromHz(o.pitchHz) / 100.0);
        // A set without the vowel is passed over, since noteSignal would have no tract for it.
        // This nesting also fixes the order of the notes, which the by-note list follows and which
        // settles ties among the worst.
        for (const int v : o.vowels)
            for (const int s : o.sets)
                if (formantSets()[(size_t) s].has((Vowel) v))
                    for (const double rate : o.rates)
                        for (const int voice : o.voices)
                            for (const double depth : o.depths)
                                for (int k = first; k <= last; ++k)
                                    for (int take = 0; take < o.takes; ++take)
                                        notes.push_back(planNote(o, r, v, s, rate, voice, depth, k, take));
    }
    return notes;
}

// ---- Replaying one note -----------------------------------------------------------------------------

// A mono 32-bit float WAV file.
bool writeWav(const std::string& path, const std::vector<float>& samples, double rate)
{
    std::ofstream out(path, std::ios::binary);
    // The bytes go out in the machine's own order, which is the order WAV wants on a little-endian
    // processor.
    const auto put32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    const auto put16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const auto bytes = (std::uint32_t) (samples.size() * sizeof(float));
    out.write("RIFF", 4);
    // The RIFF size counts what follows it: 4 bytes for "WAVE", 24 for the format chunk, 8 for the
    // data header, then the samples.
    put32(36 + bytes);
    out.write("WAVEfmt ", 8);
    // Length of the format fields that follow, up to the bits per sample.
    put32(16);
    put16(3);   // IEEE float
    put16(1);
    put32((std::uint32_t) rate);
    // Bytes per second: one channel of 4-byte samples. The next two fields are the bytes per frame
    // and the bits per sample.
    put32((std::uint32_t) rate * 4);
    put16(4);
    put16(32);
    out.write("data", 4);
    put32(bytes);
    out.write(reinterpret_cast<const char*>(samples.data()), bytes);
    // If the file could not be opened, the writes above did nothing and the stream is still in its
    // failed state, so this one check covers that too.
    return (bool) out;
}

// Prints two lines for a note: its figures, then the line that --replay takes. The pitch is shown
// as the nearest note and the distance from it, so 6868 cents reads "A4-32".
void printNoteLine(const NoteSpec& n, const NoteResult& r)
{
    std::printf("%-4s /%s/ %-10s %-7s %5.1f kHz vib %3.0f  %7.1f Hz (%s%+.0f)  voiced %ld/%ld  octave %ld  run %ld (%.1f ms)  "
                ">50 c %ld  p95 %.1f  ends %ld/%ld\n    --replay \"%s\"\n",
                naturalRanges[n.range].name, vowelNames[n.vowel], formantSets()[(size_t) n.set].name.c_str(),
                irregularities[n.voice].name, n.rate / 1000.0, n.depth, hzFromCents(n.sungCents),
                noteName((int) std::lround(n.sungCents / 100.0)).c_str(),
                n.sungCents - 100.0 * std::round(n.sungCents / 100.0), r.voicedHops, r.hops, r.octaveErrors,
                r.longestRun, 1000.0 * (double) r.longestRun * r.hopSeconds, r.otherErrors, hardtune::percentile(r.errors, 0.95),
                r.endMisreads, r.endVoiced, replayLine(n).c_str());
}

// Returns 2 for a line that can't be read and 1 for a WAV file that can't be written, so a failed
// write stops the replay before the measuring.
int replay(const Options& o)
{
    NoteSpec n;
    if (! parseReplayLine(o.replay, n))
    {
        std::fprintf(stderr, "cannot read the note: %s\n", o.replay.c_str());
        return 2;
    }
    // The signal is made afresh for the file, because measureNote keeps its own and turns it into
    // the tuned output.
    if (! o.wavPath.empty() && ! writeWav(o.wavPath, noteSignal(n), n.rate))
    {
        std::fprintf(stderr, "cannot write %s\n", o.wavPath.c_str());
        return 1;
    }
    std::vector<HopTrace> trace;
    // The trace is recorded in full either way; --trace only decides which hops are printed.
    const NoteResult result = measureNote(n, &trace);
    printNoteLine(n, result);
    std::printf("\nhops%s: end time ms, pitch sung over the analysed span (cents), detected (cents), off (cents)\n",
                o.trace ? "" : " read more than 50 cents off");
    const double soundEnd = n.holdSeconds + n.releaseSeconds;
    // Unvoiced hops have 0 off, so they appear only with --trace. Hops in the first 0.1 s can be
    // listed here although the counts leave them out.
    for (const auto& h : trace)
        if (o.trace || h.off > otherErrorCents)
            std::printf("%8.2f  %7.1f..%7.1f  %-8s %7.1f  %7.1f%s%s\n", 1000.0 * h.seconds, h.sungLow, h.sungHigh,
                        h.voiced ? "voiced" : "unvoiced", h.detected, h.off, h.off > octaveErrorCents ? "  octave" : "",
                        h.seconds >= n.holdSeconds ? (h.seconds <= soundEnd + endSpanSeconds ? "  (end)" : "  (after)")
                                                          : "");
    std::printf("\nhard-tune error of the output, cents, per 40 ms window from %.0f ms:", 1000.0 * tunedFromSeconds);
    for (const double error : result.errors)
        std::printf(" %.1f", error);
    std::printf("\n");
    return 0;
}

// ---- Tallies and tables -----------------------------------------------------------------------------

struct Tally
{
    long notes = 0, hops = 0, voicedHops = 0, octaveErrors = 0, otherErrors = 0, longestRun = 0;
    long endVoiced = 0, endMisreads = 0;
    // The longest run is chosen by time, not by hops, because a hop need not last equally long at
    // every rate; longestRun is the hop count of that same run, so the two must be set together.
    double longestRunMs = 0.0;
    std::vector<double> errors;

    void add(const NoteResult& r)
    {
        ++notes;
        hops += r.hops;
        voicedHops += r.voicedHops;
        octaveErrors += r.octaveErrors;
        otherErrors += r.otherErrors;
        endVoiced += r.endVoiced;
        endMisreads += r.endMisreads;
        const double runMs = 1000.0 * (double) r.longestRun * r.hopSeconds;
        if (runMs > longestRunMs)
            longestRunMs = runMs, longestRun = r.longestRun;
        // Keeps the single window errors, so that percentiles are taken over all windows pooled;
        // percentiles of separate notes could not be combined afterwards.
        errors.insert(errors.end(), r.errors.begin(), r.errors.end());
    }

    // Merges whole rows into a range line or the grand total. Shares are worked out from the
    // summed counts, so a row weighs as much as the hops it has.
    void add(const Tally& t)
    {
        notes += t.notes;
        hops += t.hops;
        voicedHops += t.voicedHops;
        octaveErrors += t.octaveErrors;
        otherErrors += t.otherErrors;
        endVoiced += t.endVoiced;
        endMisreads += t.endMisreads;
        if (t.longestRunMs > longestRunMs)
            longestRunMs = t.longestRunMs, longestRun = t.longestRun;
        errors.insert(errors.end(), t.errors.begin(), t.errors.end());
    }

    // A row without voiced hops has a share of 0 instead of a division by zero.
    double share(long part, long whole) const { return whole > 0 ? 100.0 * (double) part / (double) whole : 0.0; }
    double octaveShare() const { return share(octaveErrors, voicedHops); }
    // Either limit is enough, and both must be exceeded, not just met. One octave error in 900
    // voiced hops is 0.11 % and counts as over.
    bool overLimits() const { return octaveShare() > 0.1 || longestRunMs > 10.0; }
};

// Rows are kept by whether the voices are clean, rate, vibrato depth, formant set, range and vowel.
using RowKey = std::tuple<bool, double, double, int, int, int>;

void printRow(const std::string& label, const Tally& t)
{
    char ends[32];
    // Joined first, so that the pair can be right-aligned as one column.
    std::snprintf(ends, sizeof ends, "%ld/%ld", t.endMisreads, t.endVoiced);
    std::printf("| %-12s | %5ld | %6.1f | %6.2f | %6.2f | %4ld | %6.1f | %6.1f | %6.1f | %10s |\n", label.c_str(), t.notes,
                t.share(t.voicedHops, t.hops), t.octaveShare(), t.share(t.otherErrors, t.voicedHops), t.longestRun,
                t.longestRunMs, hardtune::percentile(t.errors, 0.5), hardtune::percentile(t.errors, 0.95), ends);
}

std::string vibratoLabel(double depth, double vibratoHz)
{
    // Tested before the rate, which has no meaning for a steady note.
    if (depth <= 0.0)
        return "steady";
    char label[64];
    if (vibratoHz > 0.0)
        std::snprintf(label, sizeof label, "vibrato +-%g cents at %g Hz", depth, vibratoHz);
    else
        std::snprintf(label, sizeof label, "vibrato +-%g cents at 5-7 Hz", depth);
    return label;
}

std::string voicesLabel(bool clean, const Options& o)
{
    if (clean)
        return "Clean voices";
    std::string label = "Natural voices (";
    bool first = true;
    for (const int v : o.voices)
        if (v > 0)
        {
            // The table holds fractions and the label gives percent: "mild" reads jitter 0.2 %,
            // shimmer 2 %, breath -35 dB. Clean, index 0, is skipped because it has tables of its
            // own.
            const auto& irregular = irregularities[v];
            char part[96];
            std::snprintf(part, sizeof part, "%s%s: jitter %g %%, shimmer %g %%, breath %g dB", first ? "" : "; ", irregular.name,
                          100.0 * irregular.jitter, 100.0 * irregular.shimmer, irregular.aspirationDb);
            label += part;
            first = false;
        }
    return label + ")";
}

// Prints one table for each voice kind, rate, depth and set, in the order the options list them,
// with a row per vowel and a total per range.
void printTables(const std::map<RowKey, Tally>& rows, const Options& o)
{
    for (const bool clean : { false, true })
        for (const double rate : o.rates)
            for (const double depth : o.depths)
                for (const int s : o.sets)
                {
                    // Looks for at least one row before the heading is printed. With --voices
                    // clean, for instance, the natural half has none, and its headings would stand
                    // over empty tables.
                    bool any = false;
                    for (const int r : o.ranges)
                        for (const int v : o.vowels)
                            any = any || rows.count({ clean, rate, depth, s, r, v }) > 0;
                    if (! any)
                        continue;
                    const auto& set = formantSets()[(size_t) s];
                    std::printf("\n%s, %s (%s), %.1f kHz, %s\n\n", voicesLabel(clean, o).c_str(), set.name.c_str(),
                                set.description.c_str(), rate / 1000.0, vibratoLabel(depth, o.vibratoHz).c_str());
                    std::printf("| %-12s | %5s | %6s | %6s | %6s | %4s | %6s | %6s | %6s | %10s |\n", "range /vowel/", "notes",
                                "voiced", "octave", ">50 c", "run", "run ms", "median", "p95", "ends");
                    std::printf("|--------------|------:|-------:|-------:|-------:|-----:|-------:|-------:|-------:|-----------:|\n");
                    for (const int r : o.ranges)
                    {
                        Tally rangeTally;
                        for (const int v : o.vowels)
                        {
                            // Keys hold the very doubles from the options, copied through the
                            // specs, so matching them exactly works.
                            const auto row = rows.find({ clean, rate, depth, s, r, v });
                            if (row == rows.end())
                                continue;
                            printRow(std::string(naturalRanges[r].name) + " /" + vowelNames[v] + "/", row->second);
                            // The range line is pooled from its vowel rows, so its median and p95
                            // come from all their windows, not from the figures printed above it.
                            rangeTally.add(row->second);
                        }
                        if (rangeTally.notes > 0)
                            printRow(naturalRanges[r].name, rangeTally);
                    }
                }
}

// Every row the options can give, by voice kind, set, rate, depth, range and vowel.
std::vector<RowKey> keysInOrder(const Options& o)
{
    // The set comes before rate and depth here, unlike in the map's own order, so the summary
    // lines of one set stay together. Some keys have no row, and the caller skips them.
    std::vector<RowKey> keys;
    for (const bool clean : { false, true })
        for (const int s : o.sets)
            for (const double rate : o.rates)
                for (const double depth : o.depths)
                    for (const int r : o.ranges)
                        for (const int v : o.vowels)
                            keys.emplace_back(clean, rate, depth, s, r, v);
    return keys;
}

// One line per group of rows (those whose keys give the same label), a column per range with the
// octave share, the longest run and the misread note ends.
template <typename Label>
void printByRange(const std::map<RowKey, Tally>& rows, const Options& o, const char* heading, const char* labelHeader,
                  const char* labelRule, Label labelOf)
{
    // A std::map would list the labels alphabetically; this remembers the order in which they
    // first turn up.
    std::vector<std::string> order;
    std::map<std::string, std::vector<Tally>> groups;
    for (const auto& key : keysInOrder(o))
    {
        const auto row = rows.find(key);
        if (row == rows.end())
            continue;
        // The label is both what groups the rows and the start of the printed line, so whatever it
        // leaves out is pooled.
        const std::string label = labelOf(key);
        auto& group = groups[label];
        if (group.empty())
        {
            // One tally per range from the start, so a range without rows still gets its column.
            group.resize(o.ranges.size());
            order.push_back(label);
        }
        // The column is the range's position in the options, not its table index: with --range
        // High, range 2 goes into column 0. The search succeeds because the keys were built from
        // that same list.
        const auto range = std::find(o.ranges.begin(), o.ranges.end(), std::get<4>(key)) - o.ranges.begin();
        group[(size_t) range].add(row->second);
    }

    std::printf("\n%s: per range, octave-error %% of voiced hops / longest run of them in ms / misread end hops\n\n%s",
                heading, labelHeader);
    for (const int r : o.ranges)
        std::printf(" %-20s |", naturalRanges[r].name);
    std::printf("\n%s", labelRule);
    for (size_t r = 0; r < o.ranges.size(); ++r)
        std::printf("---------------------:|");
    std::printf("\n");
    for (const auto& label : order)
    {
        std::printf("%s", label.c_str());
        for (const auto& t : groups[label])
        {
            char cell[64];
            std::snprintf(cell, sizeof cell, "%.2f / %.1f / %ld", t.octaveShare(), t.longestRunMs, t.endMisreads);
            // A dash tells a range with no notes from one with no errors.
            std::printf(" %20s |", t.notes > 0 ? cell : "-");
        }
        std::printf("\n");
    }
}

const char* kindName(bool clean)
{
    return clean ? "clean" : "natural";
}

// The summaries by set, rate and depth, by set alone and by depth alone; then the rows over the limits.
void printSummary(const std::map<RowKey, Tally>& rows, const Options& o)
{
    // Keeps all four of kind, set, rate and depth in the label, so only the vowels are pooled.
    printByRange(rows, o, "Summary", "| voices  | set        | kHz  | vibrato |", "|---------|------------|------|--------:|",
                 [](const RowKey& k) {
                     char label[96];
                     std::snprintf(label, sizeof label, "| %-7s | %-10s | %4.1f | %7g |", kindName(std::get<0>(k)),
                                   formantSets()[(size_t) std::get<3>(k)].name.c_str(), std::get<1>(k) / 1000.0, std::get<2>(k));
                     return std::string(label);
                 });
    // Without rate and depth in the label, rows that differ only in those fall into one line.
    printByRange(rows, o, "By set, over rates and depths", "| voices  | set        |", "|---------|------------|",
                 [](const RowKey& k) {
                     char label[64];
                     std::snprintf(label, sizeof label, "| %-7s | %-10s |", kindName(std::get<0>(k)),
                                   formantSets()[(size_t) std::get<3>(k)].name.c_str());
                     return std::string(label);
                 });
    // Here set and rate are left out, which shows what vibrato alone does to the readings.
    printByRange(rows, o, "By vibrato depth, over sets and rates", "| voices  | vibrato |", "|---------|--------:|",
                 [](const RowKey& k) {
                     char label[64];
                     std::snprintf(label, sizeof label, "| %-7s | %7g |", kindName(std::get<0>(k)), std::get<2>(k));
                     return std::string(label);
                 });

    std::printf("\nRows over the limits (octave errors over 0.1 %% of voiced hops, or a run of them over 10 ms):\n\n");
    long over = 0;
    // Goes through the map in key order: natural before clean, then by rising rate, depth, set,
    // range and vowel.
    for (const auto& [key, tally] : rows)
        if (tally.overLimits())
        {
            const auto& [clean, rate, depth, s, r, v] = key;
            std::printf("  %-7s %-10s %4.1f kHz %-30s %-4s /%s/  octave %6.2f %%  run %ld hops (%.1f ms)  ends %ld/%ld\n",
                        kindName(clean), formantSets()[(size_t) s].name.c_str(), rate / 1000.0, vibratoLabel(depth, o.vibratoHz).c_str(), naturalRanges[r].name, vowelNames[v], tally.octaveShare(),
                        tally.longestRun, tally.longestRunMs, tally.endMisreads, tally.endVoiced);
            ++over;
        }
    // Pools every row, within the limits or not, so its longest run is the longest of the sweep.
    Tally all;
    for (const auto& row : rows)
        all.add(row.second);
    std::printf("  %ld of %zu rows; in all %ld notes, %ld voiced hops, %ld octave errors (%.3f %%), longest run %.1f ms, "
                "misread end hops %ld of %ld voiced\n",
                over, rows.size(), all.notes, all.voicedHops, all.octaveErrors, all.octaveShare(), all.longestRunMs,
                all.endMisreads, all.endVoiced);
}

// The limits are written out in this text, so it has to be changed by hand together with the
// constants in naturalnote that it describes.
void printLegend()
{
    std::printf("\nnotes: notes in the row; voiced: %% of held hops (0.1 s to the release) voiced; octave: %% of voiced held "
                "hops read more than 600 cents (a tritone) from the pitch sung over what the detector analysed: on these "
                "voices such a misreading is an octave, a twelfth or two octaves; >50 c: %% of voiced held hops read 50 to "
                "600 cents off; run, run ms: the longest run of octave-error hops in one note; median, p95: the hard-tune "
                "error of the output, cents, on 40 ms windows from 0.15 s to the release; ends: voiced hops read more than "
                "600 cents from the note, from its release to 30 ms after its sound stops / all voiced hops there, on the "
                "notes read right when their release starts\n");
}

// Worst first: octave errors, then the longest run, misread ends, other errors and the hard-tune p95.
bool worse(const NoteResult& a, const NoteResult& b)
{
    const auto key = [](const NoteResult& r) {
        return std::make_tuple(r.octaveErrors, r.longestRun, r.endMisreads, r.otherErrors, hardtune::percentile(r.errors, 0.95));
    };
    // Tuples compare field by field, so a later figure counts only when all earlier ones are
    // equal: one more octave error outweighs any length of run.
    return key(a) > key(b);
}

std::vector<NoteResult> measureAll(const std::vector<NoteSpec>& notes, unsigned threads)
{
    // Given its full size before the threads start. Each worker writes only the elements whose
    // index it drew, so no lock is needed and nothing moves while they run.
    std::vector<NoteResult> results(notes.size());
    std::atomic<size_t> next { 0 };
    std::vector<std::thread> workers;
    for (unsigned w = 0; w < threads; ++w)
        workers.emplace_back([&] {
            // next++ hands out each index once. A worker that is done with a short note simply
            // takes the next, and the results still end up in the order of the plan.
            for (size_t i = next++; i < notes.size(); i = next++)
                results[i] = measureNote(notes[i]);
        });
    // The workers hold references to the locals here, so all of them must have finished before the
    // function returns.
    for (auto& w : workers)
        w.join();
    return results;
}
} // namespace

// The defaults named in this text repeat those in Options and must be kept in step with them. The
// 55680 notes are 58 semitones over the three ranges, times 2 rates, 4 voices and 4 depths, times
// 30 pairs of set and vowel.
const char* const naturalSweepUsage =
    "  --natural [options]: sung notes (20 ms attack, held to 0.5 s, a 20-80 ms release, 100 ms of silence) at hard tune\n"
    "    --range Low,Mid,High       voice ranges (default all)\n"
    "    --vowel a,e,i,o,u          vowels (default all)\n"
    "    --set NAMES|all            formant sets: male, female (the generator's own), pb-male, pb-female (Peterson &\n"
    "                               Barney), hil-male, hil-female (Hillenbrand et al.), reported (a female /a/ and /e/, a\n"
    "                               male /i/ users reported); default all but reported\n"
    "    --voices clean,mild,typical,rough,sung   irregularities (default clean,mild,typical,rough; tables give clean\n"
    "                               voices apart from the rest)\n"
    "    --rate 44100,48000         sample rates (default both)\n"
    "    --vibrato 0,25,50,100      vibrato depths in cents (default these)\n"
    "    --vibrato-rate HZ          one vibrato rate (default 5 to 7 Hz, changing from note to note)\n"
    "    --notes C4-G4              these sung notes instead of the range's span\n"
    "    --pitch HZ                 sing this one pitch instead\n"
    "    --hold SECONDS             hold each note this long before its release (default 0.5)\n"
    "    --takes N                  sing each note N times, each with its own noise and vibrato phase\n"
    "    --summary                  only the summary and the rows over the limits\n"
    "    --worst N                  list the N worst notes, each with its --replay line\n"
    "    --by-note                  list every note with an octave error, a >50 cent error, a p95 over 10 cents or a\n"
    "                               misread end\n"
    "    --threads N                worker threads (default up to 6)\n"
    "    --replay \"LINE\" [--trace] [--wav FILE]   one note from a --worst line: its off hops (every hop with\n"
    "                               --trace), and its input written to FILE\n"
    "\n"
    "  Tables before and after a change: build this tool against the earlier engine, run the same lines with both\n"
    "  and compare (from the checkout's root; 5a41cce is an example):\n"
    "    bench/build-baseline.sh 5a41cce ../pexa-before        this checkout's tools on that commit's engine\n"
    "    ../pexa-before/build/plain/bench/pexa_tuning_accuracy --natural --worst 40 > before.md\n"
    "    build/plain/bench/pexa_tuning_accuracy --natural --worst 40 > after.md\n"
    "                                                         every set, rate and depth: 55680 notes, about 2\n"
    "                                                         minutes on 6 threads; the summary, the rows over\n"
    "                                                         the limits and the worst notes come last\n"
    "    bench/compare-natural.py before.md after.md --over   before -> after of the rows over the limits\n"
    "                                                         (--ranges: the range rows; --changed; all rows)\n"
    "  The reported voices (add --hold 3 --takes 4 for longer notes, each sung four times):\n"
    "    --natural --set reported --vowel a --range High --rate 44100 --vibrato 0 --pitch 595 --voices clean,sung\n"
    "    --natural --set reported --vowel e --range Low --notes C4-D4 --vibrato 50,100 --vibrato-rate 6 --voices sung\n"
    "    --natural --set reported --vowel e --range Mid --notes C4-G4 --vibrato 50,100 --vibrato-rate 6 --voices sung\n"
    "    --natural --set reported --vowel i --range Low --notes A2-E3 --vibrato 0,50,100 --vibrato-rate 6 --voices sung\n";

// Returns 2 for bad options and the replay's own code for a replay. A finished sweep returns 0
// even with rows over the limits, so a script has to read the report to learn of them.
int runNaturalSweep(const std::vector<std::string>& args)
{
    Options o;
    if (! parseOptions(args, o))
        return 2;
    if (! o.replay.empty())
        return replay(o);

    const auto notes = planNotes(o);
    const auto results = measureAll(notes, o.threads);

    std::map<RowKey, Tally> rows;
    for (size_t i = 0; i < notes.size(); ++i)
    {
        const auto& n = notes[i];
        // Voice 0 alone makes up the clean rows. The other irregularities of a combination share
        // one natural row, and so do its semitones and takes. The first result for a key creates
        // its tally.
        rows[{ n.voice == 0, n.rate, n.depth, n.set, n.range, n.vowel }].add(results[i]);
    }

    if (o.byNote)
        for (size_t i = 0; i < notes.size(); ++i)
        {
            const auto& r = results[i];
            // The last test catches notes that the detector read well but whose output still lies
            // off the scale.
            if (r.octaveErrors > 0 || r.otherErrors > 0 || r.endMisreads > 0 || hardtune::percentile(r.errors, 0.95) > 10.0)
                printNoteLine(notes[i], r);
        }
    if (o.tables)
        printTables(rows, o);
    printSummary(rows, o);
    if (o.worst > 0)
    {
        // Sorts indices rather than the results, which keeps each result matched with its note.
        std::vector<size_t> order(notes.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        // Notes with equal figures keep the order of the plan, so the list comes out the same
        // however many threads ran.
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return worse(results[a], results[b]); });
        std::printf("\nThe %d worst notes:\n", o.worst);
        for (size_t i = 0; i < order.size() && i < (size_t) o.worst; ++i)
            printNoteLine(notes[order[i]], results[order[i]]);
    }
    printLegend();
    return 0;
}
