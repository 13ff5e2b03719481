#pragma once

#include <juce_graphics/juce_graphics.h>

// Colours of the settings sheet and its widgets, beside the editor's palette.
namespace settingsui
{
inline const juce::Colour boxFill { 0xff0d0d0d };  // fill of a field's sunken box
inline const juce::Colour boxLine { 0xff333333 };  // its outline when not highlighted
inline const juce::Colour panelFill { 0xff1b1b1b }; // the settings sheet's panel
inline const juce::Colour groupFill { 0xff141414 }; // the box that holds a section's rows
inline const juce::Colour groupLine { 0xff2c2c2c }; // that box's outline and its heading's line
} // namespace settingsui
