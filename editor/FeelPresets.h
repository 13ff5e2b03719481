#pragma once

#include <array>

// A feel: how fast the voice is pulled to its note and how much of its own movement it keeps.
struct FeelPreset
{
    const char* name;
    float speedMs;
    float humanizePercent;
};

// In the order of the feel buttons, left to right, and of the marks on the speed ring.
inline constexpr std::array<FeelPreset, 4> feelPresets { {
    { "Robot", 0.0f, 0.0f },
    { "Tight", 10.0f, 0.0f },
    { "Natural", 40.0f, 15.0f },
    { "Gentle", 120.0f, 50.0f },
} };
