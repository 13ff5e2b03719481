#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

// What the device file holds. When the saved audio devices are absent at start (an interface
// unplugged, an audio server not running), the device manager runs on the default devices and
// soon makes that fallback its explicit set-up (re-enabling the saved MIDI inputs rewrites it).
// While the fallback runs as it opened, the file keeps the saved audio set-up, so that it is
// restored at the next start that finds its devices; the MIDI choices follow the device manager
// as always. The first audio set-up chosen on the fallback replaces the saved one. Message thread
// only.
class SavedDeviceSetup
{
public:
    // Right after the device manager was initialised from the saved set-up (none on a first run).
    void deviceManagerStarted(const juce::XmlElement* saved, const juce::AudioDeviceManager& manager);

    // The set-up to write now; none leaves the file as it is.
    std::unique_ptr<juce::XmlElement> toSave(const juce::AudioDeviceManager& manager);

private:
    std::unique_ptr<juce::XmlElement> savedAudio; // only while the fallback runs
    juce::String fallbackType;
    juce::AudioDeviceManager::AudioDeviceSetup fallbackSetup;
};
