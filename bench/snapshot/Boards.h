#pragma once

#include "Snapshots.h"

// Sheets that show the look's drawing in several states at once (hovered and pressed states
// painted through the look directly, since no pointer is over them).
namespace snapshot
{
std::unique_ptr<juce::Component> makeButtonBoard(Context& context);
std::unique_ptr<juce::Component> makePopupMenuBoard(Context& context);
std::unique_ptr<juce::Component> makeTooltipBoard(Context& context);
std::unique_ptr<juce::Component> makeSettingsWidgetBoard(Context& context);
} // namespace snapshot
