#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's constant colours. Components name these entries rather than repeating values.
namespace palette
{
inline const juce::Colour deep { 0xff111111 };        // darkest surface, the pitch display
inline const juce::Colour ink { 0xff111111 };         // dark text on accent surfaces
inline const juce::Colour surface { 0xff202020 };     // raised surface, unlit buttons and keys
inline const juce::Colour hover { 0xff282828 };       // background under the mouse
inline const juce::Colour fill { 0xff3a3a3a };        // control fill, lit segmented buttons
inline const juce::Colour line { 0xff404040 };        // hairlines, outlines, knob tracks
inline const juce::Colour lineStrong { 0xff5c5c5c };  // outline of lit buttons
inline const juce::Colour textFaint { 0xff666666 };   // disabled text, section headers
inline const juce::Colour textDim { 0xff8a8a8a };     // secondary text
inline const juce::Colour textBright { 0xffffffff };  // brightest text, knob thumbs
inline const juce::Colour accent { 0xffd2cab8 };      // the warm light accent
inline const juce::Colour red { 0xffef4b50 };         // the voice-presence lamp
} // namespace palette
