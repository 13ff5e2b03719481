#pragma once

#include <juce_core/juce_core.h>

// What the editor asks of the desktop: a monotonic clock, the trash and the file manager.
namespace platformshell
{
// Seconds of a monotonic clock with sub-millisecond resolution.
double secondsNow();

// Moves the file into the desktop's trash, from where a file manager can restore it. Nothing is
// asked or shown; false when the file could not be moved.
bool moveToTrash(const juce::File& file);

// Opens the folder in the desktop's file manager. Without a file manager nothing happens.
void revealFolder(const juce::File& folder);
} // namespace platformshell
