/*
 * Tests saving, listing and comparing user presets, each stored as an XML file in the presets
 * folder. A successful save also makes the preset current, and from then on presetIsUnchanged
 * measures the parameters against it and not against the factory program. Choosing a program ends
 * that. The tests share no files on purpose: each one starts with its own fixture.
 */
#include "PexaProcessor.h"

#include "TemporaryHome.h"

#include <gtest/gtest.h>

namespace
{
float raw(PexaProcessor& processor, const char* id)
{
    return processor.apvts.getRawParameterValue(id)->load();
}

void setParameter(PexaProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.apvts.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

class ProcessorUserPresets : public ::testing::Test
{
protected:
    // Declared before the processor, so it is set up first and torn down last; the processor lives
    // entirely within it.
    testsupport::TemporaryHome home;
    PexaProcessor processor;
};
} // namespace

TEST_F(ProcessorUserPresets, SavingTrimsTheNameWritesItsFileAndMakesItCurrent)
{
    struct Case
    {
        juce::String name;
        juce::String savedName;
        juce::String fileName;
    };
    const Case cases[] = {
        { "  Warm Lead \t", "Warm Lead", "Warm Lead.qppreset" },
        { "A/B?", "A/B?", "AB.qppreset" },
        { "???", "???", ".qppreset" },
    };

    EXPECT_TRUE(processor.listUserPresets().empty()); // no folder yet
    // Changes with each case, so values[0], the speed, proves that the save took the current sound
    // and not an earlier one.
    float speed = 10.0f;
    for (const auto& c : cases)
    {
        setParameter(processor, "speed", speed);
        ASSERT_TRUE(processor.saveUserPreset(c.name)) << c.name;

        const auto file = PexaProcessor::presetsFolder().getChildFile(c.fileName);
        EXPECT_TRUE(file.existsAsFile()) << c.fileName;
        EXPECT_EQ(juce::parseXML(file.loadFileAsString())->getStringAttribute("name"), c.savedName);
        EXPECT_EQ(processor.currentUserPreset.name, c.savedName);
        EXPECT_EQ(processor.currentUserPreset.values[0], speed);
        EXPECT_EQ(processor.currentPresetName(), c.savedName);
        EXPECT_TRUE(processor.presetIsUnchanged());
        speed += 10.0f;
    }

    juce::StringArray listed;
    for (const auto& preset : processor.listUserPresets())
        listed.add(preset.name);
    // Names come from inside the files, with their special characters, and the order is not the
    // order of saving.
    EXPECT_EQ(listed.joinIntoString("|"), "???|A/B?|Warm Lead");
}

TEST_F(ProcessorUserPresets, SavingANameOfOnlySpacesOrIntoABlockedFolderFails)
{
    // One good save first, so the failures below can be seen to add no file and to leave the
    // current preset alone.
    ASSERT_TRUE(processor.saveUserPreset("Kept"));

    EXPECT_FALSE(processor.saveUserPreset("   "));
    EXPECT_FALSE(processor.saveUserPreset(""));
    EXPECT_EQ(PexaProcessor::presetsFolder().getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);

    // The folder cannot be created.
    PexaProcessor::presetsFolder().deleteRecursively();
    // A plain file now occupies the folder's path, which makes creating the folder fail.
    ASSERT_TRUE(PexaProcessor::presetsFolder().replaceWithText("a file where the folder belongs"));
    EXPECT_FALSE(processor.saveUserPreset("Other"));
    EXPECT_EQ(processor.currentUserPreset.name, "Kept");
}

TEST_F(ProcessorUserPresets, AUserPresetInUseIsTheReferenceWhateverTheProgram)
{
    processor.setCurrentProgram(8); // "Octave Down"
    setParameter(processor, "speed", 120.0f);
    setParameter(processor, "formant", 2.5f);
    EXPECT_FALSE(processor.presetIsUnchanged());

    ASSERT_TRUE(processor.saveUserPreset("Mine"));
    EXPECT_EQ(processor.getCurrentProgram(), 8);
    EXPECT_EQ(processor.currentPresetName(), "Mine");
    EXPECT_TRUE(processor.presetIsUnchanged());

    setParameter(processor, "speed", 121.0f);
    EXPECT_FALSE(processor.presetIsUnchanged());
    setParameter(processor, "speed", 120.0f);
    EXPECT_TRUE(processor.presetIsUnchanged());
    setParameter(processor, "formant", 2.6f);
    EXPECT_FALSE(processor.presetIsUnchanged());
    // Moves the reference and not the parameter, because formant is stepped by 0.1 and cannot come
    // this close: 2.6 - 2.56 = 0.04.
    processor.currentUserPreset.values[5] = 2.56f; // within 0.05 counts as unchanged
    EXPECT_TRUE(processor.presetIsUnchanged());

    // A program change leaves the user preset.
    processor.setCurrentProgram(2);
    EXPECT_TRUE(processor.currentUserPreset.name.isEmpty());
    EXPECT_EQ(processor.currentPresetName(), "Gentle Ballad");
    EXPECT_TRUE(processor.presetIsUnchanged());
}

TEST_F(ProcessorUserPresets, ListingFillsMissingValuesWithTheCurrentOnes)
{
    // Differs from the default of 0, so the listed 35 must come from the processor's current
    // value.
    setParameter(processor, "leeway", 35.0f);
    const auto folder = PexaProcessor::presetsFolder();
    ASSERT_TRUE(folder.createDirectory().wasOk());
    // Has no name, so the file name without its extension stands in. The speed is present but not
    // a number and reads as 0; only absent values are filled from the processor.
    ASSERT_TRUE(folder.getChildFile("Solo.qppreset").replaceWithText("<QuorvelPexaPreset speed=\"fast\" amount=\"50\"/>"));

    const auto presets = processor.listUserPresets();
    ASSERT_EQ(presets.size(), 1u);
    EXPECT_EQ(presets[0].name, "Solo");
    // The order is speed, humanize, amount, leeway, voice, formant, transpose.
    const PresetValues expected { 0.0f, raw(processor, "humanize"), 50.0f, 35.0f, raw(processor, "voice"),
                                  raw(processor, "formant"), raw(processor, "transpose") };
    EXPECT_EQ(presets[0].values, expected);
}
