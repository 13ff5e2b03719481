#pragma once

#include "RenderOptions.h"

#include <string>

struct RenderResult
{
    bool ok = false;
    std::string message;        // what went wrong, or a one-line summary of the render
};

// Reads the input WAV, runs it through a PitchEngine prepared for its rate and channel count, and
// writes the tuned WAV in the input's sample format (and the per-hop table when asked for). Bad
// input is reported in the result, never by an exception or a crash.
RenderResult renderFile(const RenderOptions& options);
