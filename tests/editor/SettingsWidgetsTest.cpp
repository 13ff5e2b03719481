/*
 * Checks how the settings widgets paint and answer the mouse, each on its own without an editor or
 * a processor. The painting tests render a widget over plain black and compare single pixels, or
 * the brightest or matching pixels of a region, within a tolerance that absorbs antialiasing. A
 * painted image is a snapshot, so a test that changes the state paints again. The mouse tests send
 * presses and releases in the widget's own coordinates: a click counts when it is released inside,
 * and the right and bottom edges are already outside.
 */
#include "ComponentTestSupport.h"
#include <PexaLook.h>
#include <settingsui/Chip.h>
#include <settingsui/Gear.h>
#include <settingsui/Readout.h>
#include <settingsui/SettingsColours.h>
#include <settingsui/Switch.h>

#include <gtest/gtest.h>

namespace
{
using componenttest::isNear;

// The box does not grow with the widget. In a height of 40 it starts at (40 - 20) / 2 = 10, so its
// border lies on rows 10 and 29, and its last column is 53.
TEST(SettingsSwitch, BoxStaysFiftyFourByTwentyAtTheLeftVerticallyCentred)
{
    settingsui::Switch widget;
    widget.setSize(90, 40);  // top = 10
    const auto image = componenttest::paintOver(widget, juce::Colours::black);
    EXPECT_TRUE(isNear(image.getPixelAt(30, 20), settingsui::boxFill, 1));
    EXPECT_TRUE(isNear(image.getPixelAt(30, 10), settingsui::boxLine, 1));
    EXPECT_TRUE(isNear(image.getPixelAt(30, 29), settingsui::boxLine, 1));
    // The row just under the top border is darker than the fill: black at alpha 0x59, about 35 %,
    // lies over it.
    EXPECT_TRUE(isNear(image.getPixelAt(30, 11), juce::Colours::black.overlaidWith(settingsui::boxFill)
                                                   .overlaidWith(juce::Colours::black.withAlpha((juce::uint8) 0x59)),
                     1));
    EXPECT_TRUE(isNear(image.getPixelAt(53, 20), settingsui::boxLine, 1));
    // Beside and above the box the background must come through untouched, hence the tolerance of
    // 0.
    EXPECT_TRUE(isNear(image.getPixelAt(60, 20), juce::Colours::black, 0));
    EXPECT_TRUE(isNear(image.getPixelAt(30, 5), juce::Colours::black, 0));
}

TEST(SettingsSwitch, KnobAndTextShowTheState)
{
    settingsui::Switch widget;
    widget.setSize(54, 20);
    auto image = componenttest::paintOver(widget, juce::Colours::black);
    // The same point is on the knob in both states; its colour changes, not its place.
    EXPECT_TRUE(isNear(image.getPixelAt(10, 10), juce::Colour(0xff3a3a3a), 4));
    // The 10-pixel mono text is thin: compare the brightest text pixels of the two states.
    const auto offText = componenttest::brightestColour(image, { 20, 3, 32, 14 });
    // The upper limit says the off text is dim, the lower one that there is a text at all.
    EXPECT_LE(offText.getRed(), 0x8a);
    EXPECT_GE(offText.getRed(), 0x50);

    widget.on = true;
    image = componenttest::paintOver(widget, juce::Colours::black);
    EXPECT_TRUE(isNear(image.getPixelAt(10, 10), palette::accent, 4));
    // Next to the knob the accent is laid over the fill at alpha 0x40, about a quarter.
    EXPECT_TRUE(isNear(image.getPixelAt(5, 10), settingsui::boxFill.overlaidWith(palette::accent.withAlpha((juce::uint8) 0x40)), 6));
    const auto onText = componenttest::brightestColour(image, { 20, 3, 32, 14 });
    EXPECT_GT(onText.getRed(), offText.getRed() + 0x30);
}

TEST(SettingsSwitch, ClickReleasedInsideFlipsAndReports)
{
    settingsui::Switch widget;
    widget.setSize(54, 22);
    std::vector<bool> reported;
    widget.onChange = [&](bool on) { reported.push_back(on); };
    componenttest::press(widget, { 20.0f, 10.0f });
    // The first point is the release, the second where the press began. At x = 60 the release is
    // beyond the width of 54, so nothing flips and nothing is reported.
    componenttest::release(widget, { 60.0f, 10.0f }, { 20.0f, 10.0f });  // released outside
    EXPECT_FALSE(widget.on);
    EXPECT_TRUE(reported.empty());

    componenttest::click(widget, { 20.0f, 10.0f });
    componenttest::click(widget, { 53.5f, 21.5f });  // the last point inside
    EXPECT_FALSE(widget.on);
    EXPECT_EQ(reported, (std::vector<bool> { true, false }));

    // The widget covers x from 0 up to but not including 54, so 53.5 above still counted and 54
    // does not.
    componenttest::click(widget, { 54.0f, 10.0f });  // the right edge is outside
    EXPECT_EQ(reported.size(), 2u);

    // The owner sets the state without a report; the next click turns it from there.
    widget.on = true;
    // The state is a plain field, so whoever sets it also asks for the repaint; neither step calls
    // onChange.
    widget.repaint();
    EXPECT_EQ(reported.size(), 2u);
    componenttest::click(widget, { 20.0f, 10.0f });
    EXPECT_FALSE(widget.on);
    EXPECT_EQ(reported, (std::vector<bool> { true, false, false }));
}

TEST(SettingsChip, MenuFieldHasBoxTextAndTriangle)
{
    // The second argument chooses the form: true for a menu field with a triangle, false for a
    // push button.
    settingsui::Chip chip("48000 Hz", true);
    chip.setSize(110, 22);  // top = 1
    const auto image = componenttest::paintOver(chip, juce::Colours::black);
    EXPECT_TRUE(isNear(image.getPixelAt(4, 11), settingsui::boxFill, 1));
    EXPECT_TRUE(isNear(image.getPixelAt(98, 10), juce::Colour(0xffa4a4a4), 6));  // inside the triangle
    // The triangle points down: five rows below the point inside it, the plain box shows again.
    EXPECT_TRUE(isNear(image.getPixelAt(98, 15), settingsui::boxFill, 4));        // below its tip
    EXPECT_TRUE(isNear(componenttest::brightestColour(image, { 8, 1, 74, 20 }), juce::Colour(0xffeeeeee), 8));
}

TEST(SettingsChip, NarrowMenuFieldStillDrawsItsTriangle)
{
    settingsui::Chip chip("Built-in Audio", true);
    chip.setSize(24, 20);
    const auto image = componenttest::paintOver(chip, juce::Colours::black);
    // The triangle keeps its distance from the right edge: 110 - 98 = 12 in the wide chip, 24 - 12
    // = 12 here.
    EXPECT_TRUE(isNear(image.getPixelAt(12, 9), juce::Colour(0xffa4a4a4), 6));
    // The triangle's 0xa4 is 74 below the text's 0xee, outside the tolerance of 60, so it is not
    // taken for text.
    EXPECT_EQ(componenttest::countNear(image, image.getBounds(), juce::Colour(0xffeeeeee), 60), 0);  // no room for text
}

TEST(SettingsChip, PushButtonHasAGradientAndCentredText)
{
    settingsui::Chip chip(juce::String::fromUTF8("Open\xe2\x80\xa6"), false);
    chip.setSize(110, 20);
    const auto image = componenttest::paintOver(chip, juce::Colours::black);
    // Top and bottom differ by 9 levels (0x2e against 0x25), so with a tolerance of 3 a flat fill
    // could not pass both checks.
    EXPECT_TRUE(isNear(image.getPixelAt(4, 2), juce::Colour(0xff2e2e2e), 3));
    EXPECT_TRUE(isNear(image.getPixelAt(4, 18), juce::Colour(0xff252525), 3));
    EXPECT_TRUE(isNear(image.getPixelAt(55, 0), juce::Colour(0xff444444), 1));
    // Text in the middle and none in the left part: together these tell centred text from
    // left-aligned.
    EXPECT_GT(componenttest::countNear(image, { 35, 2, 40, 16 }, juce::Colour(0xffeeeeee), 40), 4);
    EXPECT_EQ(componenttest::countNear(image, { 2, 2, 25, 16 }, juce::Colour(0xffeeeeee), 60), 0);
}

TEST(SettingsChip, ClickReleasedInsideRunsOnClick)
{
    settingsui::Chip chip("None", true);
    chip.setSize(230, 22);
    int clicks = 0;
    // Calling an empty std::function throws, so the chip has to check for one before it reports
    // the click.
    componenttest::click(chip, { 10.0f, 10.0f });  // no function yet: nothing
    chip.onClick = [&] { ++clicks; };
    componenttest::click(chip, { 10.0f, 10.0f });
    componenttest::press(chip, { 10.0f, 10.0f });
    componenttest::release(chip, { 10.0f, -1.0f }, { 10.0f, 10.0f });
    EXPECT_EQ(clicks, 1);

    chip.setText("3 inputs");
    EXPECT_EQ(chip.text, "3 inputs");
}

// The sheet sets every chip and readout on each refresh: only a changed text repaints.
TEST(SettingsTextWidgets, RepaintOnlyWhenTheirTextChanges)
{
    // The chip takes its first text from the constructor and the readout through setText(), so
    // both enter the check with the same text.
    settingsui::Chip chip("48000 Hz", true);
    settingsui::Readout readout;
    readout.setText("48000 Hz");
    const auto check = [] (auto& widget)
    {
        // Sized before the counting starts, because a change of size repaints by itself.
        widget.setSize(110, 22);
        int repaints = 0;
        componenttest::countRepaints(widget, repaints);
        widget.setText("48000 Hz");
        EXPECT_EQ(repaints, 0);
        widget.setText("44100 Hz");
        EXPECT_EQ(repaints, 1);
        EXPECT_EQ(widget.text, "44100 Hz");
    };
    {
        SCOPED_TRACE("chip");
        check(chip);
    }
    {
        SCOPED_TRACE("readout");
        check(readout);
    }
}

TEST(SettingsReadout, TextIsRightAlignedInAPlainBox)
{
    settingsui::Readout readout;
    readout.setSize(110, 22);
    readout.setText("5.3 ms");
    const auto image = componenttest::paintOver(readout, juce::Colours::black);
    // The box is centred in the height of 22, so row 1 is its top border.
    EXPECT_TRUE(isNear(image.getPixelAt(55, 1), settingsui::boxLine, 1));
    EXPECT_GT(componenttest::countNear(image, { 60, 1, 42, 20 }, juce::Colour(0xffeeeeee), 60), 4);
    // No text in the left part, so text that is centred or left-aligned would fail here.
    EXPECT_EQ(componenttest::countNear(image, { 2, 1, 40, 20 }, juce::Colour(0xffeeeeee), 60), 0);
}

// The centre is (15, 15). The points on the tooth and in the gap lie at nearly the same distance
// from it, about 7, outside the ring's 5, so only the angle tells them apart.
TEST(SettingsGear, BrightWhenLitWithAHoleInTheMiddle)
{
    settingsui::Gear gear;
    gear.setSize(30, 30);
    auto image = componenttest::paintOver(gear, juce::Colours::black);
    EXPECT_TRUE(isNear(image.getPixelAt(15, 10), juce::Colour(0xffa4a4a4), 4));  // on the ring (radius 5)
    EXPECT_TRUE(isNear(image.getPixelAt(15, 15), juce::Colours::black, 4));       // the hole
    EXPECT_TRUE(isNear(image.getPixelAt(16, 8), juce::Colour(0xffa4a4a4), 4));    // the first tooth, just after twelve
    EXPECT_TRUE(isNear(image.getPixelAt(18, 9), juce::Colours::black, 4));        // the gap after it
    EXPECT_TRUE(isNear(image.getPixelAt(15, 3), juce::Colours::black, 4));        // outside the teeth

    gear.lit = true;
    image = componenttest::paintOver(gear, juce::Colours::black);
    EXPECT_TRUE(isNear(image.getPixelAt(15, 10), juce::Colour(0xffeeeeee), 4));
}

TEST(SettingsGear, ClickReleasedOutsideDoesNothing)
{
    settingsui::Gear gear;
    gear.setSize(30, 30);
    int clicks = 0;
    gear.onClick = [&] { ++clicks; };
    componenttest::click(gear, { 15.0f, 15.0f });
    componenttest::press(gear, { 15.0f, 15.0f });
    // Released at x = 31, beyond the width of 30; the one click counted is the complete one before
    // it.
    componenttest::release(gear, { 31.0f, 15.0f }, { 15.0f, 15.0f });
    EXPECT_EQ(clicks, 1);
}
} // namespace
