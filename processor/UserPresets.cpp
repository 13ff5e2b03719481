#include "UserPresets.h"

#include "FactoryPresets.h"
#include "LenientParsing.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace userpresets
{
namespace
{
// A value as it goes into the record: a finite float. Not-a-number texts read as 0; values past
// the float range stay out of range and are clamped to its limits, like any out-of-range value
// they are held to the parameter's range only when applied.
float recordValue(double value)
{
    if (std::isnan(value))
        return 0.0f;
    constexpr double largest = std::numeric_limits<float>::max();
    return static_cast<float>(std::clamp(value, -largest, largest));
}

// The text after the last path separator and before the last dot.
juce::String nameFromFileName(const juce::String& fileName)
{
    const auto lastDot = fileName.lastIndexOfChar('.');
    return lastDot >= 0 ? fileName.substring(0, lastDot) : fileName;
}

// The file's bytes, or nothing when it cannot be read or is larger than a preset file can be.
// No more than one byte past the limit is read, even from a file that grows meanwhile.
std::optional<juce::MemoryBlock> presetFileBytes(const juce::File& file)
{
    juce::FileInputStream in(file);
    if (! in.openedOk() || in.getTotalLength() > largestFileBytes)
        return std::nullopt;

    juce::MemoryBlock bytes;
    if (in.readIntoMemoryBlock(bytes, largestFileBytes + 1) > (size_t) largestFileBytes)
        return std::nullopt;
    return bytes;
}

bool writeText(const juce::File& file, const juce::String& text)
{
    juce::FileOutputStream out(file);
    if (! out.openedOk())
        return false;

    const auto* utf8 = text.toRawUTF8();
    const bool written = out.write(utf8, text.getNumBytesAsUTF8());
    out.flush();
    return written && out.getStatus().wasOk();
}
} // namespace

juce::File homeFolder()
{
    return juce::File::getSpecialLocation(juce::File::userHomeDirectory);
}

juce::File folder()
{
    return homeFolder().getChildFile(folderPath);
}

juce::String legalFileName(const juce::String& name)
{
    return juce::File::createLegalFileName(name);
}

juce::File fileFor(const juce::File& presetsFolder, const juce::String& name)
{
    // Joined as text: getChildFile would take a name starting with "~" for a home folder.
    return juce::File(juce::File::addTrailingSeparator(presetsFolder.getFullPathName())
                      + legalFileName(name) + fileExtension);
}

juce::String fileText(const UserPreset& preset)
{
    juce::XmlElement element(rootTag);
    element.setAttribute("name", preset.name);
    for (size_t i = 0; i < presetParameterIds.size(); ++i)
        element.setAttribute(presetParameterIds[i], static_cast<double>(preset.values[i]));
    return element.toString();
}

bool write(const juce::File& presetsFolder, const UserPreset& preset)
{
    if (! presetsFolder.createDirectory().wasOk())
        return false;

    const auto target = fileFor(presetsFolder, preset.name);
    // A hidden name without the preset extension, so that a file left by a crash is never listed.
    const auto temporary = presetsFolder.getChildFile(
        "." + target.getFileName() + "." + juce::String::toHexString(juce::Random::getSystemRandom().nextInt64())
        + ".tmp");

    juce::TemporaryFile replacement(target, temporary);
    return writeText(temporary, fileText(preset)) && replacement.overwriteTargetFileWithTemporary();
}

std::optional<UserPreset> readText(const juce::String& text, const juce::String& fileName,
                                   const PresetValues& currentValues)
{
    const auto root = lenient::parseXml(text);
    if (root == nullptr || ! root->getTagName().equalsIgnoreCase(rootTag))
        return std::nullopt;

    UserPreset preset;
    preset.name = root->hasAttribute("name") ? root->getStringAttribute("name") : nameFromFileName(fileName);
    for (size_t i = 0; i < presetParameterIds.size(); ++i)
    {
        const auto* id = presetParameterIds[i];
        preset.values[i] = root->hasAttribute(id) ? recordValue(lenient::leadingNumber(root->getStringAttribute(id)))
                                                  : currentValues[i];
    }
    return preset;
}

std::vector<UserPreset> readAll(const juce::File& presetsFolder, const PresetValues& currentValues)
{
    std::vector<UserPreset> presets;
    if (! presetsFolder.isDirectory())
        return presets;

    for (const auto& file : presetsFolder.findChildFiles(juce::File::findFiles, false, "*" + fileExtension))
    {
        const auto bytes = presetFileBytes(file);
        if (! bytes)
            continue;
        if (auto preset = readText(lenient::decodeFileText(*bytes), file.getFileName(), currentValues))
            presets.push_back(std::move(*preset));
    }

    std::stable_sort(presets.begin(), presets.end(), [](const UserPreset& a, const UserPreset& b) {
        return a.name.compareNatural(b.name) < 0;
    });
    return presets;
}
} // namespace userpresets
