#include "DeviceSetupChoice.h"

namespace settingsui
{
bool applyChosenSetup(juce::AudioDeviceManager& manager, const juce::AudioDeviceManager::AudioDeviceSetup& wanted)
{
    const auto previous = manager.getAudioDeviceSetup();
    if (manager.setAudioDeviceSetup(wanted, true).isEmpty())
        return true;

    // For a size of 0 the device manager takes the device's own default.
    auto atDefaultSize = wanted;
    atDefaultSize.bufferSize = 0;
    if (manager.setAudioDeviceSetup(atDefaultSize, true).isEmpty())
        return true;

    manager.setAudioDeviceSetup(previous, false);
    return false;
}
} // namespace settingsui
