/*
 * Draws a one-octave keyboard and edits the set of allowed notes as a bit mask, with bit 0 for
 * pitch class 0. Painting and hit testing both take their rectangles from keyBounds, so what is
 * drawn and what is clicked stay aligned. A click stores a new mask in the processor, and painting
 * reads it back from there. Changes from elsewhere are caught by repaintIfChanged, which compares
 * a snapshot with the last one.
 */
#include "Keyboard.h"

#include "Fonts.h"
#include "NoteNaming.h"
#include "Palette.h"
#include "PexaProcessor.h"

namespace
{
constexpr std::array<int, 7> whiteKeys { 0, 2, 4, 5, 7, 9, 11 };
constexpr std::array<int, 5> blackKeys { 1, 3, 6, 8, 10 };

bool isBlackKey(int pitchClass)
{
    // Relies on 0 standing for a white key in the table; pitchClass must lie in 0 to 11.
    return blackKeyCentres[(size_t) pitchClass] != 0.0f;
}

int whiteKeyPosition(int pitchClass)
{
    for (size_t i = 0; i < whiteKeys.size(); ++i)
        if (whiteKeys[i] == pitchClass)
            return (int) i;
    return 0;
}

bool keyContains(juce::Rectangle<float> r, juce::Point<float> p)
{
    // The right and bottom edges are excluded, so a point on the border of two white keys belongs
    // only to the right one.
    return r.getX() <= p.x && p.x < r.getRight() && r.getY() <= p.y && p.y < r.getBottom();
}

// The allowed notes as the keys show them: the held MIDI notes while there are any.
int shownNoteMask(const PexaProcessor& processor)
{
    // A mask of 0 or more counts as held MIDI notes; a negative one falls back to the notes in
    // force.
    const int midi = processor.midiNoteMask.load();
    return (midi >= 0 ? midi : processor.currentNoteMask()) & 0xffff;
}

juce::Colour keyFill(bool isBlack, bool allowed, bool hovered)
{
    const juce::Colour base = isBlack ? juce::Colour(allowed ? 0xffb0a287 : 0xff151515)
                                      : (allowed ? palette::accent : palette::surface);
    return hovered ? base.brighter(allowed ? 0.08f : 0.12f) : base;
}

juce::Rectangle<float> atLeastZero(float x, float y, float w, float h)
{
    return { x, y, juce::jmax(0.0f, w), juce::jmax(0.0f, h) };
}
} // namespace

Keyboard::Keyboard(PexaProcessor& processor)
    : processorRef(processor)
{
}

Keyboard::~Keyboard() = default;

juce::Rectangle<float> Keyboard::keyBounds(int pitchClass) const
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    const float ww = w / 7.0f;

    // In a 700 px wide component a white key is 100 px wide. Pitch class 1 has its centre at 1, so
    // its key spans 70 to 130 px and the upper 60% of the height.
    if (isBlackKey(pitchClass))
        return { blackKeyCentres[(size_t) pitchClass] * ww - 0.3f * ww, 0.0f, 0.6f * ww, 0.6f * h };
    return { (float) whiteKeyPosition(pitchClass) * ww, 0.0f, ww, h };
}

int Keyboard::keyAt(juce::Point<float> position) const
{
    // Black keys overlap the white ones, so they must be tested first or their area would report
    // the white key beneath.
    for (int p : blackKeys)
        if (keyContains(keyBounds(p), position))
            return p;
    for (int p : whiteKeys)
        if (keyContains(keyBounds(p), position))
            return p;
    return -1;
}

Keyboard::Shown Keyboard::shownNow() const
{
    // Holds what can change without the mouse. The hovered key is left out because the mouse
    // handlers repaint for it themselves.
    return { litPitchClass, shownNoteMask(processorRef), noteSpelling(processorRef) };
}

void Keyboard::repaintIfChanged()
{
    const auto now = shownNow();
    if (now == lastShown)
        return;
    lastShown = now;
    repaint();
}

void Keyboard::paint(juce::Graphics& g)
{
    const int mask = shownNoteMask(processorRef);
    // White keys go first so that the black ones cover them.
    for (int p : whiteKeys)
        drawKey(g, p, false, mask);
    for (int p : blackKeys)
        drawKey(g, p, true, mask);
}

void Keyboard::drawKey(juce::Graphics& g, int pitchClass, bool isBlack, int mask) const
{
    auto r = keyBounds(pitchClass);
    // Takes 1 px off each side, leaving a 2 px gap between neighbouring white keys. The hit area
    // keeps the full width, so the gaps still respond to clicks.
    if (! isBlack)
        r = r.withX(r.getX() + 1.0f).withWidth(juce::jmax(0.0f, r.getWidth() - 2.0f));
    r = r.withHeight(juce::jmax(0.0f, r.getHeight()));
    const float bottom = r.getBottom();
    const bool allowed = (mask & (1 << pitchClass)) != 0;

    // Drawn from 4 px above the top so that only the bottom corners show rounded.
    g.setColour(keyFill(isBlack, allowed, pitchClass == hoverKey));
    g.fillRoundedRectangle(r.getX(), r.getY() - 4.0f, r.getWidth(), r.getHeight() + 4.0f, 4.0f);

    if (isBlack)
    {
        g.setColour(juce::Colours::black.withAlpha((juce::uint8) 0x99));
        g.drawRoundedRectangle(atLeastZero(r.getX() - 1.0f, r.getY(), r.getWidth() + 2.0f, r.getHeight()), 4.0f, 1.5f);
    }
    else if (! allowed)
    {
        g.setColour(juce::Colour(0xff2b2b2b));
        g.drawRoundedRectangle(atLeastZero(r.getX() + 0.5f, r.getY() + 0.5f, r.getWidth() - 1.0f, r.getHeight() - 1.0f),
                               4.0f, 1.0f);
    }

    // The lit key gets a wide translucent ring outside its edge and a solid one inside, on top of
    // its allowed or disallowed look.
    if (pitchClass == litPitchClass)
    {
        g.setColour(palette::textBright.withAlpha((juce::uint8) 0x40));
        g.drawRoundedRectangle(atLeastZero(r.getX() - 2.0f, r.getY() - 2.0f, r.getWidth() + 4.0f, r.getHeight() + 4.0f),
                               6.0f, 3.0f);
        g.setColour(palette::textBright);
        g.drawRoundedRectangle(atLeastZero(r.getX() + 1.0f, r.getY() + 1.0f, r.getWidth() - 2.0f, r.getHeight() - 2.0f),
                               4.0f, 2.0f);
    }

    const float band = isBlack ? 18.0f : 22.0f;
    g.setColour(allowed ? palette::ink.withAlpha(isBlack ? 0.75f : 0.8f) : palette::textFaint);
    g.setFont(mediumFont(isBlack ? 10.0f : 11.5f));
    g.drawText(noteName(pitchClass, processorRef), juce::Rectangle<float>(r.getX(), bottom - band, r.getWidth(), band),
               juce::Justification::centred, true);
}

void Keyboard::mouseDown(const juce::MouseEvent& event)
{
    const int pitchClass = keyAt(event.position);
    if (pitchClass < 0)
        return;

    // Starts from the notes in force, never from the held MIDI notes; an empty set is never stored.
    const int flipped = (processorRef.currentNoteMask() & 0xffff) ^ (1 << pitchClass);
    // The XOR turns one bit over: mask 0xab5 with pitch class 1 becomes 0xab7, and a second click
    // restores it. Clicking the last allowed note gives 0, so the stored mask stays as it was.
    if (flipped != 0)
    {
        processorRef.customNoteMask.exchange(flipped);
        // The mask isn't a parameter, so the host is told separately that the state has changed.
        processorRef.updateHostDisplay(juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged(true));
    }
    repaint();
}

void Keyboard::mouseMove(const juce::MouseEvent& event)
{
    const int key = keyAt(event.position);
    // Repaints only when the pointer crosses into another key, not on every move.
    if (key != hoverKey)
    {
        hoverKey = key;
        repaint();
    }
}

void Keyboard::mouseExit(const juce::MouseEvent&)
{
    hoverKey = -1;
    repaint();
}
