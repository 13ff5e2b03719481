/*
 * Paints a 20-high field in one of two looks, chosen by isMenu at each paint, and turns a mouse
 * release within the bounds into onClick. A new text and the mouse entering or leaving only ask
 * for a repaint; the paint methods then read the text and the hover state afresh.
 */
#include "Chip.h"

#include "ClickInside.h"
#include "ControlBox.h"
#include "PexaLook.h"

#include <algorithm>

namespace settingsui
{
Chip::Chip(juce::String textToShow, bool menu) : text(std::move(textToShow)), isMenu(menu) {}

void Chip::setText(const juce::String& newText)
{
    if (newText == text)
        return;
    text = newText;
    repaint();
}

void Chip::paint(juce::Graphics& g)
{
    // Spare height is split evenly: a chip 22 high gives top = 1.
    const float top = static_cast<float>(getHeight() - 20) / 2.0f;
    if (isMenu)
        paintMenuField(g, top);
    else
        paintPushButton(g, top);
}

void Chip::paintMenuField(juce::Graphics& g, float top)
{
    const auto w = static_cast<float>(getWidth());
    drawControlBox(g, { 0.0f, top, w, 20.0f }, isMouseOver());

    g.setFont(mediumFont(11.0f));
    g.setColour(juce::Colour(0xffeeeeee));
    // 16 for the margins and 12 for the triangle come off the width: 110 leaves 82 for the text.
    // The max calls stop a narrow chip from giving a negative width.
    g.drawText(text, juce::Rectangle<float>(8.0f, top, std::max(std::max(w - 16.0f, 0.0f) - 12.0f, 0.0f), 20.0f),
               juce::Justification::centredLeft, true);

    juce::Path triangle;
    triangle.addTriangle(w - 15.5f, top + 8.0f, w - 8.5f, top + 8.0f, w - 12.0f, top + 12.5f);
    g.setColour(juce::Colour(0xffa4a4a4));
    g.fillPath(triangle);
}

void Chip::paintPushButton(juce::Graphics& g, float top)
{
    const auto w = static_cast<float>(getWidth());
    const bool hovered = isMouseOver();
    const juce::Rectangle<float> box(0.0f, top, w, 20.0f);

    g.setGradientFill(juce::ColourGradient(juce::Colour(hovered ? 0xff353535 : 0xff2e2e2e), 0.0f, top,
                                           juce::Colour(hovered ? 0xff2b2b2b : 0xff252525), 0.0f, top + 20.0f,
                                           false));
    g.fillRoundedRectangle(box, 3.0f);

    g.setColour(juce::Colour(hovered ? 0xff555555 : 0xff444444));
    g.drawRoundedRectangle(0.5f, top + 0.5f, std::max(w - 1.0f, 0.0f), 19.0f, 3.0f, 1.0f);

    g.setFont(mediumFont(11.0f));
    g.setColour(juce::Colour(0xffeeeeee));
    g.drawText(text, box, juce::Justification::centred, true);
}

void Chip::mouseUp(const juce::MouseEvent& event)
{
    // Calling an empty std::function throws, so an unset onClick is tested for first.
    if (releasedInside(*this, event) && onClick)
        onClick();
}
} // namespace settingsui
