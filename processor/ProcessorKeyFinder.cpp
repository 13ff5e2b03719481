#include "PexaProcessor.h"

// The key finder is not built yet: it never listens, so the audio callback never feeds it and
// the timer's step finds nothing to decide.

bool PexaProcessor::keyFinderListening() const
{
    return false;
}

void PexaProcessor::feedKeyFinder(double, double, double)
{
}

bool PexaProcessor::keyFinderStep()
{
    return false;
}
