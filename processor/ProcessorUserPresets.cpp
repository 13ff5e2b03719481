/*
 * Links the live parameters to the preset files: one snapshot of them is what a save writes and
 * what a listing uses for values a file lacks.
 */
#include "PexaProcessor.h"

juce::File PexaProcessor::presetsFolder()
{
    return userpresets::folder();
}

PresetValues PexaProcessor::currentPresetValues() const
{
    PresetValues values {};
    for (size_t i = 0; i < presetParameterIds.size(); ++i)
        if (const auto* value = apvts.getRawParameterValue(presetParameterIds[i]))
            values[i] = value->load();
    return values;
}

std::vector<UserPreset> PexaProcessor::listUserPresets() const
{
    return userpresets::readAll(presetsFolder(), currentPresetValues());
}

bool PexaProcessor::saveUserPreset(const juce::String& name)
{
    const UserPreset preset { name.trim(), currentPresetValues() };
    if (preset.name.isEmpty() || ! userpresets::write(presetsFolder(), preset))
        return false;

    // Set only after a successful write, so a failed save keeps the previous preset current.
    currentUserPreset = preset;
    return true;
}
