/*
 * Builds the menus of the audio and MIDI settings and applies what is picked from them. Each menu
 * comes as a ListMenu, together with the items its ids count from, and the matching choose or
 * toggle function takes such a list and the picked id. It has to be the list that was shown, since
 * devices can come and go while a menu is open. An id that fits no item changes nothing, which
 * covers the 0 of a dismissed menu. An audio choice edits a copy of the manager's setup and passes
 * it to applyChosenSetup, while a MIDI choice goes straight to the manager.
 */
#include "DeviceMenus.h"

#include "DeviceSetupChoice.h"
#include "MidiLoopBack.h"
#include "SettingsSheet.h"

namespace settingsui::devicemenus
{
namespace
{
// Takes the index after the id's offset is removed, so a dismissed menu's 0 arrives as -1 or -2
// and is refused.
template <typename Item>
bool holds(const juce::Array<Item>& items, int index)
{
    return index >= 0 && index < items.size();
}
} // namespace

// Empty both when no device is chosen and when the chosen one is no longer in the list.
juce::String midiDeviceName(const juce::Array<juce::MidiDeviceInfo>& devices, const juce::String& identifier)
{
    if (identifier.isNotEmpty())
        for (const auto& device : devices)
            if (device.identifier == identifier)
                return device.name;
    return {};
}

std::optional<ListMenu<juce::String>> deviceMenu(juce::AudioDeviceManager& manager, bool input)
{
    auto* type = manager.getCurrentDeviceTypeObject();
    if (type == nullptr)
        return std::nullopt;

    // JUCE requires a scan before getDeviceNames; scanning each time also picks up devices plugged
    // in since the last menu.
    type->scanForDevices();
    ListMenu<juce::String> result;
    for (const auto& name : type->getDeviceNames(input))
        result.items.add(name);

    const auto setup = manager.getAudioDeviceSetup();
    const auto& current = input ? setup.inputDeviceName : setup.outputDeviceName;
    // Ids are the index plus 1, because JUCE keeps 0 for a dismissed menu.
    for (int i = 0; i < result.items.size(); ++i)
        result.menu.addItem(i + 1, result.items[i], true, result.items[i] == current);
    return result;
}

void chooseDevice(juce::AudioDeviceManager& manager, const juce::Array<juce::String>& names, bool input, int id)
{
    if (! holds(names, id - 1))
        return;
    // Starting from the current setup keeps the other direction's device as it is.
    auto setup = manager.getAudioDeviceSetup();
    if (input)
    {
        setup.inputDeviceName = names[id - 1];
        // The channel selection belonged to the previous device, so the new one starts with its
        // default channels.
        setup.useDefaultInputChannels = true;
    }
    else
    {
        setup.outputDeviceName = names[id - 1];
        setup.useDefaultOutputChannels = true;
    }
    applyChosenSetup(manager, setup);
}

std::optional<ListMenu<double>> sampleRateMenu(juce::AudioDeviceManager& manager)
{
    auto* device = manager.getCurrentAudioDevice();
    if (device == nullptr)
        return std::nullopt;

    ListMenu<double> result;
    result.items = device->getAvailableSampleRates();
    const auto current = device->getCurrentSampleRate();
    // Rates are doubles, so the current one is found within half a hertz instead of by equality.
    for (int i = 0; i < result.items.size(); ++i)
        result.menu.addItem(i + 1, juce::String(juce::roundToInt(result.items[i])) + " Hz", true,
                            std::abs(result.items[i] - current) < 0.5);
    return result;
}

void chooseSampleRate(juce::AudioDeviceManager& manager, const juce::Array<double>& rates, int id)
{
    if (! holds(rates, id - 1))
        return;
    auto setup = manager.getAudioDeviceSetup();
    setup.sampleRate = rates[id - 1];
    applyChosenSetup(manager, setup);
}

std::optional<ListMenu<int>> bufferMenu(juce::AudioDeviceManager& manager)
{
    auto* device = manager.getCurrentAudioDevice();
    if (device == nullptr)
        return std::nullopt;

    ListMenu<int> result;
    result.items = device->getAvailableBufferSizes();
    // The rate is passed along with each size for the item's text.
    const auto rate = device->getCurrentSampleRate();
    const auto current = device->getCurrentBufferSizeSamples();
    for (int i = 0; i < result.items.size(); ++i)
        result.menu.addItem(i + 1, bufferSizeText(result.items[i], rate), true, result.items[i] == current);
    return result;
}

void chooseBufferSize(juce::AudioDeviceManager& manager, const juce::Array<int>& sizes, int id)
{
    if (! holds(sizes, id - 1))
        return;
    auto setup = manager.getAudioDeviceSetup();
    setup.bufferSize = sizes[id - 1];
    applyChosenSetup(manager, setup);
}

ListMenu<juce::MidiDeviceInfo> midiInputMenu(const juce::Array<juce::MidiDeviceInfo>& inputs,
                                             const juce::Array<juce::MidiDeviceInfo>& outputs,
                                             const juce::String& defaultOutputId,
                                             const std::function<bool(const juce::String& id)>& isEnabled)
{
    ListMenu<juce::MidiDeviceInfo> result;
    // Inputs with this name are left out of the items too, so ids count in the filtered list. If
    // the second of three inputs is dropped, the third gets id 2, and toggleMidiInput must be
    // given result.items, not inputs.
    for (const auto& input : inputs)
        if (input.name != midiloopback::programPortName)
            result.items.add(input);

    if (result.items.isEmpty())
    {
        // A disabled line in place of an empty menu; toggleMidiInput would refuse its id of -1.
        result.menu.addItem(-1, "No MIDI inputs", false, false);
        return result;
    }

    const auto chosenOutput = midiDeviceName(outputs, defaultOutputId);
    // A greyed input keeps its place and its id, so those after it still match their index.
    for (int i = 0; i < result.items.size(); ++i)
    {
        const auto& input = result.items.getReference(i);
        // The receiving end of the loop-back port the notes go out to would feed them back in.
        if (midiloopback::inputLoopsToOutput(input.name, chosenOutput))
            result.menu.addItem(i + 1, input.name + " (the MIDI out: it would loop)", false, false);
        else
            result.menu.addItem(i + 1, input.name, true, isEnabled(input.identifier));
    }
    return result;
}

void toggleMidiInput(juce::AudioDeviceManager& manager, const juce::Array<juce::MidiDeviceInfo>& inputs, int id)
{
    if (! holds(inputs, id - 1))
        return;
    const auto& identifier = inputs.getReference(id - 1).identifier;
    // Flips the state the manager has now, not the tick the menu showed.
    manager.setMidiInputDeviceEnabled(identifier, ! manager.isMidiInputDeviceEnabled(identifier));
}

ListMenu<juce::MidiDeviceInfo> midiOutputMenu(const juce::Array<juce::MidiDeviceInfo>& outputs,
                                              const juce::String& defaultOutputId)
{
    ListMenu<juce::MidiDeviceInfo> result;
    result.items = outputs;
    // "None" takes id 1, so outputs start at 2: the first one, index 0, has id 2. When the default
    // output is no longer in the list, nothing is ticked.
    result.menu.addItem(1, "None", true, defaultOutputId.isEmpty());
    result.menu.addSeparator();
    for (int i = 0; i < outputs.size(); ++i)
        result.menu.addItem(i + 2, outputs[i].name, true, outputs[i].identifier == defaultOutputId);
    return result;
}

void chooseMidiOutput(juce::AudioDeviceManager& manager, const juce::Array<juce::MidiDeviceInfo>& outputs, int id)
{
    // The empty identifier leaves the manager without a default output.
    if (id == 1)
        manager.setDefaultMidiOutputDevice({});
    else if (holds(outputs, id - 2))
        manager.setDefaultMidiOutputDevice(outputs[id - 2].identifier);
}
} // namespace settingsui::devicemenus
