#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace settingsui
{
// True when a mouse release lies inside the component's own bounds (0 <= x < w, 0 <= y < h):
// the settings widgets act only on a click released over them.
inline bool releasedInside(const juce::Component& component, const juce::MouseEvent& event)
{
    return component.getLocalBounds().toFloat().contains(event.position);
}
} // namespace settingsui
