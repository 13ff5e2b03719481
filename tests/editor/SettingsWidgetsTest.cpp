#include <ComponentImage.h>
#include <PexaLook.h>
#include <SyntheticMouse.h>
#include <settingsui/Chip.h>
#include <settingsui/Gear.h>
#include <settingsui/Readout.h>
#include <settingsui/SettingsColours.h>
#include <settingsui/Switch.h>

#include <gtest/gtest.h>

namespace
{
using imagetest::near;

TEST(SettingsSwitch, BoxStaysFiftyFourByTwentyAtTheLeftVerticallyCentred)
{
    settingsui::Switch widget;
    widget.setSize(90, 40);  // top = 10
    const auto image = imagetest::paintComponent(widget);
    EXPECT_TRUE(near(image.getPixelAt(30, 20), settingsui::boxFill, 1));
    EXPECT_TRUE(near(image.getPixelAt(30, 10), settingsui::boxLine, 1));
    EXPECT_TRUE(near(image.getPixelAt(30, 29), settingsui::boxLine, 1));
    EXPECT_TRUE(near(image.getPixelAt(30, 11), juce::Colours::black.overlaidWith(settingsui::boxFill)
                                                   .overlaidWith(juce::Colours::black.withAlpha((juce::uint8) 0x59)),
                     1));
    EXPECT_TRUE(near(image.getPixelAt(53, 20), settingsui::boxLine, 1));
    EXPECT_TRUE(near(image.getPixelAt(60, 20), juce::Colours::black, 0));
    EXPECT_TRUE(near(image.getPixelAt(30, 5), juce::Colours::black, 0));
}

TEST(SettingsSwitch, KnobAndTextShowTheState)
{
    settingsui::Switch widget;
    widget.setSize(54, 20);
    auto image = imagetest::paintComponent(widget);
    EXPECT_TRUE(near(image.getPixelAt(10, 10), juce::Colour(0xff3a3a3a), 4));
    // The 10-pixel mono text is thin: compare the brightest text pixels of the two states.
    const auto offText = imagetest::brightest(image, { 20, 3, 32, 14 });
    EXPECT_LE(offText.getRed(), 0x8a);
    EXPECT_GE(offText.getRed(), 0x50);

    widget.on = true;
    image = imagetest::paintComponent(widget);
    EXPECT_TRUE(near(image.getPixelAt(10, 10), palette::accent, 4));
    EXPECT_TRUE(near(image.getPixelAt(5, 10), settingsui::boxFill.overlaidWith(palette::accent.withAlpha((juce::uint8) 0x40)), 6));
    const auto onText = imagetest::brightest(image, { 20, 3, 32, 14 });
    EXPECT_GT(onText.getRed(), offText.getRed() + 0x30);
}

TEST(SettingsSwitch, ClickReleasedInsideFlipsAndReports)
{
    settingsui::Switch widget;
    widget.setSize(54, 22);
    std::vector<bool> reported;
    widget.onChange = [&](bool on) { reported.push_back(on); };
    mousetest::SyntheticMouse mouse(widget);

    mouse.press({ 20.0f, 10.0f });
    mouse.release({ 60.0f, 10.0f });  // released outside
    EXPECT_FALSE(widget.on);
    EXPECT_TRUE(reported.empty());

    mouse.click({ 20.0f, 10.0f });
    mouse.click({ 53.5f, 21.5f });  // the last point inside
    EXPECT_FALSE(widget.on);
    EXPECT_EQ(reported, (std::vector<bool> { true, false }));

    mouse.click({ 54.0f, 10.0f });  // the right edge is outside
    EXPECT_EQ(reported.size(), 2u);

    widget.on = true;  // the owner setting the state reports nothing
    EXPECT_EQ(reported.size(), 2u);
}

TEST(SettingsChip, MenuFieldHasBoxTextAndTriangle)
{
    settingsui::Chip chip("48000 Hz", true);
    chip.setSize(110, 22);  // top = 1
    const auto image = imagetest::paintComponent(chip);
    EXPECT_TRUE(near(image.getPixelAt(4, 11), settingsui::boxFill, 1));
    EXPECT_TRUE(near(image.getPixelAt(98, 10), juce::Colour(0xffa4a4a4), 6));  // inside the triangle
    EXPECT_TRUE(near(image.getPixelAt(98, 15), settingsui::boxFill, 4));        // below its tip
    EXPECT_TRUE(near(imagetest::brightest(image, { 8, 1, 74, 20 }), juce::Colour(0xffeeeeee), 8));
}

TEST(SettingsChip, NarrowMenuFieldStillDrawsItsTriangle)
{
    settingsui::Chip chip("Built-in Audio", true);
    chip.setSize(24, 20);
    const auto image = imagetest::paintComponent(chip);
    EXPECT_TRUE(near(image.getPixelAt(12, 9), juce::Colour(0xffa4a4a4), 6));
    EXPECT_EQ(imagetest::countNear(image, image.getBounds(), juce::Colour(0xffeeeeee), 60), 0);  // no room for text
}

TEST(SettingsChip, PushButtonHasAGradientAndCentredText)
{
    settingsui::Chip chip(juce::String::fromUTF8("Open\xe2\x80\xa6"), false);
    chip.setSize(110, 20);
    const auto image = imagetest::paintComponent(chip);
    EXPECT_TRUE(near(image.getPixelAt(4, 2), juce::Colour(0xff2e2e2e), 3));
    EXPECT_TRUE(near(image.getPixelAt(4, 18), juce::Colour(0xff252525), 3));
    EXPECT_TRUE(near(image.getPixelAt(55, 0), juce::Colour(0xff444444), 1));
    EXPECT_GT(imagetest::countNear(image, { 35, 2, 40, 16 }, juce::Colour(0xffeeeeee), 40), 4);
    EXPECT_EQ(imagetest::countNear(image, { 2, 2, 25, 16 }, juce::Colour(0xffeeeeee), 60), 0);
}

TEST(SettingsChip, ClickReleasedInsideRunsOnClick)
{
    settingsui::Chip chip("None", true);
    chip.setSize(230, 22);
    int clicks = 0;
    mousetest::SyntheticMouse mouse(chip);
    mouse.click({ 10.0f, 10.0f });  // no function yet: nothing
    chip.onClick = [&] { ++clicks; };
    mouse.click({ 10.0f, 10.0f });
    mouse.press({ 10.0f, 10.0f });
    mouse.release({ 10.0f, -1.0f });
    EXPECT_EQ(clicks, 1);

    chip.setText("3 inputs");
    EXPECT_EQ(chip.text, "3 inputs");
}

TEST(SettingsReadout, TextIsRightAlignedInAPlainBox)
{
    settingsui::Readout readout;
    readout.setSize(110, 22);
    readout.setText("5.3 ms");
    const auto image = imagetest::paintComponent(readout);
    EXPECT_TRUE(near(image.getPixelAt(55, 1), settingsui::boxLine, 1));
    EXPECT_GT(imagetest::countNear(image, { 60, 1, 42, 20 }, juce::Colour(0xffeeeeee), 60), 4);
    EXPECT_EQ(imagetest::countNear(image, { 2, 1, 40, 20 }, juce::Colour(0xffeeeeee), 60), 0);
}

TEST(SettingsGear, BrightWhenLitWithAHoleInTheMiddle)
{
    settingsui::Gear gear;
    gear.setSize(30, 30);
    auto image = imagetest::paintComponent(gear);
    EXPECT_TRUE(near(image.getPixelAt(15, 10), juce::Colour(0xffa4a4a4), 4));  // on the ring (radius 5)
    EXPECT_TRUE(near(image.getPixelAt(15, 15), juce::Colours::black, 4));       // the hole
    EXPECT_TRUE(near(image.getPixelAt(16, 8), juce::Colour(0xffa4a4a4), 4));    // the first tooth, just after twelve
    EXPECT_TRUE(near(image.getPixelAt(18, 9), juce::Colours::black, 4));        // the gap after it
    EXPECT_TRUE(near(image.getPixelAt(15, 3), juce::Colours::black, 4));        // outside the teeth

    gear.lit = true;
    image = imagetest::paintComponent(gear);
    EXPECT_TRUE(near(image.getPixelAt(15, 10), juce::Colour(0xffeeeeee), 4));
}

TEST(SettingsGear, ClickReleasedOutsideDoesNothing)
{
    settingsui::Gear gear;
    gear.setSize(30, 30);
    int clicks = 0;
    gear.onClick = [&] { ++clicks; };
    mousetest::SyntheticMouse mouse(gear);
    mouse.click({ 15.0f, 15.0f });
    mouse.press({ 15.0f, 15.0f });
    mouse.release({ 31.0f, 15.0f });
    EXPECT_EQ(clicks, 1);
}
} // namespace
