/*
 * Estimates the key of sung notes by correlating the time spent on each pitch class with major and
 * minor profiles turned to all twelve tonics. The audio thread adds hops through feedKeyFinder,
 * while keyDecisionDue copies the histogram, scores it with keyScores, picks a winner with
 * bestKeyOf and tracks how long that winner has held. startKeyFinder must come first, since
 * feeding and deciding do nothing while the active flag is off.
 */
#include "KeyFinder.h"

#include <algorithm>
#include <cmath>

namespace
{
struct CentredProfile
{
    std::array<double, 12> values {};
    double sumOfSquares = 0.0;
};

// Removing the mean turns the later dot product into a correlation, so only the shape of the
// profile counts and not its level.
CentredProfile centred(const std::array<double, 12>& profile)
{
    double mean = 0.0;
    for (double v : profile)
        mean += v;
    mean /= 12.0;

    CentredProfile result;
    for (size_t i = 0; i < 12; ++i)
    {
        result.values[i] = profile[i] - mean;
        result.sumOfSquares += result.values[i] * result.values[i];
    }
    return result;
}

const CentredProfile& centredMajor()
{
    static const CentredProfile profile = centred(keyfinder::majorProfile);
    return profile;
}

const CentredProfile& centredMinor()
{
    static const CentredProfile profile = centred(keyfinder::minorProfile);
    return profile;
}

void scoreMode(const std::array<double, 12>& deviations, double deviationSquares,
               const CentredProfile& profile, double* scores)
{
    // An empty or flat histogram has no deviations. The guard makes its scores 0 instead of NaN,
    // and the tie then goes to C major.
    constexpr double denominatorGuard = 1e-12;
    const double denominator = std::sqrt(deviationSquares * profile.sumOfSquares + denominatorGuard);

    for (size_t key = 0; key < 12; ++key)
    {
        double sum = 0.0;
        // Reads the histogram from the candidate tonic upwards. For key 7 (G), j = 0 reads bin 7
        // and j = 7 reads bin 14 % 12 = 2, which is D, the fifth of G.
        for (size_t j = 0; j < 12; ++j)
            sum += deviations[(key + j) % 12] * profile.values[j];
        scores[key] = sum / denominator;
    }
}
} // namespace

void startKeyFinder(KeyFinderState& state)
{
    for (auto& bin : state.histogram)
        bin.store(0.0f);
    state.secondsListened.store(0.0f);
    // No real key equals -1, so the first evaluation counts as a change and sets bestKey, bestMode
    // and lastChangeAt together.
    state.bestKey = -1;
    state.lastChangeAt = 0.0;
    state.active.store(true);
}

void feedKeyFinder(KeyFinderState& state, double detectedCents, double transposeCents,
                   double hopSeconds) noexcept
{
    const float listened = state.secondsListened.load();
    // The negated comparisons also turn away NaN.
    if (! state.active.load() || ! (detectedCents > 0.0) || ! (listened < keyfinder::listeningLimitSeconds))
        return;

    const double semitones = (detectedCents + transposeCents) / 100.0;
    const double nearest = std::round(semitones);
    // A note on the semitone weighs 1, falling to 0 at 0.35 semitones away. 6920 cents is 69.2, so
    // bin 9 gets 1 - 0.2 / 0.35, about 0.43 of the hop.
    const double weight = std::max(0.0, 1.0 - std::abs(semitones - nearest) / keyfinder::closenessWindowSemitones);

    // The detector's range keeps the note far above 12 even transposed down an octave; the
    // positive modulo only guards the index.
    double pitchClass = std::fmod(nearest, 12.0);
    if (pitchClass < 0.0)
        pitchClass += 12.0;
    auto& bin = state.histogram[static_cast<size_t>(pitchClass) % 12];

    bin.store(bin.load() + static_cast<float>(hopSeconds * weight));
    // The whole hop counts even at weight 0, so off-pitch singing still brings the decision
    // nearer.
    state.secondsListened.store(listened + static_cast<float>(hopSeconds));
}

std::array<double, 24> keyScores(const std::array<double, 12>& histogram)
{
    double mean = 0.0;
    for (double x : histogram)
        mean += x;
    mean /= 12.0;

    std::array<double, 12> deviations {};
    double deviationSquares = 0.0;
    for (size_t i = 0; i < 12; ++i)
    {
        deviations[i] = histogram[i] - mean;
        deviationSquares += deviations[i] * deviations[i];
    }

    std::array<double, 24> scores {};
    scoreMode(deviations, deviationSquares, centredMajor(), scores.data());
    scoreMode(deviations, deviationSquares, centredMinor(), scores.data() + 12);
    return scores;
}

keyfinder::KeyMatch bestKeyOf(const std::array<double, 24>& scores)
{
    keyfinder::KeyMatch best;
    for (int i = 0; i < 24; ++i)
    {
        if (scores[static_cast<size_t>(i)] > best.score)
        {
            // Index 19, for example, is key 7 in minor.
            best.key = i % 12;
            best.mode = i < 12 ? keyfinder::majorMode : keyfinder::minorMode;
            best.score = scores[static_cast<size_t>(i)];
        }
    }
    return best;
}

bool keyDecisionDue(KeyFinderState& state)
{
    if (! state.active.load())
        return false;

    const double t = state.secondsListened.load();
    if (t < keyfinder::earliestEvaluationSeconds)
        return false;

    std::array<double, 12> histogram {};
    for (size_t i = 0; i < 12; ++i)
        histogram[i] = state.histogram[i].load();

    const auto best = bestKeyOf(keyScores(histogram));
    if (best.key != state.bestKey || best.mode != state.bestMode)
    {
        state.bestKey = best.key;
        state.bestMode = best.mode;
        state.lastChangeAt = t;
    }

    // Times are seconds of voiced singing, not clock time. A last change at 3 s decides at 15 s,
    // one at 8 s decides at 18 s, and one at 32 s is cut off by the 40 s limit.
    return t >= keyfinder::listeningLimitSeconds
        || (t >= keyfinder::earliestDecisionSeconds && t - state.lastChangeAt >= keyfinder::settledSeconds);
}
