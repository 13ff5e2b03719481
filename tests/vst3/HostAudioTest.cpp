// The plug-in at work in a host: a voice sung off its note comes out on the note, and the MIDI
// output carries the tuned voice's notes. Pitches are measured on the output by the test's own
// estimator, not taken from the plug-in.

#include "HostedPlugin.h"
#include "PitchMeasurement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vst3test
{
namespace
{
constexpr double rate = 44100.0;
constexpr int block = 512;
constexpr int second = 44100;

// The pitch of the last half second before the given sample.
double pitchBefore (const std::vector<float>& signal, int end)
{
    return measuredPitchCents (signal, end - second / 2, second / 2, rate);
}

// The velocity of a note sung at this RMS level: a straight line in dB from 25 at -45 dB to 127
// at -6 dB.
double velocityForLevel (const std::vector<float>& signal, int start, int length)
{
    double sum = 0.0;
    for (int i = start; i < start + length; ++i)
        sum += (double) signal[(size_t) i] * signal[(size_t) i];
    const double levelDb = 10.0 * std::log10 (sum / length);
    return 25.0 + (levelDb + 45.0) * (127.0 - 25.0) / (45.0 - 6.0);
}

std::vector<TimedMidi> noteOnsBetween (const Rendering& r, int from, int to)
{
    std::vector<TimedMidi> result;

    for (const auto& m : r.midi)
        if (m.message.isNoteOn() && m.sample >= from && m.sample < to)
            result.push_back (m);

    return result;
}

TEST (HostAudio, AnOffPitchVoiceComesOutOnItsNote)
{
    struct Case
    {
        double sung, note; // MIDI cents
    };

    const Case cases[] = { { 6935.0, 6900.0 }, { 6470.0, 6500.0 }, { 5760.0, 5800.0 }, { 7240.0, 7200.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("sung at " + std::to_string (c.sung));
        auto instance = createInstance (rate, block);
        ASSERT_NE (instance, nullptr);

        const auto input = sungVoice (c.sung, 0.5, 3 * second / 2);
        const auto rendering = render (*instance, input, block);

        const auto in = pitchBefore (input, (int) input.size());
        const auto out = pitchBefore (rendering.output, (int) input.size());
        ASSERT_NEAR (in, c.sung, 2.0); // the estimator reads the input right
        EXPECT_NEAR (out, c.note, 5.0);
    }
}

// A host that prepares the plug-in with a rate it cannot run at gets the voice tuned as at
// 44.1 kHz, never a sample that is not a number.
TEST (HostAudio, AnUnplayableHostRateStillTunesTheVoice)
{
    for (const double hostRate : { 0.0, -44100.0, std::numeric_limits<double>::quiet_NaN() })
    {
        SCOPED_TRACE ("host rate " + std::to_string (hostRate));
        auto instance = createInstance (hostRate, block);
        ASSERT_NE (instance, nullptr);

        const auto input = sungVoice (6935.0, 0.5, 3 * second / 2);
        const auto rendering = render (*instance, input, block);

        const auto& out = rendering.output;
        EXPECT_TRUE (std::all_of (out.begin(), out.end(), [] (float x) { return std::isfinite (x); }));
        EXPECT_NEAR (pitchBefore (out, (int) input.size()), 6900.0, 5.0);
    }
}

// The notes sent are those of the output pitch: transposition included, whether it comes from the
// "Transpose" parameter or from a program chosen by the host.
TEST (HostAudio, MidiOutputCarriesTheTunedVoicesNotes)
{
    struct Case
    {
        const char* what;
        std::function<void (juce::AudioPluginInstance&)> setUp;
        int note;
    };

    const Case cases[] = {
        { "as sung", [] (juce::AudioPluginInstance&) {}, 69 },
        { "transposed +12", [] (juce::AudioPluginInstance& p) { setNormalised (p, "Transpose", 1.0f); }, 81 },
        { "transposed -5", [] (juce::AudioPluginInstance& p) { setNormalised (p, "Transpose", 7.0f / 24.0f); }, 64 },
        { "program Octave Down", [] (juce::AudioPluginInstance& p) { p.setCurrentProgram (8); }, 57 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto instance = createInstance (rate, block);
        ASSERT_NE (instance, nullptr);
        c.setUp (*instance);

        const auto input = sungVoice (6935.0, 0.5, 3 * second / 2);
        const auto rendering = render (*instance, input, block);

        const auto notes = noteOnsBetween (rendering, 0, (int) input.size());
        ASSERT_FALSE (notes.empty());
        EXPECT_EQ (notes.back().message.getNoteNumber(), c.note);
        EXPECT_EQ (notes.back().message.getChannel(), 1);
        // From the level of the sung voice, whatever the transposition.
        EXPECT_NEAR (notes.back().message.getVelocity(), velocityForLevel (input, second / 2, second), 2.0);
        EXPECT_NEAR (pitchBefore (rendering.output, (int) input.size()), 100.0 * c.note, 8.0);
    }
}

// Notes held at the MIDI input are the allowed notes; controllers 120 and 123, which reach a VST3
// plug-in only as the wrapper's controller parameters, release them.
TEST (HostAudio, HeldMidiNotesSteerAndControllersReleaseThem)
{
    for (const int controller : { 120, 123 })
    {
        SCOPED_TRACE ("controller " + std::to_string (controller));
        auto instance = createInstance (rate, block);
        ASSERT_NE (instance, nullptr);

        const int release = 86 * block; // about one second
        const auto input = sungVoice (6935.0, 0.5, 2 * release);

        const auto rendering = render (*instance, input, block, [&] (int start, juce::MidiBuffer& midi)
        {
            if (start == 0)
                midi.addEvent (juce::MidiMessage::noteOn (3, 71, (juce::uint8) 100), 0);

            if (start == release)
                midi.addEvent (juce::MidiMessage::controllerEvent (3, controller, 0), 0);
        });

        // Only B allowed: the voice is pulled up to B4.
        EXPECT_NEAR (pitchBefore (rendering.output, release), 7100.0, 8.0);
        const auto held = noteOnsBetween (rendering, 0, release);
        ASSERT_FALSE (held.empty());
        EXPECT_EQ (held.back().message.getNoteNumber(), 71);

        // Released: back to every note, the voice goes to A4.
        EXPECT_NEAR (pitchBefore (rendering.output, 2 * release), 6900.0, 8.0);
        const auto after = noteOnsBetween (rendering, release, 2 * release);
        ASSERT_FALSE (after.empty());
        EXPECT_EQ (after.back().message.getNoteNumber(), 69);
    }
}

// Bypassing through the host releases the sounding note at the first sample of the first bypassed
// block, and no note starts while bypassed.
TEST (HostAudio, HostBypassSendsANoteOff)
{
    auto instance = createInstance (rate, block);
    ASSERT_NE (instance, nullptr);
    auto* hostBypass = instance->getBypassParameter();
    ASSERT_NE (hostBypass, nullptr);

    const int bypassStart = 86 * block;
    const auto input = sungVoice (6935.0, 0.5, 2 * bypassStart);

    const auto rendering = render (*instance, input, block, [&] (int start, juce::MidiBuffer&)
    {
        if (start == bypassStart)
            hostBypass->setValueNotifyingHost (1.0f);
    });

    const auto sounding = noteOnsBetween (rendering, 0, bypassStart);
    ASSERT_FALSE (sounding.empty());
    const int note = sounding.back().message.getNoteNumber();

    std::vector<TimedMidi> whileBypassed;
    for (const auto& m : rendering.midi)
        if (m.sample >= bypassStart)
            whileBypassed.push_back (m);

    ASSERT_EQ (whileBypassed.size(), 1u);
    EXPECT_TRUE (whileBypassed[0].message.isNoteOff());
    EXPECT_EQ (whileBypassed[0].message.getNoteNumber(), note);
    EXPECT_EQ (whileBypassed[0].message.getChannel(), 1);
    EXPECT_EQ (whileBypassed[0].sample, bypassStart);
}
} // namespace
} // namespace vst3test
