/*
 * One macro declares the same thirteen functions inside a namespace named by its argument, so a
 * table of function pointers can be filled from any variant. A signature changed here must change
 * alike in the public header, in the forwarding functions and in the definitions behind each
 * variant. PEXA_HAVE_AVX2_KERNELS is defined on every target, as 1 or 0, so code tests its value
 * with #if and not whether it exists.
 */
#pragma once

// The instruction-set variants behind VectorKernels.h, each in its own namespace with the same
// functions. VectorKernels.cpp picks one at load time; tests check each against the plain maths.
#define PEXA_DECLARE_VECTOR_KERNELS(space)                                                              \
    namespace vectorkernels::space                                                                      \
    {                                                                                                   \
    void dualDotProduct(const double* x, const double* a, const double* b, int n, double& sumA,        \
                        double& sumB);                                                                  \
    void autocorrelation(const double* x, int n, int maxLag, double* r);                                \
    void expArray(const double* x, double* y, int n);                                                   \
    void logArray(const double* x, double* y, int n);                                                   \
    void expPolarArray(double* re, double* im, int n);                                                  \
    void negativeLogMagnitude(const double* re, const double* im, double* y, int n);                    \
    void fft512(double* re, double* im, const double* twiddleRe, const double* twiddleIm, int firstHalf); \
    void fft512Gathered(const double* inRe, const double* inIm, int stride, const int* reverse,         \
                        double* re, double* im, const double* twiddleRe, const double* twiddleIm);      \
    void joinRealSpectrum(const double* re, const double* im, const double* wr, const double* wi,       \
                          double* zr, double* zi);                                                      \
    void interpolateEnvelope(const double* envelope, double step, double* out, int n);                  \
    void splitRealSpectrum(const double* zr, const double* zi, const double* wr, const double* wi,      \
                           double* re, double* im);                                                     \
    void squaredDifferenceSums(const double* x, int n, int firstLag, int lagCount, double* sums);       \
    void slideSquaredDifferences(double* d, double newest, const double* recent, double oldest,         \
                                 const double* older, int n);                                           \
    }

// Declared outside the processor test, so every target has this set to fall back on. The avx2
// names exist on x86-64 alone, and any code that mentions them must sit under #if
// PEXA_HAVE_AVX2_KERNELS or it won't compile elsewhere.
PEXA_DECLARE_VECTOR_KERNELS(baseline)

#if defined(__x86_64__) || defined(_M_X64)
#define PEXA_HAVE_AVX2_KERNELS 1
PEXA_DECLARE_VECTOR_KERNELS(avx2)
#else
#define PEXA_HAVE_AVX2_KERNELS 0
#endif

namespace vectorkernels
{
// Whether this processor runs the AVX2 variant.
bool processorHasAvx2Fma();
} // namespace vectorkernels
