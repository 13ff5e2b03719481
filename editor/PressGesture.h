#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The change gesture a press begins on a parameter control and its release ends. When the control
// goes before the release comes (an editor closed mid-drag), the gesture ends with it, so the host
// is never left with the parameter touched. Declared after the attachment it uses.
class PressGesture
{
public:
    explicit PressGesture(juce::ParameterAttachment& attachmentToUse) : attachment(attachmentToUse) {}
    ~PressGesture() { end(); }

    void begin()
    {
        attachment.beginGesture();
        open = true;
    }

    void end()
    {
        if (! open)
            return;
        open = false;
        attachment.endGesture();
    }

private:
    juce::ParameterAttachment& attachment;
    bool open = false;

    JUCE_DECLARE_NON_COPYABLE(PressGesture)
};
