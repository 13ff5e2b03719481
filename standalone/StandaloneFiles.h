#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// The program's three files in its data folder: the processor state ("state.bin"), the device
// manager's set-up ("devices.xml") and the MIDI inputs the loop guard disabled
// ("midi-guarded.txt"). The files are outside data: the readers accept anything, a missing or
// broken file reading as nothing saved. Every write goes through a temporary file that replaces
// the target, so an interrupted save leaves the previous file whole. Message thread only.
class StandaloneFiles
{
public:
    explicit StandaloneFiles(juce::File folder);

    const juce::File& folder() const { return dataFolder; }
    juce::File stateFile() const;
    juce::File deviceFile() const;
    juce::File guardedInputsFile() const;

    // The state file's bytes, only when the whole file could be read; false otherwise.
    bool readState(juce::MemoryBlock& destination) const;
    // Keeps a state file that exists out of the way of the next save, which would overwrite what
    // could not be read: renamed to "state.bin.unread" ("state.bin.unread-2" and so on when that
    // name is taken), or copied there when it cannot be renamed. When it can be neither, the state
    // file is neither written nor deleted by this object from then on, and the standard error
    // says so.
    void keepStateAside();
    // The saved set-up's top element; none when the file is missing, does not parse, or holds
    // something other than the device manager's set-up.
    std::unique_ptr<juce::XmlElement> readDeviceState() const;
    // The identifiers, one a line (CR LF, LF or CR), empty and blank lines left out.
    juce::StringArray readGuardedInputs() const;

    // Creates the folder and its parents; the result is not needed by anyone.
    void createFolder() const;
    // An empty state deletes the file instead of writing an empty one. Nothing happens while the
    // state file is held (see keepStateAside).
    void writeState(const juce::MemoryBlock& state) const;
    // Without a set-up (none was ever made explicit) the existing file stays as it is.
    void writeDeviceState(const juce::XmlElement* deviceState) const;
    // The identifiers joined by CR LF, UTF-8 without a byte-order mark, no line end at the end.
    void writeGuardedInputs(const juce::StringArray& identifiers) const;

    // The stream's bytes, only when as many arrived as its length said before the read: a file
    // cut short or grown while it is read is not whole. False for an empty stream.
    static bool readWhole(juce::InputStream& in, juce::MemoryBlock& destination);
    static juce::String guardedInputsText(const juce::StringArray& identifiers);
    static juce::StringArray guardedInputsFromText(const juce::String& text);

private:
    juce::File dataFolder;
    // Set when a state file that could not be read could not be kept aside either.
    bool stateFileHeld = false;
};
