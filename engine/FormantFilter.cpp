#include "PitchEngine.h"

// The formant filter is not built yet: it passes the shifter's output through.
void PitchEngine::prepareFormantFilter() {}
void PitchEngine::resetFormantFilter() {}
void PitchEngine::redesignFormantFilterOnVoicingLoss() {}
void PitchEngine::updateFormantFilter(double) {}
float PitchEngine::formantFirStep(int, float y) { return y; }
void PitchEngine::advanceFormantFilter() {}
void PitchEngine::designFormantFilter(double) {}
void PitchEngine::fft1024(bool) {}
