/*
 * Drives a PexaProcessor through preparation, layout queries, parameter edits and sink changes,
 * then compares its public state with expected values. The rate and parameter tables build a new
 * processor for each row, so a value left by one row cannot satisfy the next. The note mask tests
 * depend on call order, because a key or scale edit clears the custom mask. The last test runs an
 * audio and a message thread against one harness, with atomic flags fixing which step comes first.
 */
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <thread>

using processortest::Harness;

// Every positive rate is taken up to and including 971520 Hz, the highest whose lowest voices
// the engine's rings hold; a rate under 300 Hz gives a hop of 1.
TEST(ProcessorLifecycle, DisplayHopIsTheRateOver150)
{
    // The quotient is cut down, not rounded: 971520 / 150 = 6476.8 gives 6476, and 299 / 150 =
    // 1.99 gives 1. At 0.5 Hz the quotient cuts to 0, so the hop is held at a minimum of 1.
    const std::vector<std::pair<double, int>> rateToHop { { 44100.0, 294 },   { 48000.0, 320 },   { 96000.0, 640 },
                                                          { 299.0, 1 },       { 100.0, 1 },       { 0.5, 1 },
                                                          { 8000.0, 53 },     { 705600.0, 4704 }, { 768000.0, 5120 },
                                                          { 971520.0, 6476 } };
    for (const auto& [rate, hop] : rateToHop)
    {
        PexaProcessor processor;
        // The hop before preparation is 441 although the rate already reads 44100, so the 44100
        // row passes only if preparing recomputes the hop even when the rate stays the same.
        EXPECT_EQ(processor.hopSize.load(), 441);
        EXPECT_EQ(processor.currentSampleRate.load(), 44100.0);
        processor.prepareToPlay(rate, 512);
        EXPECT_EQ(processor.hopSize.load(), hop) << rate;
        EXPECT_EQ(processor.currentSampleRate.load(), rate);
        EXPECT_EQ(processor.pitchEngine().getSampleRate(), rate);
        EXPECT_EQ(processor.getLatencySamples(), 0);
    }
}

// What is not a rate at all, or a rate past what the engine's rings hold, leaves the rate
// prepared for before: 44100 on a new processor.
TEST(ProcessorLifecycle, UnplayableRatesKeepTheRatePreparedBefore)
{
    const double inf = std::numeric_limits<double>::infinity();
    // NaN compares false with every number, so a test for rate <= 0 would not catch it. 971521
    // sits 1 Hz above the highest accepted rate.
    const double unplayable[] = { 0.0, -0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(), inf, -inf,
                                  971521.0, 1.0e6, 1.4112e6, 10.0e6, 1e12 };
    for (const double rate : unplayable)
    {
        SCOPED_TRACE(rate);
        PexaProcessor processor;
        processor.prepareToPlay(rate, 512);
        EXPECT_EQ(processor.currentSampleRate.load(), 44100.0);
        // A refused rate still sets the hop from the kept rate: 44100 / 150 = 294 replaces the
        // initial 441.
        EXPECT_EQ(processor.hopSize.load(), 294);
        EXPECT_EQ(processor.pitchEngine().getSampleRate(), 44100.0);

        // Preparing at 48000 first tells keeping the previous rate apart from falling back to
        // 44100.
        processor.prepareToPlay(48000.0, 512);
        processor.prepareToPlay(rate, 512);
        EXPECT_EQ(processor.currentSampleRate.load(), 48000.0);
        EXPECT_EQ(processor.hopSize.load(), 320);
        EXPECT_EQ(processor.pitchEngine().getSampleRate(), 48000.0);
    }
}

TEST(ProcessorLifecycle, AcceptsOnlyEqualMonoOrStereoLayouts)
{
    using Set = juce::AudioChannelSet;
    struct Row
    {
        Set input, output;
        bool accepted;
    };
    // Matching input and output is not enough: the 5.1 and disabled pairs are equal and still
    // refused.
    const std::vector<Row> rows {
        { Set::mono(), Set::mono(), true },           { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },        { Set::stereo(), Set::mono(), false },
        { Set::create5point1(), Set::create5point1(), false }, { Set::disabled(), Set::disabled(), false },
        { Set::disabled(), Set::stereo(), false },
    };
    PexaProcessor processor;
    for (const auto& row : rows)
    {
        juce::AudioProcessor::BusesLayout layout;
        // JUCE refuses a layout whose bus counts differ from the processor's before asking the
        // processor, so each direction gets exactly one bus.
        layout.inputBuses.add(row.input);
        layout.outputBuses.add(row.output);
        EXPECT_EQ(processor.checkBusesLayoutSupported(layout), row.accepted)
            << row.input.getDescription() << " -> " << row.output.getDescription();
    }
}

TEST(ProcessorLifecycle, DefaultsAtConstruction)
{
    PexaProcessor processor;
    EXPECT_EQ(processor.getName(), "Quorvel Pexa");
    EXPECT_EQ(processor.getBusCount(true), 1);
    EXPECT_EQ(processor.getBusCount(false), 1);
    EXPECT_EQ(processor.getBus(true, 0)->getName(), "Input");
    EXPECT_EQ(processor.getBus(false, 0)->getName(), "Output");
    EXPECT_EQ(processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ(processor.getTotalNumOutputChannels(), 2);
    EXPECT_TRUE(processor.acceptsMidi());
    EXPECT_TRUE(processor.producesMidi());
    EXPECT_EQ(processor.getTailLengthSeconds(), 0.0);
    EXPECT_EQ(processor.apvts.state.getType().toString(), "QuorvelPexa");
    // -1 stands for no mask, since 0 is a valid mask with no notes.
    EXPECT_EQ(processor.customNoteMask.load(), -1);
    EXPECT_EQ(processor.midiNoteMask.load(), -1);
    EXPECT_EQ(processor.pitchFrameCount.load(), 0);
    EXPECT_EQ(processor.getBypassParameter(), nullptr);
}

TEST(ProcessorLifecycle, KeyOrScaleChangesForgetTheCustomNotes)
{
    struct Row
    {
        const char* id;
        float value;
        bool forgets;
    };
    const std::vector<Row> rows { { "key", 2, true },     { "scale", 1, true },  { "speed", 100, false },
                                  { "voice", 0, false },  { "transpose", 3, false }, { "bypass", 1, false } };
    for (const auto& row : rows)
    {
        PexaProcessor processor;
        processor.customNoteMask = 0x0A5;
        processor.setParameterWithGesture(row.id, row.value);
        EXPECT_EQ(processor.customNoteMask.load(), row.forgets ? -1 : 0x0A5) << row.id;
    }
}

TEST(ProcessorLifecycle, CurrentNoteMaskPrefersTheCustomNotes)
{
    PexaProcessor processor;
    EXPECT_EQ(processor.currentNoteMask(), 4095);   // Chromatic
    processor.setParameterWithGesture("key", 2);    // D major: D E F# G A B C#
    processor.setParameterWithGesture("scale", 1);
    // Bit n stands for pitch class n with C at 0, so bits 1, 2, 4, 6, 7, 9 and 11 are C# D E F# G
    // A B.
    EXPECT_EQ(processor.currentNoteMask(), 0b101011010110);
    // Set after the key and scale, whose edits would clear it. Bits 0 and 4 are C and E; C is
    // outside D major, so an intersection with the scale would give 0x010 instead.
    processor.customNoteMask = 0x011;
    EXPECT_EQ(processor.currentNoteMask(), 0x011);
    processor.customNoteMask = 0;                   // an empty custom set still counts as set
    EXPECT_EQ(processor.currentNoteMask(), 0);
}

namespace
{
// A sink whose handler holds the audio thread until the test lets it go.
struct BlockingSink : PexaProcessor::MidiSink
{
    // These cross threads in opposite directions, so they must be atomic for the spin loops to see
    // the change.
    std::atomic<bool> entered { false }, release { false };
    void handleMidiOutput(const juce::MidiBuffer&) override
    {
        entered = true;
        while (! release)
            std::this_thread::yield();
    }
};
} // namespace

TEST(ProcessorLifecycle, DetachingTheSinkWaitsForARunningHandler)
{
    Harness harness;
    BlockingSink sink;
    harness.processor.setMidiSink(&sink);

    // Only a block with events reaches the sink: a MIDI note held at the input gives none, so
    // start a note from a voice and let a reset's note-off do it.
    const auto voice = processortest::wholeHops(processortest::steadyVoice(440.0, 0.3), 294);
    // Opened beforehand, because this run calls the handler on the test's own thread, which would
    // otherwise spin forever.
    sink.release = true;
    harness.run(voice, 294);
    ASSERT_FALSE(harness.noteOns().empty());
    // The first run already set this flag; left true, it would end the wait below before the audio
    // thread is inside the handler.
    sink.entered = false;
    sink.release = false;
    harness.processor.reset();

    std::thread audio([&] { harness.block(voice, 0, 64); });
    // Detaching starts only once the handler is known to be running.
    while (! sink.entered)
        std::this_thread::yield();

    std::atomic<bool> detached { false };
    std::thread message([&] {
        harness.processor.setMidiSink(nullptr);
        detached = true;
    });
    // Gives a detach that fails to wait time to return and set the flag. A slow message thread
    // cannot make the check fail wrongly.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(detached.load());
    // Must precede the joins, as the audio thread cannot finish until it is let go. The check
    // above is an EXPECT so that a failure still reaches this point and both joins.
    sink.release = true;
    audio.join();
    message.join();
    EXPECT_TRUE(detached.load());
}
