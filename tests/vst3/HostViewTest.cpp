// What a host sees once it has loaded the plug-in through JUCE's VST3 hosting: the description
// its scanner makes, the buses and layouts, the MIDI buses, the parameter list and the programs.

#include "HostedPlugin.h"
#include "Vst3Module.h"

#include <gtest/gtest.h>

namespace vst3test
{
namespace
{
using Layout = juce::AudioProcessor::BusesLayout;

// The host-side pointer to the plug-in's component, for what JUCE's description leaves out.
void* componentOf (juce::AudioPluginInstance& instance)
{
    // Visiting hands over the format's own client object. For a format other than VST3 this
    // override doesn't run, component stays null, and the callers' ASSERT_NE stops the test.
    struct Visitor : juce::ExtensionsVisitor
    {
        // The pointer is kept without adding a reference, so it may be used only while the
        // instance is alive.
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        void* component = nullptr;
    } visitor;

    instance.getExtensions (visitor);
    return visitor.component;
}

// Builds exactly one bus each way, matching the bus counts the plug-in has. JUCE refuses a layout
// with another number of buses before it looks at the channel sets.
Layout layoutOf (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    Layout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return layout;
}

TEST (HostView, DescriptionFromTheScanner)
{
    // When the scan finds nothing this is an empty description, so the checks below fail one by
    // one instead of crashing.
    const auto& description = pluginDescription();
    EXPECT_EQ (description.name, "Quorvel Pexa");
    EXPECT_EQ (description.manufacturerName, "Quorvel");
    EXPECT_EQ (description.version, "1.0.0");
    EXPECT_EQ (description.category, "Fx|Pitch|Shift");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);
}

TEST (HostView, MainBusesAndTheLayoutsAccepted)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    // The counts are asserted first because getBus returns null for an index that doesn't exist,
    // and the name checks dereference it.
    ASSERT_EQ (instance->getBusCount (true), 1);
    ASSERT_EQ (instance->getBusCount (false), 1);
    EXPECT_EQ (instance->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (instance->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (instance->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (instance->getMainBusNumOutputChannels(), 2);
    EXPECT_EQ (instance->getLatencySamples(), 0);
    EXPECT_EQ (instance->getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (instance->hasEditor()); // the controller offers a view

    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();

    struct Case
    {
        const char* what;
        Layout layout;
        bool accepted;
    };

    // Input and output must match and be mono or stereo. The 5.1 case shows that matching alone is
    // not enough.
    const Case cases[] = {
        { "mono to mono", layoutOf (mono, mono), true },
        { "stereo to stereo", layoutOf (stereo, stereo), true },
        { "mono to stereo", layoutOf (mono, stereo), false },
        { "stereo to mono", layoutOf (stereo, mono), false },
        { "5.1 to 5.1", layoutOf (juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::create5point1()), false },
    };

    // The host asks the plug-in itself only while processing is off.
    instance->releaseResources();

    // This only asks; the instance keeps its stereo layout until setBusesLayout below.
    for (const auto& c : cases)
        EXPECT_EQ (instance->checkBusesLayoutSupported (c.layout), c.accepted) << c.what;

    // A host that asks for mono gets it and can process mono blocks.
    ASSERT_TRUE (instance->setBusesLayout (layoutOf (mono, mono)));
    // Resources were released above, so the instance has to be prepared again, after the layout
    // change, before it may process.
    instance->prepareToPlay (48000.0, 256);
    EXPECT_EQ (instance->getMainBusNumInputChannels(), 1);
    EXPECT_EQ (instance->getMainBusNumOutputChannels(), 1);

    // One channel is enough here, since JUCE wants the larger of the input and output counts. The
    // output isn't examined: the test only needs the call to return.
    juce::AudioBuffer<float> buffer (1, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    instance->processBlock (buffer, midi);
}

TEST (HostView, MidiEventBusesInAndOut)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    EXPECT_TRUE (instance->acceptsMidi());
    EXPECT_TRUE (instance->producesMidi());

    // JUCE's host answers only yes or no about MIDI, so names, channel counts and flags are read
    // from the component itself.
    auto* component = componentOf (*instance);
    ASSERT_NE (component, nullptr);

    constexpr std::uint32_t defaultActive = 1;
    constexpr std::int32_t mainBus = 0;

    const struct
    {
        bool inputs;
        const char* name;
    } cases[] = { { true, "MIDI Input" }, { false, "MIDI Output" } };

    for (const auto& c : cases)
    {
        const auto buses = eventBuses (component, c.inputs);
        // An assertion, because buses[0] is read right after it.
        ASSERT_EQ (buses.size(), 1u) << c.name;
        EXPECT_EQ (buses[0].name, c.name);
        EXPECT_EQ (buses[0].channelCount, 16);
        EXPECT_EQ (buses[0].busType, mainBus);
        // Masked, so that other flags may be set without failing the test.
        EXPECT_EQ (buses[0].flags & defaultActive, defaultActive);
    }
}

// The ten parameters in their order, then the wrapper's bypass and program parameters, with the
// names, defaults, steps, units and value texts a host shows.
TEST (HostView, ParameterList)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    struct Text
    {
        float normalised;
        const char* text;
    };

    // One row per parameter, at the index the host sees. Each text pairs a normalised value with
    // what the host should display for it.
    struct Expected
    {
        const char* name;
        float defaultValue;   // normalised
        int steps;            // 0: continuous
        const char* units;
        std::vector<Text> texts;
    };

    // Maps -12 to +12 semitones onto 0 to 1: +3 becomes 15/24 = 0.625, and 0 becomes 0.5.
    const auto semitone = [] (float v) { return (v + 12.0f) / 24.0f; };

    // A stepped parameter with n values puts value i at i / (n - 1): Eb is index 3 of 12, hence
    // 3/11, and program 8 of 11 is at 0.8. Speed isn't linear: the midpoint is 40 ms, not 200.
    const std::vector<Expected> expected = {
        { "Key", 0.0f, 12, "", { { 0.0f, "C" }, { 3.0f / 11.0f, "Eb" }, { 6.0f / 11.0f, "F#" }, { 1.0f, "B" } } },
        { "Scale", 0.0f, 3, "", { { 0.0f, "Chromatic" }, { 0.5f, "Major" }, { 1.0f, "Minor" } } },
        { "Speed", 0.5f, 0, "ms", { { 0.0f, "0 ms" }, { 0.25f, "4 ms" }, { 0.5f, "40 ms" }, { 1.0f, "400 ms" } } },
        { "Humanize", 0.15f, 0, "%", { { 0.15f, "15%" }, { 1.0f, "100%" } } },
        { "Correction", 1.0f, 0, "%", { { 0.0f, "0%" }, { 1.0f, "100%" } } },
        { "Voice", 0.5f, 3, "", { { 0.0f, "High" }, { 0.5f, "Mid" }, { 1.0f, "Low" } } },
        { "Transpose", 0.5f, 0, "st", { { 0.5f, "0 st" }, { semitone (3), "+3 st" }, { 0.0f, "-12 st" }, { 1.0f, "+12 st" } } },
        { "Leeway", 0.0f, 0, "%", { { 0.0f, "0%" }, { 0.3f, "30%" } } },
        { "Formant", 0.5f, 0, "st", { { 0.5f, "0 st" }, { semitone (0.5f), "+0.5 st" }, { semitone (-0.1f), "-0.1 st" } } },
        { "Bypass", 0.0f, 2, "", { { 0.0f, "Off" }, { 1.0f, "On" } } },
        { "Bypass", 0.0f, 2, "", { { 0.0f, "Off" }, { 1.0f, "On" } } }, // the wrapper's host bypass
        { "Program", 0.0f, 11, "", { { 0.0f, "Natural Lead" }, { 0.8f, "Octave Down" }, { 1.0f, "Bright" } } },
    };

    const auto& parameters = instance->getParameters();
    // At least, not exactly, because the MIDI controller parameters come after these. Stopping
    // here keeps the indexing below in range.
    ASSERT_GE (parameters.size(), (int) expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto& e = expected[i];
        auto* p = parameters[(int) i];
        SCOPED_TRACE (std::string ("parameter ") + std::to_string (i) + " " + e.name);

        EXPECT_EQ (p->getName (128), e.name);
        // The tolerance absorbs rounding: 0.15, for one, has no exact binary value.
        EXPECT_NEAR (p->getDefaultValue(), e.defaultValue, 1.0e-5f);
        EXPECT_EQ (p->getLabel(), e.units);
        EXPECT_TRUE (p->isAutomatable());

        // Zero is this table's mark for continuous, not a count the parameter would report, so
        // such rows check isDiscrete instead.
        if (e.steps > 0)
            EXPECT_EQ (p->getNumSteps(), e.steps);
        else
            EXPECT_FALSE (p->isDiscrete());

        // getText converts the value it is given, so the parameter itself is never moved.
        for (const auto& t : e.texts)
            EXPECT_EQ (p->getText (t.normalised, 128), t.text) << "at " << t.normalised;
    }

    // The host bypass is the wrapper's "byps" and is the one the host uses for bypassing; the
    // program parameter has the wrapper's program-change identifier.
    auto* hostBypass = instance->getBypassParameter();
    ASSERT_NE (hostBypass, nullptr);
    // Two parameters are called "Bypass", so only the pointer tells them apart: index 9 is the
    // plug-in's own, index 10 the wrapper's. A search by name would stop at index 9.
    EXPECT_EQ (hostBypass, parameters[10]);
    // The host gives the identifier as decimal text, which is why the number goes through
    // juce::String: 0x62797073 reads "1652125811".
    EXPECT_EQ (instance->getHostedParameter (10)->getParameterID(), juce::String (0x62797073)); // 'byps'
    EXPECT_EQ (instance->getHostedParameter (11)->getParameterID(), juce::String (0x70727374)); // 'prst'
}

// Controllers reach the processor only as parameters in VST3, so the wrapper adds one
// non-automatable parameter per controller and MIDI channel after the others.
TEST (HostView, MidiControllerParametersFollowTheOthers)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    const auto& parameters = instance->getParameters();
    constexpr int controllersPerChannel = 130; // 128 controllers, aftertouch, pitch bend
    // 12 + 16 * 130 = 2092 parameters. Adding a plug-in parameter moves this count, the 12 in the
    // loop below and the indexes in ParameterList.
    ASSERT_EQ (parameters.size(), 12 + 16 * controllersPerChannel);

    for (int i = 12; i < parameters.size(); ++i)
    {
        // Both numbers count from zero: parameter 12 is "0|0", 141 is "0|129", 142 is "1|0" and
        // the last, 2091, is "15|129".
        const auto channel = (i - 12) / controllersPerChannel, controller = (i - 12) % controllersPerChannel;
        // Asserted rather than expected: a shift by one place would otherwise report thousands of
        // failures.
        ASSERT_EQ (parameters[i]->getName (128), "MIDI CC " + juce::String (channel) + "|" + juce::String (controller));
        ASSERT_FALSE (parameters[i]->isAutomatable());
    }
}

TEST (HostView, FactoryPresetsAsPrograms)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    // The position is the program number that setCurrentProgram takes and that a saved state
    // stores, so reordering the list changes what existing numbers select.
    const std::vector<std::string> names = { "Natural Lead", "Tight Pop", "Gentle Ballad", "Talk & Rap",
                                             "Hard Robot", "Robot Low Voice", "High Voice Natural",
                                             "Low Voice Natural", "Octave Down", "Deep", "Bright" };

    ASSERT_EQ (instance->getNumPrograms(), (int) names.size());

    for (int i = 0; i < (int) names.size(); ++i)
        EXPECT_EQ (instance->getProgramName (i), juce::String (names[(size_t) i]));

    // A new instance starts on the first program without being told to.
    EXPECT_EQ (instance->getCurrentProgram(), 0);

    // The same names are read again from the component's own program list, without JUCE's host in
    // between. The record is filled through the reference, so the result is asserted before its
    // fields are read.
    ProgramListRecord list;
    ASSERT_TRUE (programList (componentOf (*instance), list));
    EXPECT_EQ (list.name, "Factory Presets");
    EXPECT_EQ (list.programNames, names);
}
} // namespace
} // namespace vst3test
