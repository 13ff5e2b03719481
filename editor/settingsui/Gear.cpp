#include "Gear.h"

#include "ClickInside.h"

#include <cmath>

namespace settingsui
{
namespace
{
// Eight teeth with radial flanks: 16 steps of 22.5 degrees alternating between the tooth radius
// and the gap radius, with a round hole in the middle (even-odd fill).
juce::Path gearShape(float cx, float cy)
{
    constexpr int steps = 16;
    const auto pointAt = [cx, cy](float angle, float radius) {
        return juce::Point<float>(cx + radius * std::sin(angle), cy - radius * std::cos(angle));
    };

    juce::Path path;
    for (int i = 0; i < steps; ++i)
    {
        const float radius = i % 2 == 0 ? 7.5f : 5.8f;
        const float from = static_cast<float>(i) * juce::MathConstants<float>::twoPi / steps;
        const float to = static_cast<float>(i + 1) * juce::MathConstants<float>::twoPi / steps;
        if (i == 0)
            path.startNewSubPath(pointAt(from, radius));
        else
            path.lineTo(pointAt(from, radius));
        path.lineTo(pointAt(to, radius));
    }
    path.closeSubPath();
    path.addEllipse(cx - 2.4f, cy - 2.4f, 4.8f, 4.8f);
    path.setUsingNonZeroWinding(false);
    return path;
}
} // namespace

void Gear::paint(juce::Graphics& g)
{
    g.setColour(juce::Colour(lit || isMouseOver() ? 0xffeeeeee : 0xffa4a4a4));
    g.fillPath(gearShape(static_cast<float>(getWidth()) / 2.0f, static_cast<float>(getHeight()) / 2.0f));
}

void Gear::mouseUp(const juce::MouseEvent& event)
{
    if (releasedInside(*this, event) && onClick)
        onClick();
}
} // namespace settingsui
