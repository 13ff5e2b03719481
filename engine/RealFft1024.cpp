#include "RealFft1024.h"

#include "VectorKernels.h"

#include <algorithm>
#include <cmath>

void RealFft1024::prepare()
{
    constexpr double pi = 3.141592653589793;
    // The imaginary parts start 40 values past the real ones' page distance: with a distance of a
    // whole number of 4 KiB pages, every store to one would seem to alias loads of the other.
    work.assign(2 * half + skew, 0.0);
    joined.assign(2 * half + skew, 0.0);

    stageRe.assign(half - 1, 0.0);
    stageIm.assign(half - 1, 0.0);
    for (int blockHalf = 1; blockHalf < half; blockHalf *= 2)
        for (int i = 0; i < blockHalf; ++i)
        {
            stageRe[(size_t) (blockHalf - 1 + i)] = std::cos(pi * i / blockHalf);
            stageIm[(size_t) (blockHalf - 1 + i)] = -std::sin(pi * i / blockHalf);
        }

    splitRe.resize(half / 2 + 1);
    splitIm.resize(half / 2 + 1);
    for (int k = 0; k <= half / 2; ++k)
    {
        splitRe[(size_t) k] = std::cos(2.0 * pi * k / size);
        splitIm[(size_t) k] = -std::sin(2.0 * pi * k / size);
    }

    reverse.resize(half);
    for (int i = 0; i < half; ++i)
    {
        int reversed = 0;
        for (int bit = 0; bit < 9; ++bit)
            reversed |= ((i >> bit) & 1) << (8 - bit);
        reverse[(size_t) i] = reversed;
    }
}

void RealFft1024::forward(const double* x, double* re, double* im, int length)
{
    double* zr = workRe();
    double* zi = workIm();
    // z[n] = x[2n] + j x[2n+1] is zero from n = pairs on. With z zero from n = M on (M a power of
    // two), each block of 512 / M bit-reversed slots holds one value and zeros: its stages only
    // repeat that value across the block, which is done here directly.
    const int pairs = (std::min(length, size) + 1) / 2;
    int used = 1;
    while (used < pairs)
        used *= 2;
    // The transform's vector stages need blocks of at least 4 to start from.
    if (used > half / 4)
        used = half;
    const int block = half / used;
    if (length >= size)
    {
        vectorkernels::fft512Gathered(x, x + 1, 2, reverse.data(), zr, zi, stageRe.data(), stageIm.data());
        vectorkernels::splitRealSpectrum(zr, zi, splitRe.data(), splitIm.data(), re, im);
        return;
    }
    if (block == 1)
    {
        for (int n = 0; n < half; ++n)
        {
            const int slot = reverse[(size_t) n];
            zr[slot] = 2 * n < length ? x[2 * n] : 0.0;
            zi[slot] = 2 * n + 1 < length ? x[2 * n + 1] : 0.0;
        }
    }
    else
    {
        for (int n = 0; n < used; ++n)
        {
            const double r = 2 * n < length ? x[2 * n] : 0.0;
            const double i = 2 * n + 1 < length ? x[2 * n + 1] : 0.0;
            const int slot = reverse[(size_t) n];
            std::fill(zr + slot, zr + slot + block, r);
            std::fill(zi + slot, zi + slot + block, i);
        }
    }
    vectorkernels::fft512(zr, zi, stageRe.data(), stageIm.data(), block);
    vectorkernels::splitRealSpectrum(zr, zi, splitRe.data(), splitIm.data(), re, im);
}

void RealFft1024::inverse(const double* re, const double* im, double* x, int count)
{
    // Rebuild Z = E + j O from the Hermitian half and transform back with conj(FFT(conj Z)).
    double* joinedRe = joined.data();
    double* joinedIm = joined.data() + half + skew;
    vectorkernels::joinRealSpectrum(re, im, splitRe.data(), splitIm.data(), joinedRe, joinedIm);
    double* zr = workRe();
    double* zi = workIm();
    vectorkernels::fft512Gathered(joinedRe, joinedIm, 1, reverse.data(), zr, zi, stageRe.data(), stageIm.data());

    constexpr double scale = 1.0 / half;
    const int pairs = (std::min(count, size) + 1) / 2;
    for (int n = 0; n < pairs; ++n)
    {
        x[2 * n] = zr[n] * scale;
        x[2 * n + 1] = -zi[n] * scale;
    }
}
