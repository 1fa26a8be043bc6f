/*
 * Turns seeds and integer coordinates into repeatable pseudo-random numbers, and builds smooth
 * noise on top of them. Everything ends in mix64: the string hash finishes with it, the coordinate
 * hash nests it, and Rng steps a counter through it. The loop noises fill their lattice when
 * constructed and only read it afterwards, so a sample depends on t alone, while Rng results
 * depend on the order of calls.
 */
#include "noise.h"

#include <algorithm>
#include <cmath>

namespace velmora::content {

std::uint64_t mix64(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

std::uint64_t hashString(std::string_view s, std::uint64_t seed) {
    std::uint64_t h = 1469598103934665603ULL ^ seed;
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ULL;
    return mix64(h);
}

double hashSigned(std::uint64_t seed, std::int64_t a, std::int64_t b) {
    std::uint64_t h = mix64(seed ^ mix64(static_cast<std::uint64_t>(a) * 0x632be59bd9b4e019ULL ^
                                         static_cast<std::uint64_t>(b) * 0x8cb92ba72f3d8dd7ULL));
    // The top 53 bits fit a double exactly; divided by 2^52 they span [0, 2), so h >> 11 equal to
    // 2^52 gives 0.
    return static_cast<double>(h >> 11) / static_cast<double>(1ULL << 52) - 1.0;
}

std::uint64_t Rng::next() {
    state_ += 0x9e3779b97f4a7c15ULL;
    return mix64(state_);
}

double Rng::uniform() {
    return static_cast<double>(next() >> 11) / static_cast<double>(1ULL << 53);
}
double Rng::uniform(double lo, double hi) {
    return lo + (hi - lo) * uniform();
}
int Rng::range(int lo, int hi) {
    // Both ends can occur: range(2, 5) takes next() modulo 4 and adds 2. hi must not be below lo.
    return lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo + 1));
}

LoopNoise::LoopNoise(std::uint64_t seed, int cycles) {
    cycles = std::max(cycles, 3);
    values_.resize(cycles);
    for (int i = 0; i < cycles; ++i) values_[i] = hashSigned(seed, i);
}

double LoopNoise::operator()(double t) const {
    const int n = static_cast<int>(values_.size());
    double x = (t - std::floor(t)) * n;
    int i = static_cast<int>(std::floor(x));
    double f = x - i;
    // Wraps negative indices too: with n = 3, k = -1 gives 2, which closes the loop.
    auto v = [&](int k) { return values_[((k % n) + n) % n]; };
    double p0 = v(i - 1), p1 = v(i), p2 = v(i + 1), p3 = v(i + 2);
    // Catmull-Rom through the lattice values.
    return p1 + 0.5 * f * (p2 - p0 + f * (2 * p0 - 5 * p1 + 4 * p2 - p3 + f * (3 * (p1 - p2) + p3 - p0)));
}

LoopOctaves::LoopOctaves(std::uint64_t seed, double length, const std::vector<double>& wavelengths,
                         const std::vector<double>& amplitudes)
    : amplitudes_(amplitudes) {
    for (std::size_t k = 0; k < wavelengths.size(); ++k) {
        // Rounding to whole cycles keeps each octave closed: length 100 at wavelength 8 gives 13.
        int cycles = std::max(3, static_cast<int>(std::lround(length / wavelengths[k])));
        octaves_.emplace_back(mix64(seed + 7919 * (k + 1)), cycles);
    }
}

double LoopOctaves::operator()(double t) const {
    double s = 0;
    for (std::size_t k = 0; k < octaves_.size(); ++k) s += amplitudes_[k] * octaves_[k](t);
    return s;
}

double valueNoise2(std::uint64_t seed, double x, double y) {
    double fx = std::floor(x), fy = std::floor(y);
    auto i = static_cast<std::int64_t>(fx), j = static_cast<std::int64_t>(fy);
    double u = x - fx, v = y - fy;
    // Smoothstep flattens the slope at lattice lines, hiding creases: 0.25 becomes 0.15625.
    u = u * u * (3 - 2 * u);
    v = v * v * (3 - 2 * v);
    double a = hashSigned(seed, i, j), b = hashSigned(seed, i + 1, j);
    double c = hashSigned(seed, i, j + 1), d = hashSigned(seed, i + 1, j + 1);
    return (a + (b - a) * u) * (1 - v) + (c + (d - c) * u) * v;
}

}  // namespace velmora::content
