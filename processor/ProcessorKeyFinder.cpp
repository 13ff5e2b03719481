/*
 * Connects the processor to the search state in keyFinder and applies a finished result to the
 * parameters.
 */
#include "PexaProcessor.h"

void PexaProcessor::startKeyFinder()
{
    ::startKeyFinder(keyFinder);
}

bool PexaProcessor::keyFinderListening() const
{
    return keyFinder.active.load();
}

void PexaProcessor::feedKeyFinder(double inputCents, double transposeCents, double hopSeconds)
{
    ::feedKeyFinder(keyFinder, inputCents, transposeCents, hopSeconds);
}

bool PexaProcessor::keyFinderStep()
{
    if (! keyDecisionDue(keyFinder))
        return false;

    keyFinder.active.store(false);
    // Cleared explicitly because parameterChanged may not run when the found key and scale are
    // already set.
    customNoteMask.exchange(-1);
    setParameterWithGesture("key", static_cast<float>(keyFinder.bestKey));
    setParameterWithGesture("scale", static_cast<float>(keyFinder.bestMode));
    return true;
}
