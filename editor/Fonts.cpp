/*
 * Builds fonts by pairing a shared typeface from embeddedTypeface with the requested height. The
 * dependency runs both ways: the typeface cache calls typefaceFromMemory here to fill its slots.
 */
#include "Fonts.h"

#include "EmbeddedTypefaces.h"

juce::Typeface::Ptr typefaceFromMemory(const void* data, std::size_t size)
{
    return juce::Typeface::createSystemTypefaceFor(data, size);
}

juce::Font fontWithHeight(juce::Typeface::Ptr typeface, float height)
{
    // withHeight returns a changed copy, so the shared typeface is untouched.
    return juce::Font(typeface).withHeight(height);
}

juce::Font regularFont(float height)
{
    return fontWithHeight(embeddedTypeface(EmbeddedFace::regular), height);
}

juce::Font mediumFont(float height)
{
    return fontWithHeight(embeddedTypeface(EmbeddedFace::medium), height);
}

juce::Font semiBoldFont(float height)
{
    return fontWithHeight(embeddedTypeface(EmbeddedFace::semiBold), height);
}

juce::Font monoFont(float height)
{
    return fontWithHeight(embeddedTypeface(EmbeddedFace::mono), height);
}
