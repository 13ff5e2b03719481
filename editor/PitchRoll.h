#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class PexaProcessor;

// The scrolling pitch display: semitone lanes around a moving centre (the allowed notes lit), a
// one-second grid, the sung and the tuned pitch of the last 497 display frames running into a
// fixed "now" line, note labels on the left and a time ruler on top. It only draws: the editor's
// timer writes the four view values and repaints; the frames and masks are read from the
// processor on every paint, without locks. Message thread only.
class PitchRoll : public juce::Component
{
public:
    explicit PitchRoll(PexaProcessor& processor);
    ~PitchRoll() override;

    void paint(juce::Graphics& g) override;

    double viewCentre = 6000.0;   // MIDI cents at the plot's vertical centre
    double readPosition = -1.0;   // fractional display-frame number on the now line; below 1 no trace
    float presence = 0.0f;        // 0..1; the target's label is highlighted above 0.5
    int targetNote = -1;          // MIDI note of the target, -1 none
    PexaProcessor& processorRef;

private:
    struct Layout;

    void drawLanes(juce::Graphics& g, const Layout& layout) const;
    void drawSecondGrid(juce::Graphics& g, const Layout& layout) const;
    void drawTraces(juce::Graphics& g, const Layout& layout) const;
    void drawPlotOverlays(juce::Graphics& g, const Layout& layout) const;
    void drawNoteLabels(juce::Graphics& g, const Layout& layout) const;
    void drawRuler(juce::Graphics& g, const Layout& layout) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PitchRoll)
};
