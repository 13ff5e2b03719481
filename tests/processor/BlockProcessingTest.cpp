/*
 * Feeds generated voices, silence and MIDI through the whole processor one block at a time and
 * checks the audio, the pitch frames, the outgoing events and the settings that reach the pitch
 * engine. A Harness owns the processor: block and run push slices of a mono signal and collect
 * output, frames and events, while processBuffer hands over a buffer the test built itself. State
 * carries over from block to block within one Harness, so the order of calls is part of a test,
 * and a fresh Harness is how a case starts from defaults. Many expected numbers rest on 44.1 kHz:
 * a hop is 44100 / 150 = 294 samples, and the bypass fade takes 441 samples.
 */
#include "ProcessorHarness.h"
#include "SoftClip.h"
#include "VoiceSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using processortest::Harness;

namespace
{
// Places the messages at samples 0, 1, 2 and so on, in list order, so a list must stay shorter
// than the block it is sent with for its events to fall inside that block.
juce::MidiBuffer midiOf(std::initializer_list<juce::MidiMessage> messages)
{
    juce::MidiBuffer midi;
    int position = 0;
    for (const auto& message : messages)
        midi.addEvent(message, position++);
    return midi;
}

juce::MidiMessage on(int channel, int note, int velocity)
{
    return juce::MidiMessage::noteOn(channel, note, (juce::uint8) velocity);
}

// Tests take slices of this from sample 0, so a block cut from it can be at most 4096 samples
// long.
const std::vector<float> silence(4096, 0.0f);
} // namespace

// Held notes are folded to pitch classes, with bit 0 for C: notes 60 and 64 give 0x001 | 0x010 =
// 0x011. The rows share one Harness and depend on each other, so moving or removing a row changes
// what the later ones expect.
TEST(BlockMidiInput, HeldNotesBecomeTheNoteMask)
{
    using M = juce::MidiMessage;
    struct Row
    {
        const char* what;
        juce::MidiBuffer midi;
        // -1 stands for no note held, which is different from an empty mask.
        int mask;
    };
    // Each row's events come on top of the rows before it.
    const std::vector<Row> rows {
        { "C4 and E4 held, on different channels", midiOf({ on(1, 60, 90), on(5, 64, 1) }), 0x011 },
        { "the same pitch class an octave up", midiOf({ on(16, 72, 90) }), 0x011 },
        { "note-off on another channel", midiOf({ M::noteOff(9, 72) }), 0x011 },
        { "velocity-0 note-on and note-off release", midiOf({ on(1, 60, 0), M::noteOff(2, 64) }), -1 },
        { "held again", midiOf({ on(3, 62, 90) }), 0x004 },
        { "other events are ignored", midiOf({ M::controllerEvent(1, 7, 100), M::pitchWheel(1, 100), M::programChange(1, 3) }), 0x004 },
        { "all notes off", midiOf({ on(1, 65, 90), M::controllerEvent(3, 123, 0) }), -1 },
        { "held once more", midiOf({ on(1, 67, 90) }), 0x080 },
        { "all sound off", midiOf({ M::controllerEvent(1, 120, 0) }), -1 },
    };

    Harness harness;
    // 0x800 allows B alone and matches no row's mask, so the engine mask shows plainly whether it
    // came from held notes or from this fallback.
    harness.processor.customNoteMask = 0x800;
    for (const auto& row : rows)
    {
        harness.block(silence, 0, 128, row.midi);
        EXPECT_EQ(harness.processor.midiNoteMask.load(), row.mask) << row.what;
        // With keys held the engine takes their mask; once the last one is released it returns to
        // the custom mask.
        const int expectedEngineMask = row.mask > 0 ? row.mask : 0x800;
        EXPECT_EQ(harness.processor.pitchEngine().config.noteMask, expectedEngineMask) << row.what;
    }
    // Silence starts no note, so nothing at all may come out: no incoming event passed through.
    EXPECT_TRUE(harness.events.empty());
}

TEST(BlockMidiInput, ABlockWithoutSamplesOrChannelsStillReadsTheMidi)
{
    Harness harness(44100.0, 2);
    juce::AudioBuffer<float> empty(2, 0);
    // The block has zero samples, so the event at position 0 already lies past its end and must
    // still be read. Note 61 is C#, bit 1, hence 0x002.
    auto out = harness.processBuffer(empty, midiOf({ on(1, 61, 80) }));
    EXPECT_TRUE(out.isEmpty());
    EXPECT_EQ(harness.processor.midiNoteMask.load(), 0x002);

    juce::AudioBuffer<float> noChannels(0, 256);
    // The speed is changed between the two blocks to show that parameters are also taken over when
    // there is no channel to process.
    harness.setParameter("speed", 250);
    out = harness.processBuffer(noChannels, midiOf({ on(1, 62, 80) }));
    EXPECT_TRUE(out.isEmpty());
    // Note 61 is still held from the empty block, so D joins it: 0x002 | 0x004 = 0x006.
    EXPECT_EQ(harness.processor.midiNoteMask.load(), 0x006);
    EXPECT_EQ(harness.processor.pitchEngine().config.speedMs, 250.0);
    EXPECT_EQ(harness.processor.pitchFrameCount.load(), 0);
}

// The parameters are in semitones and percent, the engine config in cents and fractions: transpose
// -5 becomes -500 cents, and leeway 30 becomes 0.3.
TEST(BlockParameters, ParametersReachTheEngineConfig)
{
    Harness harness;
    harness.setParameter("transpose", -5);
    harness.setParameter("leeway", 30);
    harness.setParameter("formant", 2.5f);
    harness.setParameter("speed", 120);
    harness.setParameter("humanize", 50);
    harness.setParameter("amount", 80);
    harness.block(silence, 0, 64);

    const auto& config = harness.processor.pitchEngine().config;
    EXPECT_EQ(config.transposeCents, -500.0);
    EXPECT_DOUBLE_EQ(config.leeway, 0.3);
    EXPECT_NEAR(config.formantSemitones, 2.5, 1e-6);
    EXPECT_EQ(config.speedMs, 120.0);
    EXPECT_DOUBLE_EQ(config.humanize, 0.5);
    EXPECT_DOUBLE_EQ(config.amount, 0.8);
    EXPECT_EQ(config.lowpassHz, EngineConfig {}.lowpassHz);   // the rest keep the engine's defaults
    // 4095 is 0x0FFF, the twelve pitch classes, as no MIDI note is held and no scale was chosen.
    EXPECT_EQ(config.noteMask, 4095);
}

TEST(BlockParameters, VoiceChoosesTheFrequencyRange)
{
    struct Row
    {
        int voice;
        double low, high;
    };
    const std::vector<Row> rows { { 0, 110.0, 1300.0 }, { 1, 75.0, 900.0 }, { 2, 55.0, 600.0 } };
    for (const auto& row : rows)
    {
        Harness harness;
        harness.setParameter("voice", (float) row.voice);
        harness.block(silence, 0, 64);
        EXPECT_EQ(harness.processor.pitchEngine().config.minFrequencyHz, row.low) << row.voice;
        EXPECT_EQ(harness.processor.pitchEngine().config.maxFrequencyHz, row.high) << row.voice;
    }
}

TEST(BlockParameters, ChangingTheVoiceKeepsTheAnalysisRunning)
{
    Harness harness;
    harness.setParameter("voice", 0);
    const auto voice = processortest::steadyVoice(220.0, 0.2);
    harness.run(voice, 512);
    // A reference, so it shows the engine's state as it is at each later check; the two values
    // below are copies taken before the voice changes.
    const auto& frame = harness.processor.pitchEngine().frameState();
    const auto counted = frame.sampleCounter;
    const int highLag = frame.maxLag;
    EXPECT_EQ(counted, (std::int64_t) voice.size());

    harness.setParameter("voice", 2);
    harness.block(voice, 0, 100);
    EXPECT_EQ(frame.sampleCounter, counted + 100);   // setVoiceRange, not reset
    // Voice 2 reaches down to 55 Hz instead of 110 Hz, and a period at 55 Hz is about 802 samples
    // against 401, so the longest lag searched has to grow.
    EXPECT_GT(frame.maxLag, highLag);
}

// The sample counter tells the cases apart: it restarts when the engine is prepared again and runs
// on otherwise. The 4096 silent samples at the start are there so that a restart can be seen.
TEST(BlockReprepare, ANewRateOrMoreChannelsPrepareTheEngineAgain)
{
    Harness harness(44100.0, 1);
    harness.run(silence, 512);
    ASSERT_EQ(harness.processor.pitchEngine().getNumChannels(), 1);

    // More channels than prepared for.
    juce::AudioBuffer<float> stereo(2, 300);
    stereo.clear();
    harness.processBuffer(stereo);
    EXPECT_EQ(harness.processor.pitchEngine().getNumChannels(), 2);
    // 300 rather than 4396: the wider block prepared the engine again before being processed.
    EXPECT_EQ(harness.processor.pitchEngine().frameState().sampleCounter, 300);

    // Fewer channels: nothing to prepare.
    juce::AudioBuffer<float> mono(1, 200);
    mono.clear();
    harness.processBuffer(mono);
    EXPECT_EQ(harness.processor.pitchEngine().getNumChannels(), 2);
    // 300 + 200: a mono block fits into an engine prepared for two channels, so the count goes on.
    EXPECT_EQ(harness.processor.pitchEngine().frameState().sampleCounter, 500);

    // The host announces a new rate without preparing again.
    harness.processor.setRateAndBufferSizeDetails(48000.0, 512);
    harness.processBuffer(mono);
    EXPECT_EQ(harness.processor.pitchEngine().getSampleRate(), 48000.0);
    EXPECT_EQ(harness.processor.currentSampleRate.load(), 48000.0);
    // 48000 / 150 = 320, so the hop follows the new rate along with the engine.
    EXPECT_EQ(harness.processor.hopSize.load(), 320);
    EXPECT_EQ(harness.processor.pitchEngine().frameState().sampleCounter, 200);
}

// A host that announces no usable rate, at preparation or later, still gets the voice tuned at
// the rate prepared for before, and never a sample that is not a number.
TEST(BlockReprepare, UnplayableRatesGiveTunedFiniteAudio)
{
    // Being finite and positive is not enough: 1.0e6 falls back just as zero and NaN do, while the
    // next test expects 768000 to be taken. The upper limit therefore lies between those two.
    const double unplayable[] = { 0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(), 1.0e6, 1e12 };
    // 35 cents above A4 (6900). The 5-cent tolerance below is much smaller than that offset, so a
    // voice passed on untuned would fail.
    const auto voice = processortest::steadyVoice(testsignals::hzFromCents(6935.0), 1.0);
    for (const double rate : unplayable)
    {
        SCOPED_TRACE(rate);
        Harness atPreparation(rate, 1);
        atPreparation.run(voice, 512);

        // The second way in: preparation succeeds at 44.1 kHz and the bad rate turns up only with
        // the blocks.
        Harness afterPreparation(44100.0, 1);
        afterPreparation.processor.setRateAndBufferSizeDetails(rate, 512);
        afterPreparation.run(voice, 512);

        for (const auto* harness : { &atPreparation, &afterPreparation })
        {
            EXPECT_EQ(harness->processor.pitchEngine().getSampleRate(), 44100.0);
            const auto& out = harness->output[0];
            EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float x) { return std::isfinite(x); }));
            ASSERT_FALSE(harness->frames.empty());
            EXPECT_NEAR(harness->frames.back().outputCents, 6900.0f, 5.0f);
        }
    }
}

// Any finite positive rate is taken, at preparation or when a block arrives at it: very low rates
// give finite audio, the high rates some hosts offer tune the voice as at 44.1 kHz.
TEST(BlockReprepare, EveryPositiveRateIsTakenAndGivesFiniteAudio)
{
    const struct
    {
        double rate;
        bool tuned;
    } rows[] = { { 0.5, false }, { 100.0, false }, { 299.0, false }, { 4799.0, false }, { 6000.0, false },
                 { 705600.0, true }, { 768000.0, true } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.rate);
        // The length is at least 20000 samples in each row: at 100 Hz that takes 200 s, while from
        // 40 kHz up the 0.5 s minimum is already longer. Slow rates thus still fill many blocks
        // and yield frames.
        const auto voice = processortest::steadyVoice(testsignals::hzFromCents(6935.0),
                                                      std::max(0.5, 20000.0 / row.rate), 0.5, row.rate);
        Harness atPreparation(row.rate, 1);
        atPreparation.run(voice, 512);

        Harness afterPreparation(44100.0, 1);
        afterPreparation.processor.setRateAndBufferSizeDetails(row.rate, 512);
        afterPreparation.run(voice, 512);

        for (const auto* harness : { &atPreparation, &afterPreparation })
        {
            EXPECT_EQ(harness->processor.pitchEngine().getSampleRate(), row.rate);
            // The division truncates, so 100 / 150 would give a hop of 0; the lower bound of 1
            // keeps the hop usable. 299 gives 1 and 768000 gives 5120.
            EXPECT_EQ(harness->processor.hopSize.load(), std::max(1, (int) (row.rate / 150.0)));
            const auto& out = harness->output[0];
            EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float x) { return std::isfinite(x); }));
            EXPECT_TRUE(std::isfinite(harness->processor.latencyMs.load()));
            ASSERT_FALSE(harness->frames.empty());
            if (row.tuned)
            {
                EXPECT_NEAR(harness->frames.back().outputCents, 6900.0f, 5.0f);
            }
        }
    }
}

TEST(BlockFrames, FramesFollowTheSampleCountWhateverTheBlocks)
{
    // The sizes 293, 294 and 295 sit just around one hop, so the frame position drifts through the
    // blocks in both directions. The zeros check that an empty block adds no frame.
    const std::vector<std::vector<int>> blockPatterns {
        { 512 }, { 1 }, { 293 }, { 294 }, { 295 }, { 1024 }, { 0, 100, 7, 1000, 0, 33 },
    };
    const auto voice = processortest::steadyVoice(330.0, 0.25);
    for (const auto& pattern : blockPatterns)
    {
        Harness harness;
        size_t start = 0;
        for (size_t b = 0; start < voice.size(); ++b)
        {
            // The last block is cut to what is left of the voice; an empty block leaves start
            // where it was, and the pattern moves on through b.
            const int length = (int) std::min((size_t) pattern[b % pattern.size()], voice.size() - start);
            const auto before = harness.processor.pitchFrameCount.load();
            harness.block(voice, start, length);
            start += (size_t) length;
            // One frame at every 294th sample since preparation.
            const auto after = harness.processor.pitchFrameCount.load();
            ASSERT_EQ(after, (std::int64_t) start / 294) << "pattern starting " << pattern[0] << ", block " << b;
            if (length == 1024)
            {
                // 1024 / 294 is about 3.48, so a block holds three or four frame positions
                // depending on where it starts.
                EXPECT_TRUE(after - before == 3 || after - before == 4);
            }
        }
    }
}

TEST(BlockFrames, FramesCarryTheEngineOutputsAndUnvoicedHopsAreZero)
{
    Harness harness;
    harness.setParameter("transpose", 2);
    auto voice = processortest::wholeHops(processortest::steadyVoice(440.0, 0.5), 294);
    // Ten whole hops of silence keep the length a multiple of 294, so frames 0 to 9 are exactly
    // the silent ones.
    voice.insert(voice.begin(), 294 * 10, 0.0f);
    harness.run(voice, 294);

    ASSERT_EQ(harness.frames.size(), voice.size() / 294);
    for (size_t h = 0; h < 10; ++h)
    {
        EXPECT_EQ(harness.frames[h].inputCents, 0.0f);
        EXPECT_EQ(harness.frames[h].outputCents, 0.0f);
        EXPECT_EQ(harness.frames[h].targetCents, 0.0f);
    }
    const auto& last = harness.frames.back();
    EXPECT_NEAR(last.inputCents, 6900.0f, 20.0f);
    EXPECT_NEAR(last.targetCents, 7100.0f, 1.0f);   // the note plus the transposition
    EXPECT_NEAR(last.outputCents, 7100.0f, 20.0f);
    const auto& engine = harness.processor.pitchEngine();
    EXPECT_GT(harness.processor.latencyMs.load(), 0.0f);
    EXPECT_FLOAT_EQ(harness.processor.latencyMs.load(), (float) (engine.getDelay() / 44100.0 * 1000.0));
}

// The expected values fit a curve that leaves inputs up to 0.891 alone and then follows 0.891 +
// 0.109 * tanh((x - 0.891) / 0.109), mirrored for negative inputs. For 1.0 that is 0.891 + 0.109 *
// 0.76159 = 0.97401. By 2.0 the tanh is so close to 1 that the float result is exactly 1. Rows
// with tolerance 0 demand an exact match.
TEST(BlockOutput, SoftClipValues)
{
    struct Row
    {
        float input, output, tolerance;
    };
    const std::vector<Row> rows {
        { 0.5f, 0.5f, 0.0f },        { 0.891f, 0.891f, 0.0f },     { 0.9f, 0.89998f, 1e-5f },
        { 1.0f, 0.97401f, 1e-5f },   { -1.0f, -0.97401f, 1e-5f },  { 1.5f, 0.999997f, 1e-6f },
        { 2.0f, 1.0f, 0.0f },        { 50.0f, 1.0f, 0.0f },        { -3.0f, -1.0f, 0.0f },
    };
    for (const auto& row : rows)
        EXPECT_NEAR(softClip(row.input), row.output, row.tolerance) << row.input;
    // The sweep covers inputs between the rows, where float rounding of the sum could land just
    // above 1.
    for (float x = -4.0f; x <= 4.0f; x += 0.001f)
        ASSERT_LE(std::abs(softClip(x)), 1.0f);
}

TEST(BlockOutput, ProcessedOutputNeverExceedsFullScale)
{
    Harness harness;
    const auto voice = processortest::steadyVoice(200.0, 0.3, 4.0);
    harness.run(voice, 512);
    for (size_t i = 441; i < harness.output[0].size(); ++i)   // after the fade-in from the dry input
        ASSERT_LE(std::abs(harness.output[0][i]), 1.0f) << i;
}

TEST(BlockOutput, NonFiniteInputBecomesSilenceInBothPaths)
{
    auto voice = processortest::steadyVoice(220.0, 0.3);
    voice[300] = std::numeric_limits<float>::infinity();
    voice[7000] = -std::numeric_limits<float>::infinity();
    voice[9000] = std::numeric_limits<float>::quiet_NaN();

    Harness processed;
    processed.run(voice, 256);
    // The whole output is checked, not just the three spots: a NaN or infinity that got into a
    // filter or a running sum would spread to later samples.
    for (const float sample : processed.output[0])
        ASSERT_TRUE(std::isfinite(sample));

    // Fully bypassed, the dry path shows the cleaned input exactly.
    Harness bypassed;
    bypassed.setParameter("bypass", 1);
    bypassed.run(voice, 256);
    EXPECT_EQ(bypassed.output[0][300], 0.0f);
    EXPECT_EQ(bypassed.output[0][7000], 0.0f);
    EXPECT_EQ(bypassed.output[0][9000], 0.0f);
    // The sample right after the NaN is untouched, so the cleaning works sample by sample and does
    // not blank a stretch.
    EXPECT_EQ(bypassed.output[0][9001], voice[9001]);
}

TEST(BlockStandalone, FirstInputChannelFeedsBothAndMuteSilences)
{
    Harness harness(44100.0, 2);
    harness.processor.isStandalone = true;
    const auto voice = processortest::steadyVoice(220.0, 0.2);
    juce::AudioBuffer<float> buffer(2, 512);
    // processBuffer writes its output into the same buffer, so both channels must be filled again
    // before each block.
    auto fill = [&](size_t start) {
        for (int i = 0; i < 512; ++i)
        {
            buffer.setSample(0, i, voice[start + (size_t) i]);
            buffer.setSample(1, i, 0.3f);   // a second input the standalone must not use
        }
    };
    for (size_t start = 0; start + 512 <= voice.size(); start += 512)
    {
        fill(start);
        harness.processBuffer(buffer);
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ(buffer.getSample(0, i), buffer.getSample(1, i));
    }

    harness.processor.inputMuted = true;
    // Only the last of the four blocks is checked; the first three give 1536 samples for audio
    // still in the delay or in a fade to run out.
    for (int block = 0; block < 4; ++block)
    {
        fill(0);
        harness.processBuffer(buffer);
    }
    EXPECT_EQ(buffer.getMagnitude(0, 0, 512), 0.0f);
    EXPECT_EQ(buffer.getMagnitude(1, 0, 512), 0.0f);
}

TEST(BlockBypass, FadesToTheDryInputIn441SamplesThenIdles)
{
    Harness harness;
    const auto voice = processortest::steadyVoice(220.0, 1.0);
    harness.run({ voice.begin(), voice.begin() + 22050 }, 256);

    harness.setParameter("bypass", 1);
    const size_t bypassStart = 22050;
    // Blocks of 100 make the 441-sample fade span five blocks, so its position has to carry over
    // between them.
    for (size_t start = bypassStart; start < bypassStart + 2000; start += 100)
        harness.block(voice, start, 100);
    // A reference to the vector that later blocks append to, so indexes counted from the start of
    // the run stay valid to the end of the test.
    const auto& out = harness.output[0];
    EXPECT_NE(out[bypassStart + 439], voice[bypassStart + 439]);   // 440 steps of 441: not yet dry
    // Offset 440 is the 441st step, the first one that is fully dry; from there the samples must
    // equal the input bit for bit.
    for (size_t i = bypassStart + 440; i < bypassStart + 2000; ++i)
        ASSERT_EQ(out[i], voice[i]) << i - bypassStart;

    // Fully dry, no editor, no key search: the engine no longer runs, yet frames still come.
    const auto& frame = harness.processor.pitchEngine().frameState();
    const auto counted = frame.sampleCounter;
    harness.block(voice, bypassStart + 2000, 500);
    EXPECT_EQ(frame.sampleCounter, counted);
    // 24550 / 294 is 83 whole hops: the count goes on from preparation although the engine stood
    // still.
    EXPECT_EQ(harness.processor.pitchFrameCount.load(), (std::int64_t) (bypassStart + 2500) / 294);

    // An open editor needs the pitch display: the engine runs again, from a reset, on the dry voice.
    harness.processor.editorOpen = true;
    harness.block(voice, bypassStart + 2500, 500);
    // Exactly this block's 500 samples: continuing from the old count would join audio from before
    // the gap to the new audio.
    EXPECT_EQ(frame.sampleCounter, 500);
    for (size_t i = bypassStart + 2500; i < bypassStart + 3000; ++i)
        ASSERT_EQ(out[i], voice[i]);
    harness.processor.editorOpen = false;

    // Bypass off after idling again: reset, run, and leave the dry input.
    harness.block(voice, bypassStart + 3000, 100);
    // The block before this one let the engine go idle with the editor closed; without it the
    // count below would include the editor's 500 samples.
    harness.setParameter("bypass", 0);
    const size_t resume = bypassStart + 3100;
    harness.block(voice, resume, 1000);
    EXPECT_EQ(frame.sampleCounter, 1000);
    // 1000 samples are more than twice the fade, so by now the output comes from the engine.
    EXPECT_NE(out[resume + 999], voice[resume + 999]);
}

// Two processors get the same voice in step, one bypassed by its parameter and one by the host,
// and must agree exactly in audio and events. The bypass covers blocks 40 to 59, 5880 samples, so
// the fade completes and both the way in and the way out are compared.
TEST(BlockBypass, HostBypassIsTheBypassParameter)
{
    const auto voice = processortest::wholeHops(processortest::steadyVoice(440.0, 0.8), 294);
    Harness byParameter, byHost;
    for (size_t start = 0, block = 0; start < voice.size(); start += 294, ++block)
    {
        const bool bypassed = block >= 40 && block < 60;
        byParameter.setParameter("bypass", bypassed ? 1.0f : 0.0f);
        byHost.hostBypass = bypassed;
        byParameter.block(voice, start, 294);
        byHost.block(voice, start, 294);
    }
    EXPECT_EQ(byParameter.output[0], byHost.output[0]);
    ASSERT_EQ(byParameter.events.size(), byHost.events.size());
    for (size_t i = 0; i < byParameter.events.size(); ++i)
    {
        EXPECT_EQ(byParameter.events[i].sample, byHost.events[i].sample);
        EXPECT_EQ(byParameter.events[i].message.getDescription(), byHost.events[i].message.getDescription());
    }
    ASSERT_FALSE(byParameter.noteOffs().empty());   // the bypass released a sounding note
    // Event positions count from the start of the run: 40 * 294 = 11760 is the first sample of the
    // first bypassed block, so the note ends there and does not wait for the fade.
    EXPECT_EQ(byParameter.noteOffs()[0].sample, 40 * 294);
}
