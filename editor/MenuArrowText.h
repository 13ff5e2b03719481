#pragma once

#include <juce_graphics/juce_graphics.h>

// The arrow that menu fields end their text with ("  ▾", U+25BE). The embedded faces have no
// glyph for it, so a text ending in it is drawn with a small filled triangle, in the text's
// colour, where the glyph would stand.
inline constexpr juce::juce_wchar menuArrowCharacter = 0x25BE;

// Draws one line of text in the graphics context's current font and colour, vertically centred
// in the area and placed horizontally by the justification, cut short with an ellipsis when it
// does not fit. A trailing menu arrow is drawn as a triangle and is never cut.
void drawTextWithMenuArrow(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                           juce::Justification justification);

// The width that the drawn arrow takes after the text, for a font.
float menuArrowAdvance(const juce::Font& font);
