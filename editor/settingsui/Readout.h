#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace settingsui
{
// A read-only field: its text right-aligned in the mono font, in a box that is never highlighted.
class Readout : public juce::Component, public juce::SettableTooltipClient
{
public:
    Readout() = default;
    ~Readout() override = default;

    // Repaints only when the text changes.
    void setText(const juce::String& newText);

    void paint(juce::Graphics& g) override;

    juce::String text;
};
} // namespace settingsui
