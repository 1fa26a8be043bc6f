// Seeded randomness for the content pipeline. Everything derives from explicit seeds so the
// generated files are the same on every run.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace velmora::content {

std::uint64_t mix64(std::uint64_t x);
std::uint64_t hashString(std::string_view s, std::uint64_t seed = 0);
// A value in [-1, 1] from integer coordinates.
double hashSigned(std::uint64_t seed, std::int64_t a, std::int64_t b = 0);

class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(mix64(seed ^ 0x5eedULL)) {}
    std::uint64_t next();
    double uniform();                      // [0, 1)
    double uniform(double lo, double hi);  // [lo, hi)
    int range(int lo, int hi);             // [lo, hi]
private:
    std::uint64_t state_;
};

// Smooth noise around a loop: `cycles` lattice cells over the parameter range [0, 1), cubic
// interpolation, so the value at t and t + 1 agree. Values in about [-1, 1].
class LoopNoise {
public:
    LoopNoise(std::uint64_t seed, int cycles);
    double operator()(double t) const;

private:
    std::vector<double> values_;
};

// Sum of octaves of loop noise: wavelengths and amplitudes given in the units of `length`
// (the loop's perimeter).
class LoopOctaves {
public:
    LoopOctaves(std::uint64_t seed, double length, const std::vector<double>& wavelengths,
                const std::vector<double>& amplitudes);
    double operator()(double t) const;

private:
    std::vector<LoopNoise> octaves_;
    std::vector<double> amplitudes_;
};

// Smooth 2D value noise with unit lattice spacing; values in about [-1, 1].
double valueNoise2(std::uint64_t seed, double x, double y);

}  // namespace velmora::content
