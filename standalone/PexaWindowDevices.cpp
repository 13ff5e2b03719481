/*
 * Keeps the running devices in line with the window's rules. A change reported by the device
 * manager passes through the input mute, the MIDI output and the loop guard in turn, and the save
 * comes last so that the files hold their results. The timer repeats the loop guard alone for a
 * short while after the start. The sink's handler is the one part that runs on the audio thread.
 */
#include "PexaWindow.h"

#include "DevicePolicies.h"
#include "settingsui/DeviceMenus.h"

namespace
{
// At the 500 ms period set in startUp, 10 runs repeat the guard for about 5 seconds.
constexpr int guardTimerRunLimit = 10;
}

PexaWindow::Sink::~Sink() = default;

void PexaWindow::Sink::handleMidiOutput(const juce::MidiBuffer& midi)
{
    // Sent at once, in buffer order: the device gives the events their time.
    if (output != nullptr)
        for (const auto event : midi)
            output->sendNow(event.getMessage());
}

void PexaWindow::updateMidiOutput()
{
    const auto id = midiOutputs.chosenIdentifier();
    // The flag lets the first call through even when both identifiers are empty. It is also set
    // after a failed open, so that device is not tried again until the choice changes.
    if (id == currentMidiOutputId && midiOutputOpened)
        return;

    auto opened = id.isNotEmpty() ? midiOutputs.open(id) : nullptr;

    // Once detached, the audio thread no longer touches the sink's output.
    processor->setMidiSink(nullptr);
    if (sink.output != nullptr)
        sendAllNotesOff(*sink.output);
    auto previous = std::exchange(sink.output, std::move(opened));
    currentMidiOutputId = id;
    midiOutputOpened = true;
    processor->setMidiSink(&sink);
    previous.reset();
}

void PexaWindow::guardMidiInputs()
{
    const auto outputName = settingsui::devicemenus::midiDeviceName(juce::MidiOutput::getAvailableDevices(),
                                                                    deviceManager.getDefaultMidiOutputIdentifier());
    devicepolicies::MidiInputSwitches switches {
        [this](const juce::String& id) { return deviceManager.isMidiInputDeviceEnabled(id); },
        [this](const juce::String& id, bool enabled) { deviceManager.setMidiInputDeviceEnabled(id, enabled); },
    };
    devicepolicies::guardLoopBackInputs(juce::MidiInput::getAvailableDevices(), outputName, guardedMidiInputs, switches);
}

void PexaWindow::autoMuteForBuiltInDevices()
{
    const auto setup = deviceManager.getAudioDeviceSetup();
    const auto output = setup.outputDeviceName.toLowerCase();
    const auto input = setup.inputDeviceName.toLowerCase();
    if (output == lastOutputDeviceName && input == lastInputDeviceName)
        return; // a mute chosen by the user stays until the devices change

    lastOutputDeviceName = output;
    lastInputDeviceName = input;
    // Written in both directions: a change to devices that do not feed back also lifts a mute the
    // user had chosen.
    processor->inputMuted.store(devicepolicies::speakersFeedMicrophone(output, input));
}

void PexaWindow::changeListenerCallback(juce::ChangeBroadcaster*)
{
    autoMuteForBuiltInDevices();
    updateMidiOutput();
    guardMidiInputs();
    saveState();
}

void PexaWindow::timerCallback()
{
    guardMidiInputs();
    if (++guardTimerRuns >= guardTimerRunLimit)
        stopTimer();
}
