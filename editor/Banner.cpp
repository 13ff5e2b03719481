/*
 * Draws the strip and its two texts afresh from the current size, hover state and public members,
 * and turns a plain click into a call to onClick. The button text gets its room first and the
 * message takes what remains.
 */
#include "Banner.h"

#include "PexaLook.h"

#include <algorithm>
#include <cmath>

void Banner::paint(juce::Graphics& g)
{
    const auto w = static_cast<float>(getWidth());
    const auto h = static_cast<float>(getHeight());
    const bool hovered = isMouseOver();

    const auto stripColour = hovered ? palette::accent.brighter(0.08f) : palette::accent;
    g.setColour(stripColour.withAlpha(static_cast<juce::uint8>(0xf7)));
    const float outlineHeight = std::max(h - 1.0f, 0.0f);
    // A radius of half the height makes the ends fully round. The max calls keep a tiny component
    // from giving negative sizes.
    g.fillRoundedRectangle(0.5f, 0.5f, std::max(w - 1.0f, 0.0f), outlineHeight, outlineHeight / 2.0f);

    const auto font = semiBoldFont(14.0f);
    g.setFont(font);
    g.setColour(palette::ink);

    // Leaves 24 at each end. At width 520, a button text 60 wide leaves the message 520 - 48 - 60
    // = 412.
    const float available = std::max(w - 48.0f, 0.0f);
    const float buttonWidth = std::ceil(font.getStringWidthFloat(buttonText));
    const float shown = std::min(available, buttonWidth);
    const float messageWidth = available - shown;

    g.drawText(message, juce::Rectangle<float>(24.0f, 0.0f, messageWidth, h), juce::Justification::centredLeft, true);
    g.drawText(buttonText, juce::Rectangle<float>(24.0f + messageWidth, 0.0f, shown, h),
               juce::Justification::centredRight, false);

    const float underlineY = static_cast<float>(getHeight() / 2 + 9);
    g.fillRect(juce::Rectangle<float>(24.0f + messageWidth, underlineY, buttonWidth, hovered ? 1.5f : 1.0f));
}

void Banner::mouseUp(const juce::MouseEvent& event)
{
    // A press that turned into a drag does not count as a click.
    if (event.mouseWasDraggedSinceMouseDown())
        return;
    if (onClick)
        onClick();
}
