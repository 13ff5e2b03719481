#pragma once

#include "FactoryPresets.h"
#include "KeyFinder.h"
#include "ParameterLayout.h"
#include "PitchEngine.h"
#include "PitchFrame.h"
#include "UserPresets.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

// The audio processor of the plug-in and the standalone program: the ten parameters, the audio
// callback that retunes the voice through the engine with a bypass crossfade, MIDI notes in as
// the allowed notes and the tuned voice's note out, the display frame ring and the programs.
//
// Threads: processBlock runs on the audio thread and never blocks or allocates once prepared
// (a block at a new rate or with more channels re-prepares inside the callback). What it shares
// with the message thread travels through atomics; the MIDI sink pointer is guarded by a spin
// lock that the audio thread only try-locks.
class PexaProcessor : public juce::AudioProcessor,
                      private juce::Timer,
                      private juce::AudioProcessorValueTreeState::Listener
{
public:
    // Receives each block's output MIDI on the audio thread, after a block that produced events.
    // It must neither block nor allocate. The processor never owns a sink.
    struct MidiSink
    {
        virtual ~MidiSink() = default;
        virtual void handleMidiOutput(const juce::MidiBuffer& midi) = 0;
    };

    static constexpr int pitchFrameRingSize = 512;
    static constexpr int noteHistorySize = 64;

    PexaProcessor();
    ~PexaProcessor() override;

    const juce::String getName() const override { return "Quorvel Pexa"; }
    void prepareToPlay(double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    void reset() override;
    // Defined with the editor (editor/CreateEditor.cpp), which programs link with the processor.
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock& destination) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    // What setStateInformation does; false, with nothing changed, for bytes that are no state.
    bool restoreState(const void* data, int sizeInBytes);
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // The custom notes when set, else the mask of the current key and scale.
    int currentNoteMask() const;
    // The "key" and "scale" choices (0..11 and 0..2), read without searching the parameter tree.
    int keyChoice() const;
    int scaleChoice() const;
    // Registers (or, with null, detaches) the sink. Once it returns, a replaced sink is no longer
    // called, so its owner may delete it.
    void setMidiSink(MidiSink* sink);

    // Programs: the built-in presets, shared by every instance.
    static const std::vector<FactoryPreset>& factoryPresets();
    // The editor's choice of a program: applied as the host's setCurrentProgram applies it, then
    // announced to the host, which has not heard of it. An index outside the table does nothing.
    void chooseProgram(int index);
    juce::String currentPresetName() const;
    // True while the seven preset parameters are within 0.05 of the current preset's values.
    bool presetIsUnchanged() const;
    // One change gesture: begin, the value snapped to the parameter's step set in normalised form
    // with host notification, end. An unknown identifier is skipped.
    void setParameterWithGesture(const juce::String& parameterId, float value);

    // User presets: files in the presets folder, shared with every other instance.
    static juce::File presetsFolder();
    // Every readable preset file, in natural order of the names.
    std::vector<UserPreset> listUserPresets() const;
    // Writes the current values under the trimmed name and makes that preset current; false,
    // with nothing changed, when the name is empty or the file cannot be written.
    bool saveUserPreset(const juce::String& name);

    // Starts (or starts over) a key search; message thread.
    void startKeyFinder();
    // Evaluates the key search; true only on the call that finishes it, which sets "key" and
    // "scale" and clears the custom notes. Message thread.
    bool keyFinderStep();

    // The engine, read-only, for tests and measuring tools.
    const PitchEngine& pitchEngine() const { return engine; }

    std::atomic<bool> editorOpen { false };
    juce::AudioProcessorValueTreeState apvts;
    std::atomic<int> customNoteMask { -1 };
    std::atomic<int> midiNoteMask { -1 };
    // Frame k (counted from 1) lies at index k mod 512; a reader that loaded the count c may read
    // frames c - 510 to c.
    std::array<PitchFrameSlot, pitchFrameRingSize> pitchFrames;
    std::atomic<std::int64_t> pitchFrameCount { 0 };
    std::atomic<float> latencyMs { 0.0f };
    bool isStandalone = false;
    std::atomic<bool> inputMuted { false };
    std::function<void()> openDeviceWindow;
    juce::AudioDeviceManager* deviceManager = nullptr;
    // The "bypass" parameter, looked up once; the editor's Bypass button switches it.
    juce::AudioParameterBool* bypassParameter = nullptr;

    // Note follower constants.
    const int noteOnHops = 4;
    const int noteChangeHops = 6;
    const int noteOffHops = 6;
    const double noteSpreadCents = 80.0;
    const double noteHoldCents = 70.0;
    const double noteGateDb = -45.0;

    // The key search: fed by the audio thread, stepped by the timers, read by the editor.
    KeyFinderState keyFinder;
    // The user preset in use; an empty name means none, and the factory program applies.
    UserPreset currentUserPreset;

    // Written when the engine is prepared, read by the display to place frames in time.
    std::atomic<double> currentSampleRate { 44100.0 };
    std::atomic<int> hopSize { 441 };

private:
    void timerCallback() override;
    void parameterChanged(const juce::String& parameterId, float newValue) override;

    // The rate to prepare the engine for: the host's when it is a rate at all (finite and
    // positive) and not past the memory bound, else the rate prepared for last (44100 before any
    // preparation).
    double playableSampleRate(double hostRate) const;

    // Block processing steps, in the order the callback runs them.
    void readMidiInput(const juce::MidiBuffer& midi);
    int heldNoteMask() const;
    EngineConfig engineConfigFromParameters(int noteMask) const;
    void prepareEngineForBlock(int numChannels);
    void applyVoiceRange(const EngineConfig& config);
    void cleanInput(juce::AudioBuffer<float>& buffer, int numChannels);
    bool isBypassed() const;
    void processChunk(juce::AudioBuffer<float>& buffer, int start, int length, int numChannels,
                      bool bypassed, bool engineSkipped, bool dryUsable, float target, float step);
    void endDisplayHop(juce::MidiBuffer& midi, int samplePosition, bool bypassed, double transposeCents);

    // MIDI note output.
    void consumePendingReset(juce::MidiBuffer& midi);
    void releaseNoteForBypass(juce::MidiBuffer& midi);
    void followNote(juce::MidiBuffer& midi, int samplePosition, double outputCents);
    bool decideNote(int& note, float& loudest) const;
    static void addNoteOn(juce::MidiBuffer& midi, int note, int velocity, int samplePosition);
    static void addNoteOff(juce::MidiBuffer& midi, int note, int samplePosition);
    void handOverToSink(const juce::MidiBuffer& midi);

    // Sets the program's seven values and makes it current; false, with nothing changed, for an
    // index outside the table.
    bool applyProgram(int index);

    // The seven preset parameters' current values, in presetParameterIds order.
    PresetValues currentPresetValues() const;

    // Key finder hooks of the audio callback.
    bool keyFinderListening() const;
    void feedKeyFinder(double inputCents, double transposeCents, double hopSeconds);

    PitchEngine engine;
    int hopPosition = 0;
    double lastVoiceLowHz = 0.0;
    std::array<bool, 128> heldNotes {};
    bool hostBypassed = false;
    bool engineIdle = false;
    int currentProgram = 0;
    std::vector<float> dryBuffer;
    float dryMix = 1.0f;
    int pitchFrameIndex = 0;
    int currentMidiNote = -1;
    int noteQuietHops = 0;
    int noteFramesCollected = 0;
    int notePitchIndex = 0;
    double hopEnergy = 0.0;
    std::array<float, noteHistorySize> notePitchHistory {};
    std::array<float, noteHistorySize> noteLevelHistory {};
    std::atomic<bool> resetPending { false };
    juce::SpinLock midiSinkLock;
    MidiSink* midiSink = nullptr;

    // Raw parameter values, looked up once: the audio thread reads them every block.
    struct RawParameters
    {
        std::atomic<float>* key;
        std::atomic<float>* scale;
        std::atomic<float>* speed;
        std::atomic<float>* humanize;
        std::atomic<float>* amount;
        std::atomic<float>* voice;
        std::atomic<float>* transpose;
        std::atomic<float>* leeway;
        std::atomic<float>* formant;
    };
    RawParameters raw;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PexaProcessor)
};
