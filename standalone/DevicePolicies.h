#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>

// The standalone window's device rules, apart from the devices themselves so that they can be
// applied to any list of names and identifiers.
namespace devicepolicies
{
// The enabled state of MIDI inputs by identifier, as the device manager keeps it.
struct MidiInputSwitches
{
    std::function<bool(const juce::String& identifier)> isEnabled;
    std::function<void(const juce::String& identifier, bool enabled)> setEnabled;
};

// The loop guard: disables every enabled input that would loop back (one named like the program,
// or the receiving end of a loop-back output named outputName) and remembers its identifier in
// guarded, except the program's own port, which is never remembered. Inputs on the list that no
// longer loop back are enabled again and leave the list. Inputs the guard did not disable are
// never enabled by it; identifiers of absent devices stay on the list.
void guardLoopBackInputs(const juce::Array<juce::MidiDeviceInfo>& inputs, const juce::String& outputName,
                         juce::StringArray& guarded, const MidiInputSwitches& switches);

// True when the output looks like the computer's own speakers and the input like its own
// microphone, so that the speakers would feed the microphone. Letter case does not matter.
bool speakersFeedMicrophone(const juce::String& outputDeviceName, const juce::String& inputDeviceName);
} // namespace devicepolicies
