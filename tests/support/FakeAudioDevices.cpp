/*
 * Offers named audio devices that open without hardware and never call back for audio. The type
 * checks requested names against its two lists and builds a device holding those names and a copy
 * of the refused buffer sizes. Opening a device settles its rate, buffer size and channels, which
 * the getters then report. Starting and stopping only tell the callback so, and closing stops
 * first.
 */
#include "FakeAudioDevices.h"

namespace testsupport
{
namespace
{
class FakeAudioDevice : public juce::AudioIODevice
{
public:
    // The base class gets the output name, or the input name when there is no output, so an
    // input-only device still has a name.
    FakeAudioDevice(const juce::String& outputName, const juce::String& inputName, juce::Array<int> refusedBufferSizes)
        : juce::AudioIODevice(outputName.isNotEmpty() ? outputName : inputName, "Fake"),
          output(outputName), input(inputName), refusedSizes(std::move(refusedBufferSizes))
    {
    }

    const juce::String output, input;

    juce::StringArray getOutputChannelNames() override { return output.isEmpty() ? juce::StringArray() : juce::StringArray { "L", "R" }; }
    juce::StringArray getInputChannelNames() override { return input.isEmpty() ? juce::StringArray() : juce::StringArray { "L", "R" }; }
    juce::Array<double> getAvailableSampleRates() override { return { 44100.0, 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 64, 128, 256, 512, 1024 }; }
    int getDefaultBufferSize() override { return 512; }

    juce::String open(const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                      double sampleRate, int bufferSizeSamples) override
    {
        // Checked before any member changes, so a refused open leaves the earlier settings in
        // place. The non-empty text is what tells JUCE that the open failed.
        if (refusedSizes.contains(bufferSizeSamples))
            return "The device cannot run at " + juce::String(bufferSizeSamples) + " samples";
        activeInputs = inputChannels;
        activeOutputs = outputChannels;
        // An unlisted rate is replaced, not refused: 96000 opens at 48000. Likewise a buffer of
        // 100 samples opens at 512.
        rate = getAvailableSampleRates().contains(sampleRate) ? sampleRate : 48000.0;
        bufferSize = getAvailableBufferSizes().contains(bufferSizeSamples) ? bufferSizeSamples : getDefaultBufferSize();
        opened = true;
        return {};
    }
    void close() override { stop(); opened = false; }
    bool isOpen() override { return opened; }
    void start(juce::AudioIODeviceCallback* newCallback) override
    {
        if (newCallback != nullptr && callback == nullptr)
            newCallback->audioDeviceAboutToStart(this);
        callback = newCallback;
    }
    void stop() override
    {
        // The callback is cleared before it is told, so isPlaying() is already false inside
        // audioDeviceStopped(), and a second stop, as from close(), tells nobody.
        if (auto* previous = std::exchange(callback, nullptr))
            previous->audioDeviceStopped();
    }
    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return bufferSize; }
    double getCurrentSampleRate() override { return rate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    const juce::Array<int> refusedSizes;
    juce::BigInteger activeInputs, activeOutputs;
    double rate = 48000.0;
    int bufferSize = 512;
    bool opened = false;
    juce::AudioIODeviceCallback* callback = nullptr;
};
} // namespace

FakeAudioDeviceType::FakeAudioDeviceType(juce::StringArray outputNames, juce::StringArray inputNames)
    : juce::AudioIODeviceType("Fake"), outputs(std::move(outputNames)), inputs(std::move(inputNames))
{
}

juce::StringArray FakeAudioDeviceType::getDeviceNames(bool wantInputNames) const
{
    return wantInputNames ? inputs : outputs;
}

int FakeAudioDeviceType::getDefaultDeviceIndex(bool forInput) const
{
    return (forInput ? inputs : outputs).isEmpty() ? -1 : 0;
}

int FakeAudioDeviceType::getIndexOfDevice(juce::AudioIODevice* device, bool asInput) const
{
    // A device of another type gives -1, as does a side whose name is not in the list.
    if (auto* fake = dynamic_cast<FakeAudioDevice*>(device))
        return asInput ? inputs.indexOf(fake->input) : outputs.indexOf(fake->output);
    return -1;
}

juce::AudioIODevice* FakeAudioDeviceType::createDevice(const juce::String& outputDeviceName,
                                                       const juce::String& inputDeviceName)
{
    // An empty name means that side is not wanted and passes; a non-empty name must be in its own
    // list.
    if ((outputDeviceName.isNotEmpty() && ! outputs.contains(outputDeviceName))
        || (inputDeviceName.isNotEmpty() && ! inputs.contains(inputDeviceName)))
        return nullptr;
    // The caller owns the device. Its refused sizes are fixed here, so a later refuseBufferSizes()
    // does not reach it.
    return new FakeAudioDevice(outputDeviceName, inputDeviceName, refusedSizes);
}
} // namespace testsupport
