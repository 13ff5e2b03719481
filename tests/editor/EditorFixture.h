#pragma once

#include "PexaEditor.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

// A processor driven like a host drives it, with its editor, and a clock that the test moves: each
// refresh of the editor is one step of 1/60 s unless the test says otherwise.
namespace editortest
{
constexpr double sampleRate = 44100.0;
constexpr double tickSeconds = 1.0 / 60.0;

class EditorFixture : public ::testing::Test
{
protected:
    EditorFixture();
    ~EditorFixture() override;

    // Creates (or re-creates) the editor on the processor.
    void openEditor();

    // One editor refresh, dt seconds after the previous one.
    void tick(double dt = tickSeconds);

    // Sings the signal into the processor in tick-sized pieces, refreshing the editor after each.
    void singAndTick(const std::vector<float>& signal);

    // Writes display frames straight into the processor's ring, as its audio callback does.
    void writeFrames(int count, float inputCents, float outputCents, float targetCents);

    // The editor painted into an image of its size with JUCE's software renderer.
    juce::Image snapshot();

    processortest::Harness harness { sampleRate, 1 };
    PexaProcessor& processor = harness.processor;
    std::unique_ptr<PexaEditor> editor;
    double now = 100.0;
};

// A sung vowel held at a pitch (MIDI cents), loud enough for the detector.
std::vector<float> sungNote(double cents, double seconds);
std::vector<float> silence(double seconds);

// Records what the processor tells its host: gestures, values and change notifications.
struct HostRecorder : juce::AudioProcessorListener
{
    explicit HostRecorder(PexaProcessor& processor);
    ~HostRecorder() override;

    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override;
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override;
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override;

    juce::String idOf(int index) const;

    PexaProcessor& processor;
    std::vector<juce::String> events; // "begin speed", "set speed", "end speed", "state", "program"
    std::map<juce::String, float> lastValueSent; // normalised, as the host is told it
};

float valueOf(PexaProcessor& processor, const char* id);
void setInUnits(PexaProcessor& processor, const char* id, float value);
} // namespace editortest
