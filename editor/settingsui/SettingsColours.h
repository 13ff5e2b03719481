#pragma once

#include <juce_graphics/juce_graphics.h>

// Colours of the settings sheet and its widgets, beside the editor's palette.
namespace settingsui
{
inline const juce::Colour boxFill { 0xff0d0d0d };  // fill of a field's sunken box
inline const juce::Colour boxLine { 0xff333333 };  // its outline when not highlighted
} // namespace settingsui
