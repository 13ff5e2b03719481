#include "ComponentTestSupport.h"
#include "Keyboard.h"
#include "Palette.h"
#include "PexaProcessor.h"
#include "ProcessorSettings.h"
#include "TuneRing.h"
#include "WindowPixels.h"

#include <gtest/gtest.h>

// The keyboard and the speed ring in real windows on the X display, driven by the X pointer.
namespace
{
using componenttest::isNear;

TEST(KeyboardWindow, AClickOnAKeyPutsItsPitchClassIntoThePickedNotes)
{
    if (! windowtest::displayAvailable())
        GTEST_SKIP() << "no X display (scripts/test.sh provides one)";

    PexaProcessor processor;
    setKeyAndScale(processor, 2, 1);   // D major: C is not allowed
    Keyboard keyboard(processor);
    keyboard.setSize(260, 70);
    windowtest::ShownWindow window(keyboard);
    ASSERT_TRUE(window.isShown());

    const juce::Point<int> onC { 18, 20 }, onE { 92, 20 };
    auto pixels = window.grab();
    EXPECT_TRUE(isNear(pixels.getPixelAt(onE.x, onE.y), palette::accent, 2));
    const auto unlit = pixels.getPixelAt(onC.x, onC.y);   // the pointer may already be over it
    EXPECT_TRUE(isNear(unlit, palette::surface, 2) || isNear(unlit, palette::surface.brighter(0.12f), 2))
        << unlit.toDisplayString(true);

    window.click(onC);
    EXPECT_EQ(processor.customNoteMask.load() & 1, 1);
    pixels = window.grab();   // lit now, and brightened: the pointer is still over it
    EXPECT_TRUE(isNear(pixels.getPixelAt(onC.x, onC.y), palette::accent.brighter(0.08f), 2))
        << pixels.getPixelAt(onC.x, onC.y).toDisplayString(true);
}

struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged(int, float) override {}
    void parameterGestureChanged(int, bool starting) override { starting ? ++begins : ++ends; }
    int begins = 0, ends = 0;
};

TEST(TuneRingWindow, ADragMovesTheSpeedInOneGestureAndADoubleClickRestoresIt)
{
    if (! windowtest::displayAvailable())
        GTEST_SKIP() << "no X display (scripts/test.sh provides one)";

    PexaProcessor processor;
    auto& speed = *processor.apvts.getParameter("speed");
    setParameterValue(processor, "speed", 0.0f);
    TuneRing ring(speed);
    ring.setSize(280, 252);
    windowtest::ShownWindow window(ring);
    ASSERT_TRUE(window.isShown());

    GestureCounter gestures;
    speed.addListener(&gestures);

    // Inside the ring a drag moves vertically: 110 px up is half the range, 40 ms.
    window.drag({ 140, 170 }, { 140, 60 });
    EXPECT_FLOAT_EQ(speed.convertFrom0to1(speed.getValue()), 40.0f);
    EXPECT_EQ(gestures.begins, 1);
    EXPECT_EQ(gestures.ends, 1);

    setParameterValue(processor, "speed", 250.0f);
    window.doubleClick({ 140, 130 });
    EXPECT_FLOAT_EQ(speed.convertFrom0to1(speed.getValue()), 40.0f);

    // The handle shows the value at the top of the ring.
    const auto pixels = window.grab();
    EXPECT_TRUE(isNear(pixels.getPixelAt(140, 26), palette::textBright, 4)) << pixels.getPixelAt(140, 26).toDisplayString(true);
    speed.removeListener(&gestures);
}
} // namespace
