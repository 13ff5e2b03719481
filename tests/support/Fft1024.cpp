/*
 * Computes a 1024-point complex FFT in place. buildTables() must fill both tables before
 * transform() reads them; transform() reorders the input by reversed index, then merges blocks of
 * 2, 4 and so on up to 1024. The inverse uses the same tables.
 */
#include "Fft1024.h"

#include <cmath>
#include <utility>

namespace fft1024
{
void buildTables(std::vector<std::complex<double>>& twiddles, std::vector<int>& bitReverse)
{
    twiddles.resize(size / 2);
    for (int k = 0; k < size / 2; ++k)
    {
        const double angle = 6.283185307179586 * k / size;
        twiddles[(size_t) k] = { std::cos(angle), -std::sin(angle) };
    }

    bitReverse.resize(size);
    for (int i = 0; i < size; ++i)
    {
        int reversed = 0;
        // Bit 0 moves to bit 9 and so on: 1 becomes 512, 3 becomes 768.
        for (int bit = 0; bit < 10; ++bit)
            reversed |= ((i >> bit) & 1) << (9 - bit);
        bitReverse[(size_t) i] = reversed;
    }
}

void transform(std::complex<double>* buffer, const std::complex<double>* twiddles, const int* bitReverse,
               bool inverse)
{
    for (int i = 0; i < size; ++i)
        if (i < bitReverse[i])
            std::swap(buffer[i], buffer[bitReverse[i]]);

    for (int blockSize = 2; blockSize <= size; blockSize *= 2)
    {
        const int half = blockSize / 2;
        // Steps through the shared table: blocks of 8 use every 128th entry.
        const int stride = size / blockSize;
        for (int block = 0; block < size; block += blockSize)
        {
            for (int i = 0; i < half; ++i)
            {
                const std::complex<double> w = twiddles[stride * i];
                // The inverse needs the conjugate twiddle.
                const double wIm = inverse ? -w.imag() : w.imag();
                // Written out: std::complex's operator* guards against infinities at some cost.
                const std::complex<double> b = buffer[block + half + i];
                const std::complex<double> t { b.real() * w.real() - b.imag() * wIm,
                                               b.real() * wIm + b.imag() * w.real() };
                // The upper half is written first, while buffer[block + i] still holds its old
                // value.
                buffer[block + half + i] = buffer[block + i] - t;
                buffer[block + i] = buffer[block + i] + t;
            }
        }
    }

    if (inverse)
        for (int i = 0; i < size; ++i)
            buffer[i] *= 1.0 / size;
}
} // namespace fft1024
