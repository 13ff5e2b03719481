#include <PexaLook.h>
#include <WindowPixels.h>

#include <gtest/gtest.h>

namespace
{
// Two halves in two palette colours, and a text in the embedded font.
class TwoToneComponent : public juce::Component
{
public:
    void paint(juce::Graphics& g) override
    {
        g.fillAll(palette::surface);
        g.setColour(palette::accent);
        g.fillRect(getLocalBounds().removeFromRight(getWidth() / 2));
        g.setColour(palette::ink);
        g.setFont(semiBoldFont(14.0f));
        g.drawText("Unmute", getLocalBounds().removeFromRight(getWidth() / 2), juce::Justification::centred);
    }
};

TEST(RealWindow, ShowsPaintedPixelsOnTheXServer)
{
    if (!windowtest::displayAvailable())
        GTEST_SKIP() << "no X display (scripts/test.sh provides one)";

    TwoToneComponent component;
    component.setSize(200, 60);
    windowtest::ShownWindow window(component);
    ASSERT_TRUE(window.isShown());

    const auto pixels = window.grab();
    ASSERT_EQ(pixels.getWidth(), 200);
    EXPECT_EQ(pixels.getPixelAt(20, 30), palette::surface);
    EXPECT_EQ(pixels.getPixelAt(195, 5), palette::accent);

    // The text left dark pixels in the accent half.
    int darkPixels = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 100; x < 200; ++x)
            darkPixels += pixels.getPixelAt(x, y).getBrightness() < 0.3f ? 1 : 0;
    EXPECT_GT(darkPixels, 20);
}

class ClickCounter : public juce::Component
{
public:
    void paint(juce::Graphics& g) override { g.fillAll(palette::deep); }
    void mouseUp(const juce::MouseEvent& event) override
    {
        ++clicks;
        lastClick = event.getPosition();
    }

    int clicks = 0;
    juce::Point<int> lastClick;
};

TEST(RealWindow, ClicksArriveAsJuceMouseEvents)
{
    if (!windowtest::displayAvailable())
        GTEST_SKIP() << "no X display (scripts/test.sh provides one)";

    ClickCounter component;
    component.setSize(120, 80);
    windowtest::ShownWindow window(component);
    ASSERT_TRUE(window.isShown());

    window.click({ 30, 40 });
    EXPECT_EQ(component.clicks, 1);
    EXPECT_EQ(component.lastClick, juce::Point<int>(30, 40));
}
} // namespace
