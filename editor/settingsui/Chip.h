#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace settingsui
{
// A field with a text, 20 high and vertically centred: a menu field (sunken box and a drop
// triangle) or a push button. A click released inside it runs onClick.
class Chip : public juce::Component, public juce::SettableTooltipClient
{
public:
    Chip(juce::String text, bool isMenu);
    ~Chip() override = default;

    // Repaints only when the text changes.
    void setText(const juce::String& newText);

    void paint(juce::Graphics& g) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseEnter(const juce::MouseEvent&) override { repaint(); }
    void mouseExit(const juce::MouseEvent&) override { repaint(); }

    std::function<void()> onClick;
    juce::String text;
    bool isMenu;

private:
    void paintMenuField(juce::Graphics& g, float top);
    void paintPushButton(juce::Graphics& g, float top);
};
} // namespace settingsui
