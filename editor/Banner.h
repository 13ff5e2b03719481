#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A rounded accent strip with a message on the left and an underlined text button on the right.
// A click anywhere on the strip runs onClick. The owner fills the three members directly.
class Banner : public juce::Component, public juce::SettableTooltipClient
{
public:
    Banner() = default;
    ~Banner() override = default;

    void paint(juce::Graphics& g) override;
    void mouseEnter(const juce::MouseEvent&) override { repaint(); }
    void mouseExit(const juce::MouseEvent&) override { repaint(); }
    void mouseUp(const juce::MouseEvent& event) override;

    juce::String message;
    juce::String buttonText;
    std::function<void()> onClick;
};
