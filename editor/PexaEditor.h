#pragma once

#include "Banner.h"
#include "Keyboard.h"
#include "MiniKnob.h"
#include "NameField.h"
#include "PexaLook.h"
#include "PexaProcessor.h"
#include "PitchRoll.h"
#include "TuneRing.h"
#include "settingsui/SettingsSheet.h"
#include "settingsui/Gear.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <vector>

// The processor's window, 940 x 644: the pitch roll, the speed ring and knobs, the voice, feel and
// bypass buttons, the note keyboard, the scale and preset menus, the key finder, the microphone
// banner and the settings sheet. While it exists the processor's editorOpen flag is set.
//
// Everything runs on the message thread. The editor reads what the processor publishes (atomics,
// the frame ring, the parameters) on its 16 ms timer and changes parameters only through
// gestures; it never waits for the audio thread.
class PexaEditor : public juce::AudioProcessorEditor,
                   private juce::Timer
{
public:
    explicit PexaEditor(PexaProcessor& processorToEdit);
    ~PexaEditor() override;

    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void resized() override;

    void showSettings(bool show);

    // One refresh at the given time of the monotonic clock, in seconds (EditorRefresh.cpp); the
    // timer calls it with the platform clock.
    void refreshAt(double nowSeconds);

    // Controls (EditorControls.cpp).
    void voiceButtonClicked(int index);
    void feelButtonClicked(int index);
    void bypassButtonClicked();
    void gearClicked();
    void findKeyClicked();
    void unmuteClicked();
    void showScaleMenu();
    juce::PopupMenu buildScaleMenu();
    void scaleMenuResult(int id);
    void closeSettings();
    bool sheetIsInputMuted() const;
    void sheetSetInputMuted(bool muted);
    void sheetOpenDeviceWindow();
    juce::String sheetDelayText() const;

    // Presets (PresetsMenu.cpp). The menu's result acts on what was listed when it was built.
    struct PresetsMenuSnapshot
    {
        std::vector<UserPreset> userPresets;
        juce::String presetInUse; // empty when no user preset was in use
    };
    void showPresetsMenu();
    PresetsMenuSnapshot takePresetsMenuSnapshot() const;
    juce::PopupMenu buildPresetsMenu(const PresetsMenuSnapshot& snapshot);
    void presetsMenuResult(int id, const PresetsMenuSnapshot& snapshot);
    void finishPresetNaming(bool save);
    void presetNameReturn();
    void presetNameCancel();
    // Moves the first preset file carrying the name into the trash.
    void deletePresetFile(const juce::String& name);

    static constexpr int editorWidth = 940, editorHeight = 644;

    Banner micBanner;
    settingsui::Gear gear;
    std::unique_ptr<SettingsSheet> settingsSheet;
    PexaProcessor& processorRef;
    // The parameters read on every tick, looked up in the tree once.
    const std::atomic<float>& keyValue;
    const std::atomic<float>& scaleValue;
    const std::atomic<float>& speedValue;
    const std::atomic<float>& humanizeValue;
    const std::atomic<float>& voiceValue;
    PexaLook look;
    std::unique_ptr<juce::Drawable> wordmark;
    PitchRoll pitchRoll;
    Keyboard keyboard;
    std::array<juce::TextButton, 3> voiceButtons;
    juce::TextButton bypassButton;
    juce::TextButton scaleButton;
    juce::TextButton findKeyButton;
    std::array<juce::TextButton, 4> feelButtons;
    juce::TextButton presetButton;
    NameField presetNameEditor;   // ends the naming when the user moves on from it
    std::unique_ptr<TuneRing> tuneRing;
    std::unique_ptr<MiniKnob> humanizeKnob, amountKnob, leewayKnob, formantKnob, transposeKnob;
    juce::TooltipWindow tooltipWindow { this, 600 };

    juce::String noteText;
    float sungDeviation = 0.0f;
    float outDeviation = 0.0f;
    float shownLatencyMs = 0.0f;
    float presence = 0.0f;
    bool voiced = false;
    int lastTargetNote = -1;
    double lastTickSeconds = 0.0;
    double unvoicedSeconds = 1.0;
    double latencyTextAge = 1.0;
    juce::String delayText;

private:
    void timerCallback() override;

    float paintedPresence = -1.0f;      // the lamp's presence as last asked to be painted
    bool keyFinderProgressShown = false;

    // Construction steps.
    void loadWordmark();
    void setUpHeaderButtons();
    void setUpPresetControls();
    void setUpPitchControls();
    void setUpKnobs();
    void setUpFeelButtons();
    void setUpBanner();
    void setUpSettingsSheet();
    std::unique_ptr<MiniKnob> makeKnob(const char* parameterId, const char* title, const char* tooltip,
                                       std::function<juce::String(float)> valueText);
    juce::RangedAudioParameter& parameter(const char* id) const;

    void layOutBanner();
    void paintHeader(juce::Graphics& g);
    void paintLatency(juce::Graphics& g);
    void paintKeyFinderProgress(juce::Graphics& g);

    // Refresh steps, in the order a tick runs them (EditorRefresh.cpp).
    double tickLength(double nowSeconds);
    double displayRate() const;
    void followReadPosition(double dt, double fps);
    PitchFrame frameAtReadPosition() const;
    void followRollPresence(const PitchFrame& frame, double dt);
    void followViewCentre(double dt, double fps);
    void followNote(const PitchFrame& frame, double dt);
    void followLatency(double dt);
    void updateTuneRing();
    void updateFeelButtons();
    void stepKeyFinder();
    void updateFindKeyText();
    void updatePresetText();
    void updateScaleText();
    void updateVoiceAndBypassButtons();
    void updateMicBanner();
    void requestRepaints();

    static const std::atomic<float>& parameterValue(PexaProcessor& processor, const char* id);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PexaEditor)
};
