/*
 * Checks the processor's factory programs from the outside: names and count, the preset table, the
 * values a program writes, the notices a host receives, and when a preset counts as changed. Each
 * test builds its own PexaProcessor, and raw() reads parameters back in their own units. Where
 * notices matter, a HostRecorder is attached after the setup and detached right after the calls
 * under test, so its log holds just what those calls caused.
 */
#include "PexaProcessor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Records what a host would be told, in order.
struct HostRecorder : juce::AudioProcessorListener
{
    // Parameter notices as "begin id", "value id" or "end id" in order of arrival. Program notices
    // are counted apart, so a test can compare the parameter sequence exactly.
    std::vector<std::string> log;
    int programChanges = 0;

    void audioProcessorParameterChanged(juce::AudioProcessor* processor, int index, float) override
    {
        log.push_back("value " + idOf(processor, index));
    }
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor* processor, int index) override
    {
        log.push_back("begin " + idOf(processor, index));
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor* processor, int index) override
    {
        log.push_back("end " + idOf(processor, index));
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override
    {
        // A program notice must carry exactly these two flags. Any other combination lands in the
        // log as "other change", which makes an exact comparison of the log fail.
        if (details.programChanged && details.nonParameterStateChanged && ! details.latencyChanged
            && ! details.parameterInfoChanged)
            ++programChanges;
        else
            log.push_back("other change");
    }

    static std::string idOf(juce::AudioProcessor* processor, int index)
    {
        // The listener reports a position in getParameters(). Turning it into an ID keeps the
        // expected logs independent of the parameters' order.
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(processor->getParameters()[index]);
        return parameter->getParameterID().toStdString();
    }
};

float raw(PexaProcessor& processor, const char* id)
{
    // This is the value in the parameter's own range, not the normalised 0 to 1 one, so a speed of
    // 20 reads as 20.
    return processor.apvts.getRawParameterValue(id)->load();
}
} // namespace

TEST(Programs, NamesAndCount)
{
    PexaProcessor processor;
    EXPECT_EQ(processor.getNumPrograms(), 11);
    EXPECT_EQ(processor.getCurrentProgram(), 0);
    EXPECT_EQ(processor.currentPresetName(), "Natural Lead");
    EXPECT_TRUE(processor.presetIsUnchanged());

    // With 11 programs the valid indices are 0 to 10; 11 and -1 lie just outside on either side
    // and must give an empty name.
    const std::vector<std::pair<int, const char*>> names {
        { 0, "Natural Lead" }, { 3, "Talk & Rap" }, { 5, "Robot Low Voice" }, { 10, "Bright" }, { 11, "" }, { -1, "" },
    };
    for (const auto& [index, name] : names)
        EXPECT_EQ(processor.getProgramName(index), name) << index;
}

TEST(Programs, TableRowsOfACategoryAreContiguousAndRowZeroIsTheDefaults)
{
    const auto& presets = PexaProcessor::factoryPresets();
    ASSERT_EQ(presets.size(), 11u);
    std::vector<std::string> categoriesSeen;
    // A category is added when it differs from the last one added. For rows Tuning, Effect, Tuning
    // the third row gets here again, and the inner loop finds Tuning already in the list.
    for (const auto& preset : presets)
        if (categoriesSeen.empty() || categoriesSeen.back() != preset.category)
        {
            for (const auto& seen : categoriesSeen)
                EXPECT_NE(seen, preset.category) << "category split: " << preset.category;
            categoriesSeen.push_back(preset.category);
        }
    EXPECT_EQ(categoriesSeen, (std::vector<std::string> { "Tuning", "Effect", "Voice", "Creative" }));

    // Nothing is set on this processor, so its values are the parameter defaults. They must equal
    // row 0 exactly, since a new instance reports program 0 as unchanged.
    PexaProcessor processor;
    for (size_t i = 0; i < presetParameterIds.size(); ++i)
        EXPECT_EQ(raw(processor, presetParameterIds[i]), presets[0].values[i]) << presetParameterIds[i];
}

// The host's program change and the editor's choice apply a program alike; only the editor's is
// announced, since the host knows of its own.
TEST(Programs, AProgramSetsItsSevenValuesOneGestureEachAndOnlyTheEditorsChoiceIsAnnounced)
{
    // Both ways run through the same body and differ in the number of program notices expected.
    // The lambdas capture nothing, so they convert to plain function pointers.
    const struct
    {
        const char* who;
        void (*select)(PexaProcessor&, int);
        int notices;
    } ways[] = {
        { "host", [](PexaProcessor& p, int index) { p.setCurrentProgram(index); }, 0 },
        { "editor", [](PexaProcessor& p, int index) { p.chooseProgram(index); }, 1 },
    };

    for (const auto& way : ways)
    {
        SCOPED_TRACE(way.who);
        PexaProcessor processor;
        // State that lies outside a program is set first, to show below that it survives. The user
        // preset's name is the exception: choosing a program must clear it.
        processor.setParameterWithGesture("key", 4);
        processor.setParameterWithGesture("scale", 2);
        processor.setParameterWithGesture("bypass", 1);
        processor.customNoteMask = 0x155;
        processor.currentUserPreset.name = "Verse";

        HostRecorder host;
        processor.addListener(&host);
        way.select(processor, 8);
        processor.removeListener(&host);

        const struct
        {
            const char* id;
            float value;
        } expected[] = { { "speed", 20 }, { "humanize", 0 }, { "amount", 100 }, { "leeway", 0 },
                         { "voice", 1 },  { "formant", 0 },  { "transpose", -12 } };
        // Seven parameters with three steps apiece give 21 entries. The whole list is compared, so
        // a missing, extra or reordered notice fails, as does a gesture left open across two
        // parameters.
        std::vector<std::string> expectedLog;
        for (const auto& row : expected)
        {
            EXPECT_EQ(raw(processor, row.id), row.value) << row.id;
            for (const char* step : { "begin ", "value ", "end " })
                expectedLog.push_back(step + std::string(row.id));
        }
        EXPECT_EQ(host.log, expectedLog);
        EXPECT_EQ(host.programChanges, way.notices);

        EXPECT_EQ(processor.getCurrentProgram(), 8);
        EXPECT_TRUE(processor.currentUserPreset.name.isEmpty());
        EXPECT_EQ(raw(processor, "key"), 4.0f);
        EXPECT_EQ(raw(processor, "scale"), 2.0f);
        EXPECT_EQ(raw(processor, "bypass"), 1.0f);
        EXPECT_EQ(processor.customNoteMask.load(), 0x155);
    }
}

TEST(Programs, OutOfRangeProgramsChangeAndAnnounceNothing)
{
    PexaProcessor processor;
    // Starting from program 4 rather than 0 makes a fall-back to the first program visible.
    processor.setCurrentProgram(4);
    HostRecorder host;
    processor.addListener(&host);
    for (const int index : { 11, -1, 1000 })
    {
        processor.setCurrentProgram(index);
        processor.chooseProgram(index);
    }
    processor.removeListener(&host);

    EXPECT_TRUE(host.log.empty());
    EXPECT_EQ(host.programChanges, 0);
    EXPECT_EQ(processor.getCurrentProgram(), 4);
    EXPECT_EQ(raw(processor, "speed"), 0.0f);
}

TEST(Programs, PresetIsUnchangedUntilAValueMovesMoreThanItsTolerance)
{
    PexaProcessor processor;
    for (int index = 0; index < processor.getNumPrograms(); ++index)
    {
        processor.setCurrentProgram(index);
        const auto& preset = PexaProcessor::factoryPresets()[(size_t) index];
        EXPECT_EQ(processor.currentPresetName(), preset.name);
        EXPECT_TRUE(processor.presetIsUnchanged()) << index;

        // Entry 0 of a preset's values is its speed. One unit away must count as a change, and
        // setting the exact value again must undo it, so the answer depends on the current values
        // and not on whether something was touched.
        processor.setParameterWithGesture("speed", preset.values[0] + 1.0f);
        EXPECT_FALSE(processor.presetIsUnchanged()) << index;
        processor.setParameterWithGesture("speed", preset.values[0]);
        EXPECT_TRUE(processor.presetIsUnchanged()) << index;

        // Key, scale and bypass are not part of a preset.
        processor.setParameterWithGesture("key", 5);
        // Key and bypass keep these settings in the following rounds, so later programs are
        // checked with both already moved.
        processor.setParameterWithGesture("bypass", 1);
        EXPECT_TRUE(processor.presetIsUnchanged()) << index;
    }

    processor.setCurrentProgram(9);
    processor.setParameterWithGesture("formant", -2.9f);   // "Deep" has -3: 0.1 away
    EXPECT_FALSE(processor.presetIsUnchanged());
}
