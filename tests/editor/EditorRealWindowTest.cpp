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
// The timer repaints the keys only when what they show has changed: notes changed behind the
// editor's back (a host restoring a state, say) must still reach the screen.
TEST_F(EditorRealWindow, NotesChangedOutsideTheEditorShowOnTheKeys)
{
    if (! windowtest::displayAvailable())
        GTEST_SKIP() << "no X display (scripts/test.sh provides one)";

    windowtest::ShownWindow window(*editor, "Quorvel Pexa");
    ASSERT_TRUE(window.isShown());
    // The white key D between the two black keys beside it: lit when allowed, dark when not.
    const auto& keys = editor->keyboard;
    const auto d = keys.keyBounds(2);
    const auto at = keys.getPosition() + juce::Point<int>((int) d.getCentreX(), (int) (d.getHeight() * 0.3f));
    const auto brightnessOfD = [&] { return window.grab().getPixelAt(at.x, at.y).getBrightness(); };
    const bool allowedBefore = (processor.currentNoteMask() & (1 << 2)) != 0;

    for (const bool allowed : { ! allowedBefore, allowedBefore })
    {
        processor.customNoteMask.store(allowed ? 0x0005 : 0x0001);
        windowtest::pumpMessages(200);
        if (allowed)
            EXPECT_GT(brightnessOfD(), 0.5f) << "D put back in";
        else
            EXPECT_LT(brightnessOfD(), 0.25f) << "D taken out";
    }
}
// The header's voice lamp is repainted only while the presence it shows moves: it must still
// light when a voice comes and go dark when it has gone.
TEST_F(EditorRealWindow, TheVoiceLampFollowsAVoiceInAndOut)
{
    if (! windowtest::displayAvailable())
        GTEST_SKIP() << "no X display (scripts/test.sh provides one)";

    windowtest::ShownWindow window(*editor, "Quorvel Pexa");
    ASSERT_TRUE(window.isShown());
    const auto lamp = [&] { return window.grab().getPixelAt(208, 25); };   // the lamp's inner dot
    windowtest::pumpMessages(200);
    EXPECT_TRUE(isNear(lamp(), juce::Colour(0xff3a3a3a))) << "dark before any voice";

    writeFrames(200, 5700.0f, 5700.0f, 5700.0f);
    windowtest::pumpMessages(800);
    EXPECT_TRUE(isNear(lamp(), juce::Colour(0xffef4b50), 6)) << "lit while a voice is heard";

    writeFrames(200, 0.0f, 0.0f, 0.0f);
    windowtest::pumpMessages(1500);
    EXPECT_TRUE(isNear(lamp(), juce::Colour(0xff3a3a3a), 6)) << "dark again once it has gone";
}
} // namespace
} // namespace editortest
