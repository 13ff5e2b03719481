#include "PitchEngine.h"

// Pitch detection is not built yet: the engine reports every hop unvoiced.
void PitchEngine::detectPitch()
{
    detector.voiced = false;
}

bool PitchEngine::refinePeriod(double, double&)
{
    return false;
}
