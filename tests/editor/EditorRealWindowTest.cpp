// The editor in a real top-level window on the X display: clicked with the X pointer and read
// back from the X server.

#include "ComponentTestSupport.h"
#include "EditorFixture.h"

#include <WindowPixels.h>

namespace editortest
{
namespace
{
using componenttest::isNear;

class EditorRealWindow : public EditorFixture
{
};

TEST_F(EditorRealWindow, GearOpensTheSheetAndAClickBesideItClosesIt)
{
    if (! windowtest::displayAvailable())
        GTEST_SKIP() << "no X display (scripts/test.sh provides one)";

    windowtest::ShownWindow window(*editor, "Quorvel Pexa");
    ASSERT_TRUE(window.isShown());
    auto pixels = window.grab();
    EXPECT_TRUE(isNear(pixels.getPixelAt(600, 45), juce::Colour(0xff181818)));
    EXPECT_GT(componenttest::brightestChannel(pixels, { 20, 16, 78, 21 }), 0xc0); // the wordmark

    window.click({ 905, 25 });
    ASSERT_TRUE(editor->settingsSheet->isVisible());
    EXPECT_TRUE(editor->gear.lit);
    windowtest::pumpMessages(100);
    pixels = window.grab();
    EXPECT_TRUE(isNear(pixels.getPixelAt(600, 45), juce::Colour(0xff181818).interpolatedWith(juce::Colours::black, 0.4f)));
    EXPECT_TRUE(isNear(pixels.getPixelAt(600, 405), juce::Colour(0xff1b1b1b))); // the panel

    window.click({ 60, 60 });
    EXPECT_FALSE(editor->settingsSheet->isVisible());
    EXPECT_FALSE(editor->gear.lit);
}
} // namespace
} // namespace editortest
