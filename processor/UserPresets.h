#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <optional>
#include <vector>

// A named set of the seven preset values, in parameter units, in the order of
// presetParameterIds. An empty name means that the record holds no preset.
struct UserPreset
{
    juce::String name;
    std::array<float, 7> values {};
};

using PresetValues = std::array<float, 7>;

namespace userpresets
{
inline const juce::String fileExtension { ".qppreset" };
inline const juce::String rootTag { "QuorvelPexaPreset" };
inline const juce::String folderPath { "Library/Audio/Presets/Quorvel/Quorvel Pexa" };
// A preset file holds a few hundred bytes; a larger file is passed over unread, so that a stray
// large file in the folder cannot stall every listing (and every state restore).
inline constexpr juce::int64 largestFileBytes = 64 * 1024;

// The user's home folder, which stands in for the profile folder of other platforms.
juce::File homeFolder();

// The presets folder under the home folder; not created.
juce::File folder();

// The framework's legal-file-name rule: fourteen characters removed, long names cut to 128.
juce::String legalFileName(const juce::String& name);

// The file of a preset of that name in the folder. The name is only ever a file name there,
// never a path of its own (a leading "~" is not the home folder).
juce::File fileFor(const juce::File& folder, const juce::String& name);

// The file's text: XML header, an empty line, the element with wrapped attributes, CR LF.
juce::String fileText(const UserPreset& preset);

// Creates the folder and writes the preset's file through a temporary file beside it, which then
// replaces the file. False, with the file as it was, when anything fails.
bool write(const juce::File& folder, const UserPreset& preset);

// Reads one preset file's text; nothing when it is not a preset. Missing values take the
// corresponding entry of currentValues; fileName names the preset when it carries no name.
std::optional<UserPreset> readText(const juce::String& text, const juce::String& fileName,
                                   const PresetValues& currentValues);

// Every readable preset file of the folder of at most largestFileBytes, in natural order of
// their names.
std::vector<UserPreset> readAll(const juce::File& folder, const PresetValues& currentValues);
} // namespace userpresets
