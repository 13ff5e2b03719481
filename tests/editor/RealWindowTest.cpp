/*
 * Puts components into a real X window through windowtest::ShownWindow, then reads back the pixels
 * on screen or sends mouse input that has to travel through the window system. In each test the
 * component gets its size before the window takes it, and isShown() is asserted before anything is
 * grabbed or clicked. The window is declared after its component and so is destroyed before it.
 * Without a display the tests skip instead of failing.
 */
#include <MiniKnob.h>
#include <PexaLook.h>
#include <PexaProcessor.h>
#include <WindowPixels.h>
#include <settingsui/Switch.h>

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
        // Painted over the surface fill: at a width of 200 the accent covers x 100 to 199, the
        // same half that then takes the text.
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
    // Both points keep clear of the text, which is centred around (150, 30): one lies well inside
    // the left half, the other near the top right corner.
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
        // The position is relative to this component, so a test can compare it with the point it
        // clicked.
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

TEST(RealWindow, KnobIsDraggedAndRepaintedOnScreen)
{
    if (!windowtest::displayAvailable())
        GTEST_SKIP() << "no X display (scripts/test.sh provides one)";

    PexaProcessor processor;
    auto& humanize = *processor.apvts.getParameter("humanize");
    PexaLook look;
    MiniKnob knob(humanize, "Humanize", "how much held notes keep of their own movement",
                  [](float value) { return juce::String(juce::roundToInt(value)); });
    knob.setLookAndFeel(&look);
    knob.setSize(86, 60);
    windowtest::ShownWindow window(knob);
    ASSERT_TRUE(window.isShown());

    // 48 pixels up from the default 15 (inside the window): 30 more, 45.
    window.drag({ 43, 54 }, { 43, 6 });
    EXPECT_FLOAT_EQ(humanize.convertFrom0to1(humanize.getValue()), 45.0f);

    // The value arc now runs from 15 to 45 on screen: accent at 30, the track at 90.
    const auto pixels = window.grab();
    // Positions 0 to 1 sweep 270 degrees clockwise, from -135 to 135 degrees off twelve o'clock,
    // on a circle of radius 17 around (43, 21). Taking off 0.5 turns a point into the index of the
    // pixel whose centre is nearest. For 0.3 the angle is about -0.94, which gives pixel (29, 11).
    const auto onArc = [&](float position) {
        const float angle = position * 4.71238f - 2.35619f;
        return pixels.getPixelAt(juce::roundToInt(43.0f + 17.0f * std::sin(angle) - 0.5f),
                                 juce::roundToInt(21.0f - 17.0f * std::cos(angle) - 0.5f));
    };
    const auto isNear = [](juce::Colour a, juce::Colour b) {
        return std::abs(a.getRed() - b.getRed()) < 40 && std::abs(a.getGreen() - b.getGreen()) < 40
               && std::abs(a.getBlue() - b.getBlue()) < 40;
    };
    EXPECT_TRUE(isNear(onArc(0.3f), palette::accent) || isNear(onArc(0.3f), palette::textBright))
        << onArc(0.3f).toDisplayString(true);
    EXPECT_TRUE(isNear(onArc(0.9f), palette::line)) << onArc(0.9f).toDisplayString(true);
    // Detaches the knob from the look, a local of this test, before the two are destroyed.
    knob.setLookAndFeel(nullptr);
}

TEST(RealWindow, SwitchFlipsOnARealClick)
{
    if (!windowtest::displayAvailable())
        GTEST_SKIP() << "no X display (scripts/test.sh provides one)";

    settingsui::Switch widget;
    widget.setSize(80, 30);
    std::vector<bool> reported;
    widget.onChange = [&](bool on) { reported.push_back(on); };
    windowtest::ShownWindow window(widget);
    ASSERT_TRUE(window.isShown());

    window.click({ 20, 15 });
    EXPECT_TRUE(widget.on);
    window.click({ 70, 15 });  // inside the component, right of the box: still a click inside
    EXPECT_EQ(reported, (std::vector<bool> { true, false }));
}
} // namespace
