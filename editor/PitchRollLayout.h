#pragma once

#include "PexaProcessor.h"
#include "PitchRoll.h"

#include <cmath>
#include <cstdint>

// Where the pitch roll puts everything: derived from its size, its view values and the
// processor's display rate and masks. Shared by the roll's paint and its change tracking, which
// must agree to the pixel.
namespace pitchroll
{
constexpr float labelWidth = 54.0f;
constexpr float rulerHeight = 26.0f;
constexpr double centsShown = 2000.0;
constexpr int framesToNow = 495;     // frames from the plot's left edge to the now line
constexpr std::int64_t framesWalked = 496;
constexpr float fadeWidth = 120.0f;  // the traces fade out over the plot's first 120 px
constexpr float jumpCents = 600.0f;  // a move this large between two frames breaks a trace
constexpr int noHighlight = -1000000;
// The view centre is drawn in steps of at most 1/8 of a physical pixel: finer than the eye sees,
// and coarse enough that the long tail of an easing, by far less than a pixel a tick, leaves the
// picture (and the still layer) as it is.
constexpr double centreStepsPerPixel = 8.0;

// Bit p of the mask allows every note of pitch class p; negative notes wrap into 0..11.
inline bool isAllowed(int midiNote, int mask)
{
    return (mask & (1 << (((midiNote % 12) + 12) % 12))) != 0;
}

// The centre as drawn on a plot of the given height at the given physical pixels per pixel. The
// steps divide a semitone evenly, so that a centre on a whole semitone is drawn exactly there.
inline double centreAsDrawn(double centre, double plotHeight, double scale)
{
    const double semitonePixels = plotHeight * scale * 100.0 / centsShown;
    const double stepsPerSemitone = std::ceil(semitonePixels * centreStepsPerPixel);
    if (! (stepsPerSemitone >= 1.0) || ! std::isfinite(stepsPerSemitone) || ! std::isfinite(centre))
        return centre;
    return std::round(centre * stepsPerSemitone / 100.0) * 100.0 / stepsPerSemitone;
}
} // namespace pitchroll

struct PitchRoll::Layout
{
    float width = 0, height = 0, plotW = 0, plotH = 0, nowX = 0;
    double pxPerFrame = 0, centre = 0, readPosition = 0, fps = 0;
    std::int64_t newest = 0;
    int firstNote = 0, lastNote = 0, mask = 0;

    // scale: the physical pixels per pixel the roll is drawn at.
    Layout(const PitchRoll& roll, float scale)
    {
        using namespace pitchroll;
        width = (float) roll.getWidth();
        height = (float) roll.getHeight();
        plotW = juce::jmax(0.0f, width - labelWidth);
        plotH = juce::jmax(0.0f, height - rulerHeight);
        nowX = labelWidth + 0.84f * plotW;
        pxPerFrame = (nowX - labelWidth) / (double) framesToNow;
        centre = centreAsDrawn(roll.viewCentre, plotH, scale);
        readPosition = roll.readPosition;
        newest = (std::int64_t) std::floor(readPosition);
        firstNote = (int) std::floor((centre - 1000.0) / 100.0) - 1;
        lastNote = (int) std::ceil((centre + 1000.0) / 100.0) + 1;
        const auto& processor = roll.processorRef;
        fps = processor.currentSampleRate.load() / (double) processor.hopSize.load();
        const int midiMask = processor.midiNoteMask.load();
        mask = (midiMask >= 0 ? midiMask : processor.currentNoteMask()) & 0xffff;
    }

    float y(double cents) const
    {
        return (float) (pitchroll::rulerHeight + plotH / 2.0 - (cents - centre) / pitchroll::centsShown * plotH);
    }

    float x(std::int64_t frame) const
    {
        return (float) (nowX - (readPosition - (double) frame) * pxPerFrame);
    }

    bool hasRate() const
    {
        return fps > 0.0 && std::isfinite(fps);
    }

    juce::Rectangle<int> roundedClip(float left, float top, float w, float h) const
    {
        return { (int) left, (int) top, juce::roundToInt(w), juce::roundToInt(h) };
    }

    juce::Rectangle<int> plotArea() const
    {
        return roundedClip(pitchroll::labelWidth, pitchroll::rulerHeight, plotW, plotH);
    }

    // The x of each line of the second grid, oldest first: frames that are whole multiples of fps.
    template <typename Visit>
    void forEachGridLine(Visit&& visit) const
    {
        // Under one frame a second (a host rate under 1 Hz) the lines would outnumber the frames, by
        // millions at the slowest rates, and hold up the message thread; they could not be told apart.
        if (! (fps >= 1.0) || ! std::isfinite(fps))
            return;
        const auto first = (std::int64_t) std::floor((readPosition - (double) pitchroll::framesWalked) / fps);
        const auto last = (std::int64_t) (readPosition / fps);
        for (auto k = first; k <= last; ++k)
        {
            const double framesBack = readPosition - (double) k * fps;
            visit((float) (nowX - framesBack * pxPerFrame));
        }
    }

    // Each voiced frame of the traced span, oldest first: its x, the y of its sung and tuned
    // pitch, and whether each trace continues from the previous point (else a new sub-path
    // starts there). An unvoiced frame breaks both traces; a jump of 600 cents or more breaks the
    // trace that jumped.
    template <typename Visit>
    void forEachTracePoint(const PexaProcessor& processor, Visit&& visit) const
    {
        bool previousVoiced = false;
        float previousSung = 0.0f, previousTuned = 0.0f;
        for (auto f = juce::jmax<std::int64_t>(1, newest - pitchroll::framesWalked); f <= newest; ++f)
        {
            const PitchFrame frame = processor.pitchFrames[(size_t) (f % PexaProcessor::pitchFrameRingSize)].load();
            if (frame.inputCents <= 0.0f)
            {
                previousVoiced = false;
                continue;
            }
            visit(x(f), y(frame.inputCents), previousVoiced && std::abs(frame.inputCents - previousSung) < pitchroll::jumpCents,
                  y(frame.outputCents), previousVoiced && std::abs(frame.outputCents - previousTuned) < pitchroll::jumpCents);
            previousSung = frame.inputCents;
            previousTuned = frame.outputCents;
            previousVoiced = true;
        }
    }

    // The newest frame shown on the now line (frame 1 before the first tick).
    PitchFrame newestFrame(const PexaProcessor& processor) const
    {
        const auto frame = juce::jmax<std::int64_t>(1, newest);
        return processor.pitchFrames[(size_t) (frame % PexaProcessor::pitchFrameRingSize)].load();
    }
};
