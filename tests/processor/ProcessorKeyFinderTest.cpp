/*
 * Tests the key finder from both ends: how processBlock feeds its histogram and listening time,
 * and how keyFinderStep turns these into key and scale. startKeyFinder clears the counts and
 * switches listening on; keyFinderStep is then polled and answers true once, when it has decided.
 * Decision tests write the histogram directly and need no audio, while feeding tests prepare the
 * processor and run a sine through it.
 */
#include "PexaProcessor.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;

// Records the host-facing side of parameter changes: gestures and values, in order.
struct GestureRecorder : juce::AudioProcessorListener
{
    std::vector<juce::String> events;
    PexaProcessor& processor;

    // Registers itself for its own lifetime, so it must be destroyed before the processor it
    // refers to. Changes made before its construction are not in events.
    explicit GestureRecorder(PexaProcessor& p) : processor(p) { processor.addListener(this); }
    ~GestureRecorder() override { processor.removeListener(this); }

    juce::String idOf(int index) const
    {
        // Listeners get only an index. A parameter without an ID is logged by that index, so an
        // unexpected one still shows up in the comparison.
        auto* parameter = dynamic_cast<juce::AudioProcessorParameterWithID*>(processor.getParameters()[index]);
        return parameter != nullptr ? parameter->paramID : juce::String(index);
    }
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override
    {
        events.push_back("set " + idOf(index));
    }
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        events.push_back("begin " + idOf(index));
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
    {
        events.push_back("end " + idOf(index));
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
};

float raw(PexaProcessor& processor, const char* id)
{
    return processor.apvts.getRawParameterValue(id)->load();
}

// setValueNotifyingHost takes a normalised value, hence the conversion from the parameter's own
// units. No gesture is opened around it.
void setParameter(PexaProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.apvts.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

// Replaces the whole histogram: bins not listed become zero and the listed ones weigh the same.
// Notes are pitch classes from 0 (C) to 11 (B).
void setHistogram(PexaProcessor& processor, std::initializer_list<int> notes, float seconds)
{
    for (auto& bin : processor.keyFinder.histogram)
        bin.store(0.0f);
    for (int note : notes)
        processor.keyFinder.histogram[static_cast<size_t>(note)].store(1.0f);
    processor.keyFinder.secondsListened.store(seconds);
}

// Runs blocks of a steady sine through the processor.
void processSine(PexaProcessor& processor, double frequency, int blocks)
{
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    // Static, so the phase runs on from one call to the next and a test can continue its tone
    // without a jump that might upset the detector.
    static int64_t sample = 0;
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const auto x = static_cast<float>(0.4 * std::sin(2.0 * juce::MathConstants<double>::pi * frequency
                                                              * static_cast<double>(sample++) / sampleRate));
            buffer.setSample(0, i, x);
            buffer.setSample(1, i, x);
        }
        // The processor writes its own events into this buffer, so it is emptied before each block
        // to keep them from coming back as input.
        midi.clear();
        processor.processBlock(buffer, midi);
    }
}
} // namespace

TEST(ProcessorKeyFinder, FinishingSetsKeyAndScaleThroughGesturesAndClearsTheCustomNotes)
{
    PexaProcessor processor;
    processor.startKeyFinder();
    EXPECT_TRUE(processor.keyFinder.active.load());

    // After 3 s the step already has a best key but does not finish; the same histogram at 15 s
    // does.
    setHistogram(processor, { 7, 9, 11, 0, 2, 4, 6 }, 3.0f); // G major
    EXPECT_FALSE(processor.keyFinderStep());
    EXPECT_EQ(processor.keyFinder.bestKey, 7);

    // Any mask other than -1 will do here; it makes the clearing to -1 visible.
    processor.customNoteMask = 0x0A5;
    // Attached only now, so the log holds just what the finishing step sends: one gesture for key,
    // then one for scale.
    GestureRecorder recorder(processor);
    setHistogram(processor, { 7, 9, 11, 0, 2, 4, 6 }, 15.0f);
    EXPECT_TRUE(processor.keyFinderStep());

    EXPECT_FALSE(processor.keyFinder.active.load());
    EXPECT_EQ(processor.customNoteMask.load(), -1);
    EXPECT_EQ(raw(processor, "key"), 7.0f);
    EXPECT_EQ(raw(processor, "scale"), 1.0f);
    EXPECT_EQ(recorder.events, (std::vector<juce::String> { "begin key", "set key", "end key", "begin scale",
                                                              "set scale", "end scale" }));

    // Only the call that finishes answers true.
    EXPECT_FALSE(processor.keyFinderStep());
}

TEST(ProcessorKeyFinder, AMinorDecisionAtTheLimitSetsScaleMinor)
{
    PexaProcessor processor;
    processor.startKeyFinder();
    std::array<float, 12> aMinor {};
    // Rotates the minor profile so that its root lands on A: j = 0 goes to bin 9 and j = 3 to bin
    // (9 + 3) % 12 = 0, which is C. The histogram then matches A minor exactly.
    for (int j = 0; j < 12; ++j)
        aMinor[static_cast<size_t>((9 + j) % 12)] = static_cast<float>(keyfinder::minorProfile[static_cast<size_t>(j)]);
    for (size_t i = 0; i < 12; ++i)
        processor.keyFinder.histogram[i].store(aMinor[i]);
    processor.keyFinder.secondsListened.store(40.0f);

    EXPECT_TRUE(processor.keyFinderStep());
    EXPECT_EQ(raw(processor, "key"), 9.0f);
    EXPECT_EQ(raw(processor, "scale"), 2.0f);
}

TEST(ProcessorKeyFinder, RestartingWhileListeningStartsOver)
{
    PexaProcessor processor;
    processor.startKeyFinder();
    // A single filled bin at 6 s gives a best key without a decision, so the second start meets a
    // finder that is still active and has something to clear.
    setHistogram(processor, { 4 }, 6.0f);
    processor.keyFinderStep();
    ASSERT_EQ(processor.keyFinder.bestKey, 4);

    processor.startKeyFinder();
    EXPECT_TRUE(processor.keyFinder.active.load());
    EXPECT_EQ(processor.keyFinder.secondsListened.load(), 0.0f);
    EXPECT_EQ(processor.keyFinder.bestKey, -1);
    EXPECT_EQ(processor.keyFinder.histogram[4].load(), 0.0f);
    EXPECT_FALSE(processor.keyFinderStep());
}

TEST(ProcessorKeyFinder, TheEngineKeepsAnalysingABypassedVoiceWhileTheFinderListens)
{
    PexaProcessor processor;
    processor.prepareToPlay(sampleRate, blockSize);
    setParameter(processor, "bypass", 1.0f);
    processSine(processor, 220.0, 8); // fully faded to dry: the engine idles

    // Taken after 8 blocks, about 93 ms, when the fade is over. An unchanged counter over the next
    // 4 blocks shows the engine idle, and its growth after startKeyFinder can then come only from
    // the finder listening.
    const auto idleCount = processor.pitchEngine().frameState().sampleCounter;
    processSine(processor, 220.0, 4);
    EXPECT_EQ(processor.pitchEngine().frameState().sampleCounter, idleCount);

    processor.startKeyFinder();
    processSine(processor, 220.0, 4);
    EXPECT_GT(processor.pitchEngine().frameState().sampleCounter, idleCount);
}

TEST(ProcessorKeyFinder, FeedingAtEachHopAllocatesNothing)
{
    PexaProcessor processor;
    processor.prepareToPlay(sampleRate, blockSize);
    processor.startKeyFinder();

    // The whole tone is computed beforehand, so the counted section contains little besides
    // processBlock.
    std::vector<float> sine(blockSize * 40);
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = static_cast<float>(0.4 * std::sin(2.0 * juce::MathConstants<double>::pi * 440.0
                                                    * static_cast<double>(i) / sampleRate));
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize(4096);
    const auto processBlocks = [&](int first, int count) {
        for (int b = first; b < first + count; ++b)
        {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom(c, 0, sine.data() + b * blockSize, blockSize);
            midi.clear();
            processor.processBlock(buffer, midi);
        }
    };

    // The first 20 blocks are not counted. They let the detector settle on the tone, so that the
    // counted blocks include voiced hops.
    processBlocks(0, 20);
    const testsupport::ScopedAllocationCount allocations;
    processBlocks(20, 20);
    EXPECT_EQ(allocations.allocations(), 0);
    // Without this check the zero above would also pass if no hop had reached the finder.
    EXPECT_GT(processor.keyFinder.secondsListened.load(), 0.0f) << "the detector heard no voice";
}

TEST(ProcessorKeyFinder, EachVoicedHopIsFedWithTheBlockTransposition)
{
    struct Case
    {
        float transpose;
        int bin;
    };
    // 440 Hz is MIDI note 69, and 69 % 12 = 9. Two semitones up give 71, bin 11; an octave down
    // gives 57, bin 9 again.
    for (const auto c : { Case { 0.0f, 9 }, Case { 2.0f, 11 }, Case { -12.0f, 9 } })
    {
        PexaProcessor processor;
        processor.prepareToPlay(sampleRate, blockSize);
        setParameter(processor, "transpose", c.transpose);
        processor.startKeyFinder();
        processSine(processor, 440.0, 86); // about 1 s of a steady A

        // 86 blocks of 512 samples last 0.998 s, which sets the upper bound. The lower one leaves
        // up to 0.2 s for the detector to find the voice.
        const float listened = processor.keyFinder.secondsListened.load();
        EXPECT_GT(listened, 0.8f) << c.transpose;
        EXPECT_LE(listened, 1.0f) << c.transpose;
        for (size_t i = 0; i < 12; ++i)
        {
            const float bin = processor.keyFinder.histogram[i].load();
            // The listened time must lie in one bin almost entirely; the other eleven stay near
            // zero.
            const float expected = static_cast<int>(i) == c.bin ? listened : 0.0f;
            EXPECT_NEAR(bin, expected, 0.05f) << c.transpose << " bin " << i;
        }
    }
}
