#pragma once

#include <functional>
#include <limits>
#include <vector>

// Deterministic test signals: a sung-vowel model (a glottal pulse train through formant
// resonators, with a chosen pitch contour) and plain sines. Everything is generated in memory;
// the same settings always give the same samples.
namespace testsignals
{
// Fundamental frequency in Hz as a function of time in seconds.
using PitchContour = std::function<double(double seconds)>;

// 440 Hz = 6900 (MIDI note x 100) and back.
double hzFromCents(double midiCents);
double centsFromHz(double hz);

// One frequency throughout.
PitchContour steadyPitch(double hz);
// Sinusoidal vibrato around centreHz, depthCents the peak deviation.
PitchContour vibrato(double centreHz, double rateHz, double depthCents);
// Holds fromHz until startSeconds, moves at a constant rate in cents to toHz over lengthSeconds,
// then holds toHz.
PitchContour glide(double fromHz, double toHz, double startSeconds, double lengthSeconds);

struct NoteStep
{
    double hz;
    double seconds;   // how long the note lasts; the last note holds to the end
};
// Notes one after another with instant pitch changes.
PitchContour noteSteps(std::vector<NoteStep> notes);

enum class Vowel { a, e, i, o, u };

// Whose vocal tract shapes the vowel: adult male formants, or the higher adult female ones.
enum class Formants { male, female };

// One resonance of the vocal tract.
struct Formant
{
    double hz;
    double bandwidthHz;
};

struct VoiceSettings
{
    double sampleRate = 44100.0;
    double seconds = 1.0;
    PitchContour f0 = steadyPitch(220.0);
    Vowel vowel = Vowel::a;
    double level = 0.5;              // peak absolute sample value of the result
    double openQuotient = 0.6;       // share of each period in which the glottis is open
    double attackSeconds = 0.0;      // linear fade in and out
    double releaseSeconds = 0.0;
    double breathiness = 0.0;        // aspiration noise relative to the pulse train, 0..1
    unsigned noiseSeed = 1;
    Formants formants = Formants::male;
    // The vocal tract's formants from F1 upward, any number of them; empty: the vowel's four
    // formants from the set above.
    std::vector<Formant> tract;
    // The irregularities of a natural voice, all off by default (the clean voice stays as it was):
    double jitter = 0.0;             // relative standard deviation of each glottal period's length
    double shimmer = 0.0;            // relative standard deviation of each glottal period's amplitude
    // Breath noise, its RMS in dB relative to the voiced sound's; minus infinity for none.
    double aspirationDb = -std::numeric_limits<double>::infinity();
};

// A vowel: Rosenberg glottal flow pulses, differentiated (lip radiation), through four cascaded
// two-pole formant resonators, then scaled to the peak level. Jitter and shimmer draw a new
// length and amplitude for each period; the aspiration noise is pulsed by the glottal flow and
// shaped by the same formants, then mixed in at its level.
std::vector<float> voice(const VoiceSettings& settings);

// The four formants that Formants gives a vowel when VoiceSettings::tract is empty.
std::vector<Formant> builtInTract(Vowel vowel, Formants formants);

// amplitude x sin(2 pi hz t + phase).
std::vector<float> sine(double sampleRate, double seconds, double hz, double amplitude, double phase = 0.0);
} // namespace testsignals
