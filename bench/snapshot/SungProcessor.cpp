/*
 * Generates a short sung phrase and plays it through a processor block by block, as a host would.
 * melody() gives the pitch over time, the voice generator turns it into samples, and feedMelody()
 * sets the key, prepares the processor and runs the audio callback over them. The processor is
 * left prepared, so releasing its resources is up to the caller.
 */
#include "SungProcessor.h"

#include <VoiceSignal.h>

#include <algorithm>
#include <cmath>

namespace sungvoice
{
namespace
{
// A phrase in A minor, each note sung about a third of a semitone sharp or flat, with a vibrato
// of 5.5 Hz and a slide into the fourth note.
testsignals::PitchContour melody()
{
    // The exponent is the detuning in semitones over 12: 0.30 raises 220 Hz to about 223.8 Hz. The
    // lengths add up to 5 seconds, so the default 4 end within the last note.
    const auto steps = testsignals::noteSteps({ { 220.0 * std::pow(2.0, 0.30 / 12.0), 0.7 },
                                                { 261.63 * std::pow(2.0, -0.35 / 12.0), 0.6 },
                                                { 293.66 * std::pow(2.0, 0.25 / 12.0), 0.8 },
                                                { 329.63 * std::pow(2.0, -0.30 / 12.0), 0.9 },
                                                { 293.66 * std::pow(2.0, 0.20 / 12.0), 2.0 } });
    // Captures steps by value, because the returned function outlives this one.
    return [steps](double t) {
        const double vibratoCents = t > 0.3 ? 25.0 * std::sin(2.0 * juce::MathConstants<double>::pi * 5.5 * t) : 0.0;
        return steps(t) * std::pow(2.0, vibratoCents / 1200.0);
    };
}
} // namespace

void feedMelody(PexaProcessor& processor, double seconds)
{
    processor.setParameterWithGesture("key", 9.0f);    // A
    processor.setParameterWithGesture("scale", 2.0f);  // Minor

    // The layout is settled before prepareToPlay, since buses must not change on a prepared
    // processor.
    juce::AudioProcessor::BusesLayout stereo;
    stereo.inputBuses.add(juce::AudioChannelSet::stereo());
    stereo.outputBuses.add(juce::AudioChannelSet::stereo());
    processor.setBusesLayout(stereo);
    processor.setRateAndBufferSizeDetails(sampleRate, blockSize);
    processor.prepareToPlay(sampleRate, blockSize);

    testsignals::VoiceSettings settings;
    settings.sampleRate = sampleRate;
    settings.seconds = seconds;
    settings.f0 = melody();
    settings.vowel = testsignals::Vowel::a;
    settings.attackSeconds = 0.05;
    settings.releaseSeconds = 0.05;
    const auto voice = testsignals::voice(settings);

    // The earlier flag is remembered and put back after the last block.
    const bool wasOpen = processor.editorOpen.exchange(true);
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize(1024);
    // Runs whole blocks only and drops a shorter remainder. Four seconds are 192000 samples,
    // exactly 750 blocks.
    for (size_t start = 0; start + blockSize <= voice.size(); start += blockSize)
    {
        // Refilled for every block, because processBlock replaces the buffer's contents with its
        // output.
        for (int channel = 0; channel < 2; ++channel)
            buffer.copyFrom(channel, 0, voice.data() + start, blockSize);
        midi.clear();
        processor.processBlock(buffer, midi);
    }
    processor.editorOpen.store(wasOpen);
}
} // namespace sungvoice
