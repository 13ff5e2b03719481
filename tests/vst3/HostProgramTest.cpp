// A program change through the host: the wrapper's program parameter applies the factory preset,
// and the host is not told back of the program it chose.

#include "HostedPlugin.h"

#include <gtest/gtest.h>

namespace vst3test
{
namespace
{
const std::vector<float> silence (2048, 0.0f);

// The processor's own state as the host saves it.
std::unique_ptr<juce::XmlElement> savedProcessorState (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock state;
    instance.getStateInformation (state);
    return processorStateXml (componentStateOf (state));
}

double savedValue (const juce::XmlElement& state, const char* id)
{
    auto* param = state.getChildByAttribute ("id", id);
    return param != nullptr ? param->getDoubleAttribute ("value", -1000.0) : -1000.0;
}

TEST (HostProgram, ChangeAppliesTheFactoryPreset)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    // Key and scale are the user's: a program leaves them alone.
    setNormalised (*instance, "Key", 3.0f / 11.0f);
    setNormalised (*instance, "Scale", 1.0f);
    render (*instance, silence, 512);

    instance->setCurrentProgram (8); // "Octave Down"
    EXPECT_EQ (instance->getCurrentProgram(), 8);
    render (*instance, silence, 512);

    const auto state = savedProcessorState (*instance);
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (state->getIntAttribute ("program", -1), 8);

    const struct
    {
        const char* id;
        double value;
    } expected[] = { { "speed", 20 }, { "humanize", 0 }, { "amount", 100 }, { "leeway", 0 }, { "voice", 1 },
                     { "formant", 0 }, { "transpose", -12 }, { "key", 3 }, { "scale", 2 } }; // Eb minor

    for (const auto& e : expected)
        EXPECT_EQ (savedValue (*state, e.id), e.value) << e.id;
}

// The host knows which program it chose, whether through its program list or by setting the
// program parameter as automation and pluginval's fuzzing do: the plug-in applies it without
// telling the host back.
TEST (HostProgram, AProgramTheHostChoosesIsNotAnnouncedBack)
{
    const struct
    {
        const char* way;
        void (*choose) (juce::AudioPluginInstance&, int);
    } ways[] = {
        { "program list", [] (juce::AudioPluginInstance& p, int index) { p.setCurrentProgram (index); } },
        { "program parameter",
          [] (juce::AudioPluginInstance& p, int index)
          {
              auto* program = findParameter (p, "Program");
              ASSERT_NE (program, nullptr);
              program->setValue ((float) index / 10.0f);
          } },
    };

    for (const auto& way : ways)
    {
        SCOPED_TRACE (way.way);
        auto instance = createInstance();
        ASSERT_NE (instance, nullptr);
        render (*instance, silence, 512);
        pumpMessages (200);

        HostNotices notices;
        instance->addListener (&notices);
        way.choose (*instance, 4); // "Hard Robot"
        render (*instance, silence, 512);
        pumpMessages (500); // time for a notice posted on the plug-in's message thread to arrive
        instance->removeListener (&notices);

        EXPECT_EQ (notices.count.load(), 0);
        EXPECT_EQ (instance->getCurrentProgram(), 4);
        const auto state = savedProcessorState (*instance);
        ASSERT_NE (state, nullptr);
        EXPECT_EQ (state->getIntAttribute ("program", -1), 4);
        EXPECT_EQ (savedValue (*state, "speed"), 0.0);
    }
}
} // namespace
} // namespace vst3test
