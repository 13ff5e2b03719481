#pragma once

// Inner loops of the formant filter, in vector code. Each call runs the widest variant the
// processor has: AVX2 with FMA on x86-64 processors that have them, the target's baseline
// otherwise. The variants agree to rounding.
namespace vectorkernels
{
// sumA = sum of x[i] a[i] and sumB = sum of x[i] b[i], i = 0..n-1, in one pass over x.
void dualDotProduct(const double* x, const double* a, const double* b, int n, double& sumA, double& sumB);

// r[l] = sum over i = l..n-1 of x[i] x[i - l], l = 0..maxLag (maxLag + 1 values).
void autocorrelation(const double* x, int n, int maxLag, double* r);

// y[i] = exp(x[i]); for |x| up to 700.
void expArray(const double* x, double* y, int n);

// y[i] = log(x[i]); for positive normal x.
void logArray(const double* x, double* y, int n);

// (re[i], im[i]) = exp(re[i] + j im[i]), in place; for moderate imaginary parts.
void expPolarArray(double* re, double* im, int n);

// y[i] = -log(|re[i] + j im[i]| + 1e-12).
void negativeLogMagnitude(const double* re, const double* im, double* y, int n);

// sums[i] = sum over j = 0..n-1 of (x[j] - x[j + firstLag + i])², i = 0..lagCount-1, each sum
// taken in the order of j with a separate multiply and add, so it equals the plain scalar loop
// bit for bit. x must hold n + firstLag + lagCount + 3 values (whole vectors are read).
void squaredDifferenceSums(const double* x, int n, int firstLag, int lagCount, double* sums);

// d[i] += (newest - recent[i])² - (oldest - older[i])², i = 0..n-1, with the operations of that
// expression done one by one (no fused multiply-add), so it equals the plain loop bit for bit.
void slideSquaredDifferences(double* d, double newest, const double* recent, double oldest, const double* older,
                             int n);

// In-place 512-point forward complex FFT of split real and imaginary parts given in bit-reversed
// order; the result comes out in natural order. The twiddle table holds, for each block of
// 2 half points, exp(-j pi i / half) for i = 0..half-1 at offset half - 1 (511 values in all).
// The stages start at blocks of 2 firstHalf (1, or a power of two from 4 up): the caller has
// done the smaller ones, as when each block of firstHalf slots holds one value repeated.
void fft512(double* re, double* im, const double* twiddleRe, const double* twiddleIm, int firstHalf = 1);

// The same transform of z[n] = inRe[stride n] + j inIm[stride n], n = 0..511, given in natural
// order and read in bit-reversed order by the first pass; reverse is the 9-bit reversal.
void fft512Gathered(const double* inRe, const double* inIm, int stride, const int* reverse, double* re, double* im,
                    const double* twiddleRe, const double* twiddleIm);

// out[k] = the 513-point envelope read at position min(k step, 512), linear between its points
// (the last interval is used at 512), k = 0..n-1.
void interpolateEnvelope(const double* envelope, double step, double* out, int n);

// Bins 0..512 of the 1024-point transform of a real x, from the 512-point transform z of
// x[2n] + j x[2n+1]; w holds exp(-j 2 pi k / 1024), k = 0..256.
void splitRealSpectrum(const double* zr, const double* zi, const double* wr, const double* wi, double* re,
                       double* im);

// Its inverse, conjugated: conj z in natural order from bins 0..512 of a real signal's spectrum
// (the imaginary parts of bins 0 and 512 are taken as 0).
void joinRealSpectrum(const double* re, const double* im, const double* wr, const double* wi, double* zr,
                      double* zi);
} // namespace vectorkernels
