#pragma once

#include "Chip.h"
#include "Readout.h"
#include "SettingsColours.h"
#include "Switch.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// The settings overlay over the whole editor: a dimmed backdrop and a centred panel with section
// tabs on the left and the chosen section's rows on the right. With a device manager (the
// standalone program) it has "Audio & MIDI" and "Latency"; without one (the plug-in) "Latency"
// alone. Message thread only.
class SettingsSheet : public juce::Component,
                      private juce::ChangeListener
{
public:
    // What the owner hands over. Every function is called only when it is set.
    struct Context
    {
        juce::AudioDeviceManager* deviceManager = nullptr; // not owned; outlives the sheet
        std::function<bool()> isInputMuted;
        std::function<void(bool)> setInputMuted;
        std::function<void()> openDeviceWindow;
        std::function<juce::String()> delayText;
        juce::String version;
    };

    struct Row
    {
        juce::String label;
        juce::Component* control = nullptr; // one of the sheet's widgets
        int controlWidth = 0;               // the height is always 22
        juce::String tooltip;
        juce::Rectangle<float> labelBounds;
    };

    struct Section
    {
        juce::String name;
        juce::String heading;
        juce::String note;
        std::vector<Row> rows;
    };

    explicit SettingsSheet(Context context);
    ~SettingsSheet() override;

    void mouseMove(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    // Shows the device set-up on the chips, then the readouts, and repaints.
    void refresh();
    // The delay readout and the mute switch; run on every editor tick while the sheet shows.
    void updateReadouts();
    juce::Rectangle<float> tabBounds(int index) const;
    // Places the selected section's rows and hides every other row's control.
    void layoutRows();

    std::function<void()> onClose;

    // Read-only views for the owner and for tests.
    const std::vector<Section>& getSections() const { return sections; }
    int getSelectedSection() const { return selectedSection; }
    int getHoverIndex() const { return hoverIndex; }
    juce::Rectangle<float> getPanel() const { return panel; }
    juce::Rectangle<float> getCloseBox() const { return closeBox; }
    juce::Rectangle<float> getRowsArea() const { return rowsArea; }

private:
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    void buildSections();
    void showDeviceSetup();
    int sectionWithMostRows() const;

    // A chip's popup menu, attached to the chip; an accepted result runs the handler and then
    // refresh. A dismissed menu, or one whose sheet is gone, changes nothing.
    void showChipMenu(juce::PopupMenu menu, settingsui::Chip& chip, std::function<void(int)> handler);

    // The device rows' handlers (SettingsSheetDevices.cpp), installed only with a device manager.
    void installDeviceHandlers();
    void deviceChipClicked(bool input);
    void sampleRateChipClicked();
    void bufferChipClicked();
    void midiInChipClicked();
    void midiOutChipClicked();
    void muteSwitchChanged(bool on);
    void channelsChipClicked();

    Context context;
    std::vector<Section> sections;
    int selectedSection = 0;
    int hoverIndex = -1; // a tab index, closeBoxIndex, or -1
    juce::Rectangle<float> panel, closeBox, rowsArea;

public:
    static constexpr int closeBoxIndex = 100;

    settingsui::Chip outputChip { {}, true };
    settingsui::Chip inputChip { {}, true };
    settingsui::Chip sampleRateChip { {}, true };
    settingsui::Chip bufferChip { {}, true };
    settingsui::Chip midiInChip { {}, true };
    settingsui::Chip midiOutChip { {}, true };
    settingsui::Chip channelsChip { juce::String(juce::CharPointer_UTF8("Open\xe2\x80\xa6")), false };
    settingsui::Switch muteSwitch;
    settingsui::Readout delayReadout;
    settingsui::Readout bufferReadout;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SettingsSheet)
};

// "128 samples  ·  2.7 ms"; without a sample rate only "128 samples".
juce::String bufferSizeText(int samples, double sampleRate);
// The "MIDI in" chip: "None", the one enabled input's name, or the count ("3 inputs"). Every
// listed input counts, the program's own port too.
juce::String midiInputsText(const juce::Array<juce::MidiDeviceInfo>& inputs,
                            const std::function<bool(const juce::String& identifier)>& isEnabled);
// The "MIDI out" chip: the name of the listed output with this identifier, else "None".
juce::String midiOutputText(const juce::Array<juce::MidiDeviceInfo>& outputs, const juce::String& identifier);
