// The processor's editor factory lives with the editor, so that the processor library does not
// depend on it. Every program that links the processor as a whole links this too.

#include "PexaEditor.h"

juce::AudioProcessorEditor* PexaProcessor::createEditor()
{
    return new PexaEditor(*this);
}
