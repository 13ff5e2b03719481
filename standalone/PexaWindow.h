#pragma once

#include "MidiOutputPort.h"
#include "PexaLook.h"
#include "PexaProcessor.h"
#include "SavedDeviceSetup.h"
#include "StandaloneFiles.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The standalone program's one main window. It owns what makes the processor a program: the
// device manager, the player that connects the processor to the audio and MIDI devices, the
// processor, the look and the MIDI sink; the editor is its content, under the menu
// "Audio & MIDI". It applies the device rules (MIDI output, loop guard, input auto-mute) on
// every device change, keeps the program's files, and tears down in a fixed order: the editor
// goes before the processor, and the processor after audio has stopped. Message thread only,
// apart from the sink.
class PexaWindow : public juce::DocumentWindow,
                   public juce::MenuBarModel,
                   private juce::ChangeListener,
                   private juce::Timer
{
public:
    // Sends the processor's MIDI output to the open MIDI output device, on the audio thread.
    class Sink : public PexaProcessor::MidiSink
    {
    public:
        ~Sink() override;
        void handleMidiOutput(const juce::MidiBuffer& midi) override;

        // None when no output is chosen or it could not be opened. Swapped only while the sink is
        // detached from the processor.
        std::unique_ptr<MidiOutputPort> output;
    };

    // Titled, coloured and on the desktop, not yet started; its files live in the folder given.
    explicit PexaWindow(juce::File filesFolder);
    ~PexaWindow() override;

    // Everything from the default look to the shown editor: the processor with its saved state,
    // the devices from their saved set-up (or the first-run defaults), MIDI in and out, the loop
    // guard and its timer, the auto-mute, audio, the editor and the menu bar.
    void startUp();

    void closeButtonPressed() override;

    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex(int topLevelMenuIndex, const juce::String& menuName) override;
    void menuItemSelected(int menuItemID, int topLevelMenuIndex) override;

    // The device selector in a modal dialog of its own; returns at once.
    void showAudioSettings();
    // Writes the processor state, the device set-up and the guarded MIDI inputs.
    void saveState();

    // Opens the device manager's default MIDI output for the sink when the choice changed.
    void updateMidiOutput();
    // Disables MIDI inputs that would feed the program's MIDI output back in, and enables those
    // it disabled once they are safe again.
    void guardMidiInputs();
    // Mutes the input when a change of device brings the built-in speakers and microphone together.
    void autoMuteForBuiltInDevices();

    // For tests, before startUp: where the MIDI output comes from in place of the device
    // manager's choice and the system's devices.
    void useMidiOutputs(MidiOutputDevices devices) { midiOutputs = std::move(devices); }

    // For tests and the program's entry.
    PexaProcessor* getProcessor() const { return processor.get(); }
    juce::AudioDeviceManager& getDeviceManager() { return deviceManager; }
    const juce::StringArray& getGuardedMidiInputs() const { return guardedMidiInputs; }

private:
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    void timerCallback() override;
    void openAudioSettingsCallback();
    void restoreProcessorState();
    void startDevices();
    static void sendAllNotesOff(MidiOutputPort& output);

    StandaloneFiles files;
    SavedDeviceSetup savedDeviceSetup;
    juce::String lastOutputDeviceName;
    juce::String lastInputDeviceName;
    juce::StringArray guardedMidiInputs;
    int guardTimerRuns = 0;
    PexaLook look;
    std::unique_ptr<PexaProcessor> processor;
    juce::AudioDeviceManager deviceManager;
    juce::AudioProcessorPlayer player;
    // The device manager's choice and the system's devices, unless a test put its own in.
    MidiOutputDevices midiOutputs { [this] { return deviceManager.getDefaultMidiOutputIdentifier(); }, openMidiOutputDevice };
    Sink sink;
    juce::String currentMidiOutputId;
    bool midiOutputOpened = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PexaWindow)
};
