#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

// Pitch-class names, C = 0: the choices of "key" and the editor's default spelling.
inline constexpr std::array<const char*, 12> noteNames {
    "C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"
};

// Value texts the host shows for the float parameters; the length limit is ignored.
juce::String percentText(float value, int maximumLength);      // "15%"
juce::String millisecondsText(float value, int maximumLength); // "40 ms"
juce::String semitoneText(float value, int maximumLength);     // "+0.5 st", "0 st", "-12 st"
