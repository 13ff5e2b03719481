#include "RealFft1024.h"

#include "VectorKernels.h"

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

void RealFft1024::forward(const double* x, double* re, double* im)
{
    double* zr = workRe();
    double* zi = workIm();
    for (int n = 0; n < half; ++n)
    {
        const int slot = reverse[(size_t) n];
        zr[slot] = x[2 * n];
        zi[slot] = x[2 * n + 1];
    }
    vectorkernels::fft512(zr, zi, stageRe.data(), stageIm.data());

    // Split the transform of z = even + j odd into the even and odd halves' transforms E and O,
    // X[k] = E[k] + W^k O[k], taking k and 512 - k together (W^(512-k) = -conj(W^k)).
    re[0] = zr[0] + zi[0];
    im[0] = 0.0;
    re[half] = zr[0] - zi[0];
    im[half] = 0.0;
    for (int k = 1; k <= half / 2; ++k)
    {
        const int m = half - k;
        const double er = 0.5 * (zr[k] + zr[m]), ei = 0.5 * (zi[k] - zi[m]);
        const double orr = 0.5 * (zi[k] + zi[m]), oi = -0.5 * (zr[k] - zr[m]);
        const double wr = splitRe[(size_t) k], wi = splitIm[(size_t) k];
        const double tr = wr * orr - wi * oi, ti = wr * oi + wi * orr;
        re[k] = er + tr;
        im[k] = ei + ti;
        // E[m] = conj(E[k]), O[m] = conj(O[k]), W^m = -conj(W^k).
        re[m] = er - tr;
        im[m] = ti - ei;
    }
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
