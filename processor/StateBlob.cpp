/*
 * Decodes a saved state in two stages: readTree checks the binary wrapping and yields a tree, then
 * the other functions each take one root property from it, with a default when it is absent.
 */
#include "StateBlob.h"

#include "LenientParsing.h"

#include <algorithm>

namespace stateblob
{
std::optional<juce::ValueTree> readTree(const void* data, int sizeInBytes, const juce::Identifier& treeType)
{
    if (data == nullptr || sizeInBytes < 9)
        return std::nullopt;

    const auto* bytes = static_cast<const char*>(data);
    if (juce::ByteOrder::littleEndianInt(bytes) != magicNumber)
        return std::nullopt;

    const auto length = static_cast<std::int32_t>(juce::ByteOrder::littleEndianInt(bytes + 4));
    if (length <= 0)
        return std::nullopt;

    // The 8 header bytes are not text: a 100-byte blob whose length field says 500 gives min(500,
    // 92) = 92, so decoding stays inside the data.
    const auto textSize = std::min(static_cast<std::int64_t>(length), static_cast<std::int64_t>(sizeInBytes) - 8);
    const auto text = lenient::decodeUtf8(bytes + 8, static_cast<size_t>(textSize));
    if (! text)
        return std::nullopt;

    const auto xml = lenient::parseXml(*text);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase(treeType.toString()))
        return std::nullopt;

    // Kept under the processor's own type whatever the letter case of the tag read.
    juce::ValueTree tree(treeType);
    tree.copyPropertiesAndChildrenFrom(juce::ValueTree::fromXml(*xml), nullptr);
    return tree;
}

int customMaskOf(const juce::ValueTree& tree)
{
    if (! tree.hasProperty(customProperty))
        return -1;
    const auto mask = lenient::leadingInteger(tree[customProperty].toString());
    // Tested before the narrowing cast, so a huge number cannot wrap into a valid mask; 0 and 4096
    // both give -1.
    return mask >= 1 && mask <= 4095 ? static_cast<int>(mask) : -1;
}

int programOf(const juce::ValueTree& tree, int numPrograms)
{
    if (! tree.hasProperty(programProperty))
        return 0;
    const auto program = lenient::leadingInteger(tree[programProperty].toString());
    // The inner max keeps the upper bound from dropping below 0, which std::clamp does not allow;
    // with 5 programs, 9 becomes 4.
    return static_cast<int>(std::clamp<std::int64_t>(program, 0, std::max(0, numPrograms - 1)));
}

juce::String userPresetNameOf(const juce::ValueTree& tree)
{
    return tree[userProperty].toString();
}
} // namespace stateblob
