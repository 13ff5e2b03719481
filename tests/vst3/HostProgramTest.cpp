// A program change through the host: the wrapper's program parameter applies the factory preset,
// and the host's parameters follow.

#include "HostedPlugin.h"

#include <gtest/gtest.h>

namespace vst3test
{
namespace
{
juce::String textOf (juce::AudioPluginInstance& instance, const juce::String& name)
{
    auto* p = findParameter (instance, name);
    return p != nullptr ? p->getCurrentValueAsText() : juce::String ("(missing)");
}

TEST (HostProgram, ChangeAppliesTheFactoryPreset)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    // Key and scale are the user's: a program leaves them alone.
    setNormalised (*instance, "Key", 3.0f / 11.0f);
    setNormalised (*instance, "Scale", 1.0f);

    const std::vector<float> silence (2048, 0.0f);
    render (*instance, silence, 512);

    instance->setCurrentProgram (8); // "Octave Down": speed 20, humanize 0, transpose -12
    EXPECT_EQ (instance->getCurrentProgram(), 8);

    const auto settled = [&]
    {
        render (*instance, silence, 512);
        return textOf (*instance, "Transpose") == "-12 st" && textOf (*instance, "Speed") == "20 ms"
            && textOf (*instance, "Humanize") == "0%";
    };

    EXPECT_TRUE (waitFor (settled)) << textOf (*instance, "Transpose") << ", " << textOf (*instance, "Speed")
                                    << ", " << textOf (*instance, "Humanize");

    const struct
    {
        const char* name;
        const char* text;
    } expected[] = { { "Correction", "100%" }, { "Leeway", "0%" }, { "Voice", "Mid" }, { "Formant", "0 st" },
                     { "Key", "Eb" }, { "Scale", "Minor" } };

    for (const auto& e : expected)
        EXPECT_EQ (textOf (*instance, e.name), e.text) << e.name;
}
} // namespace
} // namespace vst3test
