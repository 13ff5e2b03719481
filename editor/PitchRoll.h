#pragma once

#include "NoteNaming.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>

class PexaProcessor;

// The scrolling pitch display: semitone lanes around a moving centre (the allowed notes lit), a
// one-second grid, the sung and the tuned pitch of the last 497 display frames running into a
// fixed "now" line, note labels on the left and a time ruler on top. It only draws: the editor's
// timer writes the four view values and calls repaintChanges; the frames and masks are read from
// the processor on every paint, without locks. Message thread only.
//
// What does not move from one tick to the next (background, lanes, labels, ruler) is kept in an
// image at the screen's pixel size and redrawn only when what it shows changes (the centre is
// drawn in steps of an eighth of a physical pixel, so its last creep toward a goal changes
// nothing); a tick repaints only where the grid, the traces and the dots were or now are.
class PitchRoll : public juce::Component
{
public:
    explicit PitchRoll(PexaProcessor& processor);
    ~PitchRoll() override;

    void paint(juce::Graphics& g) override;

    // Asks for a repaint of what has changed since the previous call (PitchRollChanges.cpp).
    void repaintChanges();
    // The area repaintChanges repaints: what differs between the roll as it is now and as it was
    // at the previous call.
    juce::RectangleList<int> changedArea();

    double viewCentre = 6000.0;   // MIDI cents at the plot's vertical centre
    double readPosition = -1.0;   // fractional display-frame number on the now line; below 1 no trace
    float presence = 0.0f;        // 0..1; the target's label is highlighted above 0.5
    int targetNote = -1;          // MIDI note of the target, -1 none
    PexaProcessor& processorRef;

private:
    struct Layout;   // PitchRollLayout.h

    // What the still layer is drawn from.
    struct StillKey
    {
        int width = -1, height = -1;
        double centre = 0.0;   // as drawn
        int mask = 0;
        double fps = 0.0;
        NoteSpelling spelling = NoteSpelling::shared;
        int highlighted = 0;   // the note whose label stands out, or noHighlight

        bool sameLanes(const StillKey& other) const;    // size, centre and allowed notes
        bool sameLabels(const StillKey& other) const;   // spelling and the highlighted label
        bool sameRuler(const StillKey& other) const;    // the display rate
    };

    // Where the moving parts were drawn as of the last repaintChanges.
    static constexpr int maxGridLines = 16;
    static constexpr int strips = 4;   // the plot's columns, each with its traces' vertical extent
    struct Moving
    {
        StillKey still;
        double readPosition = 0.0;
        int gridLines = 0;              // more than maxGridLines: the whole plot is repainted
        std::array<float, maxGridLines> gridX {};
        std::array<juce::Range<float>, strips> traces {};
        juce::Rectangle<int> dots;
    };

    juce::RectangleList<int> findChanges();
    float drawingScale() const;
    template <typename Draw>
    void inRepaintPieces(juce::Graphics& g, Draw&& draw) const;
    StillKey stillKeyOf(const Layout& layout) const;
    Moving movingOf(const Layout& layout) const;
    void addTraces(juce::RectangleList<int>& changed, const Layout& layout, const Moving& before, const Moving& now) const;
    void addGridLines(juce::RectangleList<int>& changed, const Layout& layout, const Moving& before,
                      const Moving& now) const;

    void updateStillLayer(const Layout& layout, float scale);
    void drawStillLayer(juce::Graphics& g) const;
    void drawBackgroundAndLanes(juce::Graphics& g, const Layout& layout) const;
    void updateFadeLayer(const Layout& layout, float scale);
    static juce::Rectangle<float> fadeArea(const Layout& layout);
    static void drawPixelForPixel(juce::Graphics& g, const juce::Image& image, juce::Point<int> physical, float scale);
    static void drawClippedPixelForPixel(juce::Graphics& g, const juce::Image& image, juce::Point<int> physical,
                                         float scale);
    void drawNoteLabels(juce::Graphics& g, const Layout& layout, int highlighted) const;
    void drawRuler(juce::Graphics& g, const Layout& layout) const;
    void drawSecondGrid(juce::Graphics& g, const Layout& layout) const;
    void drawTraces(juce::Graphics& g, const Layout& layout) const;
    void drawPlotOverlays(juce::Graphics& g, const Layout& layout) const;

    // The fonts, made once.
    const juce::Font labelFont, targetLabelFont, nowFont;

    juce::Image stillLayer, fadeLayer;
    juce::Rectangle<int> fadeLayerArea;   // of fadeLayer, in physical pixels
    float fadeLayerScale = 0.0f;
    StillKey stillLayerKey;
    float stillLayerScale = 0.0f;   // physical pixels per component pixel it was drawn at
    Moving lastMoving;
    juce::RectangleList<int> pendingRepaint;   // asked for by changedArea since the last paint

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PitchRoll)
};
