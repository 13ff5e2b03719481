#pragma once

#include <juce_graphics/juce_graphics.h>

namespace settingsui
{
// The sunken box of a settings field: dark fill, outline (brighter when highlighted) and a
// shadow line along the inner top edge.
void drawControlBox(juce::Graphics& g, juce::Rectangle<float> box, bool highlighted);
} // namespace settingsui
