#include "PexaProcessor.h"

// Built on first use (thread-safe static initialisation) and shared by every processor. Rows of one
// category are contiguous; row 0 equals the parameters' defaults.
const std::vector<FactoryPreset>& PexaProcessor::factoryPresets()
{
    //                              speed humanize amount leeway voice formant transpose
    static const std::vector<FactoryPreset> table {
        { "Tuning",   "Natural Lead",       { 40.0f, 15.0f, 100.0f,  0.0f, 1.0f,  0.0f,   0.0f } },
        { "Tuning",   "Tight Pop",          { 10.0f,  0.0f, 100.0f,  0.0f, 1.0f,  0.0f,   0.0f } },
        { "Tuning",   "Gentle Ballad",      { 120.0f, 50.0f, 100.0f, 30.0f, 1.0f, 0.0f,   0.0f } },
        { "Tuning",   "Talk & Rap",         { 20.0f, 20.0f, 100.0f, 70.0f, 1.0f,  0.0f,   0.0f } },
        { "Effect",   "Hard Robot",         {  0.0f,  0.0f, 100.0f,  0.0f, 1.0f,  0.0f,   0.0f } },
        { "Effect",   "Robot Low Voice",    {  0.0f,  0.0f, 100.0f,  0.0f, 2.0f,  0.0f,   0.0f } },
        { "Voice",    "High Voice Natural", { 40.0f, 15.0f, 100.0f,  0.0f, 0.0f,  0.0f,   0.0f } },
        { "Voice",    "Low Voice Natural",  { 40.0f, 15.0f, 100.0f,  0.0f, 2.0f,  0.0f,   0.0f } },
        { "Creative", "Octave Down",        { 20.0f,  0.0f, 100.0f,  0.0f, 1.0f,  0.0f, -12.0f } },
        { "Creative", "Deep",               { 40.0f, 15.0f, 100.0f,  0.0f, 1.0f, -3.0f,   0.0f } },
        { "Creative", "Bright",             { 40.0f, 15.0f, 100.0f,  0.0f, 1.0f,  3.0f,   0.0f } },
    };
    return table;
}
