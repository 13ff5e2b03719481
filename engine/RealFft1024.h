#pragma once

#include <vector>

// 1024-point transforms of real signals, through one 512-point complex transform of the even and
// odd samples: the same results as a complex 1024-point transform (to rounding) at under half
// its cost. prepare() allocates; the transforms do not.
class RealFft1024
{
public:
    static constexpr int size = 1024;
    static constexpr int bins = size / 2 + 1;   // DC to Nyquist

    void prepare();

    // X[k] = sum over n of x[n] exp(-j 2 pi k n / 1024) for k = 0..512, from 1024 real samples of
    // which the first length are given in x and the rest are zero (fewer stages run then).
    // x may be the same array as neither re nor im.
    void forward(const double* x, double* re, double* im, int length = size);

    // The real signal whose spectrum is Hermitian with bins 0..512 given: x[n] = 1/1024 x sum over
    // all 1024 bins, written for n < count rounded up to even. The imaginary parts of bins 0 and
    // 512 are taken as 0.
    void inverse(const double* re, const double* im, double* x, int count = size);

private:
    static constexpr int half = size / 2;
    static constexpr int skew = 40;
    std::vector<double> work;                       // the 512-point transform's buffers, in one block
    double* workRe() { return work.data(); }
    double* workIm() { return work.data() + half + skew; }
    std::vector<double> joined;                     // the inverse's spectrum before the transform, same layout
    std::vector<double> stageRe, stageIm;           // its per-stage twiddles
    std::vector<double> splitRe, splitIm;           // exp(-j 2 pi k / 1024), k = 0..256
    std::vector<int> reverse;                       // 9-bit bit reversal
};
