/*
 * Works out, once per analysis hop, how far the voice has to move in pitch. A voiced hop enters
 * the pitch history, which yields the slope and the glide weight; the allowed note nearest the
 * transposed pitch then competes with the current target, and the distance to the winner becomes a
 * smoothed correction. An unvoiced hop holds, fades and finally forgets that state. updateRatio
 * comes after either path. Pitches are in cents, 100 per note number, and the stored clocks count
 * samples.
 */
#include "PitchEngine.h"
#include "TargetingRules.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace
{
// Has to stay a power of two, because updatePitchSlope uses historySize - 1 as a bit mask.
constexpr int historySize = 32;
}

void PitchEngine::updateTargetVoiced()
{
    auto& t = targeting;
    const double fs = frame.sampleRate;
    const double hop = frame.hopSize;
    const double p = detector.detectedPitch;
    const double transpose = config.transposeCents;

    t.unvoicedTime = 0;

    t.pitchHistory[t.historyIndex] = p;
    t.historyIndex = (t.historyIndex + 1) % historySize;
    const int previousVoicedHops = t.voicedHops;
    t.voicedHops = previousVoicedHops + 1;

    updatePitchSlope(previousVoicedHops);
    updateGlideWeight();
    const double stability = stabilityFor(t.pitchSlope, config);

    // Candidates are judged on the sung pitch after transposition.
    const double sung = p + transpose;
    const int best = nearestAllowedNote(sung, config.noteMask);
    if (best < 0)
        return; // nothing allowed nearby: keep the target and the correction

    updatePendingAndSwitch(sung, best, stability);

    t.noteTime += hop;
    // The transposition is taken out again because updateRatio adds it separately. With 200 cents
    // of it, a pitch of 6000 is judged as 6200, lands on note 62 and gets the target 6000, so no
    // error is left.
    t.targetPitch = 100.0 * t.targetNote - transpose;

    const double retune = retuneTimeMs(config.speedMs) + humanizeMs(t.noteTime / fs, config.humanize);
    // While a switch waits, the correction eases toward the weight's share.
    const double pendingWeight = t.pendingNote >= 0 ? config.pendingSwitchWeight : 1.0;

    const double error = t.targetPitch - predictPitch();
    const double glideShare = 1.0 - (1.0 - config.glideResidual) * t.glideWeight;
    const double target = std::clamp(glideShare * leewayWeight(error, config.leeway) * pendingWeight * config.amount * error,
                                     -600.0, 600.0);
    smoothCorrection(target, retune);
}

void PitchEngine::updatePitchSlope(int previousVoicedHops)
{
    auto& t = targeting;
    const double fs = frame.sampleRate;
    const int hop = frame.hopSize;

    // About 10 ms back, within the voiced run and the ring.
    const int span = std::min({ previousVoicedHops, historySize - 1, std::max(1, (int) std::lround(0.01 * fs / hop)) });
    if (span < 1)
    {
        t.pitchSlope = 0.0;
        return;
    }

    const int newest = t.historyIndex - 1;
    // The mask also wraps negative indices: with historyIndex 0 and span 3, newest is -1 and -4 &
    // 31 gives slot 28.
    double q = detector.detectedPitch - t.pitchHistory[(newest - span) & (historySize - 1)];
    if (config.octaveWrap)
        q = foldOctaves(q);
    // Thousands of cents per second, without sign: 20 cents over 10 ms give 2.
    t.pitchSlope = std::abs(q) * 0.001 / (span * hop / fs);
}

void PitchEngine::updateGlideWeight()
{
    auto& t = targeting;
    const double g = glideWeightFor(t.pitchSlope, config);
    const double a = 1.0 - std::exp(-frame.hopSize / (config.glideSmoothingMs * 0.001 * frame.sampleRate));
    t.glideWeight += a * (g - t.glideWeight);
}

void PitchEngine::updatePendingAndSwitch(double sung, int best, double stability)
{
    auto& t = targeting;
    const double hop = frame.hopSize;
    const int current = t.targetNote;
    const bool currentAllowed = isNoteAllowed(current, config.noteMask);
    const double currentDistance = std::abs(sung - 100.0 * current);
    // Between two neighbouring notes each cent of pitch changes the difference of these distances
    // by two, hence the factor 2 on the hysteresis. From note 60 to 61, a pitch of 6060 gives 60 -
    // 40 = 20, which is 10 cents past the midpoint.
    const double bestDistance = std::abs(sung - 100.0 * best);

    // A nearer note must beat the current one by the hysteresis, which shrinks while the pitch moves.
    if (currentDistance - bestDistance >= 2.0 * stability * config.switchHysteresisCents && best != current)
    {
        // Waiting adds up only for the same candidate; a different one starts again at a single
        // hop.
        const double waited = hop + (t.pendingNote == best ? t.pendingTime : 0.0);
        t.pendingNote = best;
        t.pendingTime = waited;
    }
    else
    {
        t.pendingNote = -1;
        t.pendingTime = 0.0;
    }

    const bool dwelt = t.pendingNote >= 0 && t.pendingTime >= config.switchDwellMs * 0.001 * frame.sampleRate;
    // A forbidden or distant note is left at once, without the dwell. This also serves a target of
    // -1: a pitch of 6000 is 6100 cents away from it, so the note is taken in that same hop.
    if (! currentAllowed || currentDistance > 400.0 || dwelt)
    {
        if (best != current)
            t.noteTime = 0.0;
        t.targetNote = best;
        t.pendingNote = -1;
        t.pendingTime = 0.0;
    }
}

double PitchEngine::predictPitch() const
{
    const auto& t = targeting;
    const double p = detector.detectedPitch;
    if (config.predictionWeight <= 0.0)
        return p;

    const double fs = frame.sampleRate;
    const double hop = frame.hopSize;
    const int count = std::min({ t.voicedHops, historySize, std::max(3, (int) std::lround(config.predictionHistoryMs * 0.001 * fs / hop)) });
    if (count < 3)
        return p;

    const double perHop = historySlope(t.pitchHistory, t.historyIndex - 1, count, p, config.octaveWrap);
    // Look ahead from the analysed period to the sample the shifter reads.
    const double lookAhead = ((config.refineWindowPeriods + 1.0) * detector.period * 0.5 - shifter.delay) / hop;
    return p + std::clamp(perHop * lookAhead, -30.0, 30.0) * config.predictionWeight;
}

void PitchEngine::smoothCorrection(double target, double retuneMs)
{
    auto& t = targeting;
    const double hop = frame.hopSize;
    const double fs = frame.sampleRate;
    const double stageScale = config.twoStageSmoothing ? 0.0005 : 0.001; // two stages: each half the time
    // A retune time near 0 goes straight to the target, which also avoids dividing by it.
    const double a = retuneMs <= 0.01 ? 1.0 : 1.0 - std::exp(-hop / (retuneMs * config.retuneTimeScale * fs * stageScale));

    if (config.twoStageSmoothing)
    {
        t.correctionStage1 += a * (target - t.correctionStage1);
        // Reads the stage just updated, so with a = 1 both stages reach the target in the same
        // hop.
        t.correction += a * (t.correctionStage1 - t.correction);
    }
    else
    {
        t.correction += a * (target - t.correction);
        t.correctionStage1 = t.correction;
    }
}

void PitchEngine::updateTargetUnvoiced()
{
    auto& t = targeting;
    const double fs = frame.sampleRate;
    const int hop = frame.hopSize;

    // Saturates instead of overflowing during very long silences; both thresholds below are long
    // passed by then.
    if (t.unvoicedTime <= INT_MAX - hop)
        t.unvoicedTime += hop;
    // The pitch history is not cleared; the zero count is what keeps slope and prediction from
    // reaching back across the gap.
    t.voicedHops = 0;
    t.glideWeight = 0.0;

    // Hold the correction through short gaps, then let it fade with a 30 ms time constant.
    if (t.unvoicedTime > 0.04 * fs)
    {
        t.correction *= std::exp(-33.333333333333336 / fs * hop);
        t.correctionStage1 = t.correction;
    }

    if (t.unvoicedTime > 0.2 * fs)
        t.targetNote = -1;
}

void PitchEngine::updateRatio()
{
    auto& t = targeting;
    t.appliedTranspose = detector.voiced ? config.transposeCents : 0.0;
    // The factor is 1/1200, so 1200 cents give a ratio of 2.
    t.ratio = std::exp2((t.appliedTranspose + t.correction) * 0.0008333333333333334);
}
