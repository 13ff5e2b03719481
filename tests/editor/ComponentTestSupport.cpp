#include "ComponentTestSupport.h"

#include <cstdlib>

namespace componenttest
{
juce::Image paintOver(juce::Component& component, juce::Colour background)
{
    // At least 1 by 1, as a component without a size would otherwise give an invalid image. The
    // software type keeps the pixels in plain memory for getPixelAt.
    juce::Image image(juce::Image::ARGB, juce::jmax(1, component.getWidth()), juce::jmax(1, component.getHeight()), true,
                      juce::SoftwareImageType());
    juce::Graphics g(image);
    g.fillAll(background);
    // True leaves out the component's own alpha, so a half transparent component is still painted
    // at full strength.
    component.paintEntireComponent(g, true);
    return image;
}

namespace
{
template <typename Measure>
int largestOver(const juce::Image& image, juce::Rectangle<int> area, Measure measure)
{
    // An area wholly outside the image gives 0, the same as an all-black one.
    int largest = 0;
    const auto clipped = area.getIntersection(image.getBounds());
    for (int y = clipped.getY(); y < clipped.getBottom(); ++y)
        for (int x = clipped.getX(); x < clipped.getRight(); ++x)
            largest = juce::jmax(largest, measure(image.getPixelAt(x, y)));
    return largest;
}
} // namespace

int brightestChannel(const juce::Image& image, juce::Rectangle<int> area)
{
    return largestOver(image, area, [](juce::Colour c)
                       { return (int) juce::jmax(c.getRed(), c.getGreen(), c.getBlue()); });
}

int brightestRed(const juce::Image& image, juce::Rectangle<int> area)
{
    return largestOver(image, area, [](juce::Colour c) { return (int) c.getRed(); });
}

// Each channel is held to the tolerance by itself and alpha is not compared. With a tolerance of
// 5, (105, 95, 100) is near (100, 100, 100), but (106, 100, 100) is not.
bool isNear(juce::Colour pixel, juce::Colour expected, int tolerance)
{
    return std::abs(pixel.getRed() - expected.getRed()) <= tolerance
        && std::abs(pixel.getGreen() - expected.getGreen()) <= tolerance
        && std::abs(pixel.getBlue() - expected.getBlue()) <= tolerance;
}

int countNear(const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    int count = 0;
    const auto clipped = area.getIntersection(image.getBounds());
    for (int y = clipped.getY(); y < clipped.getBottom(); ++y)
        for (int x = clipped.getX(); x < clipped.getRight(); ++x)
            count += isNear(image.getPixelAt(x, y), colour, tolerance) ? 1 : 0;
    return count;
}

juce::Colour brightestColour(const juce::Image& image, juce::Rectangle<int> area)
{
    juce::Colour brightest = juce::Colours::black;
    // Below any real sum, so the first pixel is taken even when it is black; the black set above
    // is returned only for an empty area.
    int largestSum = -1;
    const auto clipped = area.getIntersection(image.getBounds());
    for (int y = clipped.getY(); y < clipped.getBottom(); ++y)
        for (int x = clipped.getX(); x < clipped.getRight(); ++x)
        {
            const auto c = image.getPixelAt(x, y);
            // Ranks by the sum, unlike brightestChannel: (90, 90, 90) with 270 beats (255, 0, 0)
            // with 255. On a tie the first pixel in row order stays.
            const int sum = c.getRed() + c.getGreen() + c.getBlue();
            if (sum > largestSum)
            {
                largestSum = sum;
                brightest = c;
            }
        }
    return brightest;
}

namespace
{
struct RepaintCount : juce::CachedComponentImage
{
    explicit RepaintCount(int& countToUse) : count(countToUse) {}
    void paint(juce::Graphics&) override {}
    bool invalidateAll() override { return counted(); }
    bool invalidate(const juce::Rectangle<int>&) override { return counted(); }
    void releaseResources() override {}

    bool counted()
    {
        ++count;
        return false; // nothing further to repaint
    }

    // The caller's variable, which must outlive the component or at least this image's stay in it.
    int& count;
};

struct RepaintRecord : juce::CachedComponentImage
{
    RepaintRecord(juce::Component& componentToWatch, juce::RectangleList<int>& areasToFill)
        : component(componentToWatch), areas(areasToFill)
    {
    }
    void paint(juce::Graphics&) override {}
    bool invalidateAll() override { return recorded(component.getLocalBounds()); }
    bool invalidate(const juce::Rectangle<int>& area) override { return recorded(area); }
    void releaseResources() override {}

    bool recorded(juce::Rectangle<int> area)
    {
        // The list keeps its rectangles free of overlap, so it tells which area was asked for, not
        // how many requests there were.
        areas.add(area);
        return false;
    }

    juce::Component& component;
    juce::RectangleList<int>& areas;
};
} // namespace

void countRepaints(juce::Component& component, int& count)
{
    // A hidden component drops its repaint requests before they reach the cached image.
    component.setVisible(true);
    component.setCachedComponentImage(new RepaintCount(count)); // owned by the component
    // Cleared last, because putting the image in asks for a repaint that it has already counted.
    count = 0;
}

void recordRepaints(juce::Component& component, juce::RectangleList<int>& areas)
{
    component.setVisible(true);
    component.setCachedComponentImage(new RepaintRecord(component, areas)); // owned by the component
    areas.clear();
}

// The component is both the event's target and its originator, so positions are in its own
// coordinates. The event counts as dragged when the two positions differ: down at (10, 10) and now
// at (30, 10) is a drag, while equal points are a plain click.
juce::MouseEvent mouseEvent(juce::Component& component, juce::Point<float> position, juce::ModifierKeys modifiers,
                            juce::Point<float> downPosition, int clicks)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                            juce::MouseInputSource::defaultTiltY, &component, &component, now, downPosition, now, clicks,
                            position != downPosition);
}

void press(juce::Component& component, juce::Point<float> position, juce::ModifierKeys modifiers)
{
    component.mouseDown(mouseEvent(component, position, modifiers, position));
}

// Sends only the move; a handler that relies on its mouseDown needs a press at the same starting
// point first.
void drag(juce::Component& component, juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys modifiers)
{
    component.mouseDrag(mouseEvent(component, to, modifiers, from));
}

void release(juce::Component& component, juce::Point<float> position, juce::Point<float> downPosition)
{
    component.mouseUp(mouseEvent(component, position, juce::ModifierKeys(), downPosition));
}

void click(juce::Component& component, juce::Point<float> position)
{
    press(component, position);
    release(component, position, position);
}

void doubleClick(juce::Component& component, juce::Point<float> position)
{
    // The handlers see down, up, down, up, double-click; the last three calls carry a click count
    // of 2.
    click(component, position);
    const auto buttons = juce::ModifierKeys::leftButtonModifier;
    component.mouseDown(mouseEvent(component, position, buttons, position, 2));
    const auto up = mouseEvent(component, position, juce::ModifierKeys(), position, 2);
    component.mouseUp(up);
    component.mouseDoubleClick(up);
}

void wheel(juce::Component& component, juce::Point<float> position, float deltaY)
{
    // Zeroed first, so the horizontal movement is 0 and the reversed, smooth and inertial flags
    // are off.
    juce::MouseWheelDetails details {};
    details.deltaY = deltaY;
    component.mouseWheelMove(mouseEvent(component, position, juce::ModifierKeys(), position, 0), details);
}
} // namespace componenttest
