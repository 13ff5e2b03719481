/*
 * Tests the small parameter knob by painting it into an image and by sending it mouse and wheel
 * events directly. A real processor supplies the parameters, so ranges, steps and defaults are the
 * ones the program uses. Drawing is checked at computed points on the knob's arc. Editing is
 * checked through the parameter's value and through a recorder that logs gestures and values in
 * the order a host would receive them.
 */
#include "ComponentTestSupport.h"
#include <MiniKnob.h>
#include <PexaLook.h>
#include <PexaProcessor.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// What a host would record from one parameter: gesture starts and ends, and values set.
class HostRecorder : public juce::AudioProcessorParameter::Listener
{
public:
    // Listens from construction to destruction, so it must be made after any preparing setValue()
    // call, whose gesture would otherwise be logged, and must be gone before the processor is.
    explicit HostRecorder(juce::AudioProcessorParameter& p) : parameter(p) { parameter.addListener(this); }
    ~HostRecorder() override { parameter.removeListener(this); }

    void parameterValueChanged(int, float value) override { log.push_back(value); }
    void parameterGestureChanged(int, bool starting) override { log.push_back(starting ? begin : end); }

    // Logged values are normalised to 0..1, so these two markers can share the list with them
    // without being mistaken for a value.
    static constexpr float begin = -100.0f;
    static constexpr float end = -200.0f;
    std::vector<float> log;

private:
    juce::AudioProcessorParameter& parameter;
};

struct MiniKnobFixture : public ::testing::Test
{
    PexaProcessor processor;
    PexaLook look;
    // Starts outside humanize's range of 0 to 100, so a text function that was never called cannot
    // pass for a value of 0.
    float lastTextValue = -1.0f;

    // The id must be one the processor has: getParameter() returns null for an unknown id, and the
    // result is dereferenced at once.
    juce::RangedAudioParameter& parameter(const char* id) { return *processor.apvts.getParameter(id); }

    std::unique_ptr<MiniKnob> makeKnob(const char* id)
    {
        // The text function captures the fixture and records the value it is given, in the
        // parameter's own units, so the knob must not outlive the fixture. The title and
        // explanation are the same for every id.
        auto knob = std::make_unique<MiniKnob>(parameter(id), "Humanize", "how much held notes keep of their own movement",
                                               [this](float value) {
                                                   lastTextValue = value;
                                                   return juce::String(value, 1);
                                               });
        knob->setLookAndFeel(&look);
        knob->setSize(86, 60);
        return knob;
    }

    void setValue(const char* id, float value) { processor.setParameterWithGesture(id, value); }
    float value(const char* id) { return parameter(id).convertFrom0to1(parameter(id).getValue()); }

    // The pixel on the knob's arc at a normalised position.
    static juce::Point<int> arcPixel(float position)
    {
        // The arc spans 270 degrees, from -135 at position 0 to +135 at position 1, with 0 at the
        // top. Its centre is (43, 21) and its radius 17; taking off 0.5 turns a point into the
        // index of the pixel centred on it. Position 0.42 gives -0.377 rad, which is pixel (36,
        // 5).
        const float angle = position * 4.71238f - 2.35619f;
        return { juce::roundToInt(43.0f + 17.0f * std::sin(angle) - 0.5f),
                 juce::roundToInt(21.0f - 17.0f * std::cos(angle) - 0.5f) };
    }

    ~MiniKnobFixture() override = default;
};

TEST_F(MiniKnobFixture, TooltipJoinsTitleExplanationAndHowToUse)
{
    const auto knob = makeKnob("humanize");
    EXPECT_EQ(knob->getTooltip(),
              "Humanize: how much held notes keep of their own movement. Drag up or down; double-click for the default");
}

struct ArcCase
{
    const char* id;
    float value;
    std::vector<float> lit;    // positions on the arc drawn in the accent
    std::vector<float> unlit;  // positions showing only the track
};

TEST_F(MiniKnobFixture, ValueArcRunsFromTheDefaultToTheValue)
{
    // The positions are normalised values kept clear of the arc's ends. Humanize at 60 with its
    // default of 15 lights 0.15 to 0.60, so 0.25, 0.4 and 0.5 are lit while 0.05 and 0.75 are not.
    // Formant at -6 lights 0.25 to 0.5, running backwards from the default in the middle.
    const ArcCase cases[] = {
        { "humanize", 15.0f, {}, { 0.05f, 0.3f, 0.6f, 0.95f } },  // at the default: track only
        { "humanize", 60.0f, { 0.25f, 0.4f, 0.5f }, { 0.05f, 0.75f, 0.95f } },
        { "humanize", 0.0f, { 0.07f }, { 0.3f, 0.6f } },
        { "formant", 0.0f, {}, { 0.2f, 0.4f, 0.6f, 0.8f } },  // a default in the middle
        { "formant", -6.0f, { 0.32f, 0.42f }, { 0.15f, 0.6f, 0.8f } },
        { "formant", 6.0f, { 0.58f, 0.68f }, { 0.2f, 0.4f, 0.85f } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.id) + " at " + juce::String(c.value));
        setValue(c.id, c.value);
        const auto knob = makeKnob(c.id);
        const auto image = componenttest::paintOver(*knob, juce::Colours::black);
        for (const float position : c.lit)
            EXPECT_TRUE(componenttest::isNear(image.getPixelAt(arcPixel(position).x, arcPixel(position).y), palette::accent, 40))
                << position << " " << image.getPixelAt(arcPixel(position).x, arcPixel(position).y).toDisplayString(true);
        for (const float position : c.unlit)
            EXPECT_TRUE(componenttest::isNear(image.getPixelAt(arcPixel(position).x, arcPixel(position).y), palette::line, 24))
                << position << " " << image.getPixelAt(arcPixel(position).x, arcPixel(position).y).toDisplayString(true);
    }
}

TEST_F(MiniKnobFixture, ThumbAndValueTextFollowTheParameter)
{
    // One knob is kept for all three values, so the test fails if it only reads the parameter when
    // it is made.
    const auto knob = makeKnob("humanize");
    for (const float v : { 0.0f, 42.0f, 100.0f })
    {
        setValue("humanize", v);  // a change made elsewhere, as a host or a preset makes it
        const auto image = componenttest::paintOver(*knob, juce::Colours::black);
        EXPECT_FLOAT_EQ(lastTextValue, v);
        const auto thumb = arcPixel(v / 100.0f);
        EXPECT_TRUE(componenttest::isNear(image.getPixelAt(thumb.x, thumb.y), palette::textBright, 30)) << v;
    }
}

TEST_F(MiniKnobFixture, DragUpCoversTheRangeIn160PixelsInsideOneGesture)
{
    struct DragCase
    {
        const char* name;
        float start, pixelsUp;
        bool shift;
        float expected;
    };
    // Humanize covers 100 in 160 px, so 80 px gives 50. With shift, 160 / 600 of 100 is 26.67,
    // which lands on the whole step 27. Going 400 px up from 50 would reach 300 and is held at
    // 100.
    const DragCase cases[] = {
        { "full range", 0.0f, 160.0f, false, 100.0f },
        { "half", 0.0f, 80.0f, false, 50.0f },
        { "fine with shift", 0.0f, 160.0f, true, 27.0f },  // 160 / 600 of the range
        { "beyond the top", 50.0f, 400.0f, false, 100.0f },
        { "beyond the bottom", 50.0f, -400.0f, false, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        setValue("humanize", c.start);
        const auto knob = makeKnob("humanize");
        HostRecorder host(parameter("humanize"));
        const juce::ModifierKeys mods((c.shift ? juce::ModifierKeys::shiftModifier : 0)
                                      | juce::ModifierKeys::leftButtonModifier);
        const juce::Point<float> start(43.0f, 30.0f), end(43.0f, 30.0f - c.pixelsUp);

        componenttest::press(*knob, start, mods);
        // Four moves share one starting point. In the shift case each is worth 6.67, and adding
        // them to an already rounded value would end at 28, so the expected 27 also shows that
        // rounding does not build up during a drag.
        for (int step = 1; step <= 4; ++step)
            componenttest::drag(*knob, start, { 43.0f, 30.0f - c.pixelsUp * static_cast<float>(step) / 4.0f }, mods);
        componenttest::release(*knob, end, start);

        EXPECT_FLOAT_EQ(value("humanize"), c.expected);
        // An empty log has no front or back, so the test must stop here if nothing was recorded.
        ASSERT_GE(host.log.size(), 2u);
        EXPECT_EQ(host.log.front(), HostRecorder::begin);
        EXPECT_EQ(host.log.back(), HostRecorder::end);
        EXPECT_EQ(std::count(host.log.begin(), host.log.end(), HostRecorder::begin), 1);
        EXPECT_EQ(std::count(host.log.begin(), host.log.end(), HostRecorder::end), 1);
    }
}

TEST_F(MiniKnobFixture, DoubleClickRestoresTheDefaultAfterADrag)
{
    setValue("humanize", 15.0f);
    const auto knob = makeKnob("humanize");
    componenttest::press(*knob, { 43.0f, 30.0f });
    componenttest::drag(*knob, { 43.0f, 30.0f }, { 43.0f, -10.0f });
    componenttest::release(*knob, { 43.0f, -10.0f }, { 43.0f, 30.0f });
    // 40 px up is a quarter of the range, 25, on top of the starting 15. The value is now away
    // from the default, so the double click has something to restore.
    EXPECT_FLOAT_EQ(value("humanize"), 40.0f);

    // Made after the drag, so the log holds the double click alone.
    HostRecorder host(parameter("humanize"));
    componenttest::doubleClick(*knob, { 43.0f, 30.0f });
    EXPECT_FLOAT_EQ(value("humanize"), 15.0f);
    // The two press-release pairs change nothing; the default comes as one gesture of its own.
    const std::vector<float> expected { HostRecorder::begin, HostRecorder::end, HostRecorder::begin,
                                        HostRecorder::end, HostRecorder::begin, parameter("humanize").getDefaultValue(),
                                        HostRecorder::end };
    EXPECT_EQ(host.log, expected);
}

TEST_F(MiniKnobFixture, WheelStepsByEightHundredthsFromTheShownValue)
{
    setValue("humanize", 20.0f);
    const auto knob = makeKnob("humanize");
    HostRecorder host(parameter("humanize"));
    componenttest::wheel(*knob, { 43.0f, 30.0f }, 1.0f);
    // A wheel movement of 1.0 is 0.08 of the range, 8 here, so 20 becomes 28; the -0.5 that
    // follows takes off 4 and gives 24.
    EXPECT_FLOAT_EQ(value("humanize"), 28.0f);
    EXPECT_EQ(host.log.front(), HostRecorder::begin);
    EXPECT_EQ(host.log.back(), HostRecorder::end);
    componenttest::wheel(*knob, { 43.0f, 30.0f }, -0.5f);
    EXPECT_FLOAT_EQ(value("humanize"), 24.0f);

    // Formant has a step of 0.1 semitone in 24: a nudge of less than half a step changes nothing,
    // however often it comes, because each one starts from the value the knob shows.
    setValue("formant", 1.0f);
    const auto formantKnob = makeKnob("formant");
    HostRecorder formantHost(parameter("formant"));
    // Each nudge is 0.02 * 0.08 * 24 = 0.038 semitones, under the 0.05 needed to reach the next
    // step. Added up, five would make 0.19 and move the value.
    for (int i = 0; i < 5; ++i)
        componenttest::wheel(*formantKnob, { 43.0f, 30.0f }, 0.02f);
    EXPECT_FLOAT_EQ(value("formant"), 1.0f);
    // A nudge that changes nothing must not open a gesture either, or a host would record an empty
    // edit.
    EXPECT_TRUE(formantHost.log.empty());
}
} // namespace
