#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace settingsui
{
// The gear icon that opens and closes the settings sheet: bright while lit (set by the owner) or
// under the mouse. A click released inside it runs onClick.
class Gear : public juce::Component, public juce::SettableTooltipClient
{
public:
    Gear() = default;
    ~Gear() override = default;

    void paint(juce::Graphics& g) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseEnter(const juce::MouseEvent&) override { repaint(); }
    void mouseExit(const juce::MouseEvent&) override { repaint(); }

    std::function<void()> onClick;
    bool lit = false;
};
} // namespace settingsui
