#include "ComponentTestSupport.h"
#include "Palette.h"
#include "PexaProcessor.h"
#include "ProcessorSettings.h"
#include "TuneRing.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace componenttest;

// What the host sees of a parameter: gestures and values.
struct HostView : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged(int, float) override { ++valueChanges; }
    void parameterGestureChanged(int, bool starting) override { starting ? ++begins : ++ends; }
    int valueChanges = 0, begins = 0, ends = 0;
};

// The editor's ring: 280 x 252, centre (140, 130), ring radius 104, inner radius 66.
class TuneRingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ring.setSize(280, 252);
        speed.addListener(&host);
    }
    // host is declared last and so is destroyed first, while the processor's parameter would still
    // hold a pointer to it; it has to be unregistered before that.
    void TearDown() override { speed.removeListener(&host); }

    void setSpeed(float milliseconds)
    {
        setParameterValue(processor, "speed", milliseconds);
        // Cleared after the value is set, so that a notification from the setup is not counted.
        // Assigning over host keeps its address, so it stays registered.
        host = {};
    }
    float speedMs() const { return speed.convertFrom0to1(speed.getValue()); }

    static juce::Point<float> at(float angle, float radius)
    {
        // Angles run clockwise from straight up and y grows downwards, hence the minus: at(0, 104)
        // is (140, 26).
        return { 140.0f + std::sin(angle) * radius, 130.0f - std::cos(angle) * radius };
    }
    // Maps 0..1 onto a sweep of 270 degrees: 0 is -135 degrees at the lower left, 0.5 is straight
    // up, 1 is +135 degrees at the lower right. The other 90 degrees, at the bottom, are the gap.
    static float angleOf(float normalised) { return normalised * 4.71238f - 2.35619f; }

    juce::Image painted() { return paintOver(ring, juce::Colour(0xff181818)); }

    PexaProcessor processor;
    juce::RangedAudioParameter& speed = *processor.apvts.getParameter("speed");
    TuneRing ring { speed };
    HostView host;
};

TEST_F(TuneRingTest, CentsTextsCarryASignBeyondHalfACent)
{
    // Exactly half a cent still reads "0" with either sign; beyond it the text rounds to the
    // nearest cent, so 12.6 gives "+13". The minus is the character U+2212, written as UTF-8
    // bytes, not a hyphen.
    const struct { float cents; const char* text; } cases[] = {
        { 0.0f, "0" }, { 0.4f, "0" }, { 0.5f, "0" }, { -0.5f, "0" }, { 0.6f, "+1" }, { 12.6f, "+13" },
        { -3.2f, "\xe2\x88\x92" "3" }, { -0.6f, "\xe2\x88\x92" "1" }, { 80.0f, "+80" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(TuneRing::centsText(c.cents), juce::String(juce::CharPointer_UTF8(c.text))) << c.cents;
}

TEST_F(TuneRingTest, TheFeelWhoseRangeHoldsTheSpeedIsLit)
{
    // Each label's centre, on the circle of radius 119; Robot's 16 px lower.
    const char* names[] = { "Robot", "Tight", "Natural", "Gentle" };
    const float speeds[] = { 0.0f, 10.0f, 40.0f, 120.0f };
    const auto labelArea = [&](int feel)
    {
        auto centre = at(angleOf(speed.convertTo0to1(speeds[feel])), 119.0f);
        if (feel == 0)
            centre.y += 16.0f;
        // The middle of the text only: the value arc passes near the label boxes' inner corners.
        return juce::Rectangle<int>((int) centre.x - 10, (int) centre.y - 3, 20, 6);
    };

    // The cases sit on both sides of each border: 2 and 3 ms, 21 and 22 ms, 79 and 80 ms.
    const struct { float ms; int litFeel; } cases[] = {
        { 0, 0 }, { 2, 0 }, { 3, 1 }, { 21, 1 }, { 22, 2 }, { 40, 2 }, { 79, 2 }, { 80, 3 }, { 400, 3 },
    };
    for (const auto& c : cases)
    {
        setSpeed(c.ms);
        const auto image = painted();
        for (int feel = 0; feel < 4; ++feel)
        {
            // Accent text is much redder than the faint grey of the others.
            const bool lit = brightestRed(image, labelArea(feel)) > 0xa0;
            EXPECT_EQ(lit, feel == c.litFeel) << c.ms << " ms, " << names[feel];
        }
    }
}

TEST_F(TuneRingTest, ValueArcCoversTheSpeedFromTheRingsStart)
{
    // A negative normalised value skips the check of the parameter's own mapping. That mapping is
    // not linear: 40 ms of 400 is already 0.5.
    const struct { float ms; float normalised; } cases[] = { { 40.0f, 0.5f }, { 400.0f, 1.0f }, { 10.0f, -1.0f } };
    for (const auto& c : cases)
    {
        setSpeed(c.ms);
        const float value = speed.getValue();
        if (c.normalised >= 0.0f)
        {
            EXPECT_NEAR(value, c.normalised, 1e-4f);
        }
        const auto image = painted();
        for (float v = 0.05f; v < 0.96f; v += 0.1f)
        {
            // Skips 0.45 and 0.55 at 40 ms, and 0.95 at 400 ms, where the handle covers the track.
            if (std::abs(v - value) < 0.06f)
                continue;   // the handle
            const auto p = at(angleOf(v), 104.0f).toInt();
            const int brightest = brightestChannel(image, { p.x - 1, p.y - 1, 3, 3 });
            if (v < value)
                EXPECT_GE(brightest, 0xc8) << c.ms << " ms at " << v;   // the accent arc
            else
                EXPECT_LE(brightest, palette::line.getRed() + 2) << c.ms << " ms at " << v;   // the bare track
        }
    }

    // At 40 ms the handle sits straight above the centre.
    setSpeed(40.0f);
    EXPECT_TRUE(isNear(painted().getPixelAt(140, 26), palette::textBright, 4));
}

TEST_F(TuneRingTest, DeviationsShowOnlyWhileVoiced)
{
    ring.noteName = "A4";
    ring.sungCents = -20.0f;
    ring.outCents = 80.0f;   // beyond the scale: drawn at its end
    // -20 cents is expected at -0.4 rad, which is 0.02 rad per cent. At that rate 80 cents would
    // fall at 1.6 rad, but the scale ends at 1 rad.
    const auto tunedDot = at(1.0f, 72.0f).toInt();
    const auto sungDot = at(-0.4f, 72.0f).toInt();
    const juce::Rectangle<int> nameArea { 60, 96, 160, 52 };

    ring.voiced = false;
    auto image = painted();
    EXPECT_LE(brightestChannel(image, { tunedDot.x - 2, tunedDot.y - 2, 5, 5 }), 0x30);
    EXPECT_LE(brightestChannel(image, { sungDot.x - 2, sungDot.y - 2, 5, 5 }), 0x30);
    EXPECT_LE(brightestChannel(image, nameArea), 0x70);   // the note name drawn faint
    EXPECT_GE(brightestChannel(image, nameArea), 0x50);

    ring.voiced = true;
    image = painted();
    EXPECT_TRUE(isNear(image.getPixelAt(tunedDot.x, tunedDot.y), palette::textBright, 4));
    EXPECT_TRUE(isNear(image.getPixelAt(sungDot.x, sungDot.y), palette::textFaint, 8));
    EXPECT_GE(brightestChannel(image, nameArea), 0xf0);
}

TEST_F(TuneRingTest, PresenceGlowsInsideTheRing)
{
    // About 45 px from the centre, so within the inner radius of 66. A presence of 0.01 must leave
    // the background here exactly as it was.
    const juce::Point<int> inside { 120, 90 };
    ring.presence = 0.01f;
    const auto without = painted().getPixelAt(inside.x, inside.y);
    EXPECT_EQ(without, juce::Colour(0xff181818));
    ring.presence = 1.0f;
    const auto with = painted().getPixelAt(inside.x, inside.y);
    EXPECT_GT(with.getRed(), without.getRed());
}

TEST_F(TuneRingTest, APressInsideTheRingDragsVerticallyInOneGesture)
{
    setSpeed(0.0f);
    const juce::Point<float> inside { 140.0f, 150.0f };
    press(ring, inside);
    EXPECT_EQ(host.begins, 1);
    EXPECT_EQ(host.valueChanges, 0);   // the press alone changes nothing

    drag(ring, inside, inside.translated(0.0f, -55.0f));
    drag(ring, inside, inside.translated(0.0f, -110.0f));   // half the range: 40 ms
    EXPECT_FLOAT_EQ(speedMs(), 40.0f);
    // 220 px cover the whole range, so 400 px overshoot it and the value stops at its maximum.
    drag(ring, inside, inside.translated(0.0f, -400.0f));
    EXPECT_FLOAT_EQ(speedMs(), 400.0f);
    release(ring, inside, inside);
    EXPECT_EQ(host.begins, 1);
    EXPECT_EQ(host.ends, 1);
    EXPECT_GE(host.valueChanges, 3);

    // With shift held the same range takes 800 px.
    setSpeed(0.0f);
    press(ring, inside, juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
    drag(ring, inside, inside.translated(0.0f, -400.0f),
         juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
    // The release comes back at the press point, yet the dragged value must stay: 400 of 800 px is
    // half the range.
    release(ring, inside, inside);
    EXPECT_FLOAT_EQ(speedMs(), 40.0f);
    EXPECT_EQ(host.begins, 1);
    EXPECT_EQ(host.ends, 1);
}

TEST_F(TuneRingTest, APressOnTheRingFollowsTheAngleWithinReach)
{
    setSpeed(0.0f);
    // 0.818 away from the value: ignored, on the press and while dragging there.
    const auto far = at(angleOf(0.818f), 100.0f);
    press(ring, far);
    // Reach is measured from the parameter's value, which is still 0: 0.7 is too far, while 0.5
    // below is near enough.
    drag(ring, far, at(angleOf(0.7f), 100.0f));
    EXPECT_EQ(host.valueChanges, 0);
    EXPECT_FLOAT_EQ(speedMs(), 0.0f);

    // Within 0.6 of the value the drag takes over: straight up is the middle, 40 ms.
    drag(ring, far, at(angleOf(0.5f), 100.0f));
    EXPECT_FLOAT_EQ(speedMs(), 40.0f);
    release(ring, far, far);
    EXPECT_EQ(host.begins, 1);
    EXPECT_EQ(host.ends, 1);
}

TEST_F(TuneRingTest, ThePressCountsAsOnTheRingBeyondSeventyPixels)
{
    // The value is 0.5, so a press at 0.75 is well within reach and only the radius decides
    // between the two presses.
    setSpeed(40.0f);
    const auto justInside = at(angleOf(0.75f), 69.5f);
    press(ring, justInside);
    release(ring, justInside, justInside);
    EXPECT_FLOAT_EQ(speedMs(), 40.0f);

    const auto justOn = at(angleOf(0.75f), 70.5f);
    press(ring, justOn);
    release(ring, justOn, justOn);
    EXPECT_NEAR(speed.getValue(), 0.75f, 0.01f);
}

TEST_F(TuneRingTest, ThePressInTheGapTakesTheNearerEnd)
{
    const struct { float offsetX; float ms; } cases[] = { { 3.0f, 400.0f }, { -3.0f, 0.0f } };
    for (const auto& c : cases)
    {
        // From the middle both ends are 0.5 away, inside the reach of 0.6, so either can be taken.
        setSpeed(40.0f);
        const juce::Point<float> gap { 140.0f + c.offsetX, 130.0f + 100.0f };
        press(ring, gap);
        release(ring, gap, gap);
        EXPECT_FLOAT_EQ(speedMs(), c.ms) << c.offsetX;
    }
}

TEST_F(TuneRingTest, DoubleClickRestoresFortyMilliseconds)
{
    setSpeed(250.0f);
    const juce::Point<float> inside { 140.0f, 130.0f };
    doubleClick(ring, inside);
    EXPECT_FLOAT_EQ(speedMs(), 40.0f);
    EXPECT_EQ(host.begins, 3);   // two presses and the double-click's own gesture
    EXPECT_EQ(host.ends, 3);
    EXPECT_EQ(host.valueChanges, 1);

    host = {};
    // The value is already 40 ms, so there is nothing to change and no third gesture: only the two
    // presses count.
    doubleClick(ring, inside);
    EXPECT_EQ(host.valueChanges, 0);
    EXPECT_EQ(host.begins, 2);
}

TEST_F(TuneRingTest, WheelStepsTheValueInACompleteGesture)
{
    setSpeed(40.0f);
    wheel(ring, { 140.0f, 130.0f }, 0.5f);
    // Half a wheel unit moves the value by 0.04 of the range, from 0.5 to 0.54.
    EXPECT_NEAR(speed.getValue(), 0.54f, 0.005f);
    EXPECT_EQ(host.begins, 1);
    EXPECT_EQ(host.ends, 1);

    // Far more than the whole range, so the value has to stop at 0.
    wheel(ring, { 140.0f, 130.0f }, -100.0f);
    EXPECT_FLOAT_EQ(speedMs(), 0.0f);
}

TEST_F(TuneRingTest, FollowsChangesMadeElsewhere)
{
    setSpeed(400.0f);   // the handle moves to the ring's lower right end
    const auto end = at(2.35619f, 104.0f).toInt();
    EXPECT_TRUE(isNear(painted().getPixelAt(end.x, end.y), palette::textBright, 4));
    EXPECT_EQ(ring.getTooltip(),
              "Speed: turn the ring. Robot snaps at once; Gentle lets the voice move. Double-click for 40 ms (Natural)");
}
// While a note is held only its deviations move: the ring asks for a repaint of their part and
// the status text, a small part of it. Painted that way over the previous picture, the ring shows
// exactly what painting it whole shows, whatever changed: deviations, the note, the voicing, the
// presence.
TEST_F(TuneRingTest, RepaintingOnlyWhatChangedShowsTheWholeRing)
{
    juce::RectangleList<int> asked;
    ring.noteName = "A4";
    ring.voiced = true;
    ring.presence = 1.0f;
    auto screen = painted();
    ring.repaintChanges();
    recordRepaints(ring, asked);

    const struct { const char* what; float sung, out; const char* note; bool voiced; float presence; bool small; } steps[] = {
        { "deviations", 12.0f, -3.0f, "A4", true, 1.0f, true },
        { "deviations to the ends", -60.0f, 55.0f, "A4", true, 1.0f, true },
        { "deviations back", 0.2f, 0.0f, "A4", true, 1.0f, true },
        { "note", 0.2f, 0.0f, "C#5", true, 1.0f, true },
        { "presence", 0.2f, 0.0f, "C#5", true, 0.6f, false },
        { "unvoiced", 0.2f, 0.0f, "C#5", false, 0.6f, false },
    };
    for (const auto& step : steps)
    {
        ring.sungCents = step.sung;
        ring.outCents = step.out;
        ring.noteName = step.note;
        ring.voiced = step.voiced;
        ring.presence = step.presence;
        asked.clear();
        ring.repaintChanges();
        {
            // The ring is not opaque: what lies under it is painted first, as its parent does.
            juce::Graphics g(screen);
            g.reduceClipRegion(asked);
            g.fillAll(juce::Colour(0xff181818));
            ring.paintEntireComponent(g, true);
        }
        const auto whole = painted();
        int wrong = 0;
        for (int y = 0; y < whole.getHeight(); ++y)
            for (int x = 0; x < whole.getWidth(); ++x)
                wrong += screen.getPixelAt(x, y) != whole.getPixelAt(x, y) ? 1 : 0;
        EXPECT_EQ(wrong, 0) << step.what;

        int area = 0;
        for (const auto& r : asked)
            area += r.getWidth() * r.getHeight();
        if (step.small)
            EXPECT_LT(area, 280 * 252 / 4) << step.what;
        else
            EXPECT_TRUE(asked.containsRectangle(ring.getLocalBounds())) << step.what;
    }
}
} // namespace
