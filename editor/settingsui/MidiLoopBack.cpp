/*
 * Judges by port names alone whether an input would return what an output sends.
 */
#include "MidiLoopBack.h"

namespace midiloopback
{
bool hasLoopBackName(const juce::String& name)
{
    return name.containsIgnoreCase("IAC") || name.containsIgnoreCase("loopMIDI")
        || name.containsIgnoreCase("Virtual") || name.containsIgnoreCase("Midi Through")
        || name.startsWithIgnoreCase("Bus ");
}

bool inputLoopsToOutput(const juce::String& inputName, const juce::String& outputName)
{
    // Equal names are not enough: a keyboard may use one name for both its input and its output.
    return outputName.isNotEmpty() && inputName == outputName && hasLoopBackName(inputName);
}
} // namespace midiloopback
