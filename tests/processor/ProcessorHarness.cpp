/*
 * Feeds test signals through a PexaProcessor and collects what comes out. run cuts a signal into
 * blocks, block copies one to each channel, and processBuffer makes the actual call and appends
 * audio, MIDI and display frames to the harness's records. prepare must come first, because it
 * sizes the buses and the output; the constructor does this.
 */
#include "ProcessorHarness.h"

#include "VoiceSignal.h"

#include <cmath>

namespace processortest
{
Harness::Harness(double sampleRate, int numChannels)
{
    prepare(sampleRate, numChannels);
}

// Restarts the output and the sample position only. events, frames and framesSeen carry over, so
// event positions recorded after a second prepare count from zero again.
void Harness::prepare(double sampleRate, int numChannels)
{
    channels = numChannels;
    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(set);
    layout.outputBuses.add(set);
    processor.setBusesLayout(layout);
    processor.setRateAndBufferSizeDetails(sampleRate, 1024);
    processor.prepareToPlay(sampleRate, 1024);
    samplesProcessed = 0;
    output.assign((size_t) numChannels, {});
}

void Harness::run(const std::vector<float>& signal, int blockSize)
{
    // The last block takes what is left: 1000 samples in blocks of 512 give 512 and 488. blockSize
    // must be positive or start does not advance.
    for (size_t start = 0; start < signal.size(); start += (size_t) blockSize)
        block(signal, start, (int) std::min((size_t) blockSize, signal.size() - start));
}

void Harness::block(const std::vector<float>& signal, size_t start, int length, juce::MidiBuffer incoming)
{
    juce::AudioBuffer<float> buffer(channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample(c, i, signal[start + (size_t) i]);
    // Only this path uses the hostBypass member; a direct call to processBuffer goes by its own
    // argument, false by default.
    processBuffer(buffer, std::move(incoming), hostBypass);
}

juce::MidiBuffer Harness::processBuffer(juce::AudioBuffer<float>& buffer, juce::MidiBuffer incoming, bool bypassedByHost)
{
    juce::MidiBuffer midi;
    midi.ensureSize(4096);
    // A length of -1 copies the incoming events without an end limit. The copy goes into the
    // pre-sized buffer, so its reserved space is kept.
    midi.addEvents(incoming, 0, -1, 0);
    if (bypassedByHost)
        processor.processBlockBypassed(buffer, midi);
    else
        processor.processBlock(buffer, midi);

    for (int c = 0; c < std::min(channels, buffer.getNumChannels()); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            output[(size_t) c].push_back(buffer.getSample(c, i));
    // Positions in the buffer are relative to the block, so samplesProcessed must still hold the
    // block's start here: an event at 10 in the second block of 512 is stored as 522.
    for (const auto metadata : midi)
        events.push_back({ samplesProcessed + metadata.samplePosition, metadata.getMessage() });

    // The counter is the number of the newest frame and frame k lies in slot k modulo the ring
    // size, so numbering starts at 1 and the loop picks up just the frames added since the last
    // call.
    const auto count = processor.pitchFrameCount.load();
    for (auto k = framesSeen + 1; k <= count; ++k)
        frames.push_back(processor.pitchFrames[(size_t) (k % PexaProcessor::pitchFrameRingSize)].load());
    framesSeen = count;
    samplesProcessed += buffer.getNumSamples();
    return midi;
}

void Harness::setParameter(const char* id, float value)
{
    processor.setParameterWithGesture(id, value);
}

std::vector<OutputEvent> Harness::noteOns() const
{
    std::vector<OutputEvent> result;
    for (const auto& event : events)
        if (event.message.isNoteOn())
            result.push_back(event);
    return result;
}

std::vector<OutputEvent> Harness::noteOffs() const
{
    std::vector<OutputEvent> result;
    for (const auto& event : events)
        if (event.message.isNoteOff())
            result.push_back(event);
    return result;
}

std::vector<float> steadyVoice(double hz, double seconds, double peak, double sampleRate)
{
    testsignals::VoiceSettings settings;
    settings.sampleRate = sampleRate;
    settings.seconds = seconds;
    settings.f0 = testsignals::steadyPitch(hz);
    settings.level = peak;
    return testsignals::voice(settings);
}

std::vector<float> wholeHops(std::vector<float> signal, int hop)
{
    // Integer division drops the incomplete hop: 1000 samples with a hop of 256 leave 3 * 256 =
    // 768.
    signal.resize(signal.size() / (size_t) hop * (size_t) hop);
    return signal;
}

double rms(const std::vector<float>& signal, size_t start, int length)
{
    double sum = 0.0;
    for (int i = 0; i < length; ++i)
        sum += (double) signal[start + (size_t) i] * signal[start + (size_t) i];
    return std::sqrt(sum / length);
}
} // namespace processortest
