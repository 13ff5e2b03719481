#pragma once

#include <string>
#include <vector>

// The natural-voice sweep of pexa_tuning_accuracy: sung notes with attacks, releases and gaps, from
// several singers' vocal tracts, clean and irregular, steady and with vibrato, through the engine
// at hard tune. args are the options after --natural; returns the exit status.
int runNaturalSweep(const std::vector<std::string>& args);

// What the sweep's options are, for the tool's usage text.
extern const char* const naturalSweepUsage;
