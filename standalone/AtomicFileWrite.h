#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// Replaces the file's contents with the bytes given: they are written to a hidden temporary file
// beside the target, which then takes the target's place by a rename. A write that fails or is
// interrupted leaves the previous file as it was. False when the new contents did not arrive.
bool replaceFileAtomically(const juce::File& target, const void* data, std::size_t size);
