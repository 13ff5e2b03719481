#include "PitchRoll.h"

#include "Fonts.h"
#include "Palette.h"
#include "PitchRollLayout.h"

#include <cmath>

using namespace pitchroll;

namespace
{
const juce::Colour white = juce::Colours::white;
const juce::Colour separator { 0xff222222 };
const juce::Colour targetLabel { 0xffc8c8c8 };

const juce::String& minusSign()
{
    static const juce::String sign(juce::CharPointer_UTF8("\xe2\x88\x92"));
    return sign;
}

// A faint white lane over the plot's background, blended once here the way the renderer blends
// a translucent fill: drawn opaque, the lanes cost a fraction of a translucent fill.
juce::Colour laneOverBackground()
{
    auto pixel = palette::deep.getPixelARGB();
    pixel.blend(white.withAlpha(0.018f).getPixelARGB());
    return juce::Colour(pixel.getInARGBMaskOrder());
}
} // namespace

PitchRoll::PitchRoll(PexaProcessor& processor)
    : processorRef(processor),
      labelFont(monoFont(10.5f)),
      targetLabelFont(monoFont(11.5f)),
      nowFont(mediumFont(11.0f))
{
    setOpaque(true);   // paint fills every pixel, so the editor is not painted under it each frame
}

PitchRoll::~PitchRoll() = default;

// The still layer, then what moves over the plot. The plot and the parts of the still layer
// outside it (label column and ruler) do not overlap, so this gives the pixels of drawing
// everything in its own order: background, lanes, grid, traces, overlays, labels, ruler.
void PitchRoll::paint(juce::Graphics& g)
{
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const Layout layout(*this, scale);
    updateStillLayer(layout, scale);

    // The still layer is copied part by part, so that each copy covers little beyond what is
    // being repainted there.
    const auto ruler = juce::Rectangle<int>(0, 0, getWidth(), (int) rulerHeight);
    const auto labels = layout.roundedClip(0.0f, rulerHeight, labelWidth, layout.plotH);
    for (const auto area : { ruler, labels })
    {
        const juce::Graphics::ScopedSaveState state(g);
        if (g.reduceClipRegion(area))
            drawStillLayer(g);
    }

    {
        const juce::Graphics::ScopedSaveState plotState(g);
        if (g.reduceClipRegion(layout.plotArea()))
        {
            drawStillLayer(g);
            drawSecondGrid(g, layout);
            drawTraces(g, layout);
            drawPlotOverlays(g, layout);
        }
    }
    pendingRepaint.clear();
}

// Calls draw once for each piece of the repaint that changedArea asked for, clipped to that piece,
// and then once for whatever else is being repainted. The renderer clips an image to the whole
// region being repainted line by line, which for a few thin pieces far apart (an idle tick's
// grid lines) costs far more than copying the pieces one by one.
template <typename Draw>
void PitchRoll::inRepaintPieces(juce::Graphics& g, Draw&& draw) const
{
    const juce::Graphics::ScopedSaveState outer(g);
    for (const auto& piece : pendingRepaint)
    {
        {
            const juce::Graphics::ScopedSaveState inner(g);
            if (g.reduceClipRegion(piece))
                draw();
        }
        g.excludeClipRegion(piece);
    }
    if (! g.isClipEmpty())
        draw();
}

// The image holds the still layer at the screen's own pixel size, so that a scaled display stays
// sharp; it is drawn again only when what it shows has changed.
void PitchRoll::updateStillLayer(const Layout& layout, float scale)
{
    const auto key = stillKeyOf(layout);
    if (stillLayer.isValid() && scale == stillLayerScale && key.sameLanes(stillLayerKey)
        && key.sameLabels(stillLayerKey) && key.sameRuler(stillLayerKey))
        return;

    const int w = juce::jmax(1, juce::roundToInt(layout.width * scale));
    const int h = juce::jmax(1, juce::roundToInt(layout.height * scale));
    if (stillLayer.getWidth() != w || stillLayer.getHeight() != h)
        stillLayer = juce::Image(juce::Image::RGB, w, h, false, juce::SoftwareImageType());

    juce::Graphics still(stillLayer);
    still.addTransform(juce::AffineTransform::scale(scale));
    drawBackgroundAndLanes(still, layout);
    drawNoteLabels(still, layout, key.highlighted);
    drawRuler(still, layout);
    updateFadeLayer(layout, scale);
    stillLayerKey = key;
    stillLayerScale = scale;
}

void PitchRoll::drawStillLayer(juce::Graphics& g) const
{
    inRepaintPieces(g, [&] { drawClippedPixelForPixel(g, stillLayer, {}, stillLayerScale); });
}

// Only the part of the image under the clip: the renderer would otherwise cut the whole image
// against the clip.
void PitchRoll::drawClippedPixelForPixel(juce::Graphics& g, const juce::Image& image, juce::Point<int> physical, float scale)
{
    const auto clip = (g.getClipBounds().toFloat() * scale).getSmallestIntegerContainer();
    const auto area = clip.getIntersection(image.getBounds() + physical);
    if (! area.isEmpty())
        drawPixelForPixel(g, image.getClippedImage(area - physical), area.getPosition(), scale);
}

// An image at the screen's pixel size, placed at a physical pixel position, whole (an image is
// drawn at the opacity of the colour last set). A fractional position is rounded rather than
// resampled.
void PitchRoll::drawPixelForPixel(juce::Graphics& g, const juce::Image& image, juce::Point<int> physical, float scale)
{
    const juce::Graphics::ScopedSaveState state(g);
    g.setOpacity(1.0f);
    g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed(image, juce::AffineTransform::translation(physical.toFloat()).scaled(1.0f / scale));
}

juce::Rectangle<float> PitchRoll::fadeArea(const Layout& layout)
{
    return { labelWidth, rulerHeight, fadeWidth, layout.plotH };
}

// The traces' fade into the background, rendered once into a translucent image: blending it
// costs a fraction of filling the gradient on every paint, and gives the same pixels. It depends
// on the plot's height and the scale alone, so it outlasts the still layer's redraws.
void PitchRoll::updateFadeLayer(const Layout& layout, float scale)
{
    const auto area = (fadeArea(layout) * scale).getSmallestIntegerContainer();
    if (area == fadeLayerArea && scale == fadeLayerScale)
        return;
    fadeLayerArea = area;
    fadeLayerScale = scale;
    fadeLayer = {};
    if (area.isEmpty())
        return;
    fadeLayer = juce::Image(juce::Image::ARGB, area.getWidth(), area.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics fade(fadeLayer);
    fade.addTransform(juce::AffineTransform::translation(-area.getPosition().toFloat()));
    fade.addTransform(juce::AffineTransform::scale(scale));
    fade.setGradientFill(juce::ColourGradient(palette::deep, labelWidth, 0.0f, palette::deep.withAlpha((juce::uint8) 0),
                                              labelWidth + fadeWidth, 0.0f, false));
    fade.fillRect(fadeArea(layout));
}

void PitchRoll::drawBackgroundAndLanes(juce::Graphics& g, const Layout& layout) const
{
    g.fillAll(palette::deep);

    const juce::Graphics::ScopedSaveState plotState(g);
    g.reduceClipRegion(layout.plotArea());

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

void PitchRoll::drawNoteLabels(juce::Graphics& g, const Layout& layout, int highlighted) const
{
    g.setColour(palette::deep);
    g.fillRect(juce::Rectangle<float>(0.0f, rulerHeight, labelWidth, layout.plotH));
    g.setColour(separator);
    g.fillRect(juce::Rectangle<float>(labelWidth - 1.0f, rulerHeight, 1.0f, layout.plotH));

    const auto spelling = noteSpelling(processorRef);
    const juce::Graphics::ScopedSaveState labelState(g);
    g.reduceClipRegion(layout.roundedClip(0.0f, rulerHeight, labelWidth, layout.plotH));
    for (int n = layout.firstNote; n <= layout.lastNote; ++n)
    {
        const bool isTarget = n == highlighted;
        if (isTarget)
            g.setColour(targetLabel);
        else
            g.setColour(isAllowed(n, layout.mask) ? palette::textFaint : palette::textFaint.withAlpha(0.5f));
        g.setFont(isTarget ? targetLabelFont : labelFont);
        g.drawText(noteNameWithOctave(n, spelling), juce::Rectangle<float>(8.0f, layout.y(n * 100.0) - 8.0f, 38.0f, 16.0f),
                   juce::Justification::centredLeft, true);
    }
}

void PitchRoll::drawRuler(juce::Graphics& g, const Layout& layout) const
{
    g.setColour(palette::deep);
    g.fillRect(juce::Rectangle<float>(0.0f, 0.0f, layout.width, rulerHeight));
    g.setColour(separator);
    g.fillRect(juce::Rectangle<float>(0.0f, rulerHeight - 1.0f, layout.width, 1.0f));

    if (layout.hasRate())
    {
        const juce::Graphics::ScopedSaveState rulerState(g);
        g.reduceClipRegion(layout.roundedClip(labelWidth, 0.0f, layout.plotW, rulerHeight));
        g.setFont(labelFont);
        for (int k = 1; k <= 3; ++k)
        {
            // A label too near the plot's left edge is left out, tick included.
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
    g.setFont(nowFont);
    g.drawText("now", juce::Rectangle<float>(layout.nowX - 30.0f, 1.0f, 60.0f, 14.0f), juce::Justification::centred, true);
}

void PitchRoll::drawSecondGrid(juce::Graphics& g, const Layout& layout) const
{
    g.setColour(white.withAlpha(0.03f));
    layout.forEachGridLine([&](float x) { g.fillRect(juce::Rectangle<float>(x - 0.5f, rulerHeight, 1.0f, layout.plotH)); });
}

void PitchRoll::drawTraces(juce::Graphics& g, const Layout& layout) const
{
    constexpr float reach = 3.0f;   // past a stroke's half width, round cap and antialiasing
    juce::Path sung, tuned;
    layout.forEachTracePoint(processorRef, [&](float x, float sungY, bool sungJoins, float tunedY, bool tunedJoins)
    {
        if (sungJoins)
            sung.lineTo(x, sungY);
        else
            sung.startNewSubPath(x, sungY);
        if (tunedJoins)
            tuned.lineTo(x, tunedY);
        else
            tuned.startNewSubPath(x, tunedY);
    });

    if (sung.isEmpty())
        return;

    // Clipped to where the traces are, the pieces being repainted above and below them (grid
    // lines) drop out of the renderer's clipping of the strokes.
    const juce::Graphics::ScopedSaveState state(g);
    // (Expanded first: a level trace has bounds of no height, which a union would ignore.)
    const auto traces = sung.getBounds().expanded(reach).getUnion(tuned.getBounds().expanded(reach));
    if (! g.reduceClipRegion(traces.getSmallestIntegerContainer()))
        return;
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
    if (fadeLayer.isValid() && g.clipRegionIntersects(fadeArea(layout).getSmallestIntegerContainer()))
        inRepaintPieces(g, [&] { drawClippedPixelForPixel(g, fadeLayer, fadeLayerArea.getPosition(), fadeLayerScale); });

    g.setColour(juce::Colours::black.withAlpha(0.28f));
    g.fillRect(juce::Rectangle<float>(layout.nowX, rulerHeight, layout.plotW + labelWidth - layout.nowX, layout.plotH));

    g.setColour(palette::line);
    g.fillRect(juce::Rectangle<float>(layout.nowX - 0.5f, rulerHeight, 1.0f, layout.plotH));

    const PitchFrame frame = layout.newestFrame(processorRef);
    if (frame.inputCents > 0.0f)
    {
        g.setColour(palette::textFaint);
        g.fillEllipse(layout.nowX - 2.5f, layout.y(frame.inputCents) - 2.5f, 5.0f, 5.0f);
        g.setColour(targetLabel);
        g.fillEllipse(layout.nowX - 3.0f, layout.y(frame.outputCents) - 3.0f, 6.0f, 6.0f);
    }
}
