#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <memory>

// A MIDI output that the standalone window's sink sends to: a device of the system, or any other
// receiver of the messages. The framework's own output can only be made by opening a device; this
// seam lets the window's output rules (All Notes Off to the old output, the swap while the sink is
// detached) run and be watched with a receiver that records what it is sent.
class MidiOutputPort
{
public:
    virtual ~MidiOutputPort() = default;
    // Sends the message at once. Called on the audio thread: it must not wait.
    virtual void sendNow(const juce::MidiMessage& message) = 0;
};

// Where the window's MIDI output comes from: which output is chosen, and how one opens.
struct MidiOutputDevices
{
    // The chosen output's identifier; empty when none is chosen.
    std::function<juce::String()> chosenIdentifier;
    // The output of that identifier, open; none when it cannot be opened.
    std::function<std::unique_ptr<MidiOutputPort>(const juce::String& identifier)> open;
};

// The system's MIDI output device of that identifier, open; none when it cannot be opened.
std::unique_ptr<MidiOutputPort> openMidiOutputDevice(const juce::String& identifier);
