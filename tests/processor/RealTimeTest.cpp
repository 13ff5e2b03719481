#include "AllocationCounter.h"
#include "ProcessorHarness.h"
#include "VoiceSignal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <iterator>
#include <thread>

namespace
{
struct CountingSink : PexaProcessor::MidiSink
{
    std::atomic<int> calls { 0 };
    void handleMidiOutput(const juce::MidiBuffer&) override { ++calls; }
};

// A sung line that starts and stops notes: steps through a few pitches with pauses between.
std::vector<float> melody(double seconds)
{
    testsignals::VoiceSettings settings;
    settings.seconds = seconds;
    settings.f0 = testsignals::noteSteps({ { 220.0, 0.3 }, { 247.0, 0.3 }, { 330.0, 0.3 }, { 196.0, 0.3 } });
    auto voice = testsignals::voice(settings);
    for (size_t i = 0; i < voice.size(); ++i)
        if ((i / 8820) % 5 == 4)   // 40 ms of silence every 200 ms
            voice[i] = 0.0f;
    return voice;
}
} // namespace

TEST(ProcessorRealTime, ProcessBlockAllocatesNothingOncePrepared)
{
    PexaProcessor processor;
    processor.setRateAndBufferSizeDetails(44100.0, 1024);
    processor.prepareToPlay(44100.0, 1024);
    CountingSink sink;
    processor.setMidiSink(&sink);

    const auto voice = melody(4.0);
    juce::AudioBuffer<float> buffer(2, 1024);
    juce::MidiBuffer midi;
    midi.ensureSize(8192);   // as a host does
    const int blockSizes[] = { 1024, 64, 1, 300, 0, 512, 777 };
    std::vector<juce::RangedAudioParameter*> parameters;
    for (auto* p : processor.getParameters())
        parameters.push_back(dynamic_cast<juce::RangedAudioParameter*>(p));

    long long allocations = 0;
    size_t start = 0;
    int notesOut = 0;
    for (int block = 0; start < voice.size(); ++block)
    {
        const int length = std::min(blockSizes[block % 7], (int) (voice.size() - start));
        buffer.setSize(2, length, false, false, true);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
                buffer.setSample(c, i, voice[start + (size_t) i] * (c == 0 ? 1.0f : 0.8f));

        midi.clear();
        if (block % 5 == 0)
            midi.addEvent(juce::MidiMessage::noteOn(1 + block % 16, 48 + block % 24, (juce::uint8) 90), 0);
        if (block % 11 == 0)
            midi.addEvent(juce::MidiMessage::controllerEvent(1, 123, 0), 0);

        // Every parameter moves between blocks, the voice range and bypass included.
        if (block % 3 == 0)
            for (size_t p = 0; p < parameters.size(); ++p)
                if (parameters[p]->getParameterID() != "bypass")
                    parameters[p]->setValueNotifyingHost((float) ((block * 7 + (int) p * 3) % 10) / 9.0f);
        if (block % 40 == 0)
            processor.setParameterWithGesture("bypass", (block / 40) % 2 == 1 ? 1.0f : 0.0f);
        processor.editorOpen = block % 90 < 45;
        if (block % 150 == 149)
            processor.reset();

        {
            const testsupport::ScopedAllocationCount count;
            if (block % 57 == 0)
                processor.processBlockBypassed(buffer, midi);
            else
                processor.processBlock(buffer, midi);
            allocations += count.allocations();
        }
        for (const auto metadata : midi)
            notesOut += metadata.getMessage().isNoteOn() ? 1 : 0;
        start += (size_t) length;
    }

    EXPECT_EQ(allocations, 0);
    EXPECT_GT(notesOut, 0);   // MIDI went out along the way
    EXPECT_GT(sink.calls.load(), 0);
    processor.setMidiSink(nullptr);
}

// Block by block, with the sinks swapped between blocks: every block that produced events reaches
// the registered sink once, and no block reaches a sink that setMidiSink has replaced or cleared.
TEST(ProcessorRealTime, ASinkIsCalledOnlyWhileItIsRegistered)
{
    processortest::Harness harness;
    // Phrases of 150 ms with 100 ms pauses: a note starts and ends in every quarter second.
    auto voice = processortest::steadyVoice(220.0, 3.0);
    for (size_t i = 0; i < voice.size(); ++i)
        if (i % 11025 >= 6615)
            voice[i] = 0.0f;
    CountingSink sinks[2];
    PexaProcessor::MidiSink* const steps[] = { &sinks[0], &sinks[1], nullptr, &sinks[0], nullptr, &sinks[1] };
    const size_t stepLength = voice.size() / std::size(steps);

    for (size_t step = 0; step < std::size(steps); ++step)
    {
        SCOPED_TRACE(step);
        harness.processor.setMidiSink(steps[step]);
        int blocksWithEvents = 0;
        for (size_t start = step * stepLength; start + 256 <= (step + 1) * stepLength; start += 256)
        {
            const auto eventsBefore = harness.events.size();
            const int callsBefore[] = { sinks[0].calls.load(), sinks[1].calls.load() };
            harness.block(voice, start, 256);
            const bool hadEvents = harness.events.size() > eventsBefore;
            blocksWithEvents += hadEvents ? 1 : 0;
            for (int i = 0; i < 2; ++i)
                ASSERT_EQ(sinks[i].calls.load(), callsBefore[i] + (hadEvents && steps[step] == &sinks[i] ? 1 : 0))
                    << "sink " << i << " at sample " << start;
        }
        EXPECT_GE(blocksWithEvents, 2);   // a note began and ended
    }
}

// A sink that knows whether it is registered: it counts the calls that reach it after
// setMidiSink replaced it, and the events that are not the tuned voice's notes on channel 1.
struct WatchfulSink : PexaProcessor::MidiSink
{
    std::atomic<bool> registered { false };
    std::atomic<int> calls { 0 }, callsWhileDetached { 0 }, foreignEvents { 0 };

    void handleMidiOutput(const juce::MidiBuffer& midi) override
    {
        ++calls;
        if (! registered)
            ++callsWhileDetached;
        for (const auto metadata : midi)
        {
            const auto message = metadata.getMessage();
            if (! (message.isNoteOnOrOff() && message.getChannel() == 1))
                ++foreignEvents;
        }
    }
};

// Under ThreadSanitizer it fails on any data race between the audio thread and a thread that does
// what the editor, a host and the standalone do meanwhile: that is what this test is for, and only
// ThreadSanitizer judges it. A torn display frame or a call into a sink after setMidiSink replaced
// it would need the two threads to meet within a few instructions, which almost never happens
// here, so the checks for them catch only gross faults. The sink's hand-over is checked block by
// block in ASinkIsCalledOnlyWhileItIsRegistered, and with the audio thread held inside a sink in
// ProcessorLifecycle.DetachingTheSinkWaitsForARunningHandler. What holds whatever the timing is
// checked in every build: frames were written, every value read is finite, and sinks get the
// block's own notes only.
TEST(ProcessorRealTime, AudioAndMessageThreadsShareStateWithoutRaces)
{
    PexaProcessor processor;
    processor.setRateAndBufferSizeDetails(44100.0, 256);
    processor.prepareToPlay(44100.0, 256);
    const auto voice = melody(2.0);
    // The audio thread plays the voice over and over until the message thread has been through
    // enough rounds to cover every cycle of its changes (bypass, sinks, programs) while audio runs:
    // on a busy machine either thread may be held up for a long while, and a race that ended
    // before the message thread got going would check nothing.
    constexpr int roundsToCover = 400;
    std::atomic<bool> stopAudio { false };
    std::atomic<int> passes { 0 };
    std::atomic<bool> messageThreadRunning { false };

    std::thread audio([&] {
        while (! messageThreadRunning)
            std::this_thread::yield();
        juce::AudioBuffer<float> buffer(2, 256);
        juce::MidiBuffer midi;
        midi.ensureSize(4096);
        do
        {
            for (size_t start = 0; start + 256 <= voice.size(); start += 256)
            {
                for (int c = 0; c < 2; ++c)
                    buffer.copyFrom(c, 0, voice.data() + start, 256);
                midi.clear();
                if (start % 2560 == 0)   // on channel 10, so that one leaking out would show
                    midi.addEvent(juce::MidiMessage::noteOn(10, 60 + (int) (start / 2560) % 12, (juce::uint8) 80), 0);
                processor.processBlock(buffer, midi);
            }
            ++passes;
        } while (! stopAudio);
    });

    WatchfulSink sinks[2];
    WatchfulSink* current = nullptr;
    const auto registerSink = [&](WatchfulSink* sink) {
        if (sink == current)
            return;
        if (sink != nullptr)
            sink->registered = true;
        processor.setMidiSink(sink);
        if (current != nullptr)
            current->registered = false;   // no call may reach it from here on
        current = sink;
    };
    const auto isWhole = [](const PitchFrame& frame) {
        const bool unvoiced = frame.inputCents == 0.0f && frame.outputCents == 0.0f && frame.targetCents == 0.0f;
        const auto inRange = [](float cents) { return cents > 2000.0f && cents < 10000.0f; };
        return unvoiced || (inRange(frame.inputCents) && inRange(frame.outputCents) && inRange(frame.targetCents));
    };

    double checksum = 0.0;
    int brokenFrames = 0;
    for (int round = 0; round < roundsToCover || passes.load() == 0; ++round)
    {
        processor.setParameterWithGesture("speed", (float) (round % 400));
        processor.setParameterWithGesture("voice", (float) (round % 3));
        processor.setParameterWithGesture("bypass", round % 50 < 10 ? 1.0f : 0.0f);
        processor.setParameterWithGesture("key", (float) (round % 12));
        if (round % 7 == 0)
            processor.setCurrentProgram(round % 11);
        registerSink(round % 3 == 2 ? nullptr : &sinks[round % 2]);
        messageThreadRunning = true;
        processor.customNoteMask = round % 4 == 0 ? 0x0AB5 : -1;
        processor.editorOpen = round % 20 < 10;

        const auto count = processor.pitchFrameCount.load(std::memory_order_acquire);
        for (auto k = std::max<std::int64_t>(1, count - 20); k <= count; ++k)
        {
            const auto frame = processor.pitchFrames[(size_t) (k % PexaProcessor::pitchFrameRingSize)].load();
            brokenFrames += isWhole(frame) ? 0 : 1;
            checksum += frame.inputCents + frame.outputCents + frame.targetCents;
        }
        checksum += (double) processor.latencyMs.load() + processor.midiNoteMask.load() + processor.currentNoteMask()
                  + processor.hopSize.load() + processor.currentSampleRate.load();
        std::this_thread::yield();
    }
    stopAudio = true;
    audio.join();
    registerSink(nullptr);
    EXPECT_GT(processor.pitchFrameCount.load(), 0);
    EXPECT_TRUE(std::isfinite(checksum));
    EXPECT_EQ(brokenFrames, 0);
    for (const auto& sink : sinks)
    {
        EXPECT_EQ(sink.callsWhileDetached.load(), 0);
        EXPECT_EQ(sink.foreignEvents.load(), 0);
    }
    EXPECT_GT(sinks[0].calls.load() + sinks[1].calls.load(), 0);
}
