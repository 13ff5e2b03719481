/*
 * Pins down which typeface the four font getters and PexaLook hand out. Names and styles show that
 * the right font was loaded, while comparing typeface pointers shows whether two fonts share one
 * loaded typeface or hold separate ones. The getters are run from one table of cases, and the
 * PexaLook tests then ask a look directly for the typeface of a given font.
 */
#include <PexaLook.h>

#include <gtest/gtest.h>

#include <functional>

namespace
{
struct FaceCase
{
    const char* getter;
    std::function<juce::Font(float)> make;
    const char* family;
    const char* style;
};

const FaceCase faceCases[] = {
    { "regularFont", regularFont, "DM Sans", "Regular" },
    { "mediumFont", mediumFont, "DM Sans", "Medium" },
    { "semiBoldFont", semiBoldFont, "DM Sans", "SemiBold" },
    { "monoFont", monoFont, "Geist Mono", "Regular" },
};

TEST(Fonts, EachGetterWrapsOneEmbeddedTypefaceAtTheRequestedHeight)
{
    for (const auto& face : faceCases)
    {
        SCOPED_TRACE(face.getter);
        const auto small = face.make(10.0f);
        const auto large = face.make(21.5f);
        EXPECT_FLOAT_EQ(small.getHeight(), 10.0f);
        EXPECT_FLOAT_EQ(large.getHeight(), 21.5f);
        ASSERT_NE(small.getTypefacePtr(), nullptr);
        // Equal pointers mean the height belongs to the font alone: 10 and 21.5 are two sizes of
        // one loaded typeface.
        EXPECT_EQ(small.getTypefacePtr().get(), large.getTypefacePtr().get());
        EXPECT_EQ(small.getTypefacePtr()->getName(), face.family);
        EXPECT_EQ(small.getTypefacePtr()->getStyle(), face.style);
        // A font made from the embedded file has real outlines: text has a width.
        EXPECT_GT(large.getStringWidthFloat("Pexa"), 20.0f);
    }
}

TEST(Fonts, TheFourGettersUseFourDifferentTypefaces)
{
    // The temporary fonts are gone once the array is built, so these pointers are only compared as
    // addresses and never followed.
    const juce::Typeface* typefaces[] = { regularFont(12.0f).getTypefacePtr().get(),
                                          mediumFont(12.0f).getTypefacePtr().get(),
                                          semiBoldFont(12.0f).getTypefacePtr().get(),
                                          monoFont(12.0f).getTypefacePtr().get() };
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            EXPECT_NE(typefaces[i], typefaces[j]);
}

TEST(Fonts, MonoFontHasEqualAdvances)
{
    const auto font = monoFont(10.0f);
    EXPECT_NEAR(font.getStringWidthFloat("iiii"), font.getStringWidthFloat("MMMM"), 0.01f);
    // The proportional face shows that the two strings do differ in width when letters have their
    // own advances.
    EXPECT_GT(regularFont(10.0f).getStringWidthFloat("MMMM"), regularFont(10.0f).getStringWidthFloat("iiii"));
}

TEST(Fonts, LookGivesTheDefaultFontItsOwnMediumTypeface)
{
    PexaLook look;
    const auto typeface = look.getTypefaceForFont(juce::Font(13.0f));
    ASSERT_NE(typeface, nullptr);
    EXPECT_EQ(typeface->getName(), "DM Sans");
    EXPECT_EQ(typeface->getStyle(), "Medium");
    // Name and style match those of mediumFont, so only the pointer can tell the look's own
    // typeface from the getter's.
    EXPECT_NE(typeface.get(), mediumFont(13.0f).getTypefacePtr().get());

    // Made once: a second look hands out the same typeface.
    PexaLook secondLook;
    EXPECT_EQ(secondLook.getTypefaceForFont(juce::Font(20.0f)).get(), typeface.get());
}

TEST(Fonts, LookPassesNamedTypefacesToTheBaseClass)
{
    PexaLook look;
    juce::LookAndFeel_V4 base;
    const juce::Font named("Geist Mono", 13.0f, juce::Font::plain);
    // The stock look is the reference here, so the test holds whatever typeface the base class
    // finds for that name.
    EXPECT_EQ(look.getTypefaceForFont(named)->getName(), base.getTypefaceForFont(named)->getName());
}
} // namespace
