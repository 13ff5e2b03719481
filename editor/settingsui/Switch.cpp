/*
 * Paints the switch from its state and hover, and flips that state on a completed click.
 */
#include "Switch.h"

#include "ClickInside.h"
#include "ControlBox.h"
#include "PexaLook.h"

namespace settingsui
{
void Switch::paint(juce::Graphics& g)
{
    // Centres the box vertically: a height of 22 gives top = 1.
    const float top = static_cast<float>(getHeight() - 20) / 2.0f;
    drawControlBox(g, { 0.0f, top, 54.0f, 20.0f }, isMouseOver());

    if (on)
    {
        // Halo and dot share the centre (10, top + 10): 4.5 + 11 / 2 = 7 + 6 / 2.
        g.setColour(palette::accent.withAlpha(static_cast<juce::uint8>(0x40)));
        g.fillEllipse(4.5f, top + 4.5f, 11.0f, 11.0f);
        g.setColour(palette::accent);
    }
    else
    {
        g.setColour(juce::Colour(0xff3a3a3a));
    }
    g.fillEllipse(7.0f, top + 7.0f, 6.0f, 6.0f);

    g.setFont(monoFont(10.0f).withExtraKerningFactor(0.08f));
    g.setColour(juce::Colour(on ? 0xffeeeeee : 0xff8a8a8a));
    g.drawText(on ? "ON" : "OFF", juce::Rectangle<float>(18.0f, top, 36.0f, 20.0f), juce::Justification::centred,
               true);
}

void Switch::mouseUp(const juce::MouseEvent& event)
{
    if (!releasedInside(*this, event))
        return;
    // The state changes before onChange runs, so a handler reading it sees the new value.
    on = !on;
    repaint();
    if (onChange)
        onChange(on);
}
} // namespace settingsui
