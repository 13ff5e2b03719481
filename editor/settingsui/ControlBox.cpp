/*
 * Paints a field's box in three layers, fill, outline and shadow line, each over the one before.
 */
#include "ControlBox.h"

#include "SettingsColours.h"

#include <algorithm>

namespace settingsui
{
void drawControlBox(juce::Graphics& g, juce::Rectangle<float> box, bool highlighted)
{
    g.setColour(boxFill);
    g.fillRoundedRectangle(box, 3.0f);

    g.setColour(highlighted ? juce::Colour(0xff5c5c5c) : boxLine);
    // Insetting by half the line's thickness keeps the 1-wide stroke inside the box.
    g.drawRoundedRectangle(box.getX() + 0.5f, box.getY() + 0.5f, std::max(box.getWidth() - 1.0f, 0.0f),
                           std::max(box.getHeight() - 1.0f, 0.0f), 3.0f, 1.0f);

    g.setColour(juce::Colours::black.withAlpha(static_cast<juce::uint8>(0x59)));
    g.fillRect(juce::Rectangle<float>(box.getX() + 2.0f, box.getY() + 1.0f, box.getWidth() - 4.0f, 1.0f));
}
} // namespace settingsui
