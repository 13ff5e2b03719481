#include "PexaWindow.h"

#include "FirstRunDefaults.h"
#include "PexaEditor.h"

namespace
{
const juce::Colour windowBackground { 0xff181818 };
constexpr int guardTimerMs = 500;
constexpr int audioSettingsItem = 1;
constexpr int muteInputItem = 2;
} // namespace

PexaWindow::PexaWindow(juce::File filesFolder)
    : juce::DocumentWindow("Quorvel Pexa", windowBackground,
                           juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, true),
      files(std::move(filesFolder))
{
}

void PexaWindow::startUp()
{
    juce::LookAndFeel::setDefaultLookAndFeel(&look);

    processor = std::make_unique<PexaProcessor>();
    processor->isStandalone = true;
    processor->openDeviceWindow = [this] { openAudioSettingsCallback(); };
    processor->deviceManager = &deviceManager;
    restoreProcessorState();

    startDevices();
    // The empty identifier stands for every enabled MIDI input, so inputs enabled later reach the
    // player too.
    deviceManager.addMidiInputDeviceCallback({}, &player);
    updateMidiOutput();
    // Loaded before the guard first runs: it re-enables only inputs on this list, including those
    // disabled in an earlier session.
    guardedMidiInputs.addArray(files.readGuardedInputs());
    guardMidiInputs();
    startTimer(guardTimerMs);
    // The callback uses the processor without a null check, so it is registered after the
    // processor exists.
    deviceManager.addChangeListener(this);
    autoMuteForBuiltInDevices();

    // State first, then processing: the player prepares the processor as it takes it.
    player.setProcessor(processor.get());
    deviceManager.addAudioCallback(&player);

    setUsingNativeTitleBar(true);
    // The menu bar goes in before the editor: added later, it would take its height from the
    // editor instead of adding it to the window.
    setMenuBar(this);
    // The true makes the window fit the editor, giving the size that centreWithSize reads below.
    setContentOwned(new PexaEditor(*processor), true);
    setResizable(false, false);
    centreWithSize(getWidth(), getHeight());
    setVisible(true);
}

void PexaWindow::restoreProcessorState()
{
    // A file the processor does not take is kept aside, or else left unwritten, rather than
    // overwritten by the defaults at the first save.
    juce::MemoryBlock state;
    const bool taken = files.readState(state)
                    && processor->restoreState(state.getData(), static_cast<int>(state.getSize()));
    if (! taken)
        files.keepStateAside();
}

void PexaWindow::startDevices()
{
    const auto saved = files.readDeviceState();
    deviceManager.initialise(2, 2, saved.get(), true);
    savedDeviceSetup.deviceManagerStarted(saved.get(), deviceManager);
    if (saved == nullptr)
        applyFirstRunDefaults(deviceManager);
}

PexaWindow::~PexaWindow()
{
    setMenuBar(nullptr);

    // Null when startUp never ran; nothing is saved then, so existing files are not overwritten.
    if (processor != nullptr)
    {
        saveState();
        deviceManager.removeChangeListener(this);
        deviceManager.removeMidiInputDeviceCallback({}, &player);
        // Audio is still running here. Detaching the sink first keeps the audio thread from
        // sending while the notes-off goes out.
        processor->setMidiSink(nullptr);
        if (sink.output != nullptr)
            sendAllNotesOff(*sink.output);
        deviceManager.removeAudioCallback(&player);
        // The player must let go of the processor before it is deleted below.
        player.setProcessor(nullptr);
    }

    // The editor holds a reference to the processor, so it goes first.
    clearContentComponent();
    processor.reset();
    // The default look points at a member of this window and must not outlive it.
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}

void PexaWindow::closeButtonPressed()
{
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}

juce::StringArray PexaWindow::getMenuBarNames()
{
    return { "Audio & MIDI" };
}

juce::PopupMenu PexaWindow::getMenuForIndex(int, const juce::String&)
{
    juce::PopupMenu menu;
    menu.addItem(audioSettingsItem, juce::String(juce::CharPointer_UTF8("Audio & MIDI Settings\xe2\x80\xa6")));
    menu.addItem(muteInputItem, "Mute the Input", true, processor != nullptr && processor->inputMuted.load());
    return menu;
}

void PexaWindow::menuItemSelected(int menuItemID, int)
{
    if (menuItemID == audioSettingsItem)
        showAudioSettings();
    else if (menuItemID == muteInputItem && processor != nullptr)
    {
        // One read-modify-write, so that a concurrent change by the editor is not lost.
        auto& muted = processor->inputMuted;
        // If the editor changes false to true after this load, the exchange fails, reloads current
        // as true and then stores false. Spurious failures of the weak form simply loop again.
        bool current = muted.load();
        while (! muted.compare_exchange_weak(current, ! current)) {}
    }
}

void PexaWindow::showAudioSettings()
{
    auto selector = std::make_unique<juce::AudioDeviceSelectorComponent>(deviceManager, 1, 2, 2, 2, true, true, true, false);
    selector->setSize(520, 540);

    juce::DialogWindow::LaunchOptions options;
    // Ownership passes from the unique_ptr to the options, and from there to the dialog.
    options.content.setOwned(selector.release());
    options.dialogTitle = "Audio & MIDI Settings";
    options.dialogBackgroundColour = windowBackground;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    options.launchAsync();
}

void PexaWindow::openAudioSettingsCallback()
{
    showAudioSettings();
}

void PexaWindow::saveState()
{
    files.createFolder();

    juce::MemoryBlock state;
    processor->getStateInformation(state);
    files.writeState(state);

    // Only a set-up made explicit (restored, or chosen since) is given; otherwise the file stays.
    const auto deviceState = savedDeviceSetup.toSave(deviceManager);
    files.writeDeviceState(deviceState.get());

    files.writeGuardedInputs(guardedMidiInputs);
}

void PexaWindow::sendAllNotesOff(MidiOutputPort& output)
{
    output.sendNow(juce::MidiMessage::allNotesOff(1));
}
