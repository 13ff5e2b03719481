/*
 * Checks how user presets are named, written, read back and listed as small XML files in one
 * folder. A preset's name is turned into a legal file name, its values into fixed text, and the
 * reader turns such text back into a name and seven values, filling gaps from the values passed
 * in. Tests that touch the real preset location first create a TemporaryHome, because
 * userpresets::folder() is resolved beneath it. The other tests work on strings and paths alone.
 */
#include "UserPresets.h"

#include "TemporaryHome.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// In order: speed, humanize, amount, leeway, voice, formant, transpose. The reader tests pass
// these as the fallback, so 40, 15, 100 or 25 in a result shows that an attribute was missing.
const PresetValues currentValues { 40.0f, 15.0f, 100.0f, 25.0f, 1.0f, 0.0f, 0.0f };

juce::File writeFile(const juce::File& folder, const juce::String& fileName, const juce::String& text)
{
    folder.createDirectory();
    auto file = folder.getChildFile(fileName);
    // The null line ending leaves the text's own line breaks alone, so plain ASCII text takes one
    // byte per character on disk. The file size test counts on that.
    EXPECT_TRUE(file.replaceWithText(text, false, false, nullptr));
    return file;
}

juce::StringArray namesOf(const std::vector<UserPreset>& presets)
{
    juce::StringArray names;
    for (const auto& preset : presets)
        names.add(preset.name);
    return names;
}
} // namespace

TEST(UserPresetFolder, LiesUnderTheHomeFolder)
{
    // Has to outlive the calls to userpresets::folder(), which is expected to lie below this home.
    testsupport::TemporaryHome home;
    EXPECT_EQ(userpresets::folder().getFullPathName(),
              home.folder().getFullPathName() + "/Library/Audio/Presets/Quorvel/Quorvel Pexa");
    EXPECT_FALSE(userpresets::folder().exists()); // resolving it creates nothing
}

TEST(UserPresetFileName, FollowsTheLegalFileNameRule)
{
    const juce::String longStem = juce::String::repeatedString("x", 140);
    struct Case
    {
        juce::String name;
        juce::String fileName;
    };
    // Illegal characters are dropped, not replaced, so a name may end up empty. Names are cut to
    // 128 characters, but a short extension survives the cut: 140 x's and ".ab" make 143
    // characters, which become 125 x's and ".ab". In "a." with 140 x's the text after the dot is
    // too long to count as an extension, so the end is simply cut off.
    const Case cases[] = {
        { "Solo", "Solo" },
        { "A/B?", "AB" },
        { "???", "" },
        { "\"#@,;:<>*^|?\\/", "" },
        { juce::CharPointer_UTF8("  Caf\xc3\xa9. Take 1 "), juce::CharPointer_UTF8("  Caf\xc3\xa9. Take 1 ") }, // spaces, dots, letters and case stay
        { longStem, juce::String::repeatedString("x", 128) },
        { longStem + ".ab", juce::String::repeatedString("x", 125) + ".ab" },
        { "a." + longStem, ("a." + longStem).substring(0, 128) }, // the dot is too far from the end
    };
    for (const auto& c : cases)
        EXPECT_EQ(userpresets::legalFileName(c.name), c.fileName) << c.name;

    const juce::File folder("/presets");
    EXPECT_EQ(userpresets::fileFor(folder, "A/B?").getFullPathName(), "/presets/AB.qppreset");
    // An empty stem is still accepted and leaves a file that is all extension. The listing test
    // below reads such a file.
    EXPECT_EQ(userpresets::fileFor(folder, "???").getFullPathName(), "/presets/.qppreset");
    // A name is never a path: not the home folder, not the parent folder.
    EXPECT_EQ(userpresets::fileFor(folder, "~").getFullPathName(), "/presets/~.qppreset");
    // Dropping the slash joins what is left, so the two dots become part of an ordinary name.
    EXPECT_EQ(userpresets::fileFor(folder, "../x").getFullPathName(), "/presets/..x.qppreset");
}

TEST(UserPresetFile, HasTheExactTextFormat)
{
    // The name holds characters that XML must escape. The value 0.1f is not exact in binary, so
    // widened to double it is written as 0.1000000014901161, while whole numbers keep one decimal.
    const UserPreset preset { "Lead <1> & \"B\"", { 40.0f, 15.0f, 100.0f, 0.0f, 1.0f, 0.1f, -12.0f } };
    const juce::String expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "\r\n"
        "<QuorvelPexaPreset name=\"Lead &lt;1&gt; &amp; &quot;B&quot;\" speed=\"40.0\" humanize=\"15.0\"\r\n"
        "                   amount=\"100.0\" leeway=\"0.0\" voice=\"1.0\" formant=\"0.1000000014901161\"\r\n"
        "                   transpose=\"-12.0\"/>\r\n";
    // Compares the whole text, so attribute order, the wrapping with its indentation and the CRLF
    // line ends are all part of the format.
    EXPECT_EQ(userpresets::fileText(preset), expected);
}

TEST(UserPresetFile, WriteCreatesTheFolderAndReplacesAnOlderFile)
{
    testsupport::TemporaryHome home;
    const auto folder = userpresets::folder();
    const UserPreset first { "A/B", { 10.0f, 0.0f, 100.0f, 0.0f, 1.0f, 0.0f, 0.0f } };
    const UserPreset second { "AB", { 20.0f, 5.0f, 90.0f, 10.0f, 2.0f, -3.0f, 12.0f } };

    // The folder does not exist at this point, as the home is new, so write() has to create it.
    ASSERT_TRUE(userpresets::write(folder, first));
    const auto file = folder.getChildFile("AB.qppreset");
    EXPECT_EQ(file.loadFileAsString(), userpresets::fileText(first));

    // "AB" shares the file of "A/B" and replaces it.
    ASSERT_TRUE(userpresets::write(folder, second));
    EXPECT_EQ(file.loadFileAsString(), userpresets::fileText(second));
    // This count skips hidden files and the next one includes them, so a leftover with a hidden
    // name would show up there.
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 1); // no temporary left
}

TEST(UserPresetFile, AFailedWriteLeavesTheTargetAsItWas)
{
    testsupport::TemporaryHome home;
    const UserPreset preset { "Busy", { 10.0f, 0.0f, 100.0f, 0.0f, 1.0f, 0.0f, 0.0f } };

    // The folder cannot be created: a file stands in its place.
    const auto blocked = home.folder().getChildFile("blocked");
    // A plain file at this path makes it impossible to create a directory of the same name.
    ASSERT_TRUE(blocked.replaceWithText("not a folder"));
    EXPECT_FALSE(userpresets::write(blocked, preset));
    EXPECT_EQ(blocked.loadFileAsString(), "not a folder");

    // The target cannot be replaced: a folder of that name, with a file in it.
    const auto folder = home.folder().getChildFile("presets");
    const auto target = folder.getChildFile("Busy.qppreset");
    // create() also makes the missing parent folders, so "presets" and a directory called
    // "Busy.qppreset" come into being here. Since that directory is not empty, a plain rename or
    // delete cannot take it out of the way.
    ASSERT_TRUE(target.getChildFile("inside").create().wasOk());
    EXPECT_FALSE(userpresets::write(folder, preset));
    EXPECT_TRUE(target.isDirectory());
    EXPECT_TRUE(target.getChildFile("inside").existsAsFile());
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 1); // no temporary left
}

TEST(UserPresetReader, ReadsLenientlyWithFallbacks)
{
    const auto header = juce::String("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n");
    const float largest = std::numeric_limits<float>::max();
    struct Case
    {
        const char* what;
        juce::String text;
        bool listed;
        juce::String name;
        PresetValues values;
    };
    // A missing attribute takes the current value, but one that is present and has no number at
    // its start gives 0: speed "fast" becomes 0, not 40. Otherwise the longest leading number
    // counts, so "+.5e2" is 50 and "1e" is 1. Values beyond the float range, infinity included,
    // become the largest float with their sign, and not-a-number becomes 0. Nothing is held to a
    // parameter's range here, as speed 999 shows.
    const Case cases[] = {
        { "complete", header + "<QuorvelPexaPreset name=\"Lead\" speed=\"10.0\" humanize=\"5.0\" amount=\"90.0\" "
                               "leeway=\"20.0\" voice=\"2.0\" formant=\"-1.5\" transpose=\"7.0\"/>",
          true, "Lead", { 10.0f, 5.0f, 90.0f, 20.0f, 2.0f, -1.5f, 7.0f } },
        { "no name attribute", "<QuorvelPexaPreset speed=\"10\"/>", true, "Solo",
          { 10.0f, 15.0f, 100.0f, 25.0f, 1.0f, 0.0f, 0.0f } },
        { "empty name", "<QuorvelPexaPreset name=\"\" leeway=\"5\"/>", true, "",
          { 40.0f, 15.0f, 100.0f, 5.0f, 1.0f, 0.0f, 0.0f } },
        { "no leeway: the current value", "<QuorvelPexaPreset name=\"x\" speed=\"1\" humanize=\"2\" amount=\"3\" "
                                          "voice=\"0\" formant=\"4\" transpose=\"5\"/>",
          true, "x", { 1.0f, 2.0f, 3.0f, 25.0f, 0.0f, 4.0f, 5.0f } },
        { "numbers from the start of the text", "<QuorvelPexaPreset name=\"x\" speed=\"fast\" humanize=\" 12abc\" "
                                                "amount=\"+.5e2\" leeway=\"-\" voice=\"1e\" formant=\"-0.25x\"/>",
          true, "x", { 0.0f, 12.0f, 50.0f, 0.0f, 1.0f, -0.25f, 0.0f } },
        { "out of range stays as read", "<QuorvelPexaPreset name=\"x\" speed=\"999\" voice=\"-7\" "
                                        "transpose=\"1e300\" formant=\"-1e999\"/>",
          true, "x", { 999.0f, 15.0f, 100.0f, 25.0f, -7.0f, -largest, largest } },
        { "not-a-number and infinity", "<QuorvelPexaPreset name=\"x\" speed=\"nan\" humanize=\"-NaN\" "
                                       "amount=\"inf\" leeway=\"-Infinity\"/>",
          true, "x", { 0.0f, 0.0f, largest, -largest, 1.0f, 0.0f, 0.0f } },
        { "attribute names match exactly", "<QuorvelPexaPreset NAME=\"x\" Speed=\"1\"/>", true, "Solo",
          currentValues },
        { "tag in other letter case", "<quorvelpexaPRESET name=\"lower\"/>", true, "lower", currentValues },
        { "other root tag", "<QuorvelPexa name=\"x\"/>", false, {}, {} },
        { "not XML", "speed=40", false, {}, {} },
        { "empty", "", false, {}, {} },
        { "entity declaration", "<!DOCTYPE r [<!ENTITY a \"x\">]><QuorvelPexaPreset name=\"&a;\"/>", false, {}, {} },
    };

    for (const auto& c : cases)
    {
        // The file name matters where the name attribute is missing: its stem "Solo" then becomes
        // the name. An empty attribute stays empty.
        const auto preset = userpresets::readText(c.text, "Solo.qppreset", currentValues);
        ASSERT_EQ(preset.has_value(), c.listed) << c.what;
        // Refused texts have no name or values to compare.
        if (! preset)
            continue;
        EXPECT_EQ(preset->name, c.name) << c.what;
        for (size_t i = 0; i < 7; ++i)
            EXPECT_EQ(preset->values[i], c.values[i]) << c.what << ", value " << i;
    }

    // Without a name attribute, a file called just ".qppreset" gives an empty name.
    EXPECT_EQ(userpresets::readText("<QuorvelPexaPreset/>", ".qppreset", currentValues)->name, "");
}

TEST(UserPresetReader, ListsReadableFilesOfTheFolderInNaturalOrder)
{
    testsupport::TemporaryHome home;
    const auto folder = userpresets::folder();
    EXPECT_TRUE(userpresets::readAll(folder, currentValues).empty()); // no folder yet

    for (const auto* name : { "Take 10", "take 2", "Take 1" })
        ASSERT_TRUE(userpresets::write(folder, { name, currentValues }));
    writeFile(folder, "Solo.qppreset", "<QuorvelPexaPreset speed=\"3\"/>");
    writeFile(folder, ".qppreset", "<QuorvelPexaPreset name=\"???\"/>");
    // From here on nothing may be listed: malformed XML, another root tag, another extension, a
    // file in a subfolder, and a directory that bears the preset extension.
    writeFile(folder, "broken.qppreset", "<QuorvelPexaPreset name=\"broken\" !/>");
    writeFile(folder, "other.qppreset", "<Preset name=\"other\"/>");
    writeFile(folder, "wrong extension.xml", "<QuorvelPexaPreset name=\"xml\"/>");
    writeFile(folder.getChildFile("sub"), "nested.qppreset", "<QuorvelPexaPreset name=\"nested\"/>");
    folder.getChildFile("folder.qppreset").createDirectory();

    const auto presets = userpresets::readAll(folder, currentValues);
    // Digits are compared as numbers and letter case is ignored, hence "take 2" stands between
    // "Take 1" and "Take 10".
    EXPECT_EQ(namesOf(presets).joinIntoString("|"), "???|Solo|Take 1|take 2|Take 10");
    // Index 1 is "Solo", whose file gives just the speed. The value after it must come from
    // currentValues.
    EXPECT_EQ(presets[1].values[0], 3.0f);
    EXPECT_EQ(presets[1].values[1], currentValues[1]);
}

// A file larger than any preset is passed over; one of the largest size read is still listed.
TEST(UserPresetReader, PassesOverFilesLargerThanAPresetCanBe)
{
    testsupport::TemporaryHome home;
    const auto folder = userpresets::folder();
    const juce::String element = "<QuorvelPexaPreset speed=\"3\"/>";
    // Trailing spaces after the root element keep the XML well formed, so a refusal can only be
    // due to size. The element is ASCII, which makes its length in characters its length in bytes.
    const auto padded = [&](juce::int64 size) {
        return element + juce::String::repeatedString(" ", (int) (size - element.length()));
    };
    // The limit itself is still allowed, one byte more is not.
    writeFile(folder, "Largest.qppreset", padded(userpresets::largestFileBytes));
    writeFile(folder, "Too large.qppreset", padded(userpresets::largestFileBytes + 1));
    writeFile(folder, "Huge.qppreset", padded(16 * userpresets::largestFileBytes));

    EXPECT_EQ(namesOf(userpresets::readAll(folder, currentValues)).joinIntoString("|"), "Largest");
}
