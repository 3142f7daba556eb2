// Spectra of sound for the tests: a Hann-windowed FFT and the strongest frequency
// of a signal, found to a fraction of a bin.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <utility>
#include <vector>

namespace mivoda::test {

// In-place radix-2 FFT; the size must be a power of two.
inline void fft(std::vector<std::complex<double>>& a) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const double angle = -2.0 * std::numbers::pi / double(len);
        const std::complex<double> w(std::cos(angle), std::sin(angle));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> z(1.0);
            for (size_t k = 0; k < len / 2; ++k) {
                const auto u = a[i + k], v = a[i + k + len / 2] * z;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                z *= w;
            }
        }
    }
}

// The Hann-windowed spectrum of the first power-of-two samples (none: empty).
inline std::vector<std::complex<double>> spectrum(const std::vector<double>& samples) {
    if (samples.empty()) return {};
    size_t n = 1;
    while (n * 2 <= samples.size()) n *= 2;
    std::vector<std::complex<double>> a(n);
    for (size_t i = 0; i < n; ++i)
        a[i] = samples[i] * (0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(i) / double(n)));
    fft(a);
    return a;
}

// The strongest frequency of `samples` (taken at `rate` Hz) between `low` and
// `high` Hz: the highest line of the spectrum there, placed between its bins by a
// parabola through the logarithms of it and its neighbours; the mean of the
// samples does not count. 0 when the samples are too few for a spectrum or the
// band holds no bin.
inline double peak_frequency(const std::vector<double>& samples, double rate, double low = 0.0, double high = 1e300) {
    // The mean removed, so that a signal off zero leaks nothing into the low bins.
    double mean = 0;
    for (double v : samples) mean += v;
    if (!samples.empty()) mean /= double(samples.size());
    std::vector<double> centred(samples);
    for (double& v : centred) v -= mean;
    const auto a = spectrum(centred);
    const size_t n = a.size();
    if (n < 4) return 0.0;
    const double bin = rate / double(n);
    // Bins 1 .. n/2 - 1 have a neighbour on each side within the half that counts.
    const size_t first = std::max<size_t>(1, size_t(std::ceil(std::max(low, 0.0) / bin)));
    const size_t last = std::min<size_t>(n / 2 - 1, high / bin >= double(n) ? n : size_t(high / bin));
    if (first > last) return 0.0;
    size_t best = first;
    for (size_t k = first; k <= last; ++k)
        if (std::abs(a[k]) > std::abs(a[best])) best = k;
    const double l = std::log(std::abs(a[best - 1]) + 1e-9), c = std::log(std::abs(a[best]) + 1e-9),
                 r = std::log(std::abs(a[best + 1]) + 1e-9);
    const double curve = l - 2.0 * c + r;
    const double shift = curve == 0.0 ? 0.0 : 0.5 * (l - r) / curve;
    return (double(best) + shift) * bin;
}

// The same for 16-bit samples, `first` to `last` (not included).
inline double peak_frequency(const std::vector<int16_t>& samples, size_t first, size_t last, double rate,
                             double low = 0.0, double high = 1e300) {
    last = std::min(last, samples.size());
    first = std::min(first, last);
    return peak_frequency(std::vector<double>(samples.begin() + long(first), samples.begin() + long(last)), rate, low,
                          high);
}

}  // namespace mivoda::test
