#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

// An audio device type of the tests with devices of chosen names that open at once and never
// play: for the rules that look at the device set-up (names, rate, buffer), not at the sound.
namespace testsupport
{
class FakeAudioDeviceType : public juce::AudioIODeviceType
{
public:
    // Devices of these names, each offering 44100 and 48000 Hz and buffers of 64 to 1024
    // samples, 512 by default.
    FakeAudioDeviceType(juce::StringArray outputNames, juce::StringArray inputNames);

    void scanForDevices() override {}
    juce::StringArray getDeviceNames(bool wantInputNames) const override;
    int getDefaultDeviceIndex(bool forInput) const override;
    int getIndexOfDevice(juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice(const juce::String& outputDeviceName, const juce::String& inputDeviceName) override;

    // Devices made from now on fail to open at these buffer sizes, although they list them, as
    // some drivers do.
    void refuseBufferSizes(juce::Array<int> sizes) { refusedSizes = std::move(sizes); }

private:
    juce::StringArray outputs, inputs;
    juce::Array<int> refusedSizes;
};
} // namespace testsupport
