#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

// What a first start (no saved device set-up) changes on the opened devices: every MIDI input the
// system lists is enabled, and a buffer larger than 128 samples is brought down to 128, for a
// voice that comes back soon. The buffer becomes the chosen set-up, so it is saved and the next
// start is no first run; a device that cannot open at 128 is opened at its own default size.
void applyFirstRunDefaults(juce::AudioDeviceManager& deviceManager);
