#pragma once

#include "PexaProcessor.h"

// Sets a parameter of the processor in its own units, notifying its listeners as a host would.
inline void setParameterValue(PexaProcessor& processor, const char* parameterId, float value)
{
    auto* parameter = processor.apvts.getParameter(parameterId);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

// Picks a key and scale (0 Chromatic, 1 Major, 2 Minor); the picked notes are then cleared.
inline void setKeyAndScale(PexaProcessor& processor, int key, int scale)
{
    setParameterValue(processor, "key", (float) key);
    setParameterValue(processor, "scale", (float) scale);
}
