#pragma once

#include <string>
#include <utility>
#include <vector>

// One sung note of the natural-voice sweep: what it is (range, vowel, formant set, irregularity,
// rate, vibrato, pitch, timing, noise seed), the signal made from that, and what the engine at hard
// tune makes of it, judged against the pitch sung.
namespace naturalnote
{
struct Irregularity
{
    const char* name;
    double jitter, shimmer, aspirationDb;
};

// clean, mild, typical, rough, sung.
extern const Irregularity irregularities[];
extern const int irregularityCount;

struct NaturalRange
{
    const char* name;
    double minHz, maxHz;        // the engine's voice range
    double lowHz, highHz;       // the sung notes, every semitone
};

// Low, Mid, High.
extern const NaturalRange naturalRanges[];
extern const char* const vowelNames[];

// More than a tritone off is an octave error: the misreadings of these voices that go that far are
// whole octaves, twelfths (three times the pitch) or two octaves.
constexpr double octaveErrorCents = 600.0;
constexpr double otherErrorCents = 50.0;
// Held hops are judged from 0.1 s, the tuned output from 0.15 s, both up to the release.
constexpr double judgedFromSeconds = 0.1;
constexpr double tunedFromSeconds = 0.15;
// A note's end: from its release to 30 ms after its sound stops.
constexpr double endSpanSeconds = 0.03;

// Everything needed to make one note again.
struct NoteSpec
{
    int range = 0, vowel = 0, set = 0, voice = 0;   // indices into the tables above and formantSets()
    double rate = 44100.0;
    double depth = 0.0;             // vibrato, peak cents; 0 for a steady note
    double vibratoHz = 6.0;
    double vibratoPhase = 0.0;      // where in its cycle the vibrato starts, 0..1
    double sungCents = 6900.0;      // the note's centre
    double holdSeconds = 0.5;       // from the start to the release
    double releaseSeconds = 0.04;
    unsigned seed = 1;
};

struct NoteResult
{
    long hops = 0, voicedHops = 0, octaveErrors = 0, otherErrors = 0, longestRun = 0;
    long endVoiced = 0, endMisreads = 0;
    double hopSeconds = 0.0;
    std::vector<double> errors;     // hard-tune error of the output, cents, one per window
};

struct HopTrace
{
    double seconds, sungLow, sungHigh;
    bool voiced;
    double detected, off;
};

// The note's input: a 20 ms attack, held to its release, the release, then 100 ms of silence.
std::vector<float> noteSignal(const NoteSpec& n);

// The note at hard tune: the detector's reading on every hop against the pitch sung over what it
// analysed, the misread note end, and the tuned output by the estimate; every hop into trace if given.
NoteResult measureNote(const NoteSpec& n, std::vector<HopTrace>* trace = nullptr);

// A line of key=value fields that names the note, and back; false for a line that names none.
std::string replayLine(const NoteSpec& n);
bool parseReplayLine(const std::string& line, NoteSpec& n);

// Indices by name; -1 for an unknown name.
int rangeIndex(const std::string& name);
int vowelIndex(const std::string& name);
int irregularityIndex(const std::string& name);
int setIndex(const std::string& name);
} // namespace naturalnote
