#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>

// The editor's fonts, made from the font files compiled into the program. Each getter's typeface
// is created on its first call and kept until JUCE shuts down at the end of the program; the
// getters then only wrap it into a font of the requested height. Components never make fonts
// from names or files.

juce::Typeface::Ptr typefaceFromMemory(const void* data, std::size_t size);
juce::Font fontWithHeight(juce::Typeface::Ptr typeface, float height);

juce::Font regularFont(float height);   // DM Sans Regular
juce::Font mediumFont(float height);    // DM Sans Medium
juce::Font semiBoldFont(float height);  // DM Sans SemiBold
juce::Font monoFont(float height);      // Geist Mono Regular
