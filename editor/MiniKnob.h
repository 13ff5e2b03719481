#pragma once

#include "PressGesture.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A small arc knob bound to one parameter: the arc runs from the parameter's default to its
// value, the value text sits inside it and the title under it. Vertical drags, the wheel and a
// double-click (back to the default) change the parameter, always inside a gesture.
class MiniKnob : public juce::Component, public juce::SettableTooltipClient
{
public:
    MiniKnob(juce::RangedAudioParameter& parameter, juce::String title, juce::String tooltip,
             std::function<juce::String(float)> valueText);
    ~MiniKnob() override;

    void paint(juce::Graphics& g) override;
    void mouseEnter(const juce::MouseEvent&) override { repaint(); }
    void mouseExit(const juce::MouseEvent&) override { repaint(); }
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseDoubleClick(const juce::MouseEvent& event) override;
    void mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;

    // The attachment's callback, with the value in the parameter's own units.
    void parameterChanged(float value);

private:
    // A 0..1 position clamped, converted to the parameter's units and snapped to its step.
    float valueAt(float normalisedPosition) const;

    juce::RangedAudioParameter& parameter;
    juce::String title;
    juce::String tooltip;
    std::function<juce::String(float)> valueText;
    juce::ParameterAttachment attachment;
    PressGesture pressGesture { attachment };
    float normalisedValue = 0.0f;
    float dragStartValue = 0.0f;
    float dragStartY = 0.0f;
};
