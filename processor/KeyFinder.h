#pragma once

#include <array>
#include <atomic>

// What the key finder has heard while listening, and its best match so far.
//
// The audio thread is the only writer of histogram and secondsListened while the finder listens
// (a load followed by a store, enough with one writer); bestKey, bestMode and lastChangeAt belong
// to the message thread.
struct KeyFinderState
{
    std::atomic<bool> active { false };
    // Per pitch class (C = 0): seconds of voiced singing weighted by closeness to the semitone.
    std::array<std::atomic<float>, 12> histogram {};
    // Seconds of voiced singing counted since the start, whatever their weight.
    std::atomic<float> secondsListened { 0.0f };
    int bestKey = -1;        // pitch class of the best match, -1 = none yet
    int bestMode = 0;        // 1 = major, 2 = minor (the "scale" choice indices), 0 = none yet
    double lastChangeAt = 0.0; // secondsListened when the best match last changed
};

namespace keyfinder
{
constexpr float listeningLimitSeconds = 40.0f;
constexpr double earliestEvaluationSeconds = 3.0;
constexpr double earliestDecisionSeconds = 15.0;
constexpr double settledSeconds = 10.0;
constexpr double closenessWindowSemitones = 0.35;
constexpr int majorMode = 1;
constexpr int minorMode = 2;

// Krumhansl-Kessler key profiles of C major and C minor, pitch classes C to B.
constexpr std::array<double, 12> majorProfile { 6.35, 2.23, 3.48, 2.33, 4.38, 4.09,
                                                2.52, 5.19, 2.39, 3.66, 2.29, 2.88 };
constexpr std::array<double, 12> minorProfile { 6.33, 2.68, 3.52, 5.38, 2.60, 3.53,
                                                2.54, 4.75, 3.98, 2.69, 3.34, 3.17 };

struct KeyMatch
{
    int key = 0;   // pitch class of the tonic
    int mode = majorMode;
    double score = -2.0; // Pearson correlation with the mode's profile turned to the key
};
} // namespace keyfinder

// Clears what was heard and starts listening; the active flag is set last.
void startKeyFinder(KeyFinderState& state);

// Adds one display hop of hopSeconds, on the audio thread: detectedCents is the hop's detected
// pitch in MIDI cents (0 when unvoiced), transposeCents the block's transposition. Allocation-
// and lock-free.
void feedKeyFinder(KeyFinderState& state, double detectedCents, double transposeCents,
                   double hopSeconds) noexcept;

// Scores of the major keys (C to B), then of the minor keys, for a pitch-class histogram.
std::array<double, 24> keyScores(const std::array<double, 12>& histogram);

// The best of 24 scores (major C..B, then minor C..B): only a strictly greater score replaces the
// best, so ties go to major and then to the lower pitch class.
keyfinder::KeyMatch bestKeyOf(const std::array<double, 24>& scores);

// Evaluates what has been heard (message thread): updates the best match and returns true when
// the decision is due. Leaves the active flag alone: finishing is the owner's job.
bool keyDecisionDue(KeyFinderState& state);
