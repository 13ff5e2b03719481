#pragma once

#include <juce_core/juce_core.h>

// Value texts of the small knobs, in the parameter's own units and without a unit.

// The nearest whole number, a value halfway going to the even one: 15 -> "15".
juce::String knobNumberText(float value);

// A signed amount: "0" near zero, "+3" and "-12" for whole values, "+0.5" with one decimal
// otherwise.
juce::String knobSignedText(float value);
