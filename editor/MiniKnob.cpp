/*
 * Draws a small rotary knob for one parameter and turns drags, wheel moves and double-clicks into
 * changes of it. Input handlers do not touch the shown position: they send a legal value through
 * the attachment, whose callback, parameterChanged, stores the normalised position and repaints.
 * Changes from the host take the same path, so the knob shows what the parameter holds. Positions
 * run from 0 to 1 here, and valueAt turns them into the parameter's own units.
 */
#include "MiniKnob.h"

#include "PexaLook.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float arcCentreY = 21.0f;
constexpr float arcRadius = 17.0f;
constexpr float dragPixels = 160.0f;
constexpr float fineDragPixels = 600.0f;
constexpr float wheelStep = 0.08f;

// The 270-degree sweep: radians clockwise from twelve o'clock, 0 at the lower left, 1 at the
// lower right.
float knobAngle(float normalisedValue)
{
    // 0.5 gives 0, straight up; 0 and 1 give -2.35619 and 2.35619, the ends of the track that
    // paint draws.
    return normalisedValue * 4.71238f - 2.35619f;
}

void strokeArc(juce::Graphics& g, float cx, float from, float to, float thickness)
{
    juce::Path arc;
    arc.addCentredArc(cx, arcCentreY, arcRadius, arcRadius, 0.0f, from, to, true);
    g.strokePath(arc, juce::PathStrokeType(thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace

MiniKnob::MiniKnob(juce::RangedAudioParameter& parameterToUse, juce::String titleText, juce::String tooltipText,
                   std::function<juce::String(float)> valueTextFunction)
    : parameter(parameterToUse),
      title(std::move(titleText)),
      tooltip(std::move(tooltipText)),
      valueText(std::move(valueTextFunction)),
      attachment(parameter, [this](float value) { parameterChanged(value); }, nullptr)
{
    // The attachment reports later changes by itself; this call fetches the present value, so the
    // first paint is already right.
    attachment.sendInitialUpdate();
    setTooltip(title + ": " + tooltip + ". Drag up or down; double-click for the default");
}

MiniKnob::~MiniKnob() = default;

void MiniKnob::parameterChanged(float value)
{
    const auto& range = parameter.getNormalisableRange();
    // The value arrives in the parameter's own units and is snapped first, so the pointer rests on
    // a legal step.
    normalisedValue = range.convertTo0to1(range.snapToLegalValue(value));
    repaint();
}

// Positions beyond the ends are clamped, so a drag may run past them. In a linear range of 0 to
// 100 with steps of 1, 0.256 becomes 25.6 and then 26.
float MiniKnob::valueAt(float normalisedPosition) const
{
    const auto& range = parameter.getNormalisableRange();
    return range.snapToLegalValue(range.convertFrom0to1(std::clamp(normalisedPosition, 0.0f, 1.0f)));
}

void MiniKnob::paint(juce::Graphics& g)
{
    const auto w = static_cast<float>(getWidth());
    const auto h = static_cast<float>(getHeight());
    const float cx = w / 2.0f;
    const bool active = isMouseOverOrDragging();

    g.setColour(palette::line);
    strokeArc(g, cx, -2.35619f, 2.35619f, 2.0f);

    const float e = knobAngle(normalisedValue);
    // The coloured arc runs from the default to the value, not from the left end. In a linear
    // range of -12 to 12 with default 0, a value of 6 sits at 0.75 and the arc spans 0 to about
    // 1.18 radians.
    const float d = knobAngle(parameter.getDefaultValue());
    // At the default there is nothing to draw, and the rounded caps of an empty arc could leave a
    // dot.
    if (std::abs(e - d) > 0.001f)
    {
        g.setColour(active ? palette::textBright : palette::accent);
        strokeArc(g, cx, std::min(e, d), std::max(e, d), 2.5f);
    }

    g.setColour(palette::textBright);
    // The angle runs clockwise from the top and y grows downwards, hence sine for x and minus
    // cosine for y. The 3 is half the dot's width.
    g.fillEllipse(cx + arcRadius * std::sin(e) - 3.0f, arcCentreY - arcRadius * std::cos(e) - 3.0f, 6.0f, 6.0f);

    g.setFont(monoFont(10.0f));
    g.setColour(juce::Colour(0xffeeeeee));
    g.drawText(valueText(valueAt(normalisedValue)), juce::Rectangle<float>(cx - 17.0f, 14.0f, 34.0f, 14.0f),
               juce::Justification::centred, true);

    g.setFont(regularFont(11.5f));
    g.setColour(juce::Colour(active ? 0xffeeeeee : 0xffc8c8c8));
    g.drawText(title, juce::Rectangle<float>(0.0f, 44.0f, w, std::max(h - 44.0f, 0.0f)),
               juce::Justification::centredTop, true);
}

void MiniKnob::mouseDown(const juce::MouseEvent& event)
{
    // mouseDrag measures from this start, and its values belong to the gesture that begins here
    // and ends in mouseUp.
    dragStartValue = normalisedValue;
    dragStartY = event.position.y;
    pressGesture.begin();
}

void MiniKnob::mouseDrag(const juce::MouseEvent& event)
{
    const float pixelsForRange = event.mods.isShiftDown() ? fineDragPixels : dragPixels;
    // Working from the start of the press, not the last value, lets small moves add up despite
    // snapping. 40 pixels up add 0.25, or about 0.07 with Shift.
    attachment.setValueAsPartOfGesture(valueAt(dragStartValue + (dragStartY - event.position.y) / pixelsForRange));
}

void MiniKnob::mouseUp(const juce::MouseEvent&)
{
    pressGesture.end();
}

void MiniKnob::mouseDoubleClick(const juce::MouseEvent&)
{
    // getDefaultValue is normalised, so it goes through valueAt before it is set.
    attachment.setValueAsCompleteGesture(valueAt(parameter.getDefaultValue()));
}

void MiniKnob::mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // A deltaY of 0.5 moves the knob by 0.04 of its range, as a gesture of its own.
    attachment.setValueAsCompleteGesture(valueAt(normalisedValue + wheel.deltaY * wheelStep));
}
