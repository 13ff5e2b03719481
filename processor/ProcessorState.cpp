#include "PexaProcessor.h"

#include "LenientParsing.h"
#include "StateBlob.h"

#include <algorithm>
#include <cmath>

namespace
{
// Restored values reach the parameters only as finite numbers within their ranges: the
// framework's clamping lets NaN through and its own number parsing overflows on long exponents.
// A value that is not a number keeps the parameter's current value.
void holdValuesToRanges(juce::ValueTree& tree, juce::AudioProcessorValueTreeState& apvts)
{
    static const juce::Identifier idProperty { "id" }, valueProperty { "value" };

    for (auto child : tree)
    {
        const auto id = child[idProperty].toString();
        const auto* current = apvts.getRawParameterValue(id);
        if (current == nullptr || ! child.hasProperty(valueProperty))
            continue;

        const auto range = apvts.getParameterRange(id);
        double value = lenient::leadingNumber(child[valueProperty].toString());
        if (std::isnan(value))
            value = current->load();
        child.setProperty(valueProperty, std::clamp(value, (double) range.start, (double) range.end), nullptr);
    }
}
} // namespace

void PexaProcessor::getStateInformation(juce::MemoryBlock& destination)
{
    auto state = apvts.copyState();
    state.setProperty(stateblob::customProperty, customNoteMask.load(), nullptr);
    state.setProperty(stateblob::programProperty, currentProgram, nullptr);
    state.setProperty(stateblob::userProperty, currentUserPreset.name, nullptr);

    if (const auto xml = state.createXml())
        copyXmlToBinary(*xml, destination);
}

void PexaProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    restoreState(data, sizeInBytes);
}

bool PexaProcessor::restoreState(const void* data, int sizeInBytes)
{
    auto tree = stateblob::readTree(data, sizeInBytes, apvts.state.getType());
    if (! tree)
        return false;

    const int custom = stateblob::customMaskOf(*tree);
    currentProgram = stateblob::programOf(*tree, getNumPrograms());

    currentUserPreset = {};
    const auto user = stateblob::userPresetNameOf(*tree);
    if (user.isNotEmpty())
        for (const auto& preset : listUserPresets())
            if (preset.name == user)
                currentUserPreset = preset;

    holdValuesToRanges(*tree, apvts);
    apvts.replaceState(*tree);

    // After the replacement, whose change of key or scale may have cleared the custom notes.
    customNoteMask.exchange(custom);
    return true;
}
