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
    if (block == 1)
    {
        const int whole = std::min(length, size) / 2;   // pairs with both samples given
        for (int n = 0; n < whole; ++n)
        {
            const int slot = reverse[(size_t) n];
            zr[slot] = x[2 * n];
            zi[slot] = x[2 * n + 1];
        }
        for (int n = whole; n < half; ++n)
        {
            const int slot = reverse[(size_t) n];
            zr[slot] = 2 * n < length ? x[2 * n] : 0.0;
            zi[slot] = 0.0;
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

void RealFft1024::inverse(const double* re, const double* im, double* x)
{
    // Rebuild Z = E + j O from the Hermitian half and transform back with conj(FFT(conj Z)).
    double* zr = workRe();
    double* zi = workIm();
    auto put = [&](int k, double r, double i) {
        const int slot = reverse[(size_t) k];
        zr[slot] = r;
        zi[slot] = -i;
    };

    {
        const double er = 0.5 * (re[0] + re[half]), orr = 0.5 * (re[0] - re[half]);
        put(0, er, orr);   // E[0] + j O[0], both real
    }
    for (int k = 1; k <= half / 2; ++k)
    {
        const int m = half - k;
        // E[k] = (X[k] + conj X[m]) / 2, O[k] = (X[k] - conj X[m]) conj(W^k) / 2.
        const double er = 0.5 * (re[k] + re[m]), ei = 0.5 * (im[k] - im[m]);
        const double dr = 0.5 * (re[k] - re[m]), di = 0.5 * (im[k] + im[m]);
        const double wr = splitRe[(size_t) k], wi = -splitIm[(size_t) k];
        const double orr = dr * wr - di * wi, oi = dr * wi + di * wr;
        put(k, er - oi, ei + orr);
        // E[m] = conj E[k], O[m] = conj O[k].
        put(m, er + oi, orr - ei);
    }
    vectorkernels::fft512(zr, zi, stageRe.data(), stageIm.data());

    constexpr double scale = 1.0 / half;
    for (int n = 0; n < half; ++n)
    {
        x[2 * n] = zr[n] * scale;
        x[2 * n + 1] = -zi[n] * scale;
    }
}
