/*
 * Builds a synthetic sung phrase, plays it through a processor and works out what a display of the
 * result would show. The pitch curve drives the voice generator, and the samples then go through
 * the processor's own audio callback, which is how its pitch frames get filled. The view is
 * computed purely from those frames and the processor's counters, so it has meaning only after the
 * melody has been fed.
 */
#include "SungMelody.h"

#include "VoiceSignal.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace sungmelody
{
namespace
{
constexpr double processorRate = 44100.0;
constexpr int blockSize = 512;

struct SungNote
{
    // Hundredths of a MIDI note number: 5730 is note 57 sung 30 cents sharp.
    double midiCents;   // as sung, a little off the written note
    double seconds;
};

// A phrase in A minor, each note reached by a short slide, with 5.5 Hz vibrato.
const std::vector<SungNote> phrase {
    { 5730, 0.45 }, { 6015, 0.35 }, { 6185, 0.35 }, { 6420, 0.7 }, { 6690, 0.4 },
    { 6415, 0.35 }, { 6210, 0.4 }, { 5985, 0.6 }, { 5710, 0.6 },
};
constexpr double slideSeconds = 0.06;
constexpr double breathStart = 2.2, breathSeconds = 0.18;   // a silent gap between two notes

double sungCentsAt(double t)
{
    double start = 0.0, previous = phrase.front().midiCents;
    for (const auto& note : phrase)
    {
        if (t < start + note.seconds)
        {
            const double slide = std::clamp((t - start) / slideSeconds, 0.0, 1.0);
            return previous + (note.midiCents - previous) * slide;
        }
        previous = note.midiCents;
        start += note.seconds;
    }
    return phrase.back().midiCents;
}
} // namespace

std::vector<float> melody(double sampleRate)
{
    testsignals::VoiceSettings settings;
    settings.sampleRate = sampleRate;
    settings.seconds = 4.3;
    settings.f0 = [](double t) { return testsignals::hzFromCents(sungCentsAt(t) + 25.0 * std::sin(2.0 * 3.14159265 * 5.5 * t)); };
    settings.vowel = testsignals::Vowel::a;
    settings.level = 0.5;
    settings.attackSeconds = 0.03;
    settings.breathiness = 0.03;
    auto samples = testsignals::voice(settings);

    // The gap runs from 2.2 to 2.38 s, so it swallows the slide into the note that starts at 2.25
    // s.
    const auto gapStart = (size_t) (breathStart * sampleRate);
    const auto gapEnd = std::min(samples.size(), (size_t) ((breathStart + breathSeconds) * sampleRate));
    std::fill(samples.begin() + (std::ptrdiff_t) gapStart, samples.begin() + (std::ptrdiff_t) gapEnd, 0.0f);
    return samples;
}

namespace
{
// Takes the value in the parameter's own units, since the host call expects 0 to 1. The id must
// exist: the pointer is used unchecked.
void setParameter(PexaProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.apvts.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}
} // namespace

void sing(PexaProcessor& processor)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(juce::AudioChannelSet::mono());
    layout.outputBuses.add(juce::AudioChannelSet::mono());
    processor.setBusesLayout(layout);
    processor.setRateAndBufferSizeDetails(processorRate, blockSize);
    processor.prepareToPlay(processorRate, blockSize);
    setParameter(processor, "key", 9.0f);     // A
    setParameter(processor, "scale", 2.0f);   // minor

    const auto samples = melody(processorRate);
    juce::AudioBuffer<float> buffer(1, blockSize);
    juce::MidiBuffer midi;
    // Only whole blocks are fed; a tail shorter than 512 samples is dropped.
    for (size_t start = 0; start + blockSize <= samples.size(); start += blockSize)
    {
        // Refilled each time because processBlock writes its output over the input.
        buffer.copyFrom(0, 0, samples.data() + start, blockSize);
        midi.clear();
        processor.processBlock(buffer, midi);
    }
}

View settledView(const PexaProcessor& processor)
{
    View view;
    const auto count = processor.pitchFrameCount.load();
    view.readPosition = (double) count - 6.0;

    // The centre: the whole semitone nearest to the middle of the last second's sung pitches.
    const auto newest = (std::int64_t) view.readPosition;
    const auto fps = (std::int64_t) (processor.currentSampleRate.load() / processor.hopSize.load());
    float lowest = 1.0e9f, highest = -1.0e9f;
    // Stops above frame 0 when less than a second has been heard.
    for (auto f = newest; f > std::max<std::int64_t>(0, newest - fps); --f)
    {
        const auto frame = processor.pitchFrames[(size_t) (f % PexaProcessor::pitchFrameRingSize)].load();
        // Frames without a positive sung pitch would drag the lowest value down and shift the
        // centre.
        if (frame.inputCents > 0.0f)
        {
            lowest = std::min({ lowest, frame.inputCents, frame.outputCents });
            highest = std::max({ highest, frame.inputCents, frame.outputCents });
        }
    }
    // Still crossed when no frame counted, which leaves the default centre. Extremes of 5690 and
    // 6020 give 58.55, rounded to 59, so 5900.
    if (lowest <= highest)
        view.viewCentre = 100.0 * std::round((lowest + highest) / 200.0);

    // At least 1, as a negative index would turn into a huge one in the cast.
    const auto shown = processor.pitchFrames[(size_t) (std::max<std::int64_t>(1, newest) % PexaProcessor::pitchFrameRingSize)].load();
    if (shown.inputCents > 0.0f)
    {
        view.targetNote = (int) std::lround(shown.targetCents / 100.0f);
        view.sungDeviation = shown.inputCents - shown.targetCents;
        view.outDeviation = shown.outputCents - shown.targetCents;
    }
    return view;
}
} // namespace sungmelody
