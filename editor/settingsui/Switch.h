#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace settingsui
{
// An ON/OFF switch, 54 x 20 at the left edge. A click released inside it flips the state and
// reports it; the owner may also set `on` directly (and repaint), which reports nothing.
class Switch : public juce::Component, public juce::SettableTooltipClient
{
public:
    Switch() = default;
    ~Switch() override = default;

    void paint(juce::Graphics& g) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseEnter(const juce::MouseEvent&) override { repaint(); }
    void mouseExit(const juce::MouseEvent&) override { repaint(); }

    std::function<void(bool)> onChange;
    bool on = false;
};
} // namespace settingsui
