#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Helpers for headless component tests: paint a component into an image over a background, read
// what it shows, and hand it mouse events built the way JUCE's mouse dispatch builds them.
namespace componenttest
{
// The component painted into an ARGB image of its size, over a filled background.
juce::Image paintOver(juce::Component& component, juce::Colour background);

// The largest of red, green and blue over the pixels of an area, and the brightest red there.
int brightestChannel(const juce::Image& image, juce::Rectangle<int> area);
int brightestRed(const juce::Image& image, juce::Rectangle<int> area);
// True when every channel of the pixel lies within the tolerance of the colour's.
bool isNear(juce::Colour pixel, juce::Colour expected, int tolerance = 2);
// How many pixels of an area are near the colour.
int countNear(const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 2);
// The brightest pixel of an area (by the sum of its channels): the colour that text drawn there
// reaches where it covers whole pixels.
juce::Colour brightestColour(const juce::Image& image, juce::Rectangle<int> area);

// Counts into `count` the repaints asked of the component from now on (JUCE hands each one to
// the component's cached image, which this replaces: the component then paints nothing). Repaints
// of an invisible component are dropped before they get there, so it is made visible.
void countRepaints(juce::Component& component, int& count);
// The same, collecting into `areas` where the repaints were asked for (the whole component for a
// repaint of all of it).
void recordRepaints(juce::Component& component, juce::RectangleList<int>& areas);

// A mouse event on the component at a position in its own coordinates.
juce::MouseEvent mouseEvent(juce::Component& component, juce::Point<float> position,
                            juce::ModifierKeys modifiers = juce::ModifierKeys::leftButtonModifier,
                            juce::Point<float> downPosition = {}, int clicks = 1);

// Press, optional drag positions, release, through the component's handlers in JUCE's order.
void press(juce::Component& component, juce::Point<float> position,
           juce::ModifierKeys modifiers = juce::ModifierKeys::leftButtonModifier);
void drag(juce::Component& component, juce::Point<float> from, juce::Point<float> to,
          juce::ModifierKeys modifiers = juce::ModifierKeys::leftButtonModifier);
void release(juce::Component& component, juce::Point<float> position, juce::Point<float> downPosition);
void click(juce::Component& component, juce::Point<float> position);
// Two clicks, the second delivered as JUCE does: down, up, then the double-click.
void doubleClick(juce::Component& component, juce::Point<float> position);
// One wheel step with the given vertical delta.
void wheel(juce::Component& component, juce::Point<float> position, float deltaY);
} // namespace componenttest
