/*
 * Checks the built VST3 from a host's side: scan the bundle, create the one plug-in it describes,
 * prepare it at 44.1 kHz with 512-sample blocks and push a single stereo block of sine and MIDI
 * through it. The steps build on each other, so a failed scan or creation ends the test early.
 */
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <memory>

// Loads the bundle built in this tree through JUCE's own VST3 hosting, in-process.
TEST(PluginBundle, LoadsAndProcessesABlock)
{
    // The binary sits three levels down in the bundle, so three parent steps lead from the file to
    // the bundle root that the scanner takes.
    const auto bundle = juce::File(PEXA_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
    ASSERT_TRUE(bundle.isDirectory()) << bundle.getFullPathName();

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile(types, bundle.getFullPathName());
    ASSERT_EQ(types.size(), 1);
    EXPECT_EQ(types[0]->name, "Quorvel Pexa");
    EXPECT_EQ(types[0]->manufacturerName, "Quorvel");

    juce::String error;
    std::unique_ptr<juce::AudioPluginInstance> plugin =
        format.createInstanceFromDescription(*types[0], 44100.0, 512, error);
    ASSERT_NE(plugin, nullptr) << error;
    EXPECT_TRUE(plugin->acceptsMidi());
    EXPECT_TRUE(plugin->producesMidi());

    plugin->setPlayConfigDetails(2, 2, 44100.0, 512);
    plugin->prepareToPlay(44100.0, 512);
    juce::AudioBuffer<float> buffer(2, 512);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            buffer.setSample(c, i, 0.25f * std::sin(0.05f * (float) i));
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 0);
    plugin->processBlock(buffer, midi);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            ASSERT_TRUE(std::isfinite(buffer.getSample(c, i)));
    // Note 60 went in at sample 0. Other notes may come out, since the plug-in produces MIDI
    // itself.
    for (const auto event : midi)
        EXPECT_FALSE(event.getMessage().isNoteOn() && event.getMessage().getNoteNumber() == 60)
            << "an incoming event came out";
    plugin->releaseResources();
}
