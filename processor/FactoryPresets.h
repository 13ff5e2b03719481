#pragma once

#include <array>

// The seven parameters a preset sets and compares, in the order of every preset's values. Key,
// scale and bypass are never part of a preset.
inline constexpr std::array<const char*, 7> presetParameterIds {
    "speed", "humanize", "amount", "leeway", "voice", "formant", "transpose"
};

// One built-in preset. Values are in parameter units, in presetParameterIds order; "voice" is its
// choice index (0 High, 1 Mid, 2 Low).
struct FactoryPreset
{
    const char* category;
    const char* name;
    std::array<float, presetParameterIds.size()> values;
};
