#include "ComponentTestSupport.h"
#include "Palette.h"
#include "PexaProcessor.h"
#include "PitchRoll.h"
#include "ProcessorSettings.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace componenttest;

// The editor's pitch roll: 640 x 594, centre 6000 cents, 150 frames a second.
class PitchRollTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor.currentSampleRate.store(44100.0);
        processor.hopSize.store(294);
        roll.setSize(640, 594);
        setKeyAndScale(processor, 0, 1);   // C major
    }

    void setFrame(std::int64_t frame, float sung, float tuned)
    {
        processor.pitchFrames[(size_t) (frame % PexaProcessor::pitchFrameRingSize)].store({ sung, tuned, tuned });
    }

    // Where the roll puts a frame and a pitch.
    float frameX(std::int64_t frame) const { return nowX - (float) (roll.readPosition - (double) frame) * pxPerFrame; }
    float pitchY(double cents) const { return (float) (26.0 + 284.0 - (cents - roll.viewCentre) / 2000.0 * 568.0); }

    // The brightest channel in a small box around a point: a 1-px trace may fall between pixels.
    static int brightnessNear(const juce::Image& image, juce::Point<float> point, int radius = 1)
    {
        const auto p = point.toInt();
        return brightestChannel(image, { p.x - radius, p.y - radius, 2 * radius + 1, 2 * radius + 1 });
    }

    PexaProcessor processor;
    PitchRoll roll { processor };
    const float nowX = 54.0f + 0.84f * 586.0f;
    const float pxPerFrame = (nowX - 54.0f) / 495.0f;
};

TEST_F(PitchRollTest, LanesOfAllowedNotesAreLit)
{
    const auto image = paintOver(roll, juce::Colours::red);
    const int x = 300;
    const auto laneCentre = [&](int note) { return image.getPixelAt(x, juce::roundToInt(pitchY(note * 100.0))); };

    // Background where nothing else is drawn, and a lane's faint white veil over it.
    EXPECT_EQ(laneCentre(61), palette::deep) << laneCentre(61).toDisplayString(true);
    EXPECT_GT(laneCentre(62).getRed(), palette::deep.getRed() + 2);
    EXPECT_EQ(laneCentre(62), laneCentre(64));
    EXPECT_EQ(laneCentre(63), palette::deep);

    // With MIDI notes held the held notes' lanes are lit instead.
    processor.midiNoteMask.store(1 << 1);
    const auto held = paintOver(roll, juce::Colours::red);
    EXPECT_GT(held.getPixelAt(x, juce::roundToInt(pitchY(6100))).getRed(), palette::deep.getRed() + 2);
    EXPECT_EQ(held.getPixelAt(x, juce::roundToInt(pitchY(6200))), palette::deep);
}

// At a display rate under one frame a second (a host rate under 1 Hz) a second is shorter than a
// frame: no second lines, rather than thousands of them washing the plot white.
TEST_F(PitchRollTest, NoSecondGridUnderOneFrameASecond)
{
    processor.currentSampleRate.store(0.01);
    processor.hopSize.store(1);
    roll.readPosition = 300.0;
    const auto image = paintOver(roll, juce::Colours::red);
    EXPECT_EQ(image.getPixelAt(300, juce::roundToInt(pitchY(6100))), palette::deep);
}

TEST_F(PitchRollTest, TracesRunWhereTheFramesPutThemAndBreakOnSilence)
{
    for (std::int64_t f = 100; f <= 400; ++f)
        setFrame(f, f >= 300 && f < 320 ? 0.0f : 6400.0f, 6500.0f);
    roll.readPosition = 400.0;
    const auto image = paintOver(roll, palette::deep);

    const float x = frameX(250);
    EXPECT_GE(brightnessNear(image, { x, pitchY(6400) }), 0x38);   // sung: faint grey
    EXPECT_GE(brightnessNear(image, { x, pitchY(6500) }), 0x70);   // tuned: light grey
    EXPECT_LE(brightnessNear(image, { x, pitchY(6450) }), 0x20);

    // The unvoiced run leaves a gap in both traces.
    const float gap = frameX(310);
    EXPECT_LE(brightnessNear(image, { gap, pitchY(6400) }), 0x20);
    EXPECT_LE(brightnessNear(image, { gap, pitchY(6500) }), 0x20);

    // The newest frame's dots sit on the now line.
    EXPECT_GE(brightnessNear(image, { nowX, pitchY(6500) }, 0), 0xb0);
    // Right of the now line nothing but the shade of the future.
    EXPECT_LE(brightnessNear(image, { nowX + 20.0f, pitchY(6500) }, 2), 0x20);
}

TEST_F(PitchRollTest, AJumpOfSixHundredCentsBreaksOnlyTheTraceThatJumped)
{
    const struct { float jump; bool sungJoined; } cases[] = { { 600.0f, false }, { 599.9f, true } };
    for (const auto& c : cases)
    {
        for (std::int64_t f = 200; f <= 400; ++f)
            setFrame(f, f < 300 ? 6200.0f : 6200.0f + c.jump, f < 300 ? 5600.0f : 5600.0f + c.jump - 0.2f);
        roll.readPosition = 400.0;
        const auto image = paintOver(roll, palette::deep);

        // Midway up the step between frames 299 and 300, where only a joining line can be.
        const float x = (frameX(299) + frameX(300)) / 2.0f;
        const bool sungJoined = brightnessNear(image, { x, pitchY(6200.0 + c.jump / 2.0) }) >= 0x28;
        const bool tunedJoined = brightnessNear(image, { x, pitchY(5600.0 + c.jump / 2.0) }) >= 0x28;
        EXPECT_EQ(sungJoined, c.sungJoined) << "jump " << c.jump;
        EXPECT_TRUE(tunedJoined) << "the tuned step is 0.2 cents smaller: jump " << c.jump;
    }
}

TEST_F(PitchRollTest, NothingIsTracedBeforeTheFirstTick)
{
    for (std::int64_t f = 0; f < 512; ++f)
        setFrame(f, 6000.0f, 6000.0f);
    ASSERT_EQ(roll.readPosition, -1.0);
    const auto image = paintOver(roll, palette::deep);
    const int y = juce::roundToInt(pitchY(6000));
    EXPECT_LE(brightestChannel(image, { 180, y - 2, 300, 5 }), 0x20);
    // The ring entry at index 1 is voiced, so the dots show on the now line.
    EXPECT_GE(brightnessNear(image, { nowX, pitchY(6000) }, 0), 0xb0);
}

TEST_F(PitchRollTest, LabelsAreBrightForAllowedNotesAndTheTarget)
{
    const auto labelBrightness = [this](const juce::Image& image, int note)
    { return brightestChannel(image, { 8, juce::roundToInt(pitchY(note * 100.0)) - 8, 38, 16 }); };

    roll.targetNote = 60;
    roll.presence = 0.5f;
    auto image = paintOver(roll, palette::deep);
    const int allowed = labelBrightness(image, 60);
    EXPECT_GE(allowed, 0x50);                                // C4 in C major
    EXPECT_LE(allowed, 0x68);
    EXPECT_LT(labelBrightness(image, 61), allowed - 0x15);   // C#4: half as bright
    EXPECT_NEAR(labelBrightness(image, 69), allowed, 6);         // A4

    roll.presence = 0.6f;   // a voice: the target's label stands out
    image = paintOver(roll, palette::deep);
    EXPECT_GE(labelBrightness(image, 60), 0xb0);
    EXPECT_NEAR(labelBrightness(image, 62), allowed, 6);
}

TEST_F(PitchRollTest, TimeRulerMarksSecondsBeforeNow)
{
    const auto image = paintOver(roll, juce::Colours::red);
    const float expected[] = { 397.1f, 247.9f, 98.7f };
    for (float x : expected)
    {
        EXPECT_GE(brightestChannel(image, { (int) x - 1, 21, 3, 3 }), 0x28) << x;    // the tick
        EXPECT_GE(brightestChannel(image, { (int) x - 20, 3, 40, 14 }), 0x30) << x;  // the "−k s" text
    }
    // The now marker, and the ruler's line under it.
    EXPECT_TRUE(isNear(image.getPixelAt(juce::roundToInt(nowX), 20), palette::textFaint, 0x10));
    EXPECT_EQ(image.getPixelAt(320, 25), juce::Colour(0xff222222));
}

// A time label (and its tick) is left out when it would sit left of x 64, too near the labels.
// The third second's tick lands at 54 + 0.0764 of the plot's width: just left of 64 at a width
// of 184 and just right of it at 186.
TEST_F(PitchRollTest, ATimeLabelLeftOfSixtyFourIsLeftOut)
{
    const struct { int width; bool drawn; } cases[] = { { 184, false }, { 186, true } };
    for (const auto& c : cases)
    {
        roll.setSize(c.width, 594);
        const float plotW = (float) c.width - 54.0f;
        const float thirdSecond = 54.0f + 0.84f * plotW * (1.0f - 450.0f / 495.0f);
        const auto image = paintOver(roll, palette::deep);
        const int tick = brightestChannel(image, { juce::roundToInt(thirdSecond) - 1, 21, 3, 3 });
        if (c.drawn)
            EXPECT_GE(tick, 0x28) << "width " << c.width << ", tick at " << thirdSecond;
        else
            EXPECT_LE(tick, palette::deep.getRed()) << "width " << c.width << ", tick at " << thirdSecond;
    }
}

TEST_F(PitchRollTest, ANarrowRollShowsOnlyLabelsRulerAndMarker)
{
    roll.setSize(40, 200);
    for (std::int64_t f = 0; f < 512; ++f)
        setFrame(f, 6000.0f, 6000.0f);
    roll.readPosition = 300.0;
    // Painted into a transparent image: every pixel must be painted by the roll itself.
    juce::Image image(juce::Image::ARGB, 40, 200, true, juce::SoftwareImageType());
    {
        juce::Graphics g(image);
        roll.paintEntireComponent(g, true);
    }
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(image.getPixelAt(x, y).getAlpha(), 0xff) << x << "," << y;

    // A plot of no width puts the now marker and its "now" at the label column's right edge, 54,
    // off this roll: the ruler shows its background only, and the labels are drawn.
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(image.getPixelAt(x, y), palette::deep) << x << "," << y;
    EXPECT_GE(brightestChannel(image, { 8, 26, 32, 174 }), 0x50);   // the labels
}

// A tick repaints only where something changed (changedArea): painted that way over the previous
// tick's picture, the roll must show exactly what painting it whole shows, whatever moved: the
// traces and grid scrolling, a breath, a jump, the target, the allowed notes, the view centre.
TEST_F(PitchRollTest, RepaintingOnlyWhatChangedShowsTheWholePicture)
{
    const auto sing = [this](std::int64_t upTo)
    {
        for (auto f = juce::jmax<std::int64_t>(0, upTo - 520); f <= upTo; ++f)
        {
            const bool breath = f % 240 > 200;
            const auto sung = (float) (6050.0 + 520.0 * std::sin((double) f / 37.0) + (f % 113 < 9 ? 650.0 : 0.0)
                                       + 9.0 * std::sin((double) f * 1.7));
            setFrame(f, breath ? 0.0f : sung, breath ? 0.0f : 100.0f * std::round(sung / 100.0f));
        }
    };
    roll.readPosition = 600.0;
    roll.targetNote = 60;
    sing(610);
    auto screen = paintOver(roll, juce::Colours::red);
    roll.changedArea();

    int stepsWithoutChange = 0;
    for (int step = 1; step <= 240; ++step)
    {
        roll.readPosition += step == 150 ? 900.0 : 2.5;   // 150 frames a second at 60 ticks; once a seek
        sing((std::int64_t) roll.readPosition + 3);
        if (step % 40 == 0)
            roll.viewCentre += 70.0;
        if (step % 23 == 0)
            roll.presence = roll.presence > 0.5f ? 0.0f : 1.0f;
        if (step % 31 == 0)
            roll.targetNote = 60 + step % 7;
        if (step % 57 == 0)
            processor.customNoteMask.store(step % 2 == 0 ? 0x0a5 : -1);

        const auto area = roll.changedArea();
        stepsWithoutChange += area.isEmpty() ? 1 : 0;
        {
            juce::Graphics g(screen);
            g.reduceClipRegion(area);
            roll.paintEntireComponent(g, true);
        }
        const auto whole = paintOver(roll, juce::Colours::red);
        int wrong = 0;
        juce::Point<int> first;
        for (int y = 0; y < whole.getHeight(); ++y)
            for (int x = 0; x < whole.getWidth(); ++x)
                if (screen.getPixelAt(x, y) != whole.getPixelAt(x, y) && wrong++ == 0)
                    first = { x, y };
        ASSERT_EQ(wrong, 0) << "step " << step << ", first at " << first.toString();
    }
    EXPECT_EQ(stepsWithoutChange, 0);   // the traces scroll on every tick
}
// The roll painted whole at a number of physical pixels per pixel, as on a scaled screen.
juce::Image paintAtScale(PitchRoll& roll, float scale)
{
    juce::Image image(juce::Image::ARGB, juce::roundToInt((float) roll.getWidth() * scale),
                      juce::roundToInt((float) roll.getHeight() * scale), true, juce::SoftwareImageType());
    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::scale(scale));
    roll.paintEntireComponent(g, true);
    return image;
}

int pixelsThatDiffer(const juce::Image& a, const juce::Image& b)
{
    int differ = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            differ += a.getPixelAt(x, y) != b.getPixelAt(x, y) ? 1 : 0;
    return differ;
}

// The centre is drawn in steps of at most an eighth of a physical pixel. A move well inside a
// step keeps the still layer: nothing is asked to be repainted and the picture stays as it was.
// A move of more than a step redraws it: the whole roll is repainted, as a roll freshly painted
// at the new centre shows it.
TEST_F(PitchRollTest, TheStillLayerFollowsTheCentreOnlyByMoreThanItsDrawingStep)
{
    const struct { float scale; double physicalPixels; bool kept; } cases[] = {
        { 1.0f, 0.04, true }, { 1.0f, 0.3, false }, { 2.0f, 0.04, true }, { 2.0f, 0.3, false },
    };
    for (const auto& c : cases)
    {
        PitchRoll moved(processor);
        moved.setSize(640, 594);
        moved.readPosition = 400.0;
        moved.viewCentre = 6000.0;
        const auto before = paintAtScale(moved, c.scale);
        moved.changedArea();

        moved.viewCentre += c.physicalPixels / c.scale * 2000.0 / 568.0;
        const auto area = moved.changedArea();
        const auto after = paintAtScale(moved, c.scale);

        PitchRoll fresh(processor);
        fresh.setSize(640, 594);
        fresh.readPosition = moved.readPosition;
        fresh.viewCentre = moved.viewCentre;
        const auto expected = paintAtScale(fresh, c.scale);

        const auto what = "scale " + std::to_string(c.scale) + ", moved " + std::to_string(c.physicalPixels) + " px";
        EXPECT_EQ(pixelsThatDiffer(after, expected), 0) << what;
        if (c.kept)
        {
            EXPECT_TRUE(area.isEmpty()) << what;
            EXPECT_EQ(pixelsThatDiffer(after, before), 0) << what;
        }
        else
        {
            EXPECT_TRUE(area.containsRectangle(moved.getLocalBounds())) << what;
            EXPECT_GT(pixelsThatDiffer(after, before), 1000) << what;
        }
    }
}

// A recentre eases for hundreds of ticks, most of them by far less than a pixel: the whole roll
// is repainted only while the lanes visibly move, and the easing's long tail repaints nothing.
TEST_F(PitchRollTest, AnEasingCentreRepaintsTheWholeRollOnlyWhileItVisiblyMoves)
{
    roll.readPosition = 400.0;
    roll.viewCentre = 6000.0;
    paintOver(roll, palette::deep);
    roll.changedArea();

    constexpr double goal = 7000.0;
    const double step = 1.0 - std::exp(-0.016 / 0.35);   // the editor's easing over one tick
    int wholeRepaints = 0, wholeRepaintsInTheTail = 0;
    for (int tick = 1; tick <= 650; ++tick)
    {
        const double previous = roll.viewCentre;
        roll.viewCentre += step * (goal - roll.viewCentre);
        ASSERT_NE(roll.viewCentre, previous) << "tick " << tick;
        if (roll.changedArea().containsRectangle(roll.getLocalBounds()))
        {
            ++wholeRepaints;
            wholeRepaintsInTheTail += tick > 300 ? 1 : 0;
        }
    }
    EXPECT_GE(wholeRepaints, 80);    // the first ticks move the lanes by pixels
    EXPECT_LE(wholeRepaints, 160);
    EXPECT_EQ(wholeRepaintsInTheTail, 0);
}
} // namespace
