#pragma once

// An estimate of the fundamental frequency of a stretch of audio that shares nothing with the
// engine's detector: the normalised autocorrelation over the whole stretch, its first peak that
// comes close to the best one (so that a period is not mistaken for two), refined by a parabola.
namespace testsupport
{
// Hz, or 0 when the stretch has no clear period between minHz and maxHz.
double estimateFrequency(const float* samples, int count, double sampleRate, double minHz = 60.0, double maxHz = 1000.0);
} // namespace testsupport
