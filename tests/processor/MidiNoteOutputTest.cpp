/*
 * Feeds synthetic voices to the processor through a harness and checks which MIDI notes come out,
 * at which sample and with what velocity. The harness collects an analysis frame per hop and the
 * MIDI events with their sample positions counted from the start of processing, and the tests
 * match the two by hop number. That works while a signal starts with whole hops of silence and the
 * blocks are one hop long: hop h is then frame h, block h and the samples from h * hop on. The
 * sink test compares what an attached receiver gets with the events left in the buffer.
 */
#include "ProcessorHarness.h"

#include "VoiceSignal.h"

#include <gtest/gtest.h>

#include <cmath>

using processortest::Harness;

namespace
{
// 44100 / 294 makes 150 hops a second, so a hop lasts about 6.7 ms and the six quiet hops that end
// a note last 40 ms.
constexpr int hop = 294;   // at 44.1 kHz

// The hop whose last sample an event sits on.
std::int64_t hopOf(const processortest::OutputEvent& event)
{
    // Sample 3821 is the last one of hop 12, because 13 * 294 = 3822, and the division gives 12. A
    // note-off sent by bypass or reset sits on the first sample of a block, so those tests compare
    // the sample itself.
    EXPECT_EQ(event.sample % hop, hop - 1) << "events of the follower sit on a hop's last sample";
    return event.sample / hop;
}

// A frame counts as voiced when its input pitch is above 0 cents. Without a voiced frame the
// result is the number of frames, which callers can test for but must not use as an index.
size_t firstVoicedHop(const Harness& harness)
{
    for (size_t h = 0; h < harness.frames.size(); ++h)
        if (harness.frames[h].inputCents > 0.0f)
            return h;
    return harness.frames.size();
}

// Maps -54 dB to 1 and -6 dB to 127 on a straight line: an RMS of 0.1 is -20 dB, so 34 / 48 * 126
// + 1 = 90.25 gives 90. The 1e-9 keeps the logarithm finite for silence, which the clamp then
// lifts to 1.
int expectedVelocity(double loudestRms)
{
    const double velocity = (20.0 * std::log10(loudestRms + 1e-9) + 54.0) / 48.0 * 126.0 + 1.0;
    return std::clamp((int) std::round(velocity), 1, 127);
}

// Silence, then the voice, each a whole number of hops, processed hop by hop.
std::vector<float> afterSilence(std::vector<float> voice, int silentHops = 10)
{
    // The voice is brought to whole hops before the silence goes in front, so both the voice's
    // start and its end fall on hop borders. With the default of 10 hops the voice begins at
    // sample 2940.
    voice = processortest::wholeHops(std::move(voice), hop);
    voice.insert(voice.begin(), (size_t) (silentHops * hop), 0.0f);
    return voice;
}
} // namespace

TEST(MidiNoteOutput, SteadyVoiceStartsItsNoteAtTheFourthLoudVoicedHop)
{
    Harness harness;
    const auto voice = afterSilence(processortest::steadyVoice(440.0, 0.5));
    harness.run(voice, hop);

    const auto ons = harness.noteOns();
    ASSERT_EQ(ons.size(), 1u);
    EXPECT_EQ(ons[0].message.getNoteNumber(), 69);
    EXPECT_EQ(ons[0].message.getChannel(), 1);
    // The first hop at which the four newest voiced hops agree within 80 cents.
    auto spread = [&](size_t h) {
        // Looks back three frames, so h must be at least 3; the search below starts at the fourth
        // voiced hop and meets that.
        float lowest = 1e9f, highest = 0.0f;
        for (size_t k = h - 3; k <= h; ++k)
        {
            lowest = std::min(lowest, harness.frames[k].outputCents);
            highest = std::max(highest, harness.frames[k].outputCents);
        }
        return highest - lowest;
    };
    // Four voiced hops are the least a note needs, so the search starts three after the first one
    // and moves on while the onset's pitch still drifts by more than 80 cents.
    auto decided = firstVoicedHop(harness) + 3;
    while (decided < harness.frames.size() && spread(decided) > 80.0f)
        ++decided;
    EXPECT_EQ(hopOf(ons[0]), (std::int64_t) decided);
    EXPECT_LE(decided, firstVoicedHop(harness) + 8);   // within a few hops of voicing

    // The velocity comes from the loudest of the four hops that decided the note, not from their
    // mean or the last one, so a soft first hop does not pull it down.
    double loudest = 0.0;
    for (size_t h = decided - 3; h <= decided; ++h)
        loudest = std::max(loudest, processortest::rms(voice, h * hop, hop));
    EXPECT_EQ(ons[0].message.getVelocity(), expectedVelocity(loudest));
    EXPECT_TRUE(harness.noteOffs().empty());
}

TEST(MidiNoteOutput, NotesEndAfterSixQuietHops)
{
    Harness harness;
    auto voice = afterSilence(processortest::steadyVoice(440.0, 0.4));
    // Taken before the padding goes on, this is the number of the first silent hop. With 70 hops
    // of silence and voice the quiet ones start at hop 70, and the note-off is due at the end of
    // hop 75.
    const auto voiceEnd = (std::int64_t) (voice.size() / hop);
    voice.resize(voice.size() + 20 * hop, 0.0f);
    harness.run(voice, hop);

    const auto offs = harness.noteOffs();
    ASSERT_EQ(offs.size(), 1u);
    EXPECT_EQ(offs[0].message.getNoteNumber(), 69);
    EXPECT_EQ(hopOf(offs[0]), voiceEnd + 5);   // the end of the 6th silent hop
}

// A note may only change when the pitch settles away from it. A pitch that swings around 440 Hz
// must therefore give one note-on for 69 and neither a second note nor a release while the voice
// lasts.
TEST(MidiNoteOutput, VibratoHoldsTheNote)
{
    Harness harness;
    harness.setParameter("amount", 0);   // the output follows the sung pitch
    testsignals::VoiceSettings settings;
    settings.seconds = 1.5;
    settings.f0 = testsignals::vibrato(440.0, 5.5, 40.0);
    harness.run(afterSilence(testsignals::voice(settings)), hop);

    const auto ons = harness.noteOns();
    ASSERT_EQ(ons.size(), 1u);
    EXPECT_EQ(ons[0].message.getNoteNumber(), 69);
    EXPECT_TRUE(harness.noteOffs().empty());
}

// The pitch steps from 6900 to 7100 cents without a pause, so the old note cannot end through
// quiet hops; only the change itself can release it.
TEST(MidiNoteOutput, ANewNoteReplacesTheOldOneAtTheSameSample)
{
    Harness harness;
    harness.setParameter("amount", 0);
    testsignals::VoiceSettings settings;
    settings.seconds = 1.2;
    settings.f0 = testsignals::noteSteps({ { 440.0, 0.6 }, { testsignals::hzFromCents(7100.0), 0.6 } });
    harness.run(afterSilence(testsignals::voice(settings)), hop);

    const auto ons = harness.noteOns();
    const auto offs = harness.noteOffs();
    ASSERT_EQ(ons.size(), 2u);
    ASSERT_EQ(offs.size(), 1u);
    EXPECT_EQ(ons[1].message.getNoteNumber(), 71);
    EXPECT_EQ(offs[0].message.getNoteNumber(), 69);
    EXPECT_EQ(offs[0].sample, ons[1].sample);

    // The off comes first in the buffer.
    size_t offIndex = 0, onIndex = 0;
    // Both events carry the same sample, so their order shows only in their positions in the event
    // list. A receiver that plays one note at a time relies on getting the release first.
    for (size_t i = 0; i < harness.events.size(); ++i)
    {
        if (harness.events[i].message.isNoteOff())
            offIndex = i;
        if (harness.events[i].message.isNoteOn() && harness.events[i].message.getNoteNumber() == 71)
            onIndex = i;
    }
    EXPECT_LT(offIndex, onIndex);

    // Six collected hops decide a change: the six hops up to it lie within 80 cents of each other
    // and their median is at least 70 cents from the old note.
    const auto change = (size_t) hopOf(ons[1]);
    float lowest = 1e9f, highest = 0.0f;
    // The change hop itself is the sixth, hence the start at change - 5. A hop still at the old
    // pitch of 6900 would lie 200 cents from the new one and break the 80 cent limit.
    for (size_t h = change - 5; h <= change; ++h)
    {
        lowest = std::min(lowest, harness.frames[h].outputCents);
        highest = std::max(highest, harness.frames[h].outputCents);
    }
    EXPECT_LE(highest - lowest, 80.0f);
    EXPECT_GE(lowest, 6900.0f - 80.0f);
}

// The gate lets through a voice the detector hears only from -45 dB on; velocities run on a
// straight line in dB from 25 at the gate to 127 at -6 dB.
TEST(MidiNoteOutput, LevelGateAndVelocity)
{
    // A second way to the velocity, independent of expectedVelocity: -30 dB gives 25 + 15 * 102 /
    // 39 = 64.2, where the other formula gives 64. The two slopes differ slightly, which the
    // tolerance of 1 below absorbs.
    const auto velocityOnTheLine = [](double levelDb) {
        return 25.0 + (levelDb + 45.0) * (127.0 - 25.0) / (45.0 - 6.0);
    };
    struct Row
    {
        double levelDb;   // RMS of the steady voice
        bool sendsNote;
    };
    const std::vector<Row> rows { { -50.0, false }, { -42.0, true }, { -30.0, true }, { -12.0, true } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.levelDb);
        auto voice = afterSilence(processortest::steadyVoice(440.0, 0.4));
        // The level is measured over 40 hops from hop 20 on, well past the leading silence, which
        // would otherwise lower the RMS and make the gain too large.
        const double gain = std::pow(10.0, row.levelDb / 20.0) / processortest::rms(voice, 20 * hop, 40 * hop);
        for (auto& sample : voice)
            sample = (float) (sample * gain);

        Harness harness;
        harness.run(voice, hop);
        // Without this check the -50 dB row could pass because no pitch was found. It makes sure
        // that a missing note is due to the level alone.
        ASSERT_LT(firstVoicedHop(harness), harness.frames.size()) << "the detector hears the voice";
        const auto ons = harness.noteOns();
        if (! row.sendsNote)
        {
            EXPECT_TRUE(ons.empty());
            continue;
        }
        ASSERT_EQ(ons.size(), 1u);
        const auto h = (size_t) hopOf(ons[0]);
        double loudest = 0.0;
        for (size_t k = h - 3; k <= h; ++k)
            loudest = std::max(loudest, processortest::rms(voice, k * hop, hop));
        EXPECT_NEAR(ons[0].message.getVelocity(), velocityOnTheLine(20.0 * std::log10(loudest)), 1.0);
    }

    // At -6 dB full scale and louder the velocity is 127.
    Harness loud;
    // A sine with a peak of 0.9 has an RMS of about 0.64, or -3.9 dB, which lies above the end of
    // the line, so the velocity has to be limited to 127.
    loud.run(afterSilence(testsignals::sine(44100.0, 0.4, 440.0, 0.9)), hop);
    ASSERT_EQ(loud.noteOns().size(), 1u);
    EXPECT_EQ(loud.noteOns()[0].message.getVelocity(), 127);
}

// The note follows the corrected and transposed pitch: 69 + 12 = 81. A formant shift of 4
// semitones must leave that number alone.
TEST(MidiNoteOutput, TransposeMovesTheNotesAndFormantDoesNot)
{
    Harness harness;
    harness.setParameter("transpose", 12);
    harness.setParameter("formant", 4);
    harness.run(afterSilence(processortest::steadyVoice(440.0, 0.4)), hop);
    const auto ons = harness.noteOns();
    ASSERT_EQ(ons.size(), 1u);
    EXPECT_EQ(ons[0].message.getNoteNumber(), 81);
}

TEST(MidiNoteOutput, BypassReleasesTheNoteAndANewOneNeedsFourHops)
{
    Harness harness;
    harness.processor.editorOpen = true;   // the engine keeps analysing while bypassed
    const auto voice = afterSilence(processortest::steadyVoice(440.0, 1.0));
    size_t h = 0;
    // The position h carries over between calls, so the voice runs on without a gap: hops 0 to 59
    // before bypass, 60 to 79 during it and 80 to 89 after it.
    auto runHops = [&](size_t count) {
        for (size_t end = h + count; h < end; ++h)
            harness.block(voice, h * hop, hop);
    };
    runHops(60);
    ASSERT_EQ(harness.noteOns().size(), 1u);

    harness.setParameter("bypass", 1);
    runHops(20);
    ASSERT_EQ(harness.noteOffs().size(), 1u);
    EXPECT_EQ(harness.noteOffs()[0].sample, 60 * hop);   // sample 0 of the first bypassed block
    EXPECT_EQ(harness.noteOns().size(), 1u);

    harness.setParameter("bypass", 0);
    runHops(10);
    ASSERT_EQ(harness.noteOns().size(), 2u);
    // Hops analysed during bypass do not count towards a new note. Collecting starts afresh at hop
    // 80, and the fourth hop from there is 83.
    EXPECT_EQ(hopOf(harness.noteOns()[1]), 80 + 3);
}

TEST(MidiNoteOutput, ResetAndPreparationReleaseTheNoteAtTheNextBlock)
{
    for (const bool prepareAgain : { false, true })
    {
        Harness harness;
        const auto voice = afterSilence(processortest::steadyVoice(440.0, 0.4));
        harness.run(voice, hop);
        ASSERT_EQ(harness.noteOns().size(), 1u);

        if (prepareAgain)
            harness.processor.prepareToPlay(44100.0, 512);
        else
            harness.processor.reset();
        const auto before = harness.samplesProcessed;
        // The block takes sounding voice and is shorter than a hop, so neither quiet nor a
        // finished hop can end the note. Only the release left pending by the reset or preparation
        // can, and it must come at the block's first sample.
        harness.block(voice, 20 * hop, 100);
        ASSERT_EQ(harness.noteOffs().size(), 1u) << prepareAgain;
        EXPECT_EQ(harness.noteOffs()[0].sample, before);
        EXPECT_EQ(harness.noteOffs()[0].message.getNoteNumber(), 69);
    }
}

namespace
{
// Stores an entry for each call, even for an empty buffer, so a needless call shows up in the
// count. The messages are copied out and can be compared after the block is over.
struct RecordingSink : PexaProcessor::MidiSink
{
    std::vector<std::vector<juce::MidiMessage>> calls;
    void handleMidiOutput(const juce::MidiBuffer& midi) override
    {
        calls.emplace_back();
        for (const auto metadata : midi)
            calls.back().push_back(metadata.getMessage());
    }
};
} // namespace

TEST(MidiSink, CalledOncePerBlockWithEventsAndNeverWithout)
{
    Harness harness;
    RecordingSink sink;
    harness.processor.setMidiSink(&sink);

    // A note that starts and ends: two blocks with events, and every other block without.
    auto voice = afterSilence(processortest::steadyVoice(440.0, 0.4));
    voice.resize(voice.size() + 10 * hop, 0.0f);
    std::vector<std::vector<juce::MidiMessage>> blocksWithEvents;
    for (size_t start = 0; start < voice.size(); start += hop)
    {
        // The events added during a block are those from this count on, which rebuilds per block
        // what the sink should have received.
        const auto before = harness.events.size();
        harness.block(voice, start, hop);
        if (harness.events.size() > before)
        {
            blocksWithEvents.emplace_back();
            for (auto e = before; e < harness.events.size(); ++e)
                blocksWithEvents.back().push_back(harness.events[e].message);
        }
    }
    ASSERT_EQ(blocksWithEvents.size(), 2u);
    ASSERT_EQ(sink.calls.size(), 2u);
    for (size_t b = 0; b < 2; ++b)
    {
        ASSERT_EQ(sink.calls[b].size(), blocksWithEvents[b].size());
        for (size_t e = 0; e < sink.calls[b].size(); ++e)
            EXPECT_EQ(sink.calls[b][e].getDescription(), blocksWithEvents[b][e].getDescription());
    }

    // Incoming MIDI alone is no output.
    juce::MidiBuffer incoming;
    incoming.addEvent(juce::MidiMessage::noteOn(1, 64, (juce::uint8) 100), 0);
    incoming.addEvent(juce::MidiMessage::noteOff(1, 64), 10);
    harness.block(voice, 0, 64, incoming);
    EXPECT_EQ(sink.calls.size(), 2u);

    // A block of no samples carrying only a bypass note-off reaches the sink once.
    const auto sung = afterSilence(processortest::steadyVoice(440.0, 0.4));
    // The voice runs to the end of this signal, so its note is still held when bypass is switched
    // on and there is something to release.
    harness.run(sung, hop);
    ASSERT_EQ(sink.calls.size(), 3u);
    harness.setParameter("bypass", 1);
    juce::AudioBuffer<float> empty(1, 0);
    harness.processBuffer(empty);
    ASSERT_EQ(sink.calls.size(), 4u);
    ASSERT_EQ(sink.calls[3].size(), 1u);
    EXPECT_TRUE(sink.calls[3][0].isNoteOff());

    // Detached: the events stay in the buffer for a host, the sink sees nothing more.
    harness.processor.setMidiSink(nullptr);
    harness.setParameter("bypass", 0);
    const auto notesBefore = harness.noteOns().size();
    harness.run(sung, hop);
    EXPECT_GT(harness.noteOns().size(), notesBefore);
    EXPECT_EQ(sink.calls.size(), 4u);
}
