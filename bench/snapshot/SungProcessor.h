#pragma once

#include <PexaProcessor.h>

// A processor that has heard a sung melody: prepared at 48 kHz in stereo, set to A minor, and fed
// a few seconds of a generated voice (notes a little off pitch, with vibrato and a slide), so its
// display ring holds a real sung and tuned trace. For pictures and paint benchmarks.
namespace sungvoice
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

// Feeds the melody through the processor's audio callback; the processor's editor-open flag is
// set while it runs so that the engine never idles.
void feedMelody(PexaProcessor& processor, double seconds = 4.0);
} // namespace sungvoice
