#include "FirstRunDefaults.h"

#include "settingsui/DeviceSetupChoice.h"

namespace
{
constexpr int firstRunBufferLimit = 128;
}

void applyFirstRunDefaults(juce::AudioDeviceManager& deviceManager)
{
    for (const auto& input : juce::MidiInput::getAvailableDevices())
        deviceManager.setMidiInputDeviceEnabled(input.identifier, true);

    auto setup = deviceManager.getAudioDeviceSetup();
    if (setup.bufferSize > firstRunBufferLimit)
    {
        setup.bufferSize = firstRunBufferLimit;
        settingsui::applyChosenSetup(deviceManager, setup);
    }
}
