#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

// Headless painting for tests: a component painted with the software renderer into an image.
namespace imagetest
{
// The component and its children painted over an opaque background, at its own size.
inline juce::Image paintComponent(juce::Component& component, juce::Colour background = juce::Colours::black)
{
    juce::Image image(juce::Image::ARGB, std::max(component.getWidth(), 1), std::max(component.getHeight(), 1), true);
    juce::Graphics g(image);
    g.fillAll(background);
    component.paintEntireComponent(g, true);
    return image;
}

// True when every channel of the two colours differs by at most the tolerance.
inline bool near(juce::Colour a, juce::Colour b, int tolerance = 2)
{
    return std::abs(a.getRed() - b.getRed()) <= tolerance && std::abs(a.getGreen() - b.getGreen()) <= tolerance
           && std::abs(a.getBlue() - b.getBlue()) <= tolerance && std::abs(a.getAlpha() - b.getAlpha()) <= tolerance;
}

// How many pixels of the area are near the colour.
inline int countNear(const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 2)
{
    int count = 0;
    area = area.getIntersection(image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += near(image.getPixelAt(x, y), colour, tolerance) ? 1 : 0;
    return count;
}

// The brightest pixel of an area (by the sum of its channels): the colour of text drawn there.
inline juce::Colour brightest(const juce::Image& image, juce::Rectangle<int> area)
{
    juce::Colour best = juce::Colours::black;
    int bestSum = -1;
    area = area.getIntersection(image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt(x, y);
            const int sum = c.getRed() + c.getGreen() + c.getBlue();
            if (sum > bestSum)
            {
                bestSum = sum;
                best = c;
            }
        }
    return best;
}
} // namespace imagetest
