/*
 * Finds the plug-in in its bundle, creates prepared instances of it and drives them as a host
 * would. Creating an instance goes through the cached description, and both the scan and the
 * creation use one shared format object. JUCE's message manager has to exist before that, so a
 * test environment sets it up ahead of the first test. Messages move only while pumpMessages runs
 * on the calling thread. The state helpers unpack a saved state in two stages, host XML to
 * component bytes to processor XML, and render sends audio and MIDI through block by block.
 */
#include "HostedPlugin.h"

#include <VoiceSignal.h>

#include <gtest/gtest.h>

namespace juce
{
// JUCE's Linux message loop step (the one its plug-in message thread runs); the library builds
// without modal loops, so its runDispatchLoopUntil is not there.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace vst3test
{
namespace
{
// JUCE's message manager for the whole test run, created on the thread that runs the tests.
class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { juce.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

// Registered during static initialisation, before the tests start. The variable exists only to
// make that call happen; GoogleTest owns and deletes the environment.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new JuceEnvironment);

juce::VST3PluginFormat& format()
{
    // Built on first use rather than at program start.
    static juce::VST3PluginFormat instance;
    return instance;
}
} // namespace

std::string binaryPath()  { return PEXA_VST3_BINARY; }

// A Linux bundle keeps its binary in <name>.vst3/Contents/<architecture>-linux/.
juce::File bundlePath()
{
    // Three steps up: from the binary to <architecture>-linux, then Contents, then <name>.vst3.
    return juce::File (PEXA_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
}

const juce::PluginDescription& pluginDescription()
{
    // A failed scan is cached too: the description stays empty for the rest of the run. The result
    // is copied out because the array deletes its entries when the lambda returns.
    static const juce::PluginDescription description = []
    {
        juce::OwnedArray<juce::PluginDescription> found;
        format().findAllTypesForFile (found, bundlePath().getFullPathName());
        return found.isEmpty() ? juce::PluginDescription() : *found.getFirst();
    }();

    return description;
}

std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate, int blockSize)
{
    juce::String error;
    auto instance = format().createInstanceFromDescription (pluginDescription(), sampleRate, blockSize, error);

    if (instance == nullptr)
    {
        // Marks the test as failed but doesn't end it, so callers still have to check for null.
        ADD_FAILURE() << "The plug-in did not load: " << error;
        return nullptr;
    }

    // Buses are enabled before preparing, since the layout shouldn't change once processing is set
    // up.
    instance->enableAllBuses();
    instance->prepareToPlay (sampleRate, blockSize);
    return instance;
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name)
{
    // The first match wins, so "Bypass" gives the plug-in's own parameter and not the wrapper's;
    // use getBypassParameter for that one.
    for (auto* parameter : instance.getParameters())
        if (parameter->getName (128) == name)
            return parameter;

    return nullptr;
}

void setNormalised (juce::AudioPluginInstance& instance, const juce::String& name, float value)
{
    auto* parameter = findParameter (instance, name);
    // The assertion leaves only this function. The test is marked as failed, but its caller
    // carries on.
    ASSERT_NE (parameter, nullptr) << name;
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (value);
    parameter->endChangeGesture();
}

void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    // Passing true makes the call return at once when the queue is empty; the short sleep then
    // keeps the loop from spinning.
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

juce::MemoryBlock componentStateOf (const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock result;

    // Unreadable data or a missing IComponent element leaves the result empty, which
    // processorStateXml then turns into null.
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (auto* component = xml->getChildByName ("IComponent"))
            result.fromBase64Encoding (component->getAllSubText());

    return result;
}

juce::MemoryBlock hostStateWithComponentState (const juce::MemoryBlock& componentState)
{
    juce::XmlElement xml ("VST3PluginState");
    // JUCE's own base64 form, which starts with the byte count, so it must be read back with
    // fromBase64Encoding as componentStateOf does.
    xml.createNewChildElement ("IComponent")->addTextElement (componentState.toBase64Encoding());

    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (xml, result);
    return result;
}

std::unique_ptr<juce::XmlElement> processorStateXml (const juce::MemoryBlock& componentState)
{
    const auto* bytes = static_cast<const juce::uint8*> (componentState.getData());
    const auto size = componentState.getSize();

    // Nine bytes is the smallest block: a four-byte marker, a four-byte length and the text's
    // closing zero. The size is tested first, so the marker is never read past the end.
    if (size < 9 || juce::ByteOrder::littleEndianInt (bytes) != 0x21324356)
        return nullptr;

    const auto length = (size_t) juce::ByteOrder::littleEndianInt (bytes + 4);

    // The length counts the text alone: 100 needs 109 bytes in all. A block cut short gives null.
    if (length + 9 > size)
        return nullptr;

    // Only the processor's part is passed on, leaving out whatever the wrapper stored after it.
    return juce::AudioProcessor::getXmlFromBinary (bytes, (int) (length + 9));
}
} // namespace vst3test

namespace vst3test
{
std::vector<float> sungVoice (double cents, double level, int numSamples, double sampleRate)
{
    testsignals::VoiceSettings settings;
    settings.sampleRate = sampleRate;
    // One sample more than needed, so that rounding doesn't leave the voice short; the resize
    // below then cuts or pads it to the exact length.
    settings.seconds = (numSamples + 1) / sampleRate;
    settings.f0 = testsignals::steadyPitch (testsignals::hzFromCents (cents));
    settings.level = level;

    auto samples = testsignals::voice (settings);
    samples.resize ((size_t) numSamples, 0.0f);
    return samples;
}

Rendering render (juce::AudioPluginInstance& instance, const std::vector<float>& input, int blockSize,
                  const std::function<void (int, juce::MidiBuffer&)>& beforeBlock)
{
    // processBlock takes its input and leaves its output in the same buffer, so it needs the
    // larger of the two counts.
    const int channels = std::max (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    Rendering result;
    result.output.reserve (input.size());

    // blockSize must be above zero or start never advances. The last block may be shorter: 1000
    // samples in blocks of 512 give 512 and 488. Empty input processes nothing.
    for (int start = 0; start < (int) input.size(); start += blockSize)
    {
        const int n = std::min (blockSize, (int) input.size() - start);
        // The final true keeps the allocated memory when the block shrinks. Old samples needn't
        // survive, as every channel is refilled below.
        buffer.setSize (channels, n, false, false, true);

        for (int c = 0; c < channels; ++c)
            buffer.copyFrom (c, 0, input.data() + start, n);

        // The buffer still holds what the plug-in sent in the previous block, which would
        // otherwise go back in as input.
        midi.clear();

        if (beforeBlock)
            beforeBlock (start, midi);

        instance.processBlock (buffer, midi);

        result.output.insert (result.output.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);

        // Positions count from the start of the block, so start is added: sample 10 of the block
        // at 512 is recorded as 522.
        for (const auto event : midi)
            result.midi.push_back ({ event.getMessage(), start + event.samplePosition });
    }

    return result;
}
} // namespace vst3test
