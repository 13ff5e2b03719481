// Saved state through the host: what the wrapper stores as the component's state, and a round trip
// from one instance into another.

#include "HostedPlugin.h"

#include <gtest/gtest.h>

namespace vst3test
{
namespace
{
const std::vector<float> silence (1024, 0.0f);

juce::MemoryBlock hostStateOf (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock state;
    instance.getStateInformation (state);
    return state;
}

// The component state holds the processor's block first, then the wrapper's private block, which
// ends with its name.
TEST (HostState, ComponentStateHoldsTheProcessorBlockAndTheWrappersOwn)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    const auto component = componentStateOf (hostStateOf (*instance));
    ASSERT_GT (component.getSize(), 9u);

    const auto xml = processorStateXml (component);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("QuorvelPexa"));
    EXPECT_EQ (xml->getIntAttribute ("custom", 0), -1);
    EXPECT_EQ (xml->getIntAttribute ("program", -1), 0);

    const juce::String privateName ("JUCEPrivateData");
    const auto tail = juce::String::fromUTF8 (static_cast<const char*> (component.getData())
                                                  + component.getSize() - (size_t) privateName.length(),
                                              privateName.length());
    EXPECT_EQ (tail, privateName);
}

// Parameters, program, custom notes and the host bypass all travel from one instance to another.
TEST (HostState, RoundTripBetweenTwoInstances)
{
    auto source = createInstance();
    auto target = createInstance();
    ASSERT_NE (source, nullptr);
    ASSERT_NE (target, nullptr);

    source->setCurrentProgram (9); // "Deep"
    render (*source, silence, 512);

    const struct
    {
        const char* name;
        float value;
    } settings[] = { { "Key", 3.0f / 11.0f }, { "Scale", 1.0f }, { "Speed", 0.25f }, { "Humanize", 0.5f },
                     { "Correction", 0.8f }, { "Voice", 1.0f }, { "Transpose", 15.0f / 24.0f },
                     { "Leeway", 0.3f }, { "Formant", 12.5f / 24.0f } };

    for (const auto& s : settings)
        setNormalised (*source, s.name, s.value);

    source->getBypassParameter()->setValueNotifyingHost (1.0f);
    render (*source, silence, 512);

    // Custom notes are set from the editor; here they come in through a state with the mask set.
    auto sourceXml = processorStateXml (componentStateOf (hostStateOf (*source)));
    ASSERT_NE (sourceXml, nullptr);
    sourceXml->setAttribute ("custom", 2741);
    juce::MemoryBlock withMask;
    juce::AudioProcessor::copyXmlToBinary (*sourceXml, withMask);
    const auto injected = hostStateWithComponentState (withMask);
    source->setStateInformation (injected.getData(), (int) injected.getSize());
    source->getBypassParameter()->setValueNotifyingHost (1.0f);
    render (*source, silence, 512);

    const auto saved = hostStateOf (*source);
    target->setStateInformation (saved.getData(), (int) saved.getSize());
    render (*target, silence, 512);
    pumpMessages (50);

    for (const auto& s : settings)
    {
        auto* p = findParameter (*target, s.name);
        ASSERT_NE (p, nullptr) << s.name;
        EXPECT_EQ (p->getCurrentValueAsText(), findParameter (*source, s.name)->getCurrentValueAsText()) << s.name;
    }

    EXPECT_EQ (target->getCurrentProgram(), 9);
    EXPECT_GE (target->getBypassParameter()->getValue(), 0.5f);

    const auto targetXml = processorStateXml (componentStateOf (hostStateOf (*target)));
    ASSERT_NE (targetXml, nullptr);
    EXPECT_EQ (targetXml->getIntAttribute ("custom"), 2741);
    EXPECT_EQ (targetXml->getIntAttribute ("program"), 9);

    for (auto* param : sourceXml->getChildWithTagNameIterator ("PARAM"))
    {
        const auto id = param->getStringAttribute ("id");
        auto* restored = targetXml->getChildByAttribute ("id", id);
        ASSERT_NE (restored, nullptr) << id;
        EXPECT_EQ (restored->getDoubleAttribute ("value"), param->getDoubleAttribute ("value")) << id;
    }
}
} // namespace
} // namespace vst3test
