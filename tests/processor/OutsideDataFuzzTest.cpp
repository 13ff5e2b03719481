/*
 * Throws damaged input at the two places where outside data enters the processor: saved state,
 * given as bytes in memory, and preset files, read from the presets folder. Each test takes valid
 * data from the processor itself, adds hand-written texts, then damages copies with a seeded
 * generator and feeds them in. After each restore the same check goes over the parameters, the
 * program, the note mask and the current preset. One processor serves a whole test, so a bad value
 * that survives one input also meets the next.
 */
#include "PexaProcessor.h"

#include "TemporaryHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

// Feeds random and mutated state blobs and preset files to the processor's readers, with fixed
// seeds and counts, plus inputs known to break the framework's XML parser or number reading.
// Nothing may crash or hang, and every parameter must stay finite and within its range.
namespace
{
using Bytes = std::string;
using namespace std::string_literals;

// Builds the frame that JUCE puts around XML state: four marker bytes, the length in little-endian
// order, the text and a closing zero. A length of 300 is written as 2C 01 00 00. The field is
// passed separately so that it can contradict the text, and the unsigned cast keeps the shifts
// well defined for negative lengths.
Bytes wrapped(const Bytes& text, std::int32_t lengthField)
{
    Bytes bytes("VC2!", 4);
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>((static_cast<std::uint32_t>(lengthField) >> (8 * i)) & 0xFF);
    return bytes + text + '\0';
}

Bytes wrapped(const Bytes& text) { return wrapped(text, static_cast<std::int32_t>(text.size())); }

// Nothing is escaped here or in param, so callers can place broken or nested markup exactly where
// they want it.
Bytes stateText(const Bytes& rootAttributes, const Bytes& children)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <QuorvelPexa " + rootAttributes + ">" + children + "</QuorvelPexa>";
}

Bytes param(const Bytes& id, const Bytes& value) { return "<PARAM id=\"" + id + "\" value=\"" + value + "\"/>"; }

Bytes repeated(const Bytes& piece, int times)
{
    Bytes result;
    for (int i = 0; i < times; ++i)
        result += piece;
    return result;
}

// Serves both as the source of hostile values and as the list to check afterwards. A new parameter
// must be added here, or neither side covers it.
const char* const parameterIds[] = { "key", "scale", "speed", "humanize", "amount",
                                     "voice", "transpose", "leeway", "formant", "bypass" };

// Inputs that random bytes will not find.
std::vector<Bytes> fixedTexts()
{
    // The first entries aim at the parser: entities that contain themselves or each other, an
    // external document type, 200000 nested elements, unclosed ones and character numbers out of
    // range. The later ones are mostly well formed and aim at the reader behind it, with integers
    // at or beyond their limits, doubled or misplaced PARAM elements and odd attribute names.
    std::vector<Bytes> texts {
        "<!DOCTYPE r [<!ENTITY aa \"x&aa;\">]><QuorvelPexa user=\"&aa;\"/>",
        "<!DOCTYPE r [<!ENTITY a \"&b;&b;\"><!ENTITY b \"&a;&a;\">]><QuorvelPexa><PARAM id=\"key\" value=\"&a;\"/></QuorvelPexa>",
        "<!DOCTYPE QuorvelPexa SYSTEM \"/etc/passwd\"><QuorvelPexa user=\"&x;\"/>",
        "<?xml version=\"1.0\"?><!DOCTYPE QuorvelPexa [<!ENTITY e \"<PARAM id='key' value='5'/>\">]><QuorvelPexa>&e;</QuorvelPexa>",
        "<QuorvelPexa>" + repeated("<a>", 200000) + repeated("</a>", 200000) + "</QuorvelPexa>",
        "<QuorvelPexa>" + repeated("<a x=\"1\">", 100000),
        "<QuorvelPexa>&#99999999999;&#x7FFFFFFF;&#0;&#xD800;</QuorvelPexa>",
        stateText("custom=\"-2147483648\" program=\"-2147483648\"", ""),
        stateText("custom=\"99999999999999999999999\" program=\"99999999999999999999999\"", ""),
        stateText("base64:custom=\"AAAA\" base64:program=\"////\" base64:=\"x\"", param("speed", "5")),
        stateText("", "text between<PARAM id=\"speed\" value=\"5\"/>more text<![CDATA[<PARAM>]]>"),
        stateText("", param("key", "3") + param("key", "nan")),
        stateText("", "<PARAM id=\"speed\"><PARAM id=\"humanize\" value=\"inf\"/></PARAM>"),
        stateText("", "<OTHER id=\"amount\" value=\"1e99999999999999999999\"/>"),
        stateText("", "<PARAM id=\"speed\" base64:value=\"AAAAAAAA\"/>"),
        stateText("user=\"" + repeated("x", 100000) + "\"", ""),
    };
    // Each of these values goes into all ten parameters and both root attributes of a single text.
    // Some are not numbers, some overflow to infinity as 1e999 does, and others are only partly
    // numeric, such as 1.2.3.
    for (const auto* value : { "nan", "-nan", "NaN", "inf", "-inf", "Infinity", "1e999", "-1e999", "1e99999999999999999999",
                               "1e-99999999999", "0x10", "", " ", "-", "1.2.3", "99999999999999999999999999999999" })
    {
        Bytes children;
        for (const auto* id : parameterIds)
            children += param(id, value);
        texts.push_back(stateText("custom=\"" + Bytes(value) + "\" program=\"" + value + "\"", children));
    }
    return texts;
}

// A random change of a few bytes: replaced, inserted from the characters that matter to XML,
// deleted, duplicated, or the end cut off.
void mutate(Bytes& bytes, std::mt19937& random)
{
    // Drawn from markup characters, digits and letters of the real element names, so that changes
    // often stay close to valid XML and get past the parser's first checks.
    static const Bytes special = "<>/=\"'&;#!?-[] \r\n\t.eE0123456789abcdefxyzPARMidvaluQorvlxn";
    // Gives an index from 0 to size - 1. Size 0 is handled apart, because size - 1 would wrap
    // round to a huge upper bound.
    const auto pick = [&random](size_t size) {
        return size == 0 ? size_t { 0 } : std::uniform_int_distribution<size_t>(0, size - 1)(random);
    };
    const int changes = std::uniform_int_distribution<int>(1, 8)(random);
    // Changes build on each other and an earlier one may have emptied the string, so the cases
    // that need an existing byte check for that each time.
    for (int i = 0; i < changes; ++i)
    {
        switch (std::uniform_int_distribution<int>(0, 5)(random))
        {
            case 0:
                if (! bytes.empty())
                    bytes[pick(bytes.size())] = static_cast<char>(random());
                break;
            case 1:
                // The size + 1 lets the new character also go behind the last one, and makes an
                // empty string a valid target.
                bytes.insert(pick(bytes.size() + 1), 1, special[pick(special.size())]);
                break;
            case 2:
                // Start and length are drawn independently. std::string cuts the length off at the
                // end, so erasing 16 bytes from the last position removes just one; substr below
                // does the same.
                if (! bytes.empty())
                    bytes.erase(pick(bytes.size()), std::uniform_int_distribution<size_t>(1, 16)(random));
                break;
            case 3:
                if (! bytes.empty())
                {
                    const auto start = pick(bytes.size());
                    const auto piece = bytes.substr(start, std::uniform_int_distribution<size_t>(1, 40)(random));
                    bytes.insert(pick(bytes.size() + 1), piece);
                }
                break;
            case 4:
                // The new size lies between 0 and the current one, so this shortens the data or
                // leaves it as it is, but never pads it.
                bytes.resize(pick(bytes.size() + 1));
                break;
            default:
                if (! bytes.empty())
                    bytes[pick(bytes.size())] = special[pick(special.size())];
                break;
        }
    }
}

Bytes randomBytes(std::mt19937& random, size_t maximumSize)
{
    Bytes bytes(std::uniform_int_distribution<size_t>(0, maximumSize)(random), '\0');
    for (auto& b : bytes)
        b = static_cast<char>(random());
    return bytes;
}

// The label and index in the messages tell which input failed. A fatal assertion here leaves only
// this function, so the calling test goes on with its next input.
void expectParametersSound(PexaProcessor& processor, const char* what, int index)
{
    for (const auto* id : parameterIds)
    {
        const float value = processor.apvts.getRawParameterValue(id)->load();
        const auto range = processor.apvts.getParameterRange(id);
        ASSERT_TRUE(std::isfinite(value)) << what << ' ' << index << ' ' << id;
        ASSERT_GE(value, range.start) << what << ' ' << index << ' ' << id;
        ASSERT_LE(value, range.end) << what << ' ' << index << ' ' << id;
        // The normalised value is checked as well, since it is what a host reads and it comes from
        // a conversion of its own.
        const float normalised = processor.apvts.getParameter(id)->getValue();
        ASSERT_TRUE(normalised >= 0.0f && normalised <= 1.0f) << what << ' ' << index << ' ' << id;
    }
    ASSERT_GE(processor.getCurrentProgram(), 0) << what << ' ' << index;
    ASSERT_LT(processor.getCurrentProgram(), processor.getNumPrograms()) << what << ' ' << index;
    const int mask = processor.customNoteMask.load();
    // A mask is either -1 or a non-empty set of 12 bits, hence 1 to 4095. Zero, a set without
    // notes, must not get through.
    ASSERT_TRUE(mask == -1 || (mask >= 1 && mask <= 4095)) << what << ' ' << index << ' ' << mask;
    for (float value : processor.currentUserPreset.values)
        ASSERT_TRUE(std::isfinite(value)) << what << ' ' << index;
}

void restore(PexaProcessor& processor, const Bytes& bytes)
{
    processor.setStateInformation(bytes.data(), static_cast<int>(bytes.size()));
}

class OutsideDataFuzz : public ::testing::Test
{
protected:
    // As a member it is constructed before the test body creates a processor and destroyed after
    // that processor is gone.
    testsupport::TemporaryHome home;
};
} // namespace

TEST_F(OutsideDataFuzz, StateBlobs)
{
    PexaProcessor processor;
    juce::MemoryBlock goodBlock;
    processor.getStateInformation(goodBlock);
    // Copied with its size because the blob holds zero bytes, at which a plain C string would end.
    const Bytes good(static_cast<const char*>(goodBlock.getData()), goodBlock.getSize());
    ASSERT_TRUE(processor.saveUserPreset("x")); // so that "user" lookups read a file

    int index = 0;
    for (const auto& text : fixedTexts())
    {
        // Each text goes in with its true length, with one of 2^30 that reaches far beyond the
        // data, and with one of 3 that cuts it short.
        for (const auto& bytes : { wrapped(text), wrapped(text, 1 << 30), wrapped(text, 3) })
        {
            restore(processor, bytes);
            expectParametersSound(processor, "fixed", index);
        }
        ++index;
    }

    // The generator's numbers are fixed by the C++ standard but those of its distributions are
    // not, so a failing index can mean a different input with another standard library.
    std::mt19937 random(20261221);
    for (int i = 0; i < 3000; ++i)
    {
        Bytes bytes;
        // The remainder of i tells the kind of input, 750 of each: plain noise, noise in a valid
        // frame, a real blob damaged anywhere, and a real text damaged inside its frame.
        switch (i % 4)
        {
            case 0: bytes = randomBytes(random, 64); break;
            case 1: bytes = wrapped(randomBytes(random, 200)); break;
            case 2: bytes = good; mutate(bytes, random); break;
            default:
            {
                // Takes off the 8 bytes of marker and length and the closing zero, 9 in all. The
                // damage then cannot hit the marker and reaches the XML parser. About one in eight
                // gets a random length, which may be negative.
                auto text = good.substr(8, good.size() - 9);
                mutate(text, random);
                bytes = wrapped(text, random() % 8 == 0 ? static_cast<std::int32_t>(random()) : static_cast<std::int32_t>(text.size()));
                break;
            }
        }
        restore(processor, bytes);
        expectParametersSound(processor, "random", i);
    }
}

TEST_F(OutsideDataFuzz, PresetFiles)
{
    PexaProcessor processor;
    ASSERT_TRUE(processor.saveUserPreset("Seed"));
    const auto folder = PexaProcessor::presetsFolder();
    // Must be read before the rounds start, since each of them deletes the folder and the seed
    // file with it.
    const auto good = folder.getChildFile("Seed.qppreset").loadFileAsString().toStdString();

    // The entries with zero bytes inside need the s suffix; without it the string would end at the
    // first zero.
    std::vector<Bytes> fixed {
        "<!DOCTYPE r [<!ENTITY aa \"x&aa;\">]><QuorvelPexaPreset name=\"&aa;\"/>",
        "<!DOCTYPE QuorvelPexaPreset SYSTEM \"/etc/passwd\"><QuorvelPexaPreset name=\"&x;\"/>",
        repeated("<QuorvelPexaPreset>", 200000),
        "<QuorvelPexaPreset name=\"n\" speed=\"nan\" humanize=\"inf\" amount=\"-inf\" leeway=\"1e999\" voice=\"-1e99999999999\" "
        "formant=\"1e-99999\" transpose=\"99999999999999999999999\"/>",
        "\xEF\xBB\xBF<QuorvelPexaPreset name=\"bom\"/>",
        "\xFF\xFE<\0Q\0"s,
        "\xFE\xFF\0<\0Q\0u"s,
        "\xFF\xFE<\0Q\0u\0i\0\x00\xD8"s,
        "<QuorvelPexaPreset name=\"\xC3\"/>",
        "<QuorvelPexaPreset name=\"a\0b\"/>"s,
    };

    std::mt19937 random(7);
    for (int round = 0; round < 60; ++round)
    {
        // Starting from an empty folder keeps the files of earlier rounds out of the listing.
        // Round 0 writes 10 fixed and 20 random files, later rounds 20.
        folder.deleteRecursively();
        folder.createDirectory();
        std::vector<Bytes> files;
        if (round == 0)
            files = fixed;
        for (int i = 0; i < 20; ++i)
        {
            // Of the 20 files 7 are pure noise and 13 are damaged copies of the real preset, which
            // have a better chance of still being listed.
            Bytes bytes = i % 3 == 0 ? randomBytes(random, 120) : good;
            if (i % 3 != 0)
                mutate(bytes, random);
            files.push_back(bytes);
        }
        for (size_t i = 0; i < files.size(); ++i)
            folder.getChildFile("p" + juce::String(static_cast<int>(i)) + ".qppreset")
                .replaceWithData(files[i].data(), files[i].size());

        const auto presets = processor.listUserPresets();
        for (const auto& preset : presets)
            for (float value : preset.values)
                ASSERT_TRUE(std::isfinite(value)) << round;

        // A state naming one of them takes its record from the file.
        if (! presets.empty())
            processor.currentUserPreset = presets[static_cast<size_t>(round) % presets.size()];
        juce::MemoryBlock block;
        processor.getStateInformation(block);
        restore(processor, Bytes(static_cast<const char*>(block.getData()), block.getSize()));
        expectParametersSound(processor, "preset round", round);
    }
}
