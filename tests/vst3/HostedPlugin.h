#pragma once

// Loads the built plug-in bundle through JUCE's own VST3 hosting, in this process and without a
// display, and gives the tests the handful of host operations they need.

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vst3test
{
// Paths of the bundle and of the module binary inside it, passed in by the build.
juce::File bundlePath();
std::string binaryPath();

// The plug-in's description as JUCE's scanner reads it from the bundle (read once).
const juce::PluginDescription& pluginDescription();

// A new instance, prepared for the rate and block size, all buses enabled.
std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate = 44100.0, int blockSize = 512);

// The host's parameter with this name, or null.
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance&, const juce::String& name);

// Sets a parameter the way a host's automation does, in normalised form.
void setNormalised (juce::AudioPluginInstance&, const juce::String& name, float value);

// Counts what JUCE's host makes of the plug-in's setDirty and restartComponent calls: a change of
// the plug-in's state the host is told of. setDirty may come on the plug-in's own message thread,
// hence the atomic.
struct HostNotices : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override { ++count; }

    std::atomic<int> count { 0 };
};

// Runs the host's message loop for a while, so that deferred notifications arrive.
void pumpMessages (int milliseconds);

// Pumps messages until the condition holds or the time is up; returns the condition's last value.
template <typename Condition>
bool waitFor (Condition&& condition, int timeoutMs = 3000)
{
    for (int waited = 0; ! condition(); waited += 10)
    {
        if (waited >= timeoutMs)
            return false;

        pumpMessages (10);
    }

    return true;
}

// The component's own state inside a host's saved state (JUCE's host keeps it base64 in XML), and
// the reverse: a host state holding just the given component state.
juce::MemoryBlock componentStateOf (const juce::MemoryBlock& hostState);
juce::MemoryBlock hostStateWithComponentState (const juce::MemoryBlock& componentState);

// The processor's own block at the start of a component state: the framework's binary XML, whose
// length field says where it ends; null when the state does not start with one.
std::unique_ptr<juce::XmlElement> processorStateXml (const juce::MemoryBlock& componentState);
} // namespace vst3test

namespace vst3test
{
struct TimedMidi
{
    juce::MidiMessage message;
    int sample = 0; // from the start of the rendering
};

struct Rendering
{
    std::vector<float> output;   // channel 0
    std::vector<TimedMidi> midi; // what the plug-in sent
};

// A sung vowel held at one pitch (MIDI cents), peaking at the level, exactly numSamples long.
std::vector<float> sungVoice (double cents, double level, int numSamples, double sampleRate = 44100.0);

// Feeds the mono signal to every input channel in blocks and collects channel 0 and the MIDI
// output. beforeBlock, when given, runs before each block with the block's start sample and may
// add MIDI input or change parameters.
Rendering render (juce::AudioPluginInstance&, const std::vector<float>& input, int blockSize,
                  const std::function<void (int start, juce::MidiBuffer&)>& beforeBlock = {});
} // namespace vst3test
