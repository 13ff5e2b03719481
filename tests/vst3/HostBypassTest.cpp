// Host bypass through the wrapper's "byps" parameter: the processor's own 10 ms crossfade to the
// dry input, and the same result as its own "bypass" parameter.

#include "HostedPlugin.h"

#include <gtest/gtest.h>

namespace vst3test
{
namespace
{
constexpr double rate = 44100.0;
constexpr int block = 512;
constexpr int fadeSamples = 441; // 10 ms at 44.1 kHz

// A loud voice: the processed path soft-clips its peaks while the dry path keeps them, so the two
// differ whatever the engine does to the pitch.
std::vector<float> loudVoice (int numSamples) { return sungVoice (6935.0, 1.6, numSamples); }

void switchOn (juce::AudioProcessorParameter& p)
{
    p.beginChangeGesture();
    p.setValueNotifyingHost (1.0f);
    p.endChangeGesture();
}

TEST (HostBypass, CrossfadesToTheDryInputInTenMilliseconds)
{
    auto instance = createInstance (rate, block);
    ASSERT_NE (instance, nullptr);
    auto* hostBypass = instance->getBypassParameter();
    ASSERT_NE (hostBypass, nullptr);

    const auto input = loudVoice (4 * 44032);
    const int bypassStart = 86 * block, resumeStart = 2 * 86 * block;

    const auto rendering = render (*instance, input, block, [&] (int start, juce::MidiBuffer&)
    {
        if (start == bypassStart)
            switchOn (*hostBypass);

        if (start == resumeStart)
        {
            hostBypass->beginChangeGesture();
            hostBypass->setValueNotifyingHost (0.0f);
            hostBypass->endChangeGesture();
        }
    });

    const auto& out = rendering.output;
    const auto differsFromDry = [&] (int from, int to)
    {
        int count = 0;
        for (int i = from; i < to; ++i)
            count += out[(size_t) i] != input[(size_t) i] ? 1 : 0;
        return count;
    };

    // Processed before the bypass (peaks soft-clipped).
    EXPECT_GT (differsFromDry (bypassStart - 4410, bypassStart), 100);
    // Fading during the first 10 ms, then exactly the dry input until the bypass ends.
    EXPECT_GT (differsFromDry (bypassStart, bypassStart + fadeSamples - 20), 20);
    EXPECT_EQ (differsFromDry (bypassStart + fadeSamples, resumeStart), 0);
    // Processed again after it, once the 10 ms fade back is over.
    EXPECT_GT (differsFromDry (resumeStart + fadeSamples, resumeStart + 10 * fadeSamples), 100);
}

// A host bypass gives the same audio and MIDI as the processor's own "bypass" parameter.
TEST (HostBypass, MatchesTheProcessorsBypassParameter)
{
    auto hostBypassed = createInstance (rate, block);
    auto ownBypassed = createInstance (rate, block);
    ASSERT_NE (hostBypassed, nullptr);
    ASSERT_NE (ownBypassed, nullptr);

    // Both are named "Bypass": the processor's is found first, the wrapper's comes after the ten.
    auto* own = findParameter (*ownBypassed, "Bypass");
    ASSERT_NE (own, nullptr);
    ASSERT_NE (own, ownBypassed->getBypassParameter());

    const auto input = loudVoice (2 * 44032);
    const int bypassStart = 86 * block;

    const auto a = render (*hostBypassed, input, block, [&] (int start, juce::MidiBuffer&)
    {
        if (start == bypassStart)
            switchOn (*hostBypassed->getBypassParameter());
    });
    const auto b = render (*ownBypassed, input, block, [&] (int start, juce::MidiBuffer&)
    {
        if (start == bypassStart)
            switchOn (*own);
    });

    ASSERT_EQ (a.output.size(), b.output.size());
    EXPECT_TRUE (a.output == b.output);
    ASSERT_EQ (a.midi.size(), b.midi.size());

    for (size_t i = 0; i < a.midi.size(); ++i)
    {
        EXPECT_EQ (a.midi[i].sample, b.midi[i].sample);
        EXPECT_TRUE (a.midi[i].message.getDescription() == b.midi[i].message.getDescription());
    }
}
} // namespace
} // namespace vst3test
