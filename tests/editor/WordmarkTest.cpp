/*
 * Checks the embedded wordmark SVG in two ways: that it loads with bounds inside its place in the
 * header, and that replacing white recolours it completely. Each test loads its own drawable, so
 * the recolouring in one cannot affect the other.
 */
#include "ComponentTestSupport.h"

#include <BinaryData.h>

#include <gtest/gtest.h>

namespace
{
std::unique_ptr<juce::Drawable> loadWordmark()
{
    return juce::Drawable::createFromImageData(BinaryData::quorvelwordmark_svg, BinaryData::quorvelwordmark_svgSize);
}

TEST(Wordmark, LoadsAsADrawableThatFitsItsPlaceInTheHeader)
{
    const auto wordmark = loadWordmark();
    ASSERT_NE(wordmark, nullptr);
    const auto bounds = wordmark->getDrawableBounds();
    EXPECT_GT(bounds.getWidth(), 60.0f);
    EXPECT_LE(bounds.getRight(), 78.0f);
    EXPECT_LE(bounds.getBottom(), 20.6f);
    EXPECT_GE(bounds.getX(), 0.0f);
    EXPECT_GE(bounds.getY(), 0.0f);
}

// The editor recolours the wordmark by replacing its white: every shape must be plain white.
TEST(Wordmark, IsDrawnInWhiteOnlySoThatItsColourCanBeReplaced)
{
    auto wordmark = loadWordmark();
    ASSERT_NE(wordmark, nullptr);

    const auto paint = [&](juce::Drawable& drawable) {
        // Twice the 78 x 20.6 header place, with the height of 41.2 rounded up to whole pixels.
        juce::Image image(juce::Image::ARGB, 156, 42, true);
        juce::Graphics g(image);
        g.fillAll(juce::Colours::black);
        drawable.drawWithin(g, { 0.0f, 0.0f, 156.0f, 41.2f }, juce::RectanglePlacement::centred, 1.0f);
        return image;
    };

    auto original = paint(*wordmark);
    // Tolerance 0 counts only fully covered pixels; smoothed edges blend with the black. The same
    // pixels must match the new colour exactly after the replacement.
    const int whitePixels = componenttest::countNear(original, original.getBounds(), juce::Colours::white, 0);
    EXPECT_GT(whitePixels, 300);

    EXPECT_TRUE(wordmark->replaceColour(juce::Colours::white, juce::Colour(0xffeeeeee)));
    auto recoloured = paint(*wordmark);
    EXPECT_EQ(componenttest::countNear(recoloured, recoloured.getBounds(), juce::Colours::white, 0), 0);
    EXPECT_EQ(componenttest::countNear(recoloured, recoloured.getBounds(), juce::Colour(0xffeeeeee), 0), whitePixels);
}
} // namespace
