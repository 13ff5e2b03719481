// The program's three files: their formats, what a missing or broken file reads as, that a
// write that fails leaves the previous file whole, and that a state file that could not be read is
// not overwritten by the next save.
#include "StandaloneFiles.h"

#include "PexaProcessor.h"
#include "RefusedFileCalls.h"

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <sys/resource.h>
#include <unistd.h>

namespace
{
// The state file read as another program changes its size: right after the reader has asked for
// its length, the file on disk is cut or extended to the size given.
class ResizedWhileRead : public juce::FileInputStream
{
public:
    ResizedWhileRead(const juce::File& stateFile, juce::int64 newSize) : juce::FileInputStream(stateFile), size(newSize) {}

    juce::int64 getTotalLength() override
    {
        const auto length = juce::FileInputStream::getTotalLength();
        if (! resized)
        {
            resized = true;
            EXPECT_EQ(truncate(getFile().getFullPathName().toRawUTF8(), size), 0);
        }
        return length;
    }

private:
    juce::int64 size;
    bool resized = false;
};

// Gives each test its own folder, named with a fresh Uuid, so that tests neither see each other's
// files nor those of a real installation. GoogleTest builds a new fixture for every test, and the
// destructor removes the whole tree.
class StandaloneFilesTest : public testing::Test
{
protected:
    // A fresh folder two levels below a temporary one, not yet created: the writers must make it.
    StandaloneFilesTest()
        : root(juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("pexa-files-" + juce::Uuid().toString())),
          files(root.getChildFile("Application Support/Quorvel Pexa"))
    {
    }
    ~StandaloneFilesTest() override { root.deleteRecursively(); }

    // Bytes as a hand or a broken disk left them (an empty file included).
    void writeRaw(const juce::File& file, const juce::MemoryBlock& bytes)
    {
        // The stream does not create missing parent folders.
        files.createFolder();
        juce::FileOutputStream out(file);
        ASSERT_TRUE(out.openedOk());
        // JUCE opens an existing file at its end. Without going back and truncating, a second call
        // would append to the bytes of the first.
        out.setPosition(0);
        out.truncate();
        if (! bytes.isEmpty())
            out.write(bytes.getData(), bytes.getSize());
    }
    // The length is strlen's, so the terminator is not written and a zero byte ends the text.
    static juce::MemoryBlock bytesOf(const char* text) { return { text, std::strlen(text) }; }
    // A real saved state whose speed is 123 rather than the default 40, so that a restored
    // processor can be told from an untouched one.
    static juce::MemoryBlock processorState()
    {
        PexaProcessor processor;
        processor.setParameterWithGesture("speed", 123.0f);
        juce::MemoryBlock state;
        processor.getStateInformation(state);
        return state;
    }
    static juce::MemoryBlock halfOf(const juce::MemoryBlock& block) { return { block.getData(), block.getSize() / 2 }; }

    // Declared before files, whose initialiser uses it; members are built in this order.
    juce::File root;
    StandaloneFiles files;
};

TEST_F(StandaloneFilesTest, SavedFilesReadBackAsTheyWereWritten)
{
    files.createFolder();
    const auto state = processorState();
    files.writeState(state);
    juce::XmlElement devices("DEVICESETUP");
    devices.setAttribute("deviceType", "JACK");
    files.writeDeviceState(&devices);
    files.writeGuardedInputs({ "20:0", "28:1" });

    juce::MemoryBlock read;
    ASSERT_TRUE(files.readState(read));
    EXPECT_EQ(read, state);
    const auto readDevices = files.readDeviceState();
    // Stops the test here, as the next line dereferences the pointer.
    ASSERT_NE(readDevices, nullptr);
    // With false, the order of the attributes counts too.
    EXPECT_TRUE(readDevices->isEquivalentTo(&devices, false));
    EXPECT_EQ(files.readGuardedInputs(), juce::StringArray({ "20:0", "28:1" }));

    // The device file is the framework's default XML text: a declaration, CR LF line ends.
    const auto deviceText = files.deviceFile().loadFileAsString();
    EXPECT_TRUE(deviceText.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << deviceText;
    EXPECT_FALSE(files.folder().findChildFiles(juce::File::findFiles, false, "*temp*").size() > 0)
        << "no temporary file is left beside the targets";
}

TEST_F(StandaloneFilesTest, GuardedInputsDropBlankLinesAndAreWrittenWithCrLf)
{
    struct Case
    {
        const char* text;
        juce::StringArray expected;
    };
    const Case cases[] = {
        { "id1\r\n\r\n   \r\nid2", { "id1", "id2" } },
        { "id1\n\n \t \nid2\n", { "id1", "id2" } },
        { "id1\rid2\r\r", { "id1", "id2" } },
        { "id1\r\n\nid2\r", { "id1", "id2" } },
        { "", {} },
        { "\r\n \r\n", {} },
        { " id with spaces ", { " id with spaces " } },
    };
    for (const auto& c : cases)
    {
        writeRaw(files.guardedInputsFile(), bytesOf(c.text));
        EXPECT_EQ(files.readGuardedInputs(), c.expected) << juce::String(c.text).replace("\r", "\\r").replace("\n", "\\n");
    }

    // A line of bytes that are not UTF-8 (an editor's, a broken disk's) costs no identifier around
    // it: one lost would leave the input the guard disabled off for good. What is read is written
    // back so that it reads the same.
    writeRaw(files.guardedInputsFile(), bytesOf("20:0\r\n\x80\x81\xfe\r\n28:1"));
    const auto read = files.readGuardedInputs();
    ASSERT_EQ(read.size(), 3) << read.joinIntoString("|");
    EXPECT_EQ(read[0], "20:0");
    EXPECT_EQ(read[2], "28:1");
    files.writeGuardedInputs(read);
    EXPECT_EQ(files.readGuardedInputs(), read);

    files.writeGuardedInputs({ "id1", "id2" });
    EXPECT_EQ(files.guardedInputsFile().loadFileAsString(), "id1\r\nid2");
    files.writeGuardedInputs({});
    EXPECT_TRUE(files.guardedInputsFile().existsAsFile());
    EXPECT_EQ(files.guardedInputsFile().getSize(), 0);
}

TEST_F(StandaloneFilesTest, MissingOrBrokenFilesReadAsNothingSaved)
{
    EXPECT_EQ(files.readDeviceState(), nullptr) << "missing";
    EXPECT_TRUE(files.readGuardedInputs().isEmpty()) << "missing";
    juce::MemoryBlock state;
    EXPECT_FALSE(files.readState(state)) << "missing";

    const char* brokenDeviceFiles[] = {
        "",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<DEVICESETUP deviceType=\"JA",
        "not xml at all",
        "\xff\xfe\x00\x01garbage",
        "<OTHERTHING/>",
    };
    for (const auto* text : brokenDeviceFiles)
    {
        writeRaw(files.deviceFile(), bytesOf(text));
        EXPECT_EQ(files.readDeviceState(), nullptr) << text;
    }

    // Texts that would make the framework's own parser recurse without end: refused unread.
    const juce::String hostileDeviceFiles[] = {
        "<!DOCTYPE d [<!ENTITY a \"&a;&a;\">]><DEVICESETUP deviceType=\"&a;\"/>",
        "<DEVICESETUP>" + juce::String::repeatedString("<a>", 200000) + "</DEVICESETUP>",
    };
    for (const auto& text : hostileDeviceFiles)
    {
        writeRaw(files.deviceFile(), bytesOf(text.toRawUTF8()));
        EXPECT_EQ(files.readDeviceState(), nullptr) << text.substring(0, 40);
    }

}

TEST_F(StandaloneFilesTest, ABrokenStateFileLeavesTheProcessorAtItsDefaults)
{
    const auto state = processorState();
    juce::MemoryBlock garbage;
    for (int i = 0; i < 300; ++i)
        garbage.append(&i, 1);

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
    };
    const Case cases[] = {
        { "empty", {} },
        { "truncated", halfOf(state) },
        { "garbage", garbage },
    };
    for (const auto& c : cases)
    {
        writeRaw(files.stateFile(), c.bytes);
        PexaProcessor processor;
        juce::MemoryBlock read;
        if (files.readState(read))
            processor.setStateInformation(read.getData(), (int) read.getSize());
        EXPECT_FLOAT_EQ(processor.apvts.getRawParameterValue("speed")->load(), 40.0f) << c.what;
    }

    // A file whose size changes while it is read (another program cutting it short or writing to
    // it): the bytes that arrive are a whole state, with or without what follows it, so only the
    // rule that they must be as many as the size said keeps them out.
    juce::MemoryBlock trailed(state);
    trailed.append(garbage.getData(), garbage.getSize());
    const struct
    {
        const char* what;
        juce::MemoryBlock bytes;
        juce::int64 sizeWhileRead;
    } resizedCases[] = {
        { "cut short", trailed, (juce::int64) state.getSize() },
        { "grown", state, (juce::int64) trailed.getSize() },
    };
    for (const auto& c : resizedCases)
    {
        writeRaw(files.stateFile(), c.bytes);
        ResizedWhileRead in(files.stateFile(), c.sizeWhileRead);
        ASSERT_TRUE(in.openedOk());
        PexaProcessor processor;
        juce::MemoryBlock read;
        if (StandaloneFiles::readWhole(in, read))
            processor.setStateInformation(read.getData(), (int) read.getSize());
        EXPECT_FLOAT_EQ(processor.apvts.getRawParameterValue("speed")->load(), 40.0f) << c.what;
    }
}

// Two kinds of "nothing to save" with different results: an empty state block removes the state
// file, while a null device set-up leaves the device file as it is. The device text is
// deliberately not XML, so it is compared as raw text.
TEST_F(StandaloneFilesTest, AnEmptyStateDeletesTheFileAndNoSetUpLeavesTheDeviceFileAlone)
{
    files.createFolder();
    files.writeState(processorState());
    ASSERT_TRUE(files.stateFile().existsAsFile());
    files.writeState({});
    EXPECT_FALSE(files.stateFile().exists());

    writeRaw(files.deviceFile(), bytesOf("hand-written, kept"));
    files.writeDeviceState(nullptr);
    EXPECT_EQ(files.deviceFile().loadFileAsString(), "hand-written, kept");
}

// A disk that fills up during the save: the writes fail part way (the file size limit stands in
// for the full disk, and works for any user), and every previous file stays readable.
TEST_F(StandaloneFilesTest, AFailedWriteLeavesThePreviousFilesWhole)
{
    files.createFolder();
    const auto state = processorState();
    files.writeState(state);
    juce::XmlElement devices("DEVICESETUP");
    devices.setAttribute("audioOutputDeviceName", "system");
    files.writeDeviceState(&devices);
    files.writeGuardedInputs({ "20:0" });

    juce::MemoryBlock bigState(state);
    bigState.append(juce::MemoryBlock(8192, true).getData(), 8192);
    juce::XmlElement bigDevices("DEVICESETUP");
    bigDevices.setAttribute("audioOutputDeviceName", juce::String::repeatedString("x", 8192));
    juce::StringArray manyInputs;
    for (int i = 0; i < 1000; ++i)
        manyInputs.add("input-" + juce::String(i));

    rlimit previous {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = previous;
    limited.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    files.writeState(bigState);
    files.writeDeviceState(&bigDevices);
    files.writeGuardedInputs(manyInputs);
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    juce::MemoryBlock read;
    ASSERT_TRUE(files.readState(read));
    EXPECT_EQ(read, state);
    const auto readDevices = files.readDeviceState();
    ASSERT_NE(readDevices, nullptr);
    EXPECT_EQ(readDevices->getStringAttribute("audioOutputDeviceName"), "system");
    EXPECT_EQ(files.readGuardedInputs(), juce::StringArray({ "20:0" }));
    EXPECT_EQ(files.folder().findChildFiles(juce::File::findFiles, false, ".*").size(), 0)
        << "the failed temporary files are removed";
}
// A state file that could not be read is kept from the save that follows: renamed aside in a
// folder that lets it; copied aside in one that refuses the rename but takes new files; and in
// one that takes neither, left as it is, unwritten for the rest of the run, which the standard
// error tells. The folder's refusal is the kernel's, as permission bits do not stop root.
TEST_F(StandaloneFilesTest, AStateFileThatDoesNotReadIsRenamedOrCopiedAsideOrElseLeftUnwritten)
{
    using testsupport::FolderRefuses;
    struct Case
    {
        const char* folder;
        std::optional<FolderRefuses> refusal;
        bool renamed, copied;
    };
    const Case cases[] = {
        { "as usual", std::nullopt, true, false },
        { "refusing renames and removals", FolderRefuses::removingEntries, false, true },
        { "refusing those and new files", FolderRefuses::removingAndMakingFiles, false, false },
    };
    const juce::MemoryBlock unread { "not a state", 11 };
    const auto saved = processorState();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.folder);
        files.folder().deleteRecursively();
        writeRaw(files.stateFile(), unread);
        const auto aside = files.folder().getChildFile("state.bin.unread");

        StandaloneFiles run(files.folder());
        testing::internal::CaptureStderr();
        bool refused = true;
        if (c.refusal)
            refused = testsupport::runWhileFolderRefuses(*c.refusal, [&] { run.keepStateAside(); });
        else
            run.keepStateAside();
        const auto said = testing::internal::GetCapturedStderr();
        if (! refused)
            GTEST_SKIP() << "this kernel takes no seccomp filter";

        juce::MemoryBlock bytes;
        EXPECT_EQ(aside.loadFileAsData(bytes), c.renamed || c.copied);
        if (c.renamed || c.copied)
        {
            EXPECT_EQ(bytes, unread) << "kept aside whole";
        }
        EXPECT_EQ(files.stateFile().existsAsFile(), ! c.renamed);
        EXPECT_EQ(files.folder().getNumberOfChildFiles(juce::File::findFiles), c.copied ? 2 : 1);
        const bool held = ! c.renamed && ! c.copied;
        EXPECT_EQ(said.find(files.stateFile().getFullPathName().toStdString()) != std::string::npos, held) << said;

        // The run's saves, in a folder that takes them again.
        run.writeState(saved);
        run.writeGuardedInputs({ "20:0" });
        bytes.reset();
        ASSERT_TRUE(files.stateFile().loadFileAsData(bytes));
        EXPECT_EQ(bytes, held ? unread : saved);
        run.writeState({});
        EXPECT_EQ(files.stateFile().existsAsFile(), held) << "an empty state deletes the file, unless it is held";
        EXPECT_EQ(run.readGuardedInputs(), juce::StringArray({ "20:0" })) << "the other files are saved";
        if (held)
        {
            bytes.reset();
            ASSERT_TRUE(files.stateFile().loadFileAsData(bytes));
            EXPECT_EQ(bytes, unread) << "the unread file is never written";
        }
    }
}
} // namespace
