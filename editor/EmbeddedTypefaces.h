#pragma once

#include <juce_graphics/juce_graphics.h>

// The five typefaces made from the embedded font files: one per font getter and a separate
// DM Sans Medium for the look's default font. Each is made on its first request (concurrent
// first requests are safe; later ones only read) and kept until JUCE shuts down, which releases
// them before its leak checks run at exit.
enum class EmbeddedFace
{
    regular,
    medium,
    semiBold,
    mono,
    lookDefault,
};

juce::Typeface::Ptr embeddedTypeface(EmbeddedFace face);
