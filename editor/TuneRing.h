#pragma once

#include "PressGesture.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

// The large ring on the "speed" parameter: a 270-degree sweep with a mark and a name for each
// feel (the one whose range holds the speed lit), and inside it the target note's name, a cents
// scale with the sung and tuned deviations, and a glow that follows the voice's presence.
// A press on the ring follows the mouse's angle; a press inside it drags vertically. Every press
// begins a change gesture and its release ends it. Message thread only.
class TuneRing : public juce::Component,
                 public juce::SettableTooltipClient
{
public:
    explicit TuneRing(juce::RangedAudioParameter& speedParameter);
    ~TuneRing() override;

    void mouseEnter(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseDoubleClick(const juce::MouseEvent& event) override;
    void mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void paint(juce::Graphics& g) override;

    // "+13", "−3" (U+2212), or "0" without a sign within half a cent of 0.
    static juce::String centsText(float cents);

    // Written by the editor's timer, which then calls repaintChanges.
    juce::String noteName;
    bool voiced = false;
    float sungCents = 0.0f;   // sung pitch minus the target note
    float outCents = 0.0f;    // tuned pitch minus the target note
    float presence = 0.0f;    // 0..1

    // Asks for a repaint of the parts that show view values changed since the previous call: the
    // whole ring for the voice's presence, else the note's name, and the deviations with their
    // text, so that a held note repaints a small part of the ring.
    void repaintChanges();

private:
    struct Geometry;
    struct ViewValues
    {
        juce::String noteName;
        bool voiced = false;
        float sungCents = 0.0f, outCents = 0.0f, presence = 0.0f;
    };

    void parameterChanged(float milliseconds);
    void setNormalisedValue(float value);
    float toNormalised(float milliseconds) const;
    float toMilliseconds(float normalised) const;
    void followAngle(juce::Point<float> position);

    void drawGlowAndTrack(juce::Graphics& g, const Geometry& geometry) const;
    void drawFeelMarks(juce::Graphics& g, const Geometry& geometry) const;
    void drawValueArcAndHandle(juce::Graphics& g, const Geometry& geometry) const;
    void drawCentsScale(juce::Graphics& g, const Geometry& geometry) const;
    void drawDeviations(juce::Graphics& g, const Geometry& geometry) const;
    void drawTexts(juce::Graphics& g, const Geometry& geometry) const;

    juce::RangedAudioParameter& parameter;
    juce::ParameterAttachment attachment;
    PressGesture pressGesture { attachment };
    float normalisedValue = 0.0f;   // "speed" in 0..1, as the ring shows it
    float dragStartValue = 0.0f;
    float dragStartY = 0.0f;
    bool draggingRing = false;      // the press landed on the ring: the drag follows the angle
    ViewValues shown;               // as of the last repaintChanges

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TuneRing)
};
