#pragma once

#include "Snapshots.h"

// The whole editor in three states: waiting for a voice, hearing the sung melody, and with the
// settings sheet open over it.
namespace snapshot
{
std::unique_ptr<juce::Component> editorWaiting(Context& context);
std::unique_ptr<juce::Component> editorHearing(Context& context);
std::unique_ptr<juce::Component> editorWithSettings(Context& context);
} // namespace snapshot
