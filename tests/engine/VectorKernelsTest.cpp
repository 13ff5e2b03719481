/*
 * Checks numeric kernels against reference results computed with plain scalar loops, the standard
 * library or a direct transform. The kernel tests loop over a table of function pointers, one
 * entry per build of the kernels that this processor can run, so the same inputs and limits apply
 * to each build. Inputs come from seeded generators or a generated voice. Most comparisons allow
 * rounding error, while the squared-difference kernels and the gathered FFT must match exactly.
 * The last test does without the table and holds the real-signal FFT to the complex one, in both
 * directions.
 */
#include "Fft1024.h"
#include "RealFft1024.h"
#include "VectorKernelVariants.h"
#include "VectorKernels.h"
#include "VoiceSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

namespace
{
using Complex = std::complex<double>;

// The pointer types are taken from the baseline functions, so a kernel set whose signatures drift
// from the baseline's fails to compile here.
struct Variant
{
    // Filled by stringizing the namespace and printed on failure to tell which kernel set was
    // wrong.
    std::string name;
    decltype(&vectorkernels::baseline::dualDotProduct) dualDotProduct;
    decltype(&vectorkernels::baseline::autocorrelation) autocorrelation;
    decltype(&vectorkernels::baseline::expArray) expArray;
    decltype(&vectorkernels::baseline::logArray) logArray;
    decltype(&vectorkernels::baseline::expPolarArray) expPolarArray;
    decltype(&vectorkernels::baseline::negativeLogMagnitude) negativeLogMagnitude;
    decltype(&vectorkernels::baseline::fft512) fft512;
    decltype(&vectorkernels::baseline::fft512Gathered) fft512Gathered;
    decltype(&vectorkernels::baseline::squaredDifferenceSums) squaredDifferenceSums;
    decltype(&vectorkernels::baseline::slideSquaredDifferences) slideSquaredDifferences;
};

// The initializers are matched to the members by position, so both lists must keep the same order.
// Two swapped kernels with the same signature would still compile and be tested against the wrong
// reference.
#define PEXA_VARIANT(space)                                                                             \
    Variant { #space, vectorkernels::space::dualDotProduct, vectorkernels::space::autocorrelation,          \
              vectorkernels::space::expArray, vectorkernels::space::logArray,                          \
              vectorkernels::space::expPolarArray, vectorkernels::space::negativeLogMagnitude,         \
              vectorkernels::space::fft512, vectorkernels::space::fft512Gathered,                       \
              vectorkernels::space::squaredDifferenceSums,                                             \
              vectorkernels::space::slideSquaredDifferences }

// Every variant this processor can run.
std::vector<Variant> variants()
{
    std::vector<Variant> all { PEXA_VARIANT(baseline) };
#if PEXA_HAVE_AVX2_KERNELS
    // Being compiled in is not enough: running AVX2 instructions on a processor without them ends
    // the program, so the entry is added after a run-time check.
    if (vectorkernels::processorHasAvx2Fma())
        all.push_back(PEXA_VARIANT(avx2));
#endif
    return all;
}

// A fixed seed repeats the same values on each run with a given standard library. Callers pass
// different seeds so that arrays used together are not copies of one another.
std::vector<double> uniform(int n, double low, double high, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> value(low, high);
    std::vector<double> v((size_t) n);
    for (auto& x : v)
        x = value(random);
    return v;
}

// Relative error in units of double rounding.
double ulps(double value, double exact)
{
    // The factor is the gap between 1.0 and the next double, so a value two steps above 1.0 gives
    // 2. The added 1e-300 avoids 0/0 when both arguments are zero, and is too small to matter for
    // the exponentials tested here.
    return std::abs(value - exact) / (std::abs(exact) * 2.220446049250313e-16 + 1e-300);
}
} // namespace

TEST(VectorKernels, TranscendentalsAgreeWithTheLibraryToAFewUlps)
{
    // Odd lengths exercise the partial last vector.
    const auto exponents = uniform(1001, -60.0, 60.0, 1);
    std::vector<double> logArguments(1001);
    const auto logExponents = uniform(1001, -300.0, 300.0, 2);
    // The second factor cycles from 1.0 to 3.22, so arguments run from about 1e-300 to 3e300 and
    // stay finite, normal doubles.
    for (size_t i = 0; i < logArguments.size(); ++i)
        logArguments[i] = std::pow(10.0, logExponents[i]) * (1.0 + 0.37 * (double) (i % 7));
    const auto phases = uniform(1001, -60.0, 60.0, 3);
    const auto magnitudes = uniform(1001, -5.0, 5.0, 4);

    for (const auto& v : variants())
    {
        std::vector<double> out(1001);
        v.expArray(exponents.data(), out.data(), 1001);
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_LT(ulps(out[i], std::exp(exponents[i])), 4.0) << v.name << " exp " << exponents[i];

        v.logArray(logArguments.data(), out.data(), 1001);
        // The limit is absolute while the logarithm is below 1 in size and relative above. The
        // logarithm passes through zero at argument 1, where a purely relative limit would shrink
        // to nothing. At an argument of 1e300 the logarithm is about 691 and the limit about
        // 2.8e-13.
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_LT(std::abs(out[i] - std::log(logArguments[i])), 4e-16 * std::max(1.0, std::abs(std::log(logArguments[i]))))
                << v.name << " log " << logArguments[i];
        // Here `exact` is the argument, not the expected result. Doubles near 0.69 and 6.93 lie
        // further apart than 1e-16, so the results for 2, 0.5 and 1024 must equal the library's. A
        // count of 1 also runs the kernel on less than a full vector.
        for (double exact : { 1.0, 2.0, 0.5, 1024.0 })
        {
            double result = 0.0;
            v.logArray(&exact, &result, 1);
            EXPECT_NEAR(result, std::log(exact), 1e-16) << v.name;
        }

        // The kernel works in place: it takes log magnitudes and phases and leaves real and
        // imaginary parts. Copies keep the inputs intact for the reference and for the next
        // variant.
        auto re = magnitudes, im = phases;
        v.expPolarArray(re.data(), im.data(), 1001);
        for (size_t i = 0; i < re.size(); ++i)
        {
            const Complex exact = std::polar(std::exp(magnitudes[i]), phases[i]);
            // The error is the distance in the complex plane relative to the magnitude. A limit on
            // each part alone would fail where the cosine or sine is close to zero.
            ASSERT_LT(std::abs(Complex(re[i], im[i]) - exact), 8e-16 * std::abs(exact)) << v.name << " phase " << phases[i];
        }

        v.negativeLogMagnitude(magnitudes.data(), phases.data(), out.data(), 1001);
        for (size_t i = 0; i < out.size(); ++i)
        {
            // Here the two arrays serve as real and imaginary parts. The 1e-12 inside the
            // logarithm keeps it finite at zero, where the result would be about 27.6.
            const double exact = -std::log(std::abs(Complex(magnitudes[i], phases[i])) + 1e-12);
            ASSERT_LT(std::abs(out[i] - exact), 1e-15 * std::max(1.0, std::abs(exact))) << v.name;
        }
    }
}

TEST(VectorKernels, DotProductsMatchPlainSums)
{
    const auto x = uniform(600, -1.0, 1.0, 5), a = uniform(600, -1.0, 1.0, 6), b = uniform(600, -1.0, 1.0, 7);
    for (const auto& v : variants())
        for (int n : { 0, 1, 3, 7, 8, 13, 265, 288, 512, 600 })
        {
            double plainA = 0.0, plainB = 0.0;
            for (int i = 0; i < n; ++i)
            {
                plainA += x[(size_t) i] * a[(size_t) i];
                plainB += x[(size_t) i] * b[(size_t) i];
            }
            // Starting from -1 exposes an output left unwritten, notably at n = 0, where both sums
            // must become zero. The tolerance leaves a kernel free to add the products in another
            // order.
            double sumA = -1.0, sumB = -1.0;
            v.dualDotProduct(x.data(), a.data(), b.data(), n, sumA, sumB);
            EXPECT_NEAR(sumA, plainA, 1e-13) << v.name << " " << n;
            EXPECT_NEAR(sumB, plainB, 1e-13) << v.name << " " << n;
        }
}

TEST(VectorKernels, AutocorrelationMatchesPlainSums)
{
    // Frame lengths and orders of the formant analysis, and frames shorter than the lags.
    const auto x = uniform(1700, -1.0, 1.0, 16);
    for (const auto& v : variants())
        for (const auto& [n, maxLag] : { std::array<int, 2> { 767, 24 }, { 835, 26 }, { 1670, 32 }, { 256, 8 },
                                         { 20, 15 }, { 3, 10 }, { 100, 0 } })
        {
            // Lag 0 is included, hence one more entry than maxLag.
            std::vector<double> r((size_t) maxLag + 1, -1.0);
            v.autocorrelation(x.data(), n, maxLag, r.data());
            for (int lag = 0; lag <= maxLag; ++lag)
            {
                double plain = 0.0;
                // Just n - lag products exist: 5 for n = 20 and lag 15. With n = 3, lags 3 to 10
                // have none, and the kernel must write zero there without reading before the
                // frame.
                for (int i = lag; i < n; ++i)
                    plain += x[(size_t) i] * x[(size_t) (i - lag)];
                EXPECT_NEAR(r[(size_t) lag], plain, 1e-13 * (1.0 + std::abs(plain))) << v.name << " n " << n << " lag " << lag;
            }
        }
}

TEST(VectorKernels, SquaredDifferenceSumsEqualThePlainLoopsBitForBit)
{
    // A generated voice, as the period refinement sees it; lag counts around whole vectors.
    const auto voice = testsignals::voice(testsignals::VoiceSettings {});
    // The longest case reads up to index 999 + 732 = 1731, well inside these 3000 samples. Larger
    // cases need a longer slice.
    std::vector<double> x(voice.begin() + 20000, voice.begin() + 23000);
    for (const auto& v : variants())
        for (const auto& [n, firstLag, lagCount] : { std::array<int, 3> { 150, 94, 14 }, { 32, 2, 1 }, { 174, 160, 15 },
                                                     { 600, 300, 24 }, { 1000, 700, 33 }, { 0, 10, 5 } })
        {
            std::vector<double> sums((size_t) lagCount, -1.0);
            v.squaredDifferenceSums(x.data(), n, firstLag, lagCount, sums.data());
            for (int i = 0; i < lagCount; ++i)
            {
                double plain = 0.0;
                for (int j = 0; j < n; ++j)
                {
                    const double d = x[(size_t) j] - x[(size_t) (j + firstLag + i)];
                    plain += d * d;
                }
                // Exact equality ties the kernels to the rounding of the plain loop. Adding one
                // lag's terms in another order, or fusing the multiply and add, can change the
                // last bits and fail here.
                ASSERT_EQ(sums[(size_t) i], plain) << v.name << " n " << n << " lag " << firstLag + i;
            }
        }
}

TEST(VectorKernels, SlidingTheSquaredDifferencesEqualsThePlainLoopBitForBit)
{
    const auto recent = uniform(170, -1.0, 1.0, 13), older = uniform(170, -1.0, 1.0, 14);
    for (const auto& v : variants())
        for (int n : { 0, 1, 5, 112, 162, 170 })
        {
            // The kernel updates this array in place, so it is rebuilt from the same seed for each
            // case.
            auto d = uniform(170, 0.0, 50.0, 15);
            auto plain = d;
            v.slideSquaredDifferences(d.data(), 0.3, recent.data(), -0.7, older.data(), n);
            for (int i = 0; i < n; ++i)
            {
                const double a = 0.3 - recent[(size_t) i];
                const double b = -0.7 - older[(size_t) i];
                // The difference of squares is formed first and then added. Adding a * a and
                // subtracting b * b separately would round differently and break the exact match.
                plain[(size_t) i] += a * a - b * b;
            }
            // The check covers the whole array, not just the first n entries, so a kernel that
            // writes past n is caught.
            for (size_t i = 0; i < d.size(); ++i)
                ASSERT_EQ(d[i], plain[i]) << v.name << " n " << n << " at " << i;
        }
}

TEST(VectorKernels, Fft512MatchesTheDirectTransform)
{
    constexpr double pi = 3.141592653589793;
    // One table serves the nine passes: 1 + 2 + 4 + ... + 256 = 511. The factors for a given half
    // start at index half - 1, so half = 4 uses entries 3 to 6 with angles 0, 45, 90 and 135
    // degrees, negated by the minus sign on the sine.
    std::vector<double> twiddleRe(511), twiddleIm(511);
    for (int half = 1; half < 512; half *= 2)
        for (int i = 0; i < half; ++i)
        {
            twiddleRe[(size_t) (half - 1 + i)] = std::cos(pi * i / half);
            twiddleIm[(size_t) (half - 1 + i)] = -std::sin(pi * i / half);
        }
    const auto inRe = uniform(512, -1.0, 1.0, 8), inIm = uniform(512, -1.0, 1.0, 9);

    for (const auto& v : variants())
    {
        std::vector<double> re(512), im(512);
        for (int n = 0; n < 512; ++n)
        {
            int reversed = 0;
            // Mirrors the nine index bits: 1 goes to 256 and 3 to 384. This kernel expects its
            // input already in that order and transforms it in place.
            for (int bit = 0; bit < 9; ++bit)
                reversed |= ((n >> bit) & 1) << (8 - bit);
            re[(size_t) reversed] = inRe[(size_t) n];
            im[(size_t) reversed] = inIm[(size_t) n];
        }
        v.fft512(re.data(), im.data(), twiddleRe.data(), twiddleIm.data(), 1);

        // The same values interleaved in natural order, read bit-reversed by the first pass.
        std::vector<double> interleaved(1024), pairsRe(512), pairsIm(512);
        // Must start at zero, because the bits are OR-ed in below.
        std::vector<int> reverse(512);
        for (int n = 0; n < 512; ++n)
        {
            interleaved[(size_t) (2 * n)] = inRe[(size_t) n];
            interleaved[(size_t) (2 * n + 1)] = inIm[(size_t) n];
            for (int bit = 0; bit < 9; ++bit)
                reverse[(size_t) n] |= ((n >> bit) & 1) << (8 - bit);
        }
        // Real and imaginary parts share one array, so the second pointer starts one element later
        // and the stride is 2.
        v.fft512Gathered(interleaved.data(), interleaved.data() + 1, 2, reverse.data(), pairsRe.data(),
                         pairsIm.data(), twiddleRe.data(), twiddleIm.data());

        for (int k = 0; k < 512; ++k)
        {
            Complex exact = 0.0;
            // Reducing k * n modulo 512 keeps the angle within one turn, which keeps the reference
            // accurate: 511 * 511 becomes 1.
            for (int n = 0; n < 512; ++n)
                exact += Complex(inRe[(size_t) n], inIm[(size_t) n]) * std::polar(1.0, -2.0 * pi * ((k * n) % 512) / 512.0);
            ASSERT_LT(std::abs(Complex(re[(size_t) k], im[(size_t) k]) - exact), 1e-12) << v.name << " " << k;
            // The gathered form must match the in-place one exactly, so a change to the arithmetic
            // of one has to be made in the other.
            ASSERT_EQ(pairsRe[(size_t) k], re[(size_t) k]) << v.name << " " << k;
            ASSERT_EQ(pairsIm[(size_t) k], im[(size_t) k]) << v.name << " " << k;
        }
    }
}

TEST(RealFft, AgreesWithTheComplexTransform)
{
    std::vector<Complex> twiddles;
    std::vector<int> bitReverse;
    fft1024::buildTables(twiddles, bitReverse);
    RealFft1024 real;
    real.prepare();

    // Forward: a real signal's half spectrum.
    const auto x = uniform(1024, -1.0, 1.0, 10);
    std::vector<Complex> buffer(x.begin(), x.end());
    fft1024::transform(buffer.data(), twiddles.data(), bitReverse.data(), false);
    // Bins 0 to 512 are enough, since for a real signal the upper bins are conjugates of the lower
    // ones.
    std::vector<double> re(513), im(513);
    real.forward(x.data(), re.data(), im.data());
    for (int k = 0; k <= 512; ++k)
        ASSERT_LT(std::abs(Complex(re[(size_t) k], im[(size_t) k]) - buffer[(size_t) k]), 1e-12) << k;

    // Forward from a short signal: the samples past length are zero, whatever x holds there.
    for (int length : { 1, 2, 25, 27, 33, 64, 65, 129, 200, 257, 513 })
    {
        std::vector<Complex> shortBuffer(1024, 0.0);
        std::copy(x.begin(), x.begin() + length, shortBuffer.begin());
        fft1024::transform(shortBuffer.data(), twiddles.data(), bitReverse.data(), false);
        real.forward(x.data(), re.data(), im.data(), length);
        for (int k = 0; k <= 512; ++k)
            ASSERT_LT(std::abs(Complex(re[(size_t) k], im[(size_t) k]) - shortBuffer[(size_t) k]), 1e-12)
                << "length " << length << " bin " << k;
    }

    // Inverse: a Hermitian spectrum given by its half.
    const auto halfRe = uniform(513, -1.0, 1.0, 11);
    auto halfIm = uniform(513, -1.0, 1.0, 12);
    // Bins 0 and 512 are their own mirror images, so a real signal requires them to have no
    // imaginary part.
    halfIm[0] = halfIm[512] = 0.0;
    // Fills the upper half by mirroring: bin 1023 is the conjugate of bin 1, and bin 513 that of
    // bin 511.
    for (int k = 0; k < 1024; ++k)
        buffer[(size_t) k] = k <= 512 ? Complex(halfRe[(size_t) k], halfIm[(size_t) k])
                                      : std::conj(Complex(halfRe[(size_t) (1024 - k)], halfIm[(size_t) (1024 - k)]));
    fft1024::transform(buffer.data(), twiddles.data(), bitReverse.data(), true);
    std::vector<double> signal(1024);
    real.inverse(halfRe.data(), halfIm.data(), signal.data());
    for (int n = 0; n < 1024; ++n)
    {
        ASSERT_NEAR(signal[(size_t) n], buffer[(size_t) n].real(), 1e-15) << n;
        // A vanishing imaginary part confirms that the mirrored spectrum really describes a real
        // signal.
        ASSERT_NEAR(buffer[(size_t) n].imag(), 0.0, 1e-15);
    }

    // Only the first count samples (rounded up to even) are written when fewer are asked for.
    for (int count : { 1, 96, 265, 288 })
    {
        // The 7.0 marks samples that must stay untouched. A count of 265 writes 266 samples, equal
        // to the full inverse, and leaves the rest at 7.0.
        std::vector<double> part(1024, 7.0);
        real.inverse(halfRe.data(), halfIm.data(), part.data(), count);
        const int written = count + count % 2;
        for (int n = 0; n < 1024; ++n)
            ASSERT_EQ(part[(size_t) n], n < written ? signal[(size_t) n] : 7.0) << "count " << count << " at " << n;
    }
}
