// What the pitch roll asks to have repainted on a tick: the still layer's parts whose inputs
// changed, and where the moving parts (second grid, traces, dots) were and now are. On an idle
// window that is a few thin columns of the grid instead of the whole roll.

#include "PitchRollLayout.h"

#include <cmath>

using namespace pitchroll;

namespace
{
// Antialiasing and the strokes' half widths (at most 0.75 px) reach this far around a point.
constexpr float traceMargin = 2.0f;

juce::Range<float> unionOf(juce::Range<float> a, juce::Range<float> b)
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    return a.getUnionWith(b);
}
} // namespace

bool PitchRoll::StillKey::sameLanes(const StillKey& other) const
{
    return width == other.width && height == other.height && centre == other.centre && mask == other.mask;
}

bool PitchRoll::StillKey::sameLabels(const StillKey& other) const
{
    return spelling == other.spelling && highlighted == other.highlighted;
}

bool PitchRoll::StillKey::sameRuler(const StillKey& other) const
{
    return fps == other.fps || (std::isnan(fps) && std::isnan(other.fps));
}

PitchRoll::StillKey PitchRoll::stillKeyOf(const Layout& layout) const
{
    StillKey key;
    key.width = getWidth();
    key.height = getHeight();
    key.centre = layout.centre;
    key.mask = layout.mask;
    key.fps = layout.fps;
    key.spelling = noteSpelling(processorRef);
    key.highlighted = presence > 0.5f ? targetNote : noHighlight;
    return key;
}

PitchRoll::Moving PitchRoll::movingOf(const Layout& layout) const
{
    Moving moving;
    moving.still = stillKeyOf(layout);
    moving.readPosition = layout.readPosition;

    layout.forEachGridLine([&](float x)
    {
        if (moving.gridLines < maxGridLines)
            moving.gridX[(size_t) moving.gridLines] = x;
        ++moving.gridLines;
    });

    // Each point marks the strips it and its line from the previous point pass through.
    const float stripWidth = layout.plotW / (float) strips;
    const auto stripOf = [&](float x)
    { return stripWidth > 0.0f ? juce::jlimit(0, strips - 1, (int) std::floor((x - labelWidth) / stripWidth)) : 0; };
    const auto mark = [&](float x0, float x1, float y0, float y1)
    {
        const auto extent = juce::Range<float>(juce::jmin(y0, y1) - traceMargin, juce::jmax(y0, y1) + traceMargin);
        for (int s = stripOf(juce::jmin(x0, x1) - traceMargin); s <= stripOf(juce::jmax(x0, x1) + traceMargin); ++s)
            moving.traces[(size_t) s] = unionOf(moving.traces[(size_t) s], extent);
    };
    float previousX = 0.0f, previousSung = 0.0f, previousTuned = 0.0f;
    layout.forEachTracePoint(processorRef, [&](float x, float sungY, bool sungJoins, float tunedY, bool tunedJoins)
    {
        mark(sungJoins ? previousX : x, x, sungJoins ? previousSung : sungY, sungY);
        mark(tunedJoins ? previousX : x, x, tunedJoins ? previousTuned : tunedY, tunedY);
        previousX = x;
        previousSung = sungY;
        previousTuned = tunedY;
    });

    const PitchFrame frame = layout.newestFrame(processorRef);
    if (frame.inputCents > 0.0f)
        moving.dots = juce::Rectangle<float>(layout.nowX - 4.0f, layout.y(frame.inputCents) - 3.5f, 8.0f, 7.0f)
                          .getUnion({ layout.nowX - 4.0f, layout.y(frame.outputCents) - 4.0f, 8.0f, 8.0f })
                          .getSmallestIntegerContainer();
    return moving;
}

void PitchRoll::repaintChanges()
{
    for (const auto& area : changedArea())
        repaint(area);
}

juce::RectangleList<int> PitchRoll::changedArea()
{
    const auto changed = findChanges();
    pendingRepaint.add(changed);
    if (pendingRepaint.getNumRectangles() > 64)   // no paint for a while: keep the list short
        pendingRepaint = juce::RectangleList<int>(pendingRepaint.getBounds());
    return changed;
}

// The physical pixels per pixel of the last paint; before it, the screen's.
float PitchRoll::drawingScale() const
{
    return stillLayerScale > 0.0f ? stillLayerScale : juce::Component::getApproximateScaleFactorForComponent(this);
}

juce::RectangleList<int> PitchRoll::findChanges()
{
    const Layout layout(*this, drawingScale());
    const auto now = movingOf(layout);
    const auto before = lastMoving;
    lastMoving = now;

    juce::RectangleList<int> changed;
    if (! now.still.sameLanes(before.still) || now.gridLines > maxGridLines || before.gridLines > maxGridLines)
    {
        changed.add(getLocalBounds());
        return changed;
    }
    if (! now.still.sameLabels(before.still))
        changed.add(layout.roundedClip(0.0f, rulerHeight, labelWidth, layout.plotH));
    if (! now.still.sameRuler(before.still))
        changed.add(0, 0, getWidth(), (int) rulerHeight);

    addGridLines(changed, layout, before, now);
    if (now.readPosition != before.readPosition)
        addTraces(changed, layout, before, now);
    if (now.dots != before.dots)
    {
        changed.add(before.dots.getIntersection(layout.plotArea()));
        changed.add(now.dots.getIntersection(layout.plotArea()));
    }
    return changed;
}

// A line that did not move needs nothing; one that did is repainted where it was and where it is.
void PitchRoll::addGridLines(juce::RectangleList<int>& changed, const Layout& layout, const Moving& before,
                             const Moving& now) const
{
    const auto contains = [](const Moving& moving, float x)
    {
        for (int i = 0; i < moving.gridLines; ++i)
            if (moving.gridX[(size_t) i] == x)
                return true;
        return false;
    };
    const auto repaintLine = [&](float x)
    {
        const auto left = (int) std::floor(x - 1.5f);
        changed.add(juce::Rectangle<int>(left, (int) rulerHeight, (int) std::ceil(x + 1.5f) - left, getHeight())
                        .getIntersection(layout.plotArea()));
    };
    for (int i = 0; i < before.gridLines; ++i)
        if (! contains(now, before.gridX[(size_t) i]))
            repaintLine(before.gridX[(size_t) i]);
    for (int i = 0; i < now.gridLines; ++i)
        if (! contains(before, now.gridX[(size_t) i]))
            repaintLine(now.gridX[(size_t) i]);
}

// The traces scroll as a whole: each strip of the plot is repainted over the rows its traces
// covered before and cover now.
void PitchRoll::addTraces(juce::RectangleList<int>& changed, const Layout& layout, const Moving& before,
                          const Moving& now) const
{
    const auto plot = layout.plotArea();
    const float stripWidth = layout.plotW / (float) strips;
    for (int s = 0; s < strips; ++s)
    {
        const auto rows = unionOf(before.traces[(size_t) s], now.traces[(size_t) s]);
        if (rows.isEmpty())
            continue;
        const auto left = labelWidth + stripWidth * (float) s;
        changed.add(juce::Rectangle<float>(left, rows.getStart(), stripWidth, rows.getLength())
                        .getSmallestIntegerContainer()
                        .getIntersection(plot));
    }
}
