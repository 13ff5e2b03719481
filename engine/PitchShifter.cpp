#include "PitchEngine.h"

// The shifter is not built yet: the output is the input.
void PitchEngine::designCrossfadeHighpass() {}
void PitchEngine::buildSincTable() {}
void PitchEngine::controlShifter(double) {}
void PitchEngine::advanceCrossfade() {}

float PitchEngine::shifterOutput(int channel)
{
    return frame.inputRings[channel][(size_t) ((frame.sampleCounter - 1) & FrameState::ringMask)];
}

float PitchEngine::readDelayed(int, double) const { return 0.0f; }
double PitchEngine::findSplice(double, double period, bool) { return period; }
