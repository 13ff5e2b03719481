/*
 * Tests how the processor's settings are written to and read from a block of bytes: a magic
 * number, a length, XML text and a closing zero byte. stateOf and restore go through the
 * processor's own calls, blob builds blocks by hand to bend single parts, and Snapshot compares
 * everything a state carries. User presets travel by name only and are looked up in the preset
 * folder on restore, so the tests that save one depend on the fixture's home.
 */
#include "PexaProcessor.h"

#include "TemporaryHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
// Snapshot reads just these, so a new parameter has to be added here or its loss in a round trip
// goes unnoticed.
const char* const parameterIds[] = { "key", "scale", "speed", "humanize", "amount",
                                     "voice", "transpose", "leeway", "formant", "bypass" };

float raw(const PexaProcessor& processor, const char* id)
{
    return processor.apvts.getRawParameterValue(id)->load();
}

void setParameter(PexaProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.apvts.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

// Everything the state carries, for comparing two processors.
struct Snapshot
{
    std::vector<float> values;
    int program;
    juce::String user;
    PresetValues userValues;
    int custom;

    // getCurrentProgram is not const in JUCE, hence the cast; it lets a const processor be
    // captured.
    explicit Snapshot(const PexaProcessor& processor)
        : program(const_cast<PexaProcessor&>(processor).getCurrentProgram()),
          user(processor.currentUserPreset.name),
          userValues(processor.currentUserPreset.values),
          custom(processor.customNoteMask.load())
    {
        for (const auto* id : parameterIds)
            values.push_back(raw(processor, id));
    }

    bool operator==(const Snapshot& other) const
    {
        return values == other.values && program == other.program && user == other.user
            && userValues == other.userValues && custom == other.custom;
    }
};

// Lets GoogleTest print both sides of a failed comparison. userValues is left out, so two
// snapshots that print alike can still differ there.
std::ostream& operator<<(std::ostream& out, const Snapshot& s)
{
    out << "values";
    for (float v : s.values)
        out << ' ' << v;
    return out << " program " << s.program << " user '" << s.user << "' custom " << s.custom;
}

juce::MemoryBlock stateOf(PexaProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return block;
}

void restore(PexaProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
}

// Magic, the length field (the text's length unless given), the text and a zero byte.
juce::MemoryBlock blob(const std::string& text, std::optional<std::int32_t> lengthField = std::nullopt)
{
    juce::MemoryOutputStream out;
    // writeInt is little-endian, so this number comes out as the bytes 56 43 32 21 in hex, the
    // text VC2! that a fresh state starts with.
    out.writeInt(0x21324356);
    // A given length is written as it stands, even when it contradicts the text; that is how the
    // tests make bad headers.
    out.writeInt(lengthField.value_or(static_cast<std::int32_t>(text.size())));
    out.write(text.data(), text.size());
    out.writeByte(0);
    return out.getMemoryBlock();
}

std::string xmlText(const juce::MemoryBlock& block)
{
    // Skips the 8 header bytes and drops the closing zero, 9 bytes in all, so the block must hold
    // at least that many.
    return std::string(static_cast<const char*>(block.getData()) + 8, block.getSize() - 9);
}

void giveOtherSettings(PexaProcessor& processor)
{
    // The program comes first because it sets seven of the parameters itself; the values below
    // must overwrite it, not the other way round.
    processor.setCurrentProgram(8);
    const std::pair<const char*, float> settings[] = {
        { "key", 5.0f }, { "scale", 2.0f }, { "speed", 123.0f }, { "humanize", 33.0f }, { "amount", 80.0f },
        { "voice", 2.0f }, { "transpose", -5.0f }, { "leeway", 12.0f }, { "formant", 1.3f }, { "bypass", 1.0f },
    };
    for (const auto& [id, value] : settings)
        setParameter(processor, id, value);
    // Set after key and scale, so that no later parameter change can clear it. 2741 is
    // 101010110101 in binary: bits 0, 2, 4, 5, 7, 9 and 11.
    processor.customNoteMask = 2741;
}

class ProcessorState : public ::testing::Test
{
protected:
    testsupport::TemporaryHome home;
};
} // namespace

TEST_F(ProcessorState, FreshStateHasTheExactBytes)
{
    PexaProcessor processor;
    const auto block = stateOf(processor);
    // Stops here if the block is too short, since the size minus 9 would wrap round in the lines
    // below.
    ASSERT_GE(block.getSize(), 9u);

    const auto* bytes = static_cast<const unsigned char*>(block.getData());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), 4), "VC2!");
    // The length counts the XML text only, neither the header nor the closing zero.
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(bytes + 4), block.getSize() - 9);
    EXPECT_EQ(bytes[block.getSize() - 1], 0);

    // Compares the full text, so it also pins the order of the parameters, the way numbers are
    // written and each default. A change to any of these alters what saved projects contain.
    EXPECT_EQ(xmlText(block),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <QuorvelPexa custom=\"-1\" program=\"0\" user=\"\">"
              "<PARAM id=\"amount\" value=\"100.0\"/><PARAM id=\"bypass\" value=\"0.0\"/>"
              "<PARAM id=\"formant\" value=\"0.0\"/><PARAM id=\"humanize\" value=\"15.0\"/>"
              "<PARAM id=\"key\" value=\"0.0\"/><PARAM id=\"leeway\" value=\"0.0\"/>"
              "<PARAM id=\"scale\" value=\"0.0\"/><PARAM id=\"speed\" value=\"40.0\"/>"
              "<PARAM id=\"transpose\" value=\"0.0\"/><PARAM id=\"voice\" value=\"1.0\"/></QuorvelPexa>");
}

TEST_F(ProcessorState, RoundTripsBetweenProcessors)
{
    {
        // Both processors are fresh, so restoring defaults over defaults has to leave everything
        // as it was.
        PexaProcessor first, second;
        const Snapshot before(second);
        restore(second, stateOf(first));
        EXPECT_EQ(Snapshot(second), before);
    }

    PexaProcessor source;
    giveOtherSettings(source);
    // Saving makes the preset current, which puts its name into the state. The target below can
    // find it because both processors use the same preset folder.
    ASSERT_TRUE(source.saveUserPreset("Take 1"));
    source.customNoteMask = 2741; // C major picked on the keys, whatever key and scale say

    PexaProcessor target;
    restore(target, stateOf(source));
    EXPECT_EQ(Snapshot(target), Snapshot(source));
    EXPECT_EQ(target.currentPresetName(), "Take 1");
    EXPECT_TRUE(target.presetIsUnchanged());

    // Written again, the restored state gives the same bytes.
    EXPECT_EQ(stateOf(target), stateOf(source));
}

TEST_F(ProcessorState, UserPresetIsFoundByItsExactNameInTheCurrentFiles)
{
    PexaProcessor source;
    setParameter(source, "speed", 77.0f);
    ASSERT_TRUE(source.saveUserPreset("Dup"));
    const auto state = stateOf(source);

    // Two more files carry the name; the restored preset is the last of them in the list.
    const auto folder = PexaProcessor::presetsFolder();
    ASSERT_TRUE(folder.getChildFile("Dup copy.qppreset").replaceWithText("<QuorvelPexaPreset name=\"Dup\" speed=\"5\"/>"));
    ASSERT_TRUE(folder.getChildFile("zzz.qppreset").replaceWithText("<QuorvelPexaPreset name=\"Dup\" speed=\"6\"/>"));
    ASSERT_TRUE(folder.getChildFile("lower.qppreset").replaceWithText("<QuorvelPexaPreset name=\"dup\" speed=\"7\"/>"));

    PexaProcessor target;
    restore(target, state);
    // Overwritten at each match, so it ends as the last one listed. The test thus follows the
    // list's order without assuming which of the three files that is.
    UserPreset lastMatch;
    for (const auto& preset : target.listUserPresets())
        if (preset.name == "Dup")
            lastMatch = preset;
    EXPECT_EQ(target.currentUserPreset.name, "Dup");
    EXPECT_EQ(target.currentUserPreset.values, lastMatch.values);
    EXPECT_EQ(raw(target, "speed"), 77.0f); // the sound comes from the state, not the file

    // Once the files are gone, no user preset: the program's name shows.
    folder.deleteRecursively();
    PexaProcessor later;
    restore(later, state);
    EXPECT_TRUE(later.currentUserPreset.name.isEmpty());
    EXPECT_EQ(later.currentPresetName(), "Natural Lead");
    EXPECT_EQ(raw(later, "speed"), 77.0f);
}

TEST_F(ProcessorState, UnreadableBlobsChangeNothing)
{
    // The good state holds defaults while each processor under test holds other values, so a block
    // that was applied even in part would show in the snapshot.
    PexaProcessor reference;
    const auto good = stateOf(reference);
    const auto goodText = xmlText(good);

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
    };
    // Each entry breaks one thing. The 8-byte block has a header and no text, the wrong root tag
    // carries a speed that would be noticed if applied, and the last entity refers to itself, so
    // expanding it would not end.
    const Case cases[] = {
        { "empty", juce::MemoryBlock() },
        { "8 bytes", juce::MemoryBlock(good.getData(), 8) },
        { "wrong magic", [&] { auto b = good; static_cast<char*>(b.getData())[0] = 'W'; return b; }() },
        { "length 0", blob(goodText, 0) },
        { "negative length", blob(goodText, -1) },
        { "other root tag", blob("<QuorvelPexaX custom=\"5\"><PARAM id=\"speed\" value=\"1\"/></QuorvelPexaX>") },
        { "not XML", blob("QuorvelPexa") },
        { "recursive entity", blob("<!DOCTYPE r [<!ENTITY aa \"x&aa;\">]><QuorvelPexa user=\"&aa;\"/>") },
    };

    for (const auto& c : cases)
    {
        PexaProcessor processor;
        giveOtherSettings(processor);
        // Gives the processor a current user preset as well, so that losing it would count as a
        // change.
        ASSERT_TRUE(processor.saveUserPreset("Kept"));
        const Snapshot before(processor);
        processor.setStateInformation(c.bytes.getData(), static_cast<int>(c.bytes.getSize()));
        EXPECT_EQ(Snapshot(processor), before) << c.what;
    }
}

TEST_F(ProcessorState, LenientBlobsAreReadAsFarAsTheyGo)
{
    PexaProcessor source;
    giveOtherSettings(source);
    const auto text = xmlText(stateOf(source));

    // A length field beyond the data, and a root tag in other letter case.
    for (const auto& bytes : { blob(text, 1 << 30), blob(juce::String(text).replace("QuorvelPexa", "quorvelPEXA").toStdString()) })
    {
        // The replacement changes the opening and the closing tag alike, so the XML stays well
        // formed and only the letter case of the root is tested.
        PexaProcessor target;
        restore(target, bytes);
        EXPECT_EQ(Snapshot(target), Snapshot(source));
    }

    // Program clamped, custom outside 1..4095 ignored, unknown user preset dropped, missing
    // parameters at their defaults, values held to their ranges; a value that is not a number
    // keeps the current one.
    PexaProcessor target;
    // 44 is not the default of 15, so keeping the current value can be told apart from falling
    // back to the default.
    setParameter(target, "humanize", 44.0f);
    restore(target, blob("<QuorvelPexa custom=\"4096\" program=\"25\" user=\"Nobody\">"
                         "<PARAM id=\"speed\" value=\"1e999\"/><PARAM id=\"transpose\" value=\"-inf\"/>"
                         "<PARAM id=\"humanize\" value=\"nan\"/><PARAM id=\"formant\" value=\"2.44\"/>"
                         "<PARAM id=\"amount\" value=\"-30\"/><PARAM id=\"key\" value=\"9.2\"/></QuorvelPexa>"));
    // With 11 programs the highest index is 10, so 25 ends there.
    EXPECT_EQ(target.getCurrentProgram(), 10);
    EXPECT_EQ(target.customNoteMask.load(), -1);
    EXPECT_TRUE(target.currentUserPreset.name.isEmpty());
    // 1e999 overflows to infinity and is held at the top of the range, as minus infinity is held
    // at the bottom of transpose.
    EXPECT_EQ(raw(target, "speed"), 400.0f);
    EXPECT_EQ(raw(target, "transpose"), -12.0f);
    EXPECT_EQ(raw(target, "humanize"), 44.0f);
    // Formant moves in steps of 0.1, so 2.44 lands on 2.4; key snaps to whole numbers in the same
    // way, 9.2 to 9.
    EXPECT_NEAR(raw(target, "formant"), 2.4f, 1e-6);
    EXPECT_EQ(raw(target, "amount"), 0.0f);
    EXPECT_EQ(raw(target, "key"), 9.0f);
    EXPECT_EQ(raw(target, "leeway"), 0.0f);
    EXPECT_EQ(raw(target, "voice"), 1.0f);

    restore(target, blob("<QuorvelPexa program=\"-3\"/>"));
    EXPECT_EQ(target.getCurrentProgram(), 0);
    // Moves off program 0 first, so the next restore shows that a missing attribute means program
    // 0 and not the current one.
    target.setCurrentProgram(4);
    restore(target, blob("<QuorvelPexa/>"));
    EXPECT_EQ(target.getCurrentProgram(), 0);
}

TEST_F(ProcessorState, RestoredCustomNotesSurviveARestoredChangeOfKeyAndScale)
{
    PexaProcessor target; // key C, scale Chromatic
    restore(target, blob("<QuorvelPexa custom=\"2741\"><PARAM id=\"key\" value=\"7\"/>"
                         "<PARAM id=\"scale\" value=\"2\"/></QuorvelPexa>"));
    EXPECT_EQ(raw(target, "key"), 7.0f);
    EXPECT_EQ(raw(target, "scale"), 2.0f);
    EXPECT_EQ(target.customNoteMask.load(), 2741);
    // The custom notes win over the mask that key and scale would give.
    EXPECT_EQ(target.currentNoteMask(), 2741);

    // Without custom notes in the state, the restored key change leaves none.
    target.customNoteMask = 0x0F0;
    restore(target, blob("<QuorvelPexa><PARAM id=\"key\" value=\"2\"/></QuorvelPexa>"));
    EXPECT_EQ(target.customNoteMask.load(), -1);

    // The largest mask accepted, with all twelve bits set; 4096 above was one too many.
    restore(target, blob("<QuorvelPexa custom=\"4095\"/>"));
    EXPECT_EQ(target.currentNoteMask(), 4095);
}
