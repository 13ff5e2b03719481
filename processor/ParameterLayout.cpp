/*
 * Defines the plug-in's parameters and the texts shown for their values. createParameterLayout
 * builds them through small helpers that fix the version hint, the range shape and the text
 * function. The identifiers and the order of the choices are a contract with PexaProcessor, which
 * looks parameters up by identifier and uses choice indices as numbers.
 */
#include "ParameterLayout.h"
#include "PexaProcessor.h"

#include <cmath>
#include <memory>

juce::String percentText(float value, int)
{
    return juce::String(juce::roundToInt(value)) + "%";
}

juce::String millisecondsText(float value, int)
{
    return juce::String(juce::roundToInt(value)) + " ms";
}

// Only the plus sign is added here; a minus comes from the number itself.
juce::String semitoneText(float value, int)
{
    const juce::String sign = value > 0.05f ? "+" : "";
    // Values within 0.05 of a whole number lose their decimal, so 1.98 reads "+2 st" and 0.5 reads
    // "+0.5 st".
    const bool whole = std::abs(value - std::round(value)) < 0.05f;
    return sign + (whole ? juce::String(juce::roundToInt(value)) : juce::String(value, 1)) + " st";
}

namespace
{
std::unique_ptr<juce::AudioParameterChoice> choice(const char* id, const char* name,
                                                   const juce::StringArray& choices, int defaultIndex)
{
    return std::make_unique<juce::AudioParameterChoice>(juce::ParameterID { id, 1 }, name, choices,
                                                        defaultIndex);
}

std::unique_ptr<juce::AudioParameterFloat> number(const char* id, const char* name,
                                                  juce::NormalisableRange<float> range, float defaultValue,
                                                  const char* unit, juce::String (*text)(float, int))
{
    return std::make_unique<juce::AudioParameterFloat>(
        juce::ParameterID { id, 1 }, name, range, defaultValue,
        juce::AudioParameterFloatAttributes().withLabel(unit).withStringFromValueFunction(text));
}

juce::NormalisableRange<float> linear(float start, float end, float step)
{
    return { start, end, step, 1.0f, false };
}
} // namespace

// Runs while the constructor initialises apvts; being static, it cannot depend on members that are
// not yet built.
juce::AudioProcessorValueTreeState::ParameterLayout PexaProcessor::createParameterLayout()
{
    // ln 0.5 / ln 0.1 puts the default 40 ms at the middle of the normalised travel.
    const float speedSkew = std::log(0.5f) / std::log(0.1f);

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // The choice index doubles as the pitch class that currentNoteMask passes to scaleMask, so the
    // names must stay in order from C.
    layout.add(choice("key", "Key", juce::StringArray(noteNames.data(), (int) noteNames.size()), 0));
    layout.add(choice("scale", "Scale", { "Chromatic", "Major", "Minor" }, 0));
    // The skew gives short times more travel: 100 ms, a quarter of the range, already sits at
    // about 0.66.
    layout.add(number("speed", "Speed", { 0.0f, 400.0f, 1.0f, speedSkew, false }, 40.0f, "ms", millisecondsText));
    layout.add(number("humanize", "Humanize", linear(0.0f, 100.0f, 1.0f), 15.0f, "%", percentText));
    layout.add(number("amount", "Correction", linear(0.0f, 100.0f, 1.0f), 100.0f, "%", percentText));
    layout.add(choice("voice", "Voice", { "High", "Mid", "Low" }, 1));
    layout.add(number("transpose", "Transpose", linear(-12.0f, 12.0f, 1.0f), 0.0f, "st", semitoneText));
    layout.add(number("leeway", "Leeway", linear(0.0f, 100.0f, 1.0f), 0.0f, "%", percentText));
    layout.add(number("formant", "Formant", linear(-12.0f, 12.0f, 0.1f), 0.0f, "st", semitoneText));
    // Must remain a bool parameter: the constructor finds it with a dynamic_cast that yields null
    // for another type.
    layout.add(std::make_unique<juce::AudioParameterBool>(juce::ParameterID { "bypass", 2 }, "Bypass", false));
    return layout;
}
