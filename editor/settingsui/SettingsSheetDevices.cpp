/*
 * Connects clicks on the chips and the mute switch to the device manager and the owner's
 * callbacks. A device or MIDI chip builds its menu from the current state at each click and passes
 * showChipMenu a handler for the chosen id, which may run after the click function has returned.
 * Those click functions dereference context.deviceManager without a check, so the handlers must be
 * installed only when it is set.
 */
#include "SettingsSheet.h"

#include "DeviceMenus.h"

// The "Audio & MIDI" rows' menus and actions on the device manager (DeviceMenus.cpp). Each result
// handler holds the list its menu was built from; showChipMenu runs it only while the sheet exists.
void SettingsSheet::installDeviceHandlers()
{
    outputChip.onClick = [this] { deviceChipClicked(false); };
    inputChip.onClick = [this] { deviceChipClicked(true); };
    sampleRateChip.onClick = [this] { sampleRateChipClicked(); };
    bufferChip.onClick = [this] { bufferChipClicked(); };
    midiInChip.onClick = [this] { midiInChipClicked(); };
    midiOutChip.onClick = [this] { midiOutChipClicked(); };
    muteSwitch.onChange = [this](bool on) { muteSwitchChanged(on); };
    channelsChip.onClick = [this] { channelsChipClicked(); };
}

void SettingsSheet::deviceChipClicked(bool input)
{
    auto* manager = context.deviceManager;
    auto shown = settingsui::devicemenus::deviceMenu(*manager, input);
    if (! shown)
        return;
    // The names are copied into the handler because shown is destroyed when this function returns.
    // The raw manager pointer may be captured, as the manager outlives the sheet.
    showChipMenu(std::move(shown->menu), input ? inputChip : outputChip,
                 [manager, names = shown->items, input](int id)
                 { settingsui::devicemenus::chooseDevice(*manager, names, input, id); });
}

void SettingsSheet::sampleRateChipClicked()
{
    auto* manager = context.deviceManager;
    auto shown = settingsui::devicemenus::sampleRateMenu(*manager);
    if (! shown)
        return;
    showChipMenu(std::move(shown->menu), sampleRateChip,
                 [manager, rates = shown->items](int id) { settingsui::devicemenus::chooseSampleRate(*manager, rates, id); });
}

void SettingsSheet::bufferChipClicked()
{
    auto* manager = context.deviceManager;
    auto shown = settingsui::devicemenus::bufferMenu(*manager);
    if (! shown)
        return;
    showChipMenu(std::move(shown->menu), bufferChip,
                 [manager, sizes = shown->items](int id) { settingsui::devicemenus::chooseBufferSize(*manager, sizes, id); });
}

void SettingsSheet::midiInChipClicked()
{
    auto* manager = context.deviceManager;
    // Unlike the device, rate and buffer menus, this result is not tested for emptiness, so the
    // menu is shown on every click. Choosing an entry toggles that input.
    auto shown = settingsui::devicemenus::midiInputMenu(
        juce::MidiInput::getAvailableDevices(), juce::MidiOutput::getAvailableDevices(),
        manager->getDefaultMidiOutputIdentifier(),
        [manager](const juce::String& id) { return manager->isMidiInputDeviceEnabled(id); });
    showChipMenu(std::move(shown.menu), midiInChip,
                 [manager, inputs = shown.items](int id) { settingsui::devicemenus::toggleMidiInput(*manager, inputs, id); });
}

void SettingsSheet::midiOutChipClicked()
{
    auto* manager = context.deviceManager;
    auto shown = settingsui::devicemenus::midiOutputMenu(juce::MidiOutput::getAvailableDevices(),
                                                        manager->getDefaultMidiOutputIdentifier());
    showChipMenu(std::move(shown.menu), midiOutChip,
                 [manager, outputs = shown.items](int id) { settingsui::devicemenus::chooseMidiOutput(*manager, outputs, id); });
}

void SettingsSheet::muteSwitchChanged(bool on)
{
    // The switch has already flipped when this runs, so without a callback only its display
    // changes.
    if (context.setInputMuted)
        context.setInputMuted(on);
}

void SettingsSheet::channelsChipClicked()
{
    // The sheet closes before the device window opens. context is still read after onClose
    // returns, so onClose must not destroy the sheet.
    if (onClose)
        onClose();
    if (context.openDeviceWindow)
        context.openDeviceWindow();
}
