/*
 * Builds saved-state blobs in memory and checks what the stateblob reader makes of them. The tests
 * wrap XML text with blob() and hand the bytes to read(), which yields a tree or nothing. They
 * first cover blobs that must be refused, then odd lengths and tag case, then the values taken
 * from the root's attributes. No state passes between tests.
 */
#include "StateBlob.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
const juce::Identifier treeType { "QuorvelPexa" };

// Magic, the length field (the text's length unless given), the text and a zero byte.
juce::MemoryBlock blob(const std::string& text, std::optional<std::int32_t> lengthField = std::nullopt,
                       std::uint32_t magic = stateblob::magicNumber)
{
    juce::MemoryOutputStream out;
    out.writeInt(static_cast<int>(magic));
    // The count leaves out the closing zero byte, so the whole blob is text.size() + 9 bytes.
    out.writeInt(lengthField.value_or(static_cast<std::int32_t>(text.size())));
    out.write(text.data(), text.size());
    out.writeByte(0);
    return out.getMemoryBlock();
}

std::optional<juce::ValueTree> read(const juce::MemoryBlock& bytes)
{
    return stateblob::readTree(bytes.getData(), static_cast<int>(bytes.getSize()), treeType);
}

const std::string valid = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <QuorvelPexa custom=\"5\" program=\"3\" "
                           "user=\"Mine\"><PARAM id=\"speed\" value=\"10.0\"/></QuorvelPexa>";
} // namespace

TEST(StateBlobReader, RefusesWhatCannotBeRead)
{
    const auto good = blob(valid);
    // Shows that the unspoilt blob reads, so the refusals below come from what each case changes.
    ASSERT_TRUE(read(good).has_value());

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
    };
    // The 8-byte case keeps the two integers and none of the text. The wrong magic and bad length
    // cases carry valid XML, so the header alone must get them refused.
    const Case cases[] = {
        { "empty", juce::MemoryBlock() },
        { "8 bytes", juce::MemoryBlock(good.getData(), 8) },
        { "wrong magic", blob(valid, std::nullopt, 0x21324357) },
        { "length 0", blob(valid, 0) },
        { "negative length", blob(valid, -5) },
        { "other root tag", blob("<QuorvelPexaState/>") },
        { "not XML", blob("just text") },
        { "not UTF-8", blob("<QuorvelPexa user=\"\xff\"/>") },
        { "entity declaration", blob("<!DOCTYPE QuorvelPexa [<!ENTITY a \"b\">]><QuorvelPexa user=\"&a;\"/>") },
    };
    for (const auto& c : cases)
        EXPECT_FALSE(read(c.bytes).has_value()) << c.what;

    // A null pointer must be refused even when the size claims 100 bytes.
    EXPECT_FALSE(stateblob::readTree(nullptr, 100, treeType).has_value());
}

TEST(StateBlobReader, ReadsAsFarAsTheDataGoesAndAnyTagCase)
{
    // A length field beyond the data: the text that is there.
    const auto longer = blob(valid, 100000);
    const auto tree = read(longer);
    ASSERT_TRUE(tree.has_value());
    EXPECT_EQ(tree->getChildWithProperty("id", "speed")["value"].toString(), "10.0");

    // A length field that cuts the text short.
    EXPECT_FALSE(read(blob(valid, 20)).has_value());

    const auto lowerCase = read(blob("<quorvelpexa program=\"4\"><PARAM id=\"key\" value=\"3\"/></quorvelpexa>"));
    ASSERT_TRUE(lowerCase.has_value());
    // The tree takes the spelling of treeType, not that of the text, so later comparisons of the
    // type still match.
    EXPECT_EQ(lowerCase->getType(), treeType);
    EXPECT_EQ(stateblob::programOf(*lowerCase, 11), 4);
    EXPECT_EQ(lowerCase->getNumChildren(), 1);
}

TEST(StateBlobReader, RootPropertiesFallBackAndAreHeldToTheirRanges)
{
    struct Case
    {
        const char* attributes;
        int custom;
        int program;
        const char* user;
    };
    // A custom mask counts from 1 to 4095, anything else gives -1. 4294967297 is 2^32 + 1 and
    // would pass as 1 if it wrapped to 32 bits. With 11 programs, 25 is held to 10 and -3 to 0,
    // while 2.9 loses its fraction.
    const Case cases[] = {
        { "", -1, 0, "" },
        { "custom=\"2741\" program=\"7\" user=\"Take 1\"", 2741, 7, "Take 1" },
        { "custom=\"4095\" program=\"10\"", 4095, 10, "" },
        { "custom=\"0\" program=\"25\"", -1, 10, "" },
        { "custom=\"4096\" program=\"-3\"", -1, 0, "" },
        { "custom=\"-1\" program=\"2.9\"", -1, 2, "" },
        { "custom=\"nan\" program=\"inf\" user=\"\"", -1, 0, "" },
        { "custom=\"-2147483648\" program=\"99999999999999999999\"", -1, 10, "" },
        { "custom=\"4294967297\" program=\"-99999999999999999999\"", -1, 0, "" },
        { "custom=\" 12 notes\" user=\"  spaced \"", 12, 0, "  spaced " },
    };
    for (const auto& c : cases)
    {
        const auto tree = read(blob(std::string("<QuorvelPexa ") + c.attributes + "/>"));
        ASSERT_TRUE(tree.has_value()) << c.attributes;
        EXPECT_EQ(stateblob::customMaskOf(*tree), c.custom) << c.attributes;
        EXPECT_EQ(stateblob::programOf(*tree, 11), c.program) << c.attributes;
        EXPECT_EQ(stateblob::userPresetNameOf(*tree), c.user) << c.attributes;
    }
}
