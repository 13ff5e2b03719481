#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "NoteNaming.h"

#include <array>

class PexaProcessor;

// Centre of each black key in white-key widths from the left edge, by pitch class; 0 for the
// white keys.
inline constexpr std::array<float, 12> blackKeyCentres { 0, 1, 0, 2, 0, 0, 4, 0, 5, 0, 6, 0 };

// The one-octave note keyboard: lights the allowed pitch classes (the held MIDI notes, else the
// picked notes, else the key and scale), marks the target's pitch class, and takes a pitch class
// out of the allowed notes or puts it back on a click, which makes them the picked notes.
// Message thread only; it reads the masks anew on every paint and click.
class Keyboard : public juce::Component,
                 public juce::SettableTooltipClient
{
public:
    explicit Keyboard(PexaProcessor& processor);
    ~Keyboard() override;

    // The key's rectangle in the component, white keys tiling it and black keys on top.
    juce::Rectangle<float> keyBounds(int pitchClass) const;
    // The pitch class of the key under the point (black keys first), -1 for none.
    int keyAt(juce::Point<float> position) const;

    void mouseMove(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;
    // Repaints the keys when what they show (lit key, allowed notes, spelling) has changed since
    // the last call; the editor's timer calls it on every tick.
    void repaintIfChanged();

    int litPitchClass = -1;   // pitch class of the target note, -1 none; set by the editor's timer
    PexaProcessor& processorRef;
    int hoverKey = -1;        // pitch class under the mouse, -1 none

private:
    struct Shown
    {
        int lit = -2;   // no pitch class: the first comparison always differs
        int mask = -1;
        NoteSpelling spelling = NoteSpelling::shared;
        bool operator==(const Shown& other) const
        {
            return lit == other.lit && mask == other.mask && spelling == other.spelling;
        }
    };

    Shown shownNow() const;
    void drawKey(juce::Graphics& g, int pitchClass, bool isBlack, int mask) const;

    Shown lastShown;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Keyboard)
};
