/*
 * Formats knob values as short texts, rounding to a whole number or showing a sign and at most one
 * decimal where needed.
 */
#include "KnobText.h"

#include <cmath>
#include <cstdio>

juce::String knobNumberText(float value)
{
    return juce::String((int) std::nearbyint(value));
}

juce::String knobSignedText(float value)
{
    if (std::abs(value) < 0.05f)
        return "0";

    // Negative numbers already bring their own minus.
    const juce::String sign = value > 0.0f ? "+" : "";
    if (std::abs(value - std::round(value)) < 0.05f)
    {
        char digits[32];
        std::snprintf(digits, sizeof(digits), "%g", (double) value);
        return sign + juce::String(digits);
    }
    return sign + juce::String(value, 1);
}
