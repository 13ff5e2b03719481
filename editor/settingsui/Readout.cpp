/*
 * Shows a text in a 20-high box centred in the component's height; only a changed text causes a
 * repaint, so setText may be called often.
 */
#include "Readout.h"

#include "ControlBox.h"
#include "PexaLook.h"

#include <algorithm>

namespace settingsui
{
void Readout::setText(const juce::String& newText)
{
    if (newText == text)
        return;
    text = newText;
    repaint();
}

void Readout::paint(juce::Graphics& g)
{
    const auto w = static_cast<float>(getWidth());
    const juce::Rectangle<float> box(0.0f, static_cast<float>(getHeight() - 20) / 2.0f, w, 20.0f);
    drawControlBox(g, box, false);

    g.setFont(monoFont(11.0f));
    g.setColour(juce::Colour(0xffeeeeee));
    // 8 is kept free on each side, and the width stops at 0 when the component is narrower than
    // 16.
    g.drawText(text, juce::Rectangle<float>(8.0f, box.getY(), std::max(w - 16.0f, 0.0f), 20.0f),
               juce::Justification::centredRight, true);
}
} // namespace settingsui
