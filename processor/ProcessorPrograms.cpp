#include "PexaProcessor.h"

#include <cmath>

int PexaProcessor::getNumPrograms()
{
    return (int) factoryPresets().size();
}

int PexaProcessor::getCurrentProgram()
{
    return currentProgram;
}

const juce::String PexaProcessor::getProgramName(int index)
{
    const auto& presets = factoryPresets();
    if (index < 0 || index >= (int) presets.size())
        return {};
    return presets[(size_t) index].name;
}

void PexaProcessor::setCurrentProgram(int index)
{
    // The host chose the program and knows it already. Telling it back would have JUCE's VST3
    // wrapper restart the host's view of us from our own message thread, which a host may receive
    // off its UI thread, after it has begun deleting the instance.
    applyProgram(index);
}

void PexaProcessor::chooseProgram(int index)
{
    if (applyProgram(index))
        updateHostDisplay(juce::AudioProcessorListener::ChangeDetails()
                              .withProgramChanged(true)
                              .withNonParameterStateChanged(true));
}

bool PexaProcessor::applyProgram(int index)
{
    const auto& presets = factoryPresets();
    if (index < 0 || index >= (int) presets.size())
        return false;

    currentProgram = index;
    currentUserPreset = {};
    const auto& preset = presets[(size_t) index];
    for (size_t i = 0; i < presetParameterIds.size(); ++i)
        setParameterWithGesture(presetParameterIds[i], preset.values[i]);
    return true;
}

juce::String PexaProcessor::currentPresetName() const
{
    if (currentUserPreset.name.isNotEmpty())
        return currentUserPreset.name;
    // The index is not checked here, so code that stores currentProgram must keep it in range, as
    // setCurrentProgram does.
    return factoryPresets()[(size_t) currentProgram].name;
}

bool PexaProcessor::presetIsUnchanged() const
{
    const auto& reference = currentUserPreset.name.isNotEmpty() ? currentUserPreset.values
                                                                : factoryPresets()[(size_t) currentProgram].values;
    for (size_t i = 0; i < presetParameterIds.size(); ++i)
    {
        const auto* value = apvts.getRawParameterValue(presetParameterIds[i]);
        // The tolerance absorbs float rounding: a difference of 0.04 still counts as unchanged,
        // 0.06 does not. Identifiers without a parameter are skipped.
        if (value != nullptr && std::abs((double) value->load() - (double) reference[i]) > 0.05)
            return false;
    }
    return true;
}
