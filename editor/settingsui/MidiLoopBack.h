#pragma once

#include <juce_core/juce_core.h>

// Which MIDI inputs would feed the program's MIDI notes back into its own MIDI input.
namespace midiloopback
{
// The name of the program's own MIDI port.
inline const juce::String programPortName { "Quorvel Pexa" };

// True when the name marks a loop-back or virtual port: it holds "IAC", "loopMIDI", "Virtual" or
// "Midi Through" (the ALSA sequencer's own loop-back port), or begins with "Bus ", in any case.
bool hasLoopBackName(const juce::String& name);

// True when the input is the receiving end of the chosen output: an output is chosen, the two
// names are equal exactly, and the name marks a loop-back port.
bool inputLoopsToOutput(const juce::String& inputName, const juce::String& outputName);
} // namespace midiloopback
