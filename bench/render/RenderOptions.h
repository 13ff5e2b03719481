#pragma once

#include "EngineConfig.h"

#include <string>
#include <vector>

// What the offline render tool is asked to do: files, and the engine's user-facing settings.
struct RenderOptions
{
    std::string inputPath, outputPath;
    std::string csvPath;        // empty: no per-hop table
    EngineConfig config;        // engine defaults with the user-facing fields from the options
};

// Reads the command line (arguments after the program name). On failure returns false and sets
// error to a message naming the bad argument.
bool parseRenderOptions(const std::vector<std::string>& args, RenderOptions& options, std::string& error);

// Pitch class 0..11 (C = 0) of a note name such as "C", "F#", "Bb"; -1 when it is not one.
int pitchClassFromName(const std::string& name);

const char* renderUsage();
