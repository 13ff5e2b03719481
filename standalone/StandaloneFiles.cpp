#include "StandaloneFiles.h"

#include "AtomicFileWrite.h"
#include "LenientParsing.h"

#include <filesystem>
#include <iostream>
#include <system_error>

namespace
{
const juce::String deviceSetupTag { "DEVICESETUP" };

bool replaceWithText(const juce::File& target, const juce::String& text)
{
    return replaceFileAtomically(target, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

std::filesystem::path pathOf(const juce::File& file)
{
    return std::filesystem::path(file.getFullPathName().toStdString());
}

// The framework's move, when the rename fails, copies and deletes the original; when that delete
// fails it fails too, and leaves its copy where the copy cannot be removed either. Here the rename
// and the copy are asked for one at a time.
bool renameTo(const juce::File& file, const juce::File& target)
{
    std::error_code error;
    std::filesystem::rename(pathOf(file), pathOf(target), error);
    return ! error;
}

// Never over an existing file. A copy that fails part way is removed where the folder lets it,
// so that no partial copy passes for the file.
bool copyTo(const juce::File& file, const juce::File& target)
{
    std::error_code error;
    if (std::filesystem::copy_file(pathOf(file), pathOf(target), std::filesystem::copy_options::none, error))
        return true;
    if (error != std::errc::file_exists)
        target.deleteFile();
    return false;
}
} // namespace

StandaloneFiles::StandaloneFiles(juce::File folder) : dataFolder(std::move(folder)) {}

juce::File StandaloneFiles::stateFile() const { return dataFolder.getChildFile("state.bin"); }
juce::File StandaloneFiles::deviceFile() const { return dataFolder.getChildFile("devices.xml"); }
juce::File StandaloneFiles::guardedInputsFile() const { return dataFolder.getChildFile("midi-guarded.txt"); }

bool StandaloneFiles::readState(juce::MemoryBlock& destination) const
{
    juce::FileInputStream in(stateFile());
    return in.openedOk() && readWhole(in, destination);
}

bool StandaloneFiles::readWhole(juce::InputStream& in, juce::MemoryBlock& destination)
{
    const auto size = in.getTotalLength();
    juce::MemoryBlock bytes;
    const auto read = in.readIntoMemoryBlock(bytes);
    if (size <= 0 || read != (size_t) size)
        return false;

    destination = std::move(bytes);
    return true;
}

void StandaloneFiles::keepStateAside()
{
    const auto file = stateFile();
    if (! file.existsAsFile())
        return;
    const auto asideName = file.getFileName() + ".unread";
    auto aside = file.getSiblingFile(asideName);
    for (int n = 2; aside.exists(); ++n)
        aside = file.getSiblingFile(asideName + "-" + juce::String(n));

    if (renameTo(file, aside) || copyTo(file, aside))
        return;

    stateFileHeld = true;
    std::cerr << "Quorvel Pexa: the saved state " << file.getFullPathName() << " could not be read, and could be"
              << " neither renamed nor copied aside; it is left as it is, and this run does not save the state.\n";
}

std::unique_ptr<juce::XmlElement> StandaloneFiles::readDeviceState() const
{
    juce::MemoryBlock bytes;
    if (! deviceFile().loadFileAsData(bytes))
        return nullptr;

    // The file is outside data: parsed with the readers that refuse what would make the
    // framework's parser recurse without end. Only the device manager's own element is a saved
    // set-up; anything else would never be replaced, as the device manager makes nothing
    // explicit from it.
    auto element = lenient::parseXml(lenient::decodeFileText(bytes));
    if (element == nullptr || element->getTagName() != deviceSetupTag)
        return nullptr;
    return element;
}

juce::StringArray StandaloneFiles::readGuardedInputs() const
{
    // loadFileAsString gives an empty text for a missing or unreadable file.
    return guardedInputsFromText(guardedInputsFile().loadFileAsString());
}

void StandaloneFiles::createFolder() const
{
    dataFolder.createDirectory();
}

void StandaloneFiles::writeState(const juce::MemoryBlock& state) const
{
    if (stateFileHeld)
        return;
    if (state.isEmpty())
        stateFile().deleteFile();
    else
        replaceFileAtomically(stateFile(), state.getData(), state.getSize());
}

void StandaloneFiles::writeDeviceState(const juce::XmlElement* deviceState) const
{
    if (deviceState != nullptr)
        replaceWithText(deviceFile(), deviceState->toString());
}

void StandaloneFiles::writeGuardedInputs(const juce::StringArray& identifiers) const
{
    replaceWithText(guardedInputsFile(), guardedInputsText(identifiers));
}

juce::String StandaloneFiles::guardedInputsText(const juce::StringArray& identifiers)
{
    return identifiers.joinIntoString("\n").replace("\n", "\r\n");
}

juce::StringArray StandaloneFiles::guardedInputsFromText(const juce::String& text)
{
    juce::StringArray lines;
    lines.addLines(text);
    for (int i = lines.size(); --i >= 0;)
        if (lines[i].trim().isEmpty())
            lines.remove(i);
    return lines;
}
