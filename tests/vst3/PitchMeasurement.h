#pragma once

// An independent pitch measurement, so that what the plug-in does to a voice is judged from its
// output alone.

#include <vector>

namespace vst3test
{
// The pitch in MIDI cents of the samples [start, start + length), measured with a cumulative-mean
// normalised difference function in windows of 2048 samples, median over the windows; 0 when no
// window is voiced.
double measuredPitchCents (const std::vector<float>& signal, int start, int length, double sampleRate);
} // namespace vst3test
