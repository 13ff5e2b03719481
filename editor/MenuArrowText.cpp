/*
 * Draws a line of text and replaces a trailing menu arrow with a filled triangle. Text and
 * triangle are measured and placed as one group, and menuArrowAdvance supplies the width reserved
 * for the triangle.
 */
#include "MenuArrowText.h"

#include <algorithm>

float menuArrowAdvance(const juce::Font& font)
{
    return font.getHeight() * 0.5f;
}

void drawTextWithMenuArrow(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                           juce::Justification justification)
{
    if (text.getLastCharacter() != menuArrowCharacter)
    {
        g.drawText(text, area, justification, true);
        return;
    }

    const auto font = g.getCurrentFont();
    const auto prefix = text.dropLastCharacters(1);
    const float advance = menuArrowAdvance(font);
    // The arrow's width is set aside first, so only the text before it can shrink. In an area 100
    // wide with a font height of 16, the arrow takes 8 and the text at most 92.
    const float prefixWidth = std::min(font.getStringWidthFloat(prefix), std::max(area.getWidth() - advance, 0.0f));
    const float groupWidth = prefixWidth + advance;

    float x = area.getX();
    if (justification.testFlags(juce::Justification::horizontallyCentred))
        x = area.getCentreX() - groupWidth / 2.0f;
    else if (justification.testFlags(juce::Justification::right))
        x = area.getRight() - groupWidth;

    // Drawn from the left because x already includes the justification of the whole group.
    g.drawText(prefix, juce::Rectangle<float>(x, area.getY(), prefixWidth, area.getHeight()),
               juce::Justification::centredLeft, true);

    // A small downward triangle centred on the middle of the lower-case letters.
    const float height = font.getHeight();
    // Vertical centring puts the line's top half a font height above the middle; adding the ascent
    // gives the baseline.
    const float baseline = area.getCentreY() - height / 2.0f + font.getAscent();
    const float centreX = x + prefixWidth + advance / 2.0f;
    const float centreY = baseline - font.getAscent() * 0.3f;
    const float halfWidth = height * 0.2f;
    const float halfHeight = height * 0.11f;
    juce::Path triangle;
    triangle.addTriangle(centreX - halfWidth, centreY - halfHeight, centreX + halfWidth, centreY - halfHeight, centreX,
                         centreY + halfHeight);
    g.fillPath(triangle);
}
