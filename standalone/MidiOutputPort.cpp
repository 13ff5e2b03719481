#include "MidiOutputPort.h"

namespace
{
class DeviceMidiOutputPort : public MidiOutputPort
{
public:
    explicit DeviceMidiOutputPort(std::unique_ptr<juce::MidiOutput> opened) : output(std::move(opened)) {}
    void sendNow(const juce::MidiMessage& message) override { output->sendMessageNow(message); }

private:
    std::unique_ptr<juce::MidiOutput> output;
};
} // namespace

std::unique_ptr<MidiOutputPort> openMidiOutputDevice(const juce::String& identifier)
{
    auto output = juce::MidiOutput::openDevice(identifier);
    if (output == nullptr)
        return nullptr;
    return std::make_unique<DeviceMidiOutputPort>(std::move(output));
}
