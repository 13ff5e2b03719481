/*
 * Builds mouse events and calls the target component's handlers directly, so no window or real
 * pointer movement is involved. A press stores its position and time and clears the moved flag;
 * later events carry these along, so a gesture has to begin with a press to be measured from the
 * right place. Click and double-click are composed from press and release. The target is held by
 * reference and must outlive this object.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Delivers JUCE mouse events straight to a component's handlers, in the order a window's peer
// sends them, for headless tests. Positions are in the component's own coordinates. The hover
// state that the framework tracks from the real pointer is not changed.
namespace mousetest
{
class SyntheticMouse
{
public:
    explicit SyntheticMouse(juce::Component& target) : component(target) {}

    void press(juce::Point<float> position, juce::ModifierKeys modifiers = {}, int clicks = 1)
    {
        downPosition = position;
        downTime = juce::Time::getCurrentTime();
        moved = false;
        component.mouseDown(event(position, withButton(modifiers), clicks));
    }

    void drag(juce::Point<float> position, juce::ModifierKeys modifiers = {})
    {
        // Once set, the flag stays set until the next press, so a drag that returns to its
        // starting point still counts as moved. There is no distance threshold: any difference in
        // position is enough.
        moved = moved || position != downPosition;
        component.mouseDrag(event(position, withButton(modifiers), 1));
    }

    void release(juce::Point<float> position, juce::ModifierKeys modifiers = {}, int clicks = 1)
    {
        moved = moved || position != downPosition;
        component.mouseUp(event(position, modifiers, clicks));
    }

    void click(juce::Point<float> position, juce::ModifierKeys modifiers = {})
    {
        press(position, modifiers);
        release(position, modifiers);
    }

    // Press and release, a second press and release, then the double-click itself.
    void doubleClick(juce::Point<float> position)
    {
        // The click count goes from 1 to 2 for the second press and release, which lets handlers
        // tell the two apart.
        click(position);
        press(position, {}, 2);
        release(position, {}, 2);
        component.mouseDoubleClick(event(position, {}, 2));
    }

    void wheel(juce::Point<float> position, float deltaY)
    {
        juce::MouseWheelDetails details {};
        details.deltaX = 0.0f;
        details.deltaY = deltaY;
        details.isReversed = false;
        details.isSmooth = false;
        details.isInertial = false;
        component.mouseWheelMove(event(position, {}, 0), details);
    }

    void enter(juce::Point<float> position) { component.mouseEnter(event(position, {}, 0)); }
    void exit(juce::Point<float> position) { component.mouseExit(event(position, {}, 0)); }

private:
    static juce::ModifierKeys withButton(juce::ModifierKeys modifiers)
    {
        return modifiers.withFlags(juce::ModifierKeys::leftButtonModifier);
    }

    juce::MouseEvent event(juce::Point<float> position, juce::ModifierKeys modifiers, int clicks) const
    {
        // The target is both the event's component and its originator, so no coordinate conversion
        // takes place. After a press at (10, 10), a drag to (30, 10) reports an offset of 20
        // across from the mouse-down point.
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                juce::MouseInputSource::defaultTiltY, &component, &component,
                                juce::Time::getCurrentTime(), downPosition, downTime, clicks, moved);
    }

    juce::Component& component;
    juce::Point<float> downPosition;
    juce::Time downTime;
    bool moved = false;
};
} // namespace mousetest
