/*
 * Pins down the processor's parameters as hosts and saved sessions see them: identity, order,
 * ranges, defaults, texts, and the mapping between normalised and real values. Values go in
 * normalised from 0 to 1, as a host sends them, and are read back in real units from the parameter
 * tree. A failure here usually means that existing sessions or automation would read differently,
 * not just that a label has changed.
 */
#include "PexaProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
juce::RangedAudioParameter& parameter(PexaProcessor& processor, const char* id)
{
    auto* p = processor.apvts.getParameter(id);
    EXPECT_NE(p, nullptr) << id;
    return *p;
}

// Gives the value in the parameter's own unit, such as 40 for 40 ms, not the normalised one.
float rawValue(PexaProcessor& processor, const char* id)
{
    return processor.apvts.getRawParameterValue(id)->load();
}
} // namespace

TEST(Parameters, LayoutOrderNamesRangesDefaultsAndVersionHints)
{
    struct Row
    {
        const char* id;
        const char* name;
        float start, end, step, defaultValue;
        const char* label;
        int versionHint;
    };
    // The rows stand in the processor's own order, because the loop compares by position. A
    // parameter put in the middle shifts all the later ones and fails them too. JUCE uses the
    // version hint to order Audio Unit parameters, so a changed hint can move them for hosts.
    const std::vector<Row> rows {
        { "key", "Key", 0, 11, 1, 0, "", 1 },
        { "scale", "Scale", 0, 2, 1, 0, "", 1 },
        { "speed", "Speed", 0, 400, 1, 40, "ms", 1 },
        { "humanize", "Humanize", 0, 100, 1, 15, "%", 1 },
        { "amount", "Correction", 0, 100, 1, 100, "%", 1 },
        { "voice", "Voice", 0, 2, 1, 1, "", 1 },
        { "transpose", "Transpose", -12, 12, 1, 0, "st", 1 },
        { "leeway", "Leeway", 0, 100, 1, 0, "%", 1 },
        { "formant", "Formant", -12, 12, 0.1f, 0, "st", 1 },
        { "bypass", "Bypass", 0, 1, 1, 0, "", 2 },
    };

    PexaProcessor processor;
    const auto& parameters = processor.getParameters();
    ASSERT_EQ(parameters.size(), (int) rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& row = rows[i];
        auto* p = dynamic_cast<juce::RangedAudioParameter*>(parameters[(int) i]);
        ASSERT_NE(p, nullptr);
        SCOPED_TRACE(row.id);
        EXPECT_EQ(p->getParameterID(), row.id);
        EXPECT_EQ(p->getName(100), row.name);
        EXPECT_EQ(p->getLabel(), row.label);
        EXPECT_EQ(p->getVersionHint(), row.versionHint);
        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ(range.start, row.start);
        EXPECT_FLOAT_EQ(range.end, row.end);
        EXPECT_FLOAT_EQ(range.interval, row.step);
        // The default is stored normalised and has to be converted first: 0.5 for transpose
        // becomes 0 semitones. The next check makes sure that a new processor really starts at
        // that value.
        EXPECT_FLOAT_EQ(range.convertFrom0to1(p->getDefaultValue()), row.defaultValue);
        EXPECT_FLOAT_EQ(rawValue(processor, row.id), row.defaultValue);
    }

    // The table cannot tell a choice or a switch from a number with whole steps, so the types are
    // checked separately.
    EXPECT_NE(dynamic_cast<juce::AudioParameterChoice*>(&parameter(processor, "key")), nullptr);
    EXPECT_NE(dynamic_cast<juce::AudioParameterChoice*>(&parameter(processor, "scale")), nullptr);
    EXPECT_NE(dynamic_cast<juce::AudioParameterChoice*>(&parameter(processor, "voice")), nullptr);
    EXPECT_NE(dynamic_cast<juce::AudioParameterBool*>(&parameter(processor, "bypass")), nullptr);
    EXPECT_NE(dynamic_cast<juce::AudioParameterFloat*>(&parameter(processor, "formant")), nullptr);
}

TEST(Parameters, ValueTexts)
{
    struct Row
    {
        const char* id;
        float value;
        const char* text;
    };
    // Semitones carry a plus sign above zero and none at zero, and show a decimal only when there
    // is one. Keys and other choices are given by their index and show a name.
    const std::vector<Row> rows {
        { "transpose", 0, "0 st" },   { "formant", 3, "+3 st" },     { "transpose", -12, "-12 st" },
        { "formant", 0.5f, "+0.5 st" }, { "formant", -0.1f, "-0.1 st" }, { "formant", 0.1f, "+0.1 st" },
        { "transpose", 12, "+12 st" }, { "humanize", 15, "15%" },     { "amount", 100, "100%" },
        { "leeway", 0, "0%" },        { "speed", 40, "40 ms" },      { "speed", 0, "0 ms" },
        { "key", 3, "Eb" },           { "key", 6, "F#" },            { "scale", 1, "Major" },
        { "voice", 2, "Low" },
    };

    PexaProcessor processor;
    for (const auto& row : rows)
    {
        auto& p = parameter(processor, row.id);
        // getText expects a normalised value, so the real one is converted first; 100 is the
        // longest text allowed.
        EXPECT_EQ(p.getText(p.convertTo0to1(row.value), 100), row.text) << row.id << " " << row.value;
    }
    // 0.04 rounds to zero at one decimal and must then lose its plus sign as well.
    EXPECT_EQ(semitoneText(0.04f, 10), "0 st");
    EXPECT_EQ(semitoneText(-3.0f, 10), "-3 st");
}

TEST(Parameters, SpeedIsSkewedAroundItsDefault)
{
    PexaProcessor processor;
    auto& speed = parameter(processor, "speed");
    // With 40 ms in the middle of a range up to 400, the curve is 400 * n^3.32, so halving the
    // normalised value divides the time by ten: 400, 40, 4. Short times thus get most of the
    // travel. The exact comparison works because results are held on whole milliseconds.
    const std::vector<std::pair<float, float>> normalisedToMs { { 0.0f, 0.0f }, { 0.25f, 4.0f }, { 0.5f, 40.0f },
                                                                { 1.0f, 400.0f } };
    for (const auto& [normalised, ms] : normalisedToMs)
    {
        speed.setValueNotifyingHost(normalised);
        EXPECT_EQ(rawValue(processor, "speed"), ms) << normalised;
    }
    // The reverse direction: (10 / 400)^0.301 is about 0.33 and (120 / 400)^0.301 about 0.70.
    EXPECT_NEAR(speed.convertTo0to1(10.0f), 0.33f, 0.01f);
    EXPECT_NEAR(speed.convertTo0to1(120.0f), 0.70f, 0.01f);
}

TEST(Parameters, ValuesAreHeldOnTheirSteps)
{
    PexaProcessor processor;
    auto& formant = parameter(processor, "formant");
    formant.setValueNotifyingHost(0.5f);
    EXPECT_EQ(rawValue(processor, "formant"), 0.0f);
    // 2.34 lies between two steps of 0.1 and goes to the nearer one, 2.3. That has no exact float
    // form, hence the small tolerance.
    formant.setValueNotifyingHost(formant.convertTo0to1(2.34f));
    EXPECT_NEAR(rawValue(processor, "formant"), 2.3f, 1e-5f);

    auto& humanize = parameter(processor, "humanize");
    // 0.123 of the range up to 100 is 12.3, which the step of 1 brings to 12.
    humanize.setValueNotifyingHost(0.123f);
    EXPECT_EQ(rawValue(processor, "humanize"), 12.0f);
}
