/*
 * Checks the banner's look and its click behaviour without a window. The fixture gives each test a
 * fresh 520 by 44 banner and a click counter; painted pixels are compared with palette colours,
 * and mouse events go straight to the component's handlers.
 */
#include <Banner.h>
#include "ComponentTestSupport.h"
#include <PexaLook.h>

#include <gtest/gtest.h>

namespace
{
struct BannerFixture : public ::testing::Test
{
    Banner banner;
    int clicks = 0;

    BannerFixture()
    {
        banner.message = "Mic muted: the speakers would feed it back. Use headphones";
        banner.buttonText = "Unmute";
        banner.onClick = [this] { ++clicks; };
        banner.setSize(520, 44);
    }
};

TEST_F(BannerFixture, PaintsARoundedAccentStripWithDarkTextAndAnUnderline)
{
    const auto image = componenttest::paintOver(banner, juce::Colours::black);
    // The expected colour is the accent at alpha 247 of 255, blended over the black that paintOver
    // fills in.
    const auto strip = juce::Colours::black.overlaidWith(palette::accent.withAlpha(static_cast<juce::uint8>(0xf7)));
    EXPECT_TRUE(componenttest::isNear(image.getPixelAt(12, 22), strip, 2));
    EXPECT_TRUE(componenttest::isNear(image.getPixelAt(510, 22), strip, 2));
    // Fully rounded ends: the corners stay clear.
    EXPECT_TRUE(componenttest::isNear(image.getPixelAt(1, 1), juce::Colours::black, 8));
    // The mirror of (1, 1) in a 520 by 44 image: 519 - 1 and 43 - 1.
    EXPECT_TRUE(componenttest::isNear(image.getPixelAt(518, 42), juce::Colours::black, 8));

    // Ink text on both sides; the underline under the button text, which ends 24 from the right.
    EXPECT_GT(componenttest::countNear(image, { 24, 10, 300, 24 }, palette::ink, 12), 30);
    // Measured with the font rather than fixed, so the expected position follows the installed
    // typeface's width.
    const int buttonWidth = static_cast<int>(std::ceil(semiBoldFont(14.0f).getStringWidthFloat("Unmute")));
    const int underlineLeft = 520 - 24 - buttonWidth;
    // One row at y 31, inset a pixel at each end to avoid blended edges. Requiring every pixel to
    // match proves the line unbroken.
    EXPECT_EQ(componenttest::countNear(image, { underlineLeft + 1, 22 + 9, buttonWidth - 2, 1 }, palette::ink, 4),
              buttonWidth - 2);
    EXPECT_TRUE(componenttest::isNear(image.getPixelAt(underlineLeft - 3, 31), strip, 2));
}

TEST_F(BannerFixture, NarrowBannerKeepsTheButtonTextWhole)
{
    banner.setSize(200, 44);
    const auto image = componenttest::paintOver(banner, juce::Colours::black);
    const int buttonWidth = static_cast<int>(std::ceil(semiBoldFont(14.0f).getStringWidthFloat("Unmute")));
    // The right margin stays 24 at width 200, so a full-length underline here means the button
    // text was not squeezed.
    const int underlineLeft = 200 - 24 - buttonWidth;
    EXPECT_EQ(componenttest::countNear(image, { underlineLeft + 1, 31, buttonWidth - 2, 1 }, palette::ink, 4),
              buttonWidth - 2);
}

TEST_F(BannerFixture, AClickAnywhereRunsTheActionButADragDoesNot)
{
    componenttest::click(banner, { 60.0f, 22.0f });  // on the message
    EXPECT_EQ(clicks, 1);
    componenttest::click(banner, { 480.0f, 22.0f });  // on the button text
    EXPECT_EQ(clicks, 2);

    componenttest::press(banner, { 100.0f, 22.0f });
    componenttest::drag(banner, { 100.0f, 22.0f }, { 140.0f, 25.0f });
    // Released 40 pixels from the press, so the event reports a drag and the count must stay at 2.
    componenttest::release(banner, { 140.0f, 25.0f }, { 100.0f, 22.0f });
    EXPECT_EQ(clicks, 2);

    banner.onClick = nullptr;
    componenttest::click(banner, { 60.0f, 22.0f });  // no action set: nothing happens
    EXPECT_EQ(clicks, 2);
}
} // namespace
