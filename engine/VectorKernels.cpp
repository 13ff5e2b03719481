/*
 * Forwards each public kernel call through a table of function pointers filled once from a single
 * variant. chooseKernels asks processorHasAvx2Fma and returns the whole avx2 or the whole baseline
 * table, so one run never mixes variants. The functions at the end hold no logic of their own: a
 * new kernel needs a declaration in the variant macro, a field, a table entry in the same position
 * and a forwarder.
 */
#include "VectorKernels.h"
#include "VectorKernelVariants.h"

namespace vectorkernels
{
namespace
{
// The field order is a contract with PEXA_KERNEL_TABLE, which fills the struct by position.
struct Kernels
{
    // Taking each type from the baseline declaration makes the compiler reject a variant whose
    // signature differs.
    decltype(&baseline::dualDotProduct) dualDotProduct;
    decltype(&baseline::autocorrelation) autocorrelation;
    decltype(&baseline::expArray) expArray;
    decltype(&baseline::logArray) logArray;
    decltype(&baseline::expPolarArray) expPolarArray;
    decltype(&baseline::negativeLogMagnitude) negativeLogMagnitude;
    decltype(&baseline::fft512) fft512;
    decltype(&baseline::fft512Gathered) fft512Gathered;
    decltype(&baseline::joinRealSpectrum) joinRealSpectrum;
    decltype(&baseline::splitRealSpectrum) splitRealSpectrum;
    decltype(&baseline::interpolateEnvelope) interpolateEnvelope;
    decltype(&baseline::squaredDifferenceSums) squaredDifferenceSums;
    decltype(&baseline::slideSquaredDifferences) slideSquaredDifferences;
};

// Entries must follow the field order of Kernels. The compiler catches most slips by type, but
// expArray and logArray share one type, and so do joinRealSpectrum and splitRealSpectrum: swapping
// either pair would compile and give wrong results.
#define PEXA_KERNEL_TABLE(space)                                                                        \
    Kernels { space::dualDotProduct, space::autocorrelation, space::expArray, space::logArray,              \
              space::expPolarArray, space::negativeLogMagnitude, space::fft512,                       \
              space::fft512Gathered, space::joinRealSpectrum, space::splitRealSpectrum,               \
              space::interpolateEnvelope,                                                             \
              space::squaredDifferenceSums, space::slideSquaredDifferences }

// Runs during static initialisation. A static initialiser in another source file must not call the
// kernels, because the table may still hold null pointers then.
Kernels chooseKernels()
{
#if PEXA_HAVE_AVX2_KERNELS
    if (processorHasAvx2Fma())
        return PEXA_KERNEL_TABLE(avx2);
#endif
    return PEXA_KERNEL_TABLE(baseline);
}

// Chosen once at load time, so that the audio thread only reads it.
const Kernels kernels = chooseKernels();
} // namespace

// AVX2 and FMA are separate processor features, and the avx2 variant is built with both, so both
// must be present.
bool processorHasAvx2Fma()
{
#if PEXA_HAVE_AVX2_KERNELS
    // Fills the feature data that the next line reads, so the answer doesn't depend on which
    // start-up code has run before this static initialiser.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
    return false;
#endif
}

void dualDotProduct(const double* x, const double* a, const double* b, int n, double& sumA, double& sumB)
{
    kernels.dualDotProduct(x, a, b, n, sumA, sumB);
}

void autocorrelation(const double* x, int n, int maxLag, double* r)
{
    kernels.autocorrelation(x, n, maxLag, r);
}

void expArray(const double* x, double* y, int n)
{
    kernels.expArray(x, y, n);
}

void logArray(const double* x, double* y, int n)
{
    kernels.logArray(x, y, n);
}

void expPolarArray(double* re, double* im, int n)
{
    kernels.expPolarArray(re, im, n);
}

void negativeLogMagnitude(const double* re, const double* im, double* y, int n)
{
    kernels.negativeLogMagnitude(re, im, y, n);
}

void fft512(double* re, double* im, const double* twiddleRe, const double* twiddleIm, int firstHalf)
{
    // A function pointer carries no default arguments, so firstHalf is passed on explicitly; the
    // default of 1 comes from the public declaration.
    kernels.fft512(re, im, twiddleRe, twiddleIm, firstHalf);
}

void fft512Gathered(const double* inRe, const double* inIm, int stride, const int* reverse, double* re, double* im,
                    const double* twiddleRe, const double* twiddleIm)
{
    kernels.fft512Gathered(inRe, inIm, stride, reverse, re, im, twiddleRe, twiddleIm);
}

void joinRealSpectrum(const double* re, const double* im, const double* wr, const double* wi, double* zr,
                      double* zi)
{
    kernels.joinRealSpectrum(re, im, wr, wi, zr, zi);
}

void interpolateEnvelope(const double* envelope, double step, double* out, int n)
{
    kernels.interpolateEnvelope(envelope, step, out, n);
}

void splitRealSpectrum(const double* zr, const double* zi, const double* wr, const double* wi, double* re,
                       double* im)
{
    kernels.splitRealSpectrum(zr, zi, wr, wi, re, im);
}

void squaredDifferenceSums(const double* x, int n, int firstLag, int lagCount, double* sums)
{
    kernels.squaredDifferenceSums(x, n, firstLag, lagCount, sums);
}

void slideSquaredDifferences(double* d, double newest, const double* recent, double oldest, const double* older,
                             int n)
{
    kernels.slideSquaredDifferences(d, newest, recent, oldest, older, n);
}
} // namespace vectorkernels
