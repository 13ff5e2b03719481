#include "PitchEngine.h"

// Note targeting is not built yet: no correction, the ratio stays 1.
void PitchEngine::updateTargetVoiced() {}
void PitchEngine::updateTargetUnvoiced() {}
void PitchEngine::updateRatio() {}
