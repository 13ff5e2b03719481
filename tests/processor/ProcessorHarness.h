#pragma once

#include "PexaProcessor.h"

#include <cstdint>
#include <vector>

// Drives a PexaProcessor the way a host does: a bus layout, the rate announced, prepareToPlay,
// then blocks with a pre-sized MIDI buffer. Records the output, the MIDI that came out (at
// positions counted from the first sample after preparation) and the display frames written.
namespace processortest
{
struct OutputEvent
{
    std::int64_t sample;
    juce::MidiMessage message;
};

class Harness
{
public:
    explicit Harness(double sampleRate = 44100.0, int numChannels = 1);

    // Sets the layout (1 or 2 channels in and out), announces the rate and prepares.
    void prepare(double sampleRate, int numChannels);

    // Processes `signal` (mono, copied to every channel) in blocks of blockSize samples.
    void run(const std::vector<float>& signal, int blockSize);
    // One block from signal[start, start + length); `incoming` is handed to the processor.
    void block(const std::vector<float>& signal, size_t start, int length, juce::MidiBuffer incoming = {});
    // A block built by the caller; the buffer is processed in place.
    juce::MidiBuffer processBuffer(juce::AudioBuffer<float>& buffer, juce::MidiBuffer incoming = {},
                                   bool hostBypass = false);

    void setParameter(const char* id, float value);
    std::vector<OutputEvent> noteOns() const;
    std::vector<OutputEvent> noteOffs() const;

    PexaProcessor processor;
    int channels = 1;
    std::int64_t samplesProcessed = 0;
    std::vector<std::vector<float>> output;   // per channel
    std::vector<OutputEvent> events;
    std::vector<PitchFrame> frames;
    std::int64_t framesSeen = 0;
    bool hostBypass = false;
};

// A loud steady vowel, which the detector locks onto within a few hops.
std::vector<float> steadyVoice(double hz, double seconds, double peak = 0.5, double sampleRate = 44100.0);
// Samples rounded down to a whole number of display hops.
std::vector<float> wholeHops(std::vector<float> signal, int hop);
// RMS of signal[start, start + length).
double rms(const std::vector<float>& signal, size_t start, int length);
} // namespace processortest
