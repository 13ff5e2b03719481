// The editor in a real top-level window on the X display: clicked with the X pointer and read
// back from the X server.

#include "ComponentTestSupport.h"
#include "EditorFixture.h"
#include "Palette.h"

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
// The roll keeps its lanes and labels in an image that is drawn again only when what they show
// changes: once that image exists, a change of the allowed notes and of the view centre must
// still reach the screen, lanes and labels both.
TEST_F(EditorRealWindow, TheRollsLanesAndLabelsFollowTheAllowedNotesAndTheViewCentre)
{
    if (! windowtest::displayAvailable())
        GTEST_SKIP() << "no X display (scripts/test.sh provides one)";

    windowtest::ShownWindow window(*editor, "Quorvel Pexa");
    ASSERT_TRUE(window.isShown());
    auto& roll = editor->pitchRoll;
    const auto origin = roll.getPosition();
    const auto rowOf = [&](int note)
    { return origin.y + juce::roundToInt(26.0 + 284.0 - (note * 100.0 - roll.viewCentre) / 2000.0 * 568.0); };
    // A lane's centre at two places (a grid line may cross one of them) and a note's label.
    const auto laneLit = [&](const juce::Image& pixels, int note)
    {
        const auto red = juce::jmin(pixels.getPixelAt(origin.x + 250, rowOf(note)).getRed(),
                                    pixels.getPixelAt(origin.x + 330, rowOf(note)).getRed());
        return red > palette::deep.getRed() + 2;
    };
    const auto label = [&](const juce::Image& pixels, int note)
    { return componenttest::brightestChannel(pixels, { origin.x + 8, rowOf(note) - 8, 38, 16 }); };
    const auto show = [&] { windowtest::pumpMessages(300); return window.grab(); };

    processor.customNoteMask.store(1 << 4);   // E only
    auto pixels = show();
    ASSERT_TRUE(laneLit(pixels, 64));
    ASSERT_FALSE(laneLit(pixels, 62));
    ASSERT_GT(label(pixels, 64), label(pixels, 62) + 0x15);

    processor.customNoteMask.store(1 << 2);   // D only
    pixels = show();
    EXPECT_TRUE(laneLit(pixels, 62)) << "the new note's lane is lit";
    EXPECT_FALSE(laneLit(pixels, 64)) << "the old note's lane is dark";
    EXPECT_GT(label(pixels, 62), label(pixels, 64) + 0x15) << "and so are their labels";

    // A semitone up: D4's lane and label move down onto where C#4's were, which must now be dark.
    ASSERT_EQ(roll.viewCentre, 6000.0);
    roll.viewCentre = 6100.0;   // with no voice the editor leaves the centre where it is
    pixels = show();
    ASSERT_EQ(roll.viewCentre, 6100.0);
    EXPECT_TRUE(laneLit(pixels, 62));
    EXPECT_FALSE(laneLit(pixels, 61));
    EXPECT_FALSE(laneLit(pixels, 63));
    EXPECT_GT(label(pixels, 62), label(pixels, 61) + 0x15);
    EXPECT_GT(label(pixels, 62), label(pixels, 63) + 0x15);
}
} // namespace
} // namespace editortest
