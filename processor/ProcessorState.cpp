#include "PexaProcessor.h"

// The saved state is not built yet: nothing is written, and what a host hands back is ignored.

void PexaProcessor::getStateInformation(juce::MemoryBlock&)
{
}

void PexaProcessor::setStateInformation(const void*, int)
{
}
