#pragma once

#include <complex>
#include <vector>

// A plain 1024-point complex transform, against which the tests check the engine's real-input
// transforms: an in-place radix-2 decimation-in-time FFT driven by a twiddle table and a
// bit-reverse table.
namespace fft1024
{
constexpr int size = 1024;

// twiddles[k] = exp(-j 2 pi k / 1024) for k = 0..511; bitReverse[i] = i with its 10 bits reversed.
void buildTables(std::vector<std::complex<double>>& twiddles, std::vector<int>& bitReverse);

// Forward transform, or the inverse scaled by 1/1024, of the 1024 values at buffer.
void transform(std::complex<double>* buffer, const std::complex<double>* twiddles, const int* bitReverse,
               bool inverse);
} // namespace fft1024
