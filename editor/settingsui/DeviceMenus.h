#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

// The menus of the settings sheet's device chips and what their items change on the standalone's
// device manager. Each menu comes with the list it was built from: item ids index into that list,
// so a result keeps its meaning whatever happens to the devices while the menu is open.
namespace settingsui::devicemenus
{
template <typename Item>
struct ListMenu
{
    juce::PopupMenu menu;
    juce::Array<Item> items;
};

// The name of the listed MIDI device with this identifier; empty when none has it (also for an
// empty identifier).
juce::String midiDeviceName(const juce::Array<juce::MidiDeviceInfo>& devices, const juce::String& identifier);

// The current type's output (or input) devices, rescanned, the current one ticked; ids 1 + index.
// None without a device type.
std::optional<ListMenu<juce::String>> deviceMenu(juce::AudioDeviceManager& manager, bool input);
// Makes the chosen name the output (or input) device with its default channels.
void chooseDevice(juce::AudioDeviceManager& manager, const juce::Array<juce::String>& names, bool input, int id);

// The open device's rates ("48000 Hz"), the current one ticked; none without an open device.
std::optional<ListMenu<double>> sampleRateMenu(juce::AudioDeviceManager& manager);
void chooseSampleRate(juce::AudioDeviceManager& manager, const juce::Array<double>& rates, int id);

// The open device's buffer sizes ("128 samples  ·  2.7 ms"), the current one ticked; none
// without an open device.
std::optional<ListMenu<int>> bufferMenu(juce::AudioDeviceManager& manager);
void chooseBufferSize(juce::AudioDeviceManager& manager, const juce::Array<int>& sizes, int id);

// The MIDI inputs without the program's own port; an input that would receive the program's own
// MIDI output back is listed disabled. "No MIDI inputs" when none is left.
ListMenu<juce::MidiDeviceInfo> midiInputMenu(const juce::Array<juce::MidiDeviceInfo>& inputs,
                                             const juce::Array<juce::MidiDeviceInfo>& outputs,
                                             const juce::String& defaultOutputId,
                                             const std::function<bool(const juce::String& id)>& isEnabled);
// Switches the chosen input on or off.
void toggleMidiInput(juce::AudioDeviceManager& manager, const juce::Array<juce::MidiDeviceInfo>& inputs, int id);

// "None" (id 1), then every MIDI output (ids 2 + index), the chosen one ticked.
ListMenu<juce::MidiDeviceInfo> midiOutputMenu(const juce::Array<juce::MidiDeviceInfo>& outputs,
                                              const juce::String& defaultOutputId);
void chooseMidiOutput(juce::AudioDeviceManager& manager, const juce::Array<juce::MidiDeviceInfo>& outputs, int id);
} // namespace settingsui::devicemenus
