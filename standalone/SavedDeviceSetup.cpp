#include "SavedDeviceSetup.h"

namespace
{
const juce::String midiInputTag { "MIDIINPUT" };
const juce::StringArray midiOutputAttributes { "defaultMidiOutput", "defaultMidiOutputDevice" };

// True when the saved set-up names the device type and the devices in effect, its names read the
// way the device manager reads them.
bool namesTheDevicesInEffect(const juce::XmlElement& saved, const juce::AudioDeviceManager& manager)
{
    const auto both = saved.getStringAttribute("audioDeviceName");
    const auto output = both.isNotEmpty() ? both : saved.getStringAttribute("audioOutputDeviceName");
    const auto input = both.isNotEmpty() ? both : saved.getStringAttribute("audioInputDeviceName");
    const auto setup = manager.getAudioDeviceSetup();
    return saved.getStringAttribute("deviceType") == manager.getCurrentAudioDeviceType()
        && output == setup.outputDeviceName && input == setup.inputDeviceName;
}

// The saved audio set-up with the MIDI inputs and output of the current one.
std::unique_ptr<juce::XmlElement> withMidiOf(const juce::XmlElement& savedAudio, const juce::XmlElement* current)
{
    auto merged = std::make_unique<juce::XmlElement>(savedAudio);
    merged->deleteAllChildElementsWithTagName(midiInputTag);
    for (const auto& name : midiOutputAttributes)
        merged->removeAttribute(name);
    if (current == nullptr)
        return merged;

    for (auto* input : current->getChildWithTagNameIterator(midiInputTag))
        merged->addChildElement(new juce::XmlElement(*input));
    for (const auto& name : midiOutputAttributes)
        if (current->hasAttribute(name))
            merged->setAttribute(name, current->getStringAttribute(name));
    return merged;
}
} // namespace

void SavedDeviceSetup::deviceManagerStarted(const juce::XmlElement* saved, const juce::AudioDeviceManager& manager)
{
    savedAudio.reset();
    if (saved == nullptr || namesTheDevicesInEffect(*saved, manager))
        return;

    savedAudio = std::make_unique<juce::XmlElement>(*saved);
    fallbackType = manager.getCurrentAudioDeviceType();
    fallbackSetup = manager.getAudioDeviceSetup();
}

std::unique_ptr<juce::XmlElement> SavedDeviceSetup::toSave(const juce::AudioDeviceManager& manager)
{
    auto current = manager.createStateXml();
    if (savedAudio == nullptr)
        return current;

    // The audio set-up changed since the fallback opened: chosen, it replaces the saved one.
    if (manager.getCurrentAudioDeviceType() != fallbackType || manager.getAudioDeviceSetup() != fallbackSetup)
    {
        savedAudio.reset();
        return current;
    }
    return withMidiOf(*savedAudio, current.get());
}
