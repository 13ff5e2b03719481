#include "DevicePolicies.h"

#include "settingsui/MidiLoopBack.h"

namespace devicepolicies
{
void guardLoopBackInputs(const juce::Array<juce::MidiDeviceInfo>& inputs, const juce::String& outputName,
                         juce::StringArray& guarded, const MidiInputSwitches& switches)
{
    for (const auto& input : inputs)
    {
        const bool ownPort = input.name == midiloopback::programPortName;
        const bool loops = ownPort || midiloopback::inputLoopsToOutput(input.name, outputName);

        if (loops)
        {
            // Only an input found switched on is recorded, so one that was already off stays off
            // when the loop is gone.
            if (switches.isEnabled(input.identifier))
            {
                switches.setEnabled(input.identifier, false);
                // The program's own port is not recorded, so the branch below has no entry to
                // restore it from.
                if (! ownPort)
                    guarded.add(input.identifier);
            }
        }
        else if (guarded.contains(input.identifier))
        {
            switches.setEnabled(input.identifier, true);
            guarded.removeString(input.identifier);
        }
    }
}

bool speakersFeedMicrophone(const juce::String& outputDeviceName, const juce::String& inputDeviceName)
{
    const auto out = outputDeviceName.toLowerCase();
    const auto in = inputDeviceName.toLowerCase();
    // "Built-in Output" with "Built-in Microphone" matches; "Headphones" with the same microphone
    // does not.
    return (out.contains("speaker") || out.contains("built-in output"))
        && (in.contains("microphone") || in.contains("built-in"));
}
} // namespace devicepolicies
