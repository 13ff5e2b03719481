/*
 * Tests the on-screen keyboard without a window: mouse events are sent straight to the component,
 * and the result is read from the processor's note masks and from pixels of a painted image. The
 * masks use one bit per pitch class, with C as bit 0. Three sources decide which keys are lit:
 * held MIDI notes come first, then the notes picked by clicking, then the key and scale. The
 * fixture counts host notifications as well, so a click that changes nothing can be told from one
 * that does.
 */
#include "ComponentTestSupport.h"
#include "Keyboard.h"
#include "Palette.h"
#include "PexaProcessor.h"
#include "ProcessorSettings.h"

#include <gtest/gtest.h>

namespace
{
using namespace componenttest;

// Bits for D, E, F#, G, A, B and C#, which gives 0b101011010110, or 2774.
constexpr int dMajorMask = (1 << 2) | (1 << 4) | (1 << 6) | (1 << 7) | (1 << 9) | (1 << 11) | (1 << 1);

// Counts the host notifications that say only non-parameter state changed.
struct HostDisplayCounter : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override
    {
        // A click must report changed state and nothing else. A notification that also claimed new
        // parameter info, program or latency is not counted, so the expected totals would not be
        // met.
        if (details.nonParameterStateChanged && ! details.parameterInfoChanged && ! details.programChanged
            && ! details.latencyChanged)
            ++stateChanges;
    }
    int stateChanges = 0;
};

class KeyboardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The fixed pixel positions in these tests depend on this size: seven white keys of 260 /
        // 7, about 37.14 px each, and black keys 42 px high.
        keyboard.setSize(260, 70);
        processor.addListener(&host);
    }
    // host is declared after processor and so destroyed first; without this the processor would
    // still hold a pointer to it.
    void TearDown() override { processor.removeListener(&host); }

    // A point on each key clear of its neighbours and of its name.
    juce::Point<float> keyPoint(int pitchClass) const
    {
        const auto r = keyboard.keyBounds(pitchClass);
        // A centre of 0 in blackKeyCentres marks a white key. For C the point is (18.57, 20), left
        // of C#, which starts at x = 26.
        return { r.getCentreX(), blackKeyCentres[(size_t) pitchClass] != 0.0f ? 12.0f : 20.0f };
    }

    juce::Colour pixelOnKey(const juce::Image& image, int pitchClass) const
    {
        const auto p = keyPoint(pitchClass).toInt();
        return image.getPixelAt(p.x, p.y);
    }

    PexaProcessor processor;
    Keyboard keyboard { processor };
    HostDisplayCounter host;
};

TEST_F(KeyboardTest, KeysTileTheWidthWithBlackKeysOnTop)
{
    const float ww = 260.0f / 7.0f;
    EXPECT_FLOAT_EQ(keyboard.keyBounds(0).getWidth(), ww);
    EXPECT_FLOAT_EQ(keyboard.keyBounds(11).getRight(), 260.0f);
    const auto cSharp = keyboard.keyBounds(1);
    // C# is centred on the border of C and D at 37.14 and is 0.6 of a white key wide, so it runs
    // from 37.14 - 11.14 = 26 to 37.14 + 11.14 = 48.29. Its height is 0.6 of 70, which is 42.
    EXPECT_NEAR(cSharp.getX(), 26.0f, 1e-4f);
    EXPECT_NEAR(cSharp.getRight(), 48.2857f, 1e-3f);
    EXPECT_NEAR(cSharp.getWidth(), 0.6f * ww, 1e-4f);
    EXPECT_FLOAT_EQ(cSharp.getHeight(), 42.0f);
}

TEST_F(KeyboardTest, HitTestPrefersBlackKeysAndMissesOutside)
{
    const float ww = 260.0f / 7.0f;
    // Left and top edges belong to a key, right and bottom edges do not, so x = 260 and y = 70
    // already miss. The black key A# ends at 6.3 white key widths, x = 234, and a hair further
    // right is B.
    const struct { juce::Point<float> point; int pitchClass; } cases[] = {
        { { ww, 10.0f }, 1 },            // the black key over C and D
        { { ww - 1.0f, 50.0f }, 0 },     // under the black key's bottom: the white key C
        { { ww, 50.0f }, 2 },            // a white key's left edge belongs to it
        { { 26.01f, 41.9f }, 1 },         // the black key's left edge and last row
        { { 25.9f, 20.0f }, 0 },
        { { 6.3f * ww + 0.01f, 20.0f }, 11 },   // just right of the black key
        { { 259.9f, 69.9f }, 11 },
        { { 260.0f, 20.0f }, -1 },
        { { 10.0f, 70.0f }, -1 },
        { { -0.1f, 20.0f }, -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(keyboard.keyAt(c.point), c.pitchClass) << c.point.toString();
}

TEST_F(KeyboardTest, AllowedKeysAreLitAndOthersAreSurface)
{
    setKeyAndScale(processor, 2, 1);   // D major
    const auto image = paintOver(keyboard, palette::deep);
    for (int p = 0; p < 12; ++p)
    {
        const bool black = blackKeyCentres[(size_t) p] != 0.0f;
        const bool allowed = (dMajorMask & (1 << p)) != 0;
        // The colour depends on two things, the kind of key and whether its note is allowed, which
        // gives four cases.
        const juce::Colour expected = black ? juce::Colour(allowed ? 0xffb0a287 : 0xff151515)
                                            : (allowed ? palette::accent : palette::surface);
        EXPECT_TRUE(isNear(pixelOnKey(image, p), expected, 1))
            << "pitch class " << p << ": " << pixelOnKey(image, p).toDisplayString(true);
    }
}

TEST_F(KeyboardTest, HeldMidiNotesShowInsteadOfTheKey)
{
    setKeyAndScale(processor, 2, 1);
    // C and D# are held. Neither is in D major, so their light can only come from the MIDI mask,
    // while D, which the scale allows, must go dark.
    processor.midiNoteMask.store((1 << 0) | (1 << 3));
    const auto image = paintOver(keyboard, palette::deep);
    EXPECT_TRUE(isNear(pixelOnKey(image, 0), palette::accent, 1));
    EXPECT_TRUE(isNear(pixelOnKey(image, 2), palette::surface, 1));
    EXPECT_TRUE(isNear(pixelOnKey(image, 3), juce::Colour(0xffb0a287), 1));
    EXPECT_TRUE(isNear(pixelOnKey(image, 1), juce::Colour(0xff151515), 1));
}

TEST_F(KeyboardTest, TargetMarkFollowsTheLitPitchClass)
{
    // The inner outline runs 1 px inside the key's fill: on E in the column x = 76, seen below the black keys.
    const auto markColumn = [this](int pitchClass) { return (int) keyboard.keyBounds(pitchClass).getX() + 2; };
    // Row 45 is just below the black keys, which end at 42, so nothing covers the white key there.
    // For F the column is 111 + 2 = 113.
    const auto markShown = [&](const juce::Image& image, int pitchClass)
    { return isNear(image.getPixelAt(markColumn(pitchClass), 45), palette::textBright, 30); };

    keyboard.litPitchClass = 4;
    auto image = paintOver(keyboard, palette::deep);
    EXPECT_TRUE(markShown(image, 4));
    EXPECT_FALSE(markShown(image, 5));

    keyboard.litPitchClass = 5;
    image = paintOver(keyboard, palette::deep);
    EXPECT_FALSE(markShown(image, 4));
    EXPECT_TRUE(markShown(image, 5));

    // -1 means that no pitch class is marked.
    keyboard.litPitchClass = -1;
    image = paintOver(keyboard, palette::deep);
    EXPECT_FALSE(markShown(image, 4));
    EXPECT_FALSE(markShown(image, 5));
}

TEST_F(KeyboardTest, HoverBrightensTheKeyUnderTheMouse)
{
    setKeyAndScale(processor, 2, 1);
    keyboard.mouseMove(mouseEvent(keyboard, keyPoint(0), {}));   // C: not in D major
    EXPECT_EQ(keyboard.hoverKey, 0);
    auto image = paintOver(keyboard, palette::deep);
    // The tolerance is 0 because the hover shade differs little from the plain one, and a loose
    // match could accept a key that was never brightened.
    EXPECT_TRUE(isNear(pixelOnKey(image, 0), juce::Colour(0xff373737), 0)) << pixelOnKey(image, 0).toDisplayString(true);
    EXPECT_TRUE(isNear(pixelOnKey(image, 5), palette::surface, 0));

    keyboard.mouseMove(mouseEvent(keyboard, keyPoint(2), {}));   // D: allowed, brightened by 0.08
    image = paintOver(keyboard, palette::deep);
    EXPECT_TRUE(isNear(pixelOnKey(image, 2), palette::accent.brighter(0.08f), 0));
    // Moving on to D must also give C its plain colour back.
    EXPECT_TRUE(isNear(pixelOnKey(image, 0), palette::surface, 0));

    keyboard.mouseExit(mouseEvent(keyboard, { 300.0f, 20.0f }, {}));
    EXPECT_EQ(keyboard.hoverKey, -1);
}

TEST_F(KeyboardTest, ClicksTakeAPitchClassOutAndPutItBackAsPickedNotes)
{
    setKeyAndScale(processor, 2, 1);
    // -1 means no notes have been picked yet, so the key and scale still decide. The first click
    // therefore has to start from the D major mask and add C to it: 2774 | 1 = 2775.
    ASSERT_EQ(processor.customNoteMask.load(), -1);

    click(keyboard, keyPoint(0));
    EXPECT_EQ(processor.customNoteMask.load(), dMajorMask | 1);
    EXPECT_EQ(host.stateChanges, 1);
    EXPECT_TRUE(isNear(pixelOnKey(paintOver(keyboard, palette::deep), 0), palette::accent, 1));

    // The mask now equals the scale's own again, yet it must stay a picked mask of 2774 and not
    // return to -1.
    click(keyboard, keyPoint(0));
    EXPECT_EQ(processor.customNoteMask.load(), dMajorMask);   // the picked notes stay in force
    EXPECT_EQ(host.stateChanges, 2);

    click(keyboard, keyPoint(6));   // F#, a black key: taken out
    // Taking out bit 6 leaves 2774 - 64 = 2710.
    EXPECT_EQ(processor.customNoteMask.load(), dMajorMask & ~(1 << 6));
    EXPECT_TRUE(isNear(pixelOnKey(paintOver(keyboard, palette::deep), 6), juce::Colour(0xff151515), 1));

    // The key and scale themselves are not changed.
    EXPECT_EQ((int) processor.apvts.getRawParameterValue("key")->load(), 2);
    EXPECT_EQ((int) processor.apvts.getRawParameterValue("scale")->load(), 1);
}

TEST_F(KeyboardTest, TheOnlyAllowedKeyCannotBeTakenOut)
{
    // Only A is allowed, so taking it out would leave an empty mask. The click is refused, and the
    // host must not hear of a change either.
    processor.customNoteMask.store(1 << 9);
    click(keyboard, keyPoint(9));
    EXPECT_EQ(processor.customNoteMask.load(), 1 << 9);
    EXPECT_EQ(host.stateChanges, 0);

    click(keyboard, { 10.0f, 75.0f });   // below the keys: nothing
    EXPECT_EQ(processor.customNoteMask.load(), 1 << 9);
    EXPECT_EQ(host.stateChanges, 0);
}

TEST_F(KeyboardTest, ClicksWhileMidiNotesAreHeldChangeOnlyThePickedNotes)
{
    setKeyAndScale(processor, 0, 1);   // C major
    // With E held, the keyboard shows the MIDI note, but the clicks must still edit the mask
    // underneath, starting from C major and not from the held note.
    processor.midiNoteMask.store(1 << 4);
    const auto before = paintOver(keyboard, palette::deep);

    click(keyboard, keyPoint(4));   // E: held, and in C major
    click(keyboard, keyPoint(1));   // C#: not in C major
    const int cMajor = 0b101010110101;
    // C major is 2741. Without E (16) and with C# (2) the picked mask becomes 2727.
    EXPECT_EQ(processor.customNoteMask.load(), (cMajor & ~(1 << 4)) | (1 << 1));

    const auto after = paintOver(keyboard, palette::deep);
    // Only E was lit before the clicks and only E may be lit after them, as the held note still
    // hides the picked ones.
    for (int p = 0; p < 12; ++p)
        EXPECT_EQ(pixelOnKey(after, p), pixelOnKey(before, p)) << "pitch class " << p;
}
} // namespace
