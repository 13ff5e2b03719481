#include "Fonts.h"

#include <BinaryData.h>

juce::Typeface::Ptr typefaceFromMemory(const void* data, std::size_t size)
{
    return juce::Typeface::createSystemTypefaceFor(data, size);
}

juce::Font fontWithHeight(juce::Typeface::Ptr typeface, float height)
{
    return juce::Font(typeface).withHeight(height);
}

// Function-local statics: the first call makes the typeface, concurrent first calls are safe.
juce::Font regularFont(float height)
{
    static const juce::Typeface::Ptr typeface =
        typefaceFromMemory(BinaryData::DMSansRegular_ttf, BinaryData::DMSansRegular_ttfSize);
    return fontWithHeight(typeface, height);
}

juce::Font mediumFont(float height)
{
    static const juce::Typeface::Ptr typeface =
        typefaceFromMemory(BinaryData::DMSansMedium_ttf, BinaryData::DMSansMedium_ttfSize);
    return fontWithHeight(typeface, height);
}

juce::Font semiBoldFont(float height)
{
    static const juce::Typeface::Ptr typeface =
        typefaceFromMemory(BinaryData::DMSansSemiBold_ttf, BinaryData::DMSansSemiBold_ttfSize);
    return fontWithHeight(typeface, height);
}

juce::Font monoFont(float height)
{
    static const juce::Typeface::Ptr typeface =
        typefaceFromMemory(BinaryData::GeistMonoRegular_ttf, BinaryData::GeistMonoRegular_ttfSize);
    return fontWithHeight(typeface, height);
}
