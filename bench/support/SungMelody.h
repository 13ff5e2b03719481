#pragma once

#include "PexaProcessor.h"

#include <vector>

// A processor that has heard a sung melody, for painting the editor's parts with a real trace.
namespace sungmelody
{
// About 4.3 seconds of a generated voice singing a short phrase in A minor, a little off pitch,
// with vibrato, slides and one breath, at the given sample rate.
std::vector<float> melody(double sampleRate);

// Prepares the processor (mono, 44100 Hz) with the key A minor and feeds it the melody, so that
// its frame ring holds more than 497 frames of sung and tuned pitch.
void sing(PexaProcessor& processor);

// What the editor's timer would show after that: the read position 6 frames behind the newest
// frame, the view centred on the last second of singing, and the target of the frame shown.
struct View
{
    double readPosition = -1.0;
    double viewCentre = 6000.0;
    int targetNote = -1;
    float sungDeviation = 0.0f;   // sung and tuned pitch minus the target, cents
    float outDeviation = 0.0f;
};
View settledView(const PexaProcessor& processor);
} // namespace sungmelody
