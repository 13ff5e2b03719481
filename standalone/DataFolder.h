#pragma once

#include <juce_core/juce_core.h>

// Where the standalone program keeps its own files: "Application Support/Quorvel Pexa" below the
// user's application-data folder (~/.config on Linux). Nothing is created here; the folder may
// not exist yet.
juce::File dataFolder();
