#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace settingsui
{
// Applies an audio set-up as the user's choice (the device manager keeps it to be saved). When
// the device cannot open with it, the device manager closes the device and leaves no audio; the
// same set-up is then tried at the device's own default buffer size, and when that fails too,
// the set-up in effect before the call is opened again as it was, without becoming a choice.
// True when the set-up, at its own size or the device's default, is in effect.
bool applyChosenSetup(juce::AudioDeviceManager& manager, const juce::AudioDeviceManager::AudioDeviceSetup& wanted);
} // namespace settingsui
