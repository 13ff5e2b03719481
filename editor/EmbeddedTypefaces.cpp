/*
 * Hands out one shared typeface per embedded face. A request goes through the singleton to the
 * face's own slot, which on first use picks the font data and turns it into a typeface through
 * typefaceFromMemory.
 */
#include "EmbeddedTypefaces.h"

#include "Fonts.h"

#include <BinaryData.h>

#include <array>
#include <mutex>

namespace
{
struct FontFile
{
    const char* data;
    int size;
};

FontFile fontFileOf(EmbeddedFace face)
{
    switch (face)
    {
    case EmbeddedFace::regular:
        return { BinaryData::DMSansRegular_ttf, BinaryData::DMSansRegular_ttfSize };
    case EmbeddedFace::semiBold:
        return { BinaryData::DMSansSemiBold_ttf, BinaryData::DMSansSemiBold_ttfSize };
    case EmbeddedFace::mono:
        return { BinaryData::GeistMonoRegular_ttf, BinaryData::GeistMonoRegular_ttfSize };
    case EmbeddedFace::medium:
    // Shares the medium face's font data but has its own slot, so the two remain separate typeface
    // objects.
    case EmbeddedFace::lookDefault:
        break;
    }
    return { BinaryData::DMSansMedium_ttf, BinaryData::DMSansMedium_ttfSize };
}

class EmbeddedTypefaces : private juce::DeletedAtShutdown
{
public:
    // Clears the singleton pointer so that it doesn't dangle after deletion.
    ~EmbeddedTypefaces() override { clearSingletonInstance(); }

    juce::Typeface::Ptr get(EmbeddedFace face)
    {
        const auto index = static_cast<size_t>(face);
        std::call_once(made[index], [this, face, index] {
            const auto file = fontFileOf(face);
            typefaces[index] = typefaceFromMemory(file.data, static_cast<size_t>(file.size));
        });
        return typefaces[index];
    }

    JUCE_DECLARE_SINGLETON(EmbeddedTypefaces, false)

private:
    // Must cover every EmbeddedFace value, because the enum value indexes both arrays unchecked.
    static constexpr size_t faceCount = 5;
    std::array<std::once_flag, faceCount> made;
    std::array<juce::Typeface::Ptr, faceCount> typefaces;
};

JUCE_IMPLEMENT_SINGLETON(EmbeddedTypefaces)
} // namespace

juce::Typeface::Ptr embeddedTypeface(EmbeddedFace face)
{
    return EmbeddedTypefaces::getInstance()->get(face);
}
