#include "PitchRoll.h"

#include "Fonts.h"
#include "NoteNaming.h"
#include "Palette.h"
#include "PexaProcessor.h"

#include <cmath>

namespace
{
constexpr float labelWidth = 54.0f;
constexpr float rulerHeight = 26.0f;
constexpr double centsShown = 2000.0;
constexpr int framesToNow = 495;     // frames from the plot's left edge to the now line
constexpr std::int64_t framesWalked = 496;
constexpr float jumpCents = 600.0f;  // a move this large between two frames breaks a trace

const juce::Colour white = juce::Colours::white;
const juce::Colour separator { 0xff222222 };

juce::String minusSign()
{
    return juce::String(juce::CharPointer_UTF8("\xe2\x88\x92"));
}

// Bit p of the mask allows every note of pitch class p; negative notes wrap into 0..11.
bool isAllowed(int midiNote, int mask)
{
    return (mask & (1 << (((midiNote % 12) + 12) % 12))) != 0;
}

// A faint white lane over the plot's background, blended once here the way the renderer blends
// a translucent fill: drawn opaque, the lanes cost a fraction of a translucent fill per frame.
juce::Colour laneOverBackground()
{
    auto pixel = palette::deep.getPixelARGB();
    pixel.blend(white.withAlpha(0.018f).getPixelARGB());
    return juce::Colour(pixel.getInARGBMaskOrder());
}
} // namespace

// Everything a paint derives from the size, the view values and the processor's rate and masks.
struct PitchRoll::Layout
{
    float width = 0, height = 0, plotW = 0, plotH = 0, nowX = 0;
    double pxPerFrame = 0, centre = 0, readPosition = 0, fps = 0;
    std::int64_t newest = 0;
    int firstNote = 0, lastNote = 0, mask = 0;

    float y(double cents) const
    {
        return (float) (rulerHeight + plotH / 2.0 - (cents - centre) / centsShown * plotH);
    }

    float x(std::int64_t frame) const
    {
        return (float) (nowX - (readPosition - (double) frame) * pxPerFrame);
    }

    juce::Rectangle<int> roundedClip(float left, float top, float w, float h) const
    {
        return { (int) left, (int) top, juce::roundToInt(w), juce::roundToInt(h) };
    }
};

PitchRoll::PitchRoll(PexaProcessor& processor)
    : processorRef(processor)
{
    setOpaque(true);   // paint fills every pixel, so the editor is not painted under it each frame
}

PitchRoll::~PitchRoll() = default;

void PitchRoll::paint(juce::Graphics& g)
{
    Layout layout;
    layout.width = (float) getWidth();
    layout.height = (float) getHeight();
    layout.plotW = juce::jmax(0.0f, layout.width - labelWidth);
    layout.plotH = juce::jmax(0.0f, layout.height - rulerHeight);
    layout.nowX = labelWidth + 0.84f * layout.plotW;
    layout.pxPerFrame = (layout.nowX - labelWidth) / (double) framesToNow;
    layout.centre = viewCentre;
    layout.readPosition = readPosition;
    layout.newest = (std::int64_t) std::floor(readPosition);
    layout.firstNote = (int) std::floor((viewCentre - 1000.0) / 100.0) - 1;
    layout.lastNote = (int) std::ceil((viewCentre + 1000.0) / 100.0) + 1;
    layout.fps = processorRef.currentSampleRate.load() / (double) processorRef.hopSize.load();
    const int midiMask = processorRef.midiNoteMask.load();
    layout.mask = (midiMask >= 0 ? midiMask : processorRef.currentNoteMask()) & 0xffff;

    g.fillAll(palette::deep);

    {
        const juce::Graphics::ScopedSaveState plotState(g);
        g.reduceClipRegion(layout.roundedClip(labelWidth, rulerHeight, layout.plotW, layout.plotH));
        drawLanes(g, layout);
        drawSecondGrid(g, layout);
        drawTraces(g, layout);
        drawPlotOverlays(g, layout);
    }

    drawNoteLabels(g, layout);
    drawRuler(g, layout);
}

void PitchRoll::drawLanes(juce::Graphics& g, const Layout& layout) const
{
    // Drawn first, straight onto the background.
    static const auto laneFill = laneOverBackground();
    const auto laneLine = white.withAlpha(0.024f);

    for (int n = layout.firstNote; n <= layout.lastNote; ++n)
    {
        const float top = layout.y(n * 100.0 + 50.0);
        const float bottom = layout.y(n * 100.0 - 50.0);
        if (isAllowed(n, layout.mask))
        {
            g.setColour(laneFill);
            g.fillRect(juce::Rectangle<float>(labelWidth, top, layout.plotW, bottom - top));
        }
        g.setColour(laneLine);
        g.fillRect(juce::Rectangle<float>(labelWidth, bottom - 0.5f, layout.plotW, 1.0f));
    }
}

void PitchRoll::drawSecondGrid(juce::Graphics& g, const Layout& layout) const
{
    // Under one frame a second (a host rate under 1 Hz) the lines would outnumber the frames, by
    // millions at the slowest rates, and hold up the message thread; they could not be told apart.
    if (! (layout.fps >= 1.0) || ! std::isfinite(layout.fps))
        return;

    g.setColour(white.withAlpha(0.03f));
    const auto first = (std::int64_t) std::floor((layout.readPosition - (double) framesWalked) / layout.fps);
    const auto last = (std::int64_t) (layout.readPosition / layout.fps);
    for (auto k = first; k <= last; ++k)
    {
        const double framesBack = layout.readPosition - (double) k * layout.fps;
        const auto x = (float) (layout.nowX - framesBack * layout.pxPerFrame);
        g.fillRect(juce::Rectangle<float>(x - 0.5f, rulerHeight, 1.0f, layout.plotH));
    }
}

void PitchRoll::drawTraces(juce::Graphics& g, const Layout& layout) const
{
    juce::Path sung, tuned;
    bool previousVoiced = false;
    float previousSung = 0.0f, previousTuned = 0.0f;

    for (auto f = juce::jmax<std::int64_t>(1, layout.newest - framesWalked); f <= layout.newest; ++f)
    {
        const PitchFrame frame = processorRef.pitchFrames[(size_t) (f % PexaProcessor::pitchFrameRingSize)].load();
        if (frame.inputCents <= 0.0f)
        {
            previousVoiced = false;
            continue;
        }

        const float x = layout.x(f);
        const juce::Point<float> sungPoint { x, layout.y(frame.inputCents) };
        const juce::Point<float> tunedPoint { x, layout.y(frame.outputCents) };
        if (previousVoiced && std::abs(frame.inputCents - previousSung) < jumpCents)
            sung.lineTo(sungPoint);
        else
            sung.startNewSubPath(sungPoint);
        if (previousVoiced && std::abs(frame.outputCents - previousTuned) < jumpCents)
            tuned.lineTo(tunedPoint);
        else
            tuned.startNewSubPath(tunedPoint);

        previousSung = frame.inputCents;
        previousTuned = frame.outputCents;
        previousVoiced = true;
    }

    const auto joint = juce::PathStrokeType::curved;
    const auto cap = juce::PathStrokeType::rounded;
    g.setColour(palette::textFaint.withAlpha(0.7f));
    g.strokePath(sung, juce::PathStrokeType(1.2f, joint, cap));
    g.setColour(juce::Colour(0xffa4a4a4));
    g.strokePath(tuned, juce::PathStrokeType(1.5f, joint, cap));
}

void PitchRoll::drawPlotOverlays(juce::Graphics& g, const Layout& layout) const
{
    // The traces fade into the background over the plot's first 120 px.
    g.setGradientFill(juce::ColourGradient(palette::deep, labelWidth, 0.0f,
                                           palette::deep.withAlpha((juce::uint8) 0), labelWidth + 120.0f, 0.0f, false));
    g.fillRect(juce::Rectangle<float>(labelWidth, rulerHeight, 120.0f, layout.plotH));

    g.setColour(juce::Colours::black.withAlpha(0.28f));
    g.fillRect(juce::Rectangle<float>(layout.nowX, rulerHeight, layout.plotW + labelWidth - layout.nowX, layout.plotH));

    g.setColour(palette::line);
    g.fillRect(juce::Rectangle<float>(layout.nowX - 0.5f, rulerHeight, 1.0f, layout.plotH));

    const auto newestFrame = juce::jmax<std::int64_t>(1, layout.newest);
    const PitchFrame frame = processorRef.pitchFrames[(size_t) (newestFrame % PexaProcessor::pitchFrameRingSize)].load();
    if (frame.inputCents > 0.0f)
    {
        g.setColour(palette::textFaint);
        g.fillEllipse(layout.nowX - 2.5f, layout.y(frame.inputCents) - 2.5f, 5.0f, 5.0f);
        g.setColour(juce::Colour(0xffc8c8c8));
        g.fillEllipse(layout.nowX - 3.0f, layout.y(frame.outputCents) - 3.0f, 6.0f, 6.0f);
    }
}

void PitchRoll::drawNoteLabels(juce::Graphics& g, const Layout& layout) const
{
    g.setColour(palette::deep);
    g.fillRect(juce::Rectangle<float>(0.0f, rulerHeight, labelWidth, layout.plotH));
    g.setColour(separator);
    g.fillRect(juce::Rectangle<float>(labelWidth - 1.0f, rulerHeight, 1.0f, layout.plotH));

    const juce::Graphics::ScopedSaveState labelState(g);
    g.reduceClipRegion(layout.roundedClip(0.0f, rulerHeight, labelWidth, layout.plotH));
    for (int n = layout.firstNote; n <= layout.lastNote; ++n)
    {
        const bool isTarget = presence > 0.5f && n == targetNote;
        if (isTarget)
            g.setColour(juce::Colour(0xffc8c8c8));
        else
            g.setColour(isAllowed(n, layout.mask) ? palette::textFaint : palette::textFaint.withAlpha(0.5f));
        g.setFont(monoFont(isTarget ? 11.5f : 10.5f));
        g.drawText(noteNameWithOctave(n, processorRef), juce::Rectangle<float>(8.0f, layout.y(n * 100.0) - 8.0f, 38.0f, 16.0f),
                   juce::Justification::centredLeft, true);
    }
}

void PitchRoll::drawRuler(juce::Graphics& g, const Layout& layout) const
{
    g.setColour(palette::deep);
    g.fillRect(juce::Rectangle<float>(0.0f, 0.0f, layout.width, rulerHeight));
    g.setColour(separator);
    g.fillRect(juce::Rectangle<float>(0.0f, rulerHeight - 1.0f, layout.width, 1.0f));

    if (layout.fps > 0.0 && std::isfinite(layout.fps))
    {
        const juce::Graphics::ScopedSaveState rulerState(g);
        g.reduceClipRegion(layout.roundedClip(labelWidth, 0.0f, layout.plotW, rulerHeight));
        g.setFont(monoFont(10.5f));
        for (int k = 1; k <= 3; ++k)
        {
            const auto x = (float) (layout.nowX - k * layout.fps * layout.pxPerFrame);
            if (x < 64.0f)
                continue;
            g.setColour(palette::line);
            g.fillRect(juce::Rectangle<float>(x - 0.5f, 20.0f, 1.0f, 5.0f));
            g.setColour(palette::textFaint.withAlpha((juce::uint8) 0x99));
            g.drawText(minusSign() + juce::String(k) + " s", juce::Rectangle<float>(x - 30.0f, 1.0f, 60.0f, 18.0f),
                       juce::Justification::centred, true);
        }
    }

    juce::Path marker;
    marker.addTriangle(layout.nowX - 5.0f, 18.0f, layout.nowX + 5.0f, 18.0f, layout.nowX, 25.0f);
    g.setColour(palette::textFaint);
    g.fillPath(marker);
    g.setFont(mediumFont(11.0f));
    g.drawText("now", juce::Rectangle<float>(layout.nowX - 30.0f, 1.0f, 60.0f, 14.0f), juce::Justification::centred, true);
}
