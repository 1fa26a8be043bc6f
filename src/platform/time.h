// Game time, real time, the fixed step, the wall clock and the random source.
//
// Everything that reads the time or draws a random number goes through these, so a test or a
// script can drive them and a session can be replayed.
#pragma once

#include <cstdint>
#include <memory>
#include <random>

namespace velmora {

// Waits and tweens compare times with this slack: rounding of summed frame steps must not cost
// a whole extra frame.
inline constexpr double kTimeTolerance = 1e-6;

struct Time {
    double time = 0;             // game time, seconds since start (scaled)
    double unscaledTime = 0;     // real time, seconds since start (not scaled)
    float deltaTime = 0;         // game time of this frame
    float unscaledDeltaTime = 0; // real time of this frame
    float timeScale = 1;
    float fixedDeltaTime = 0.02f;
    double fixedTime = 0;        // game time reached by fixed steps
    std::uint64_t frameCount = 0;
};

// A local date-time, to the second (what the daily features, hearts and dates need).
struct LocalDateTime {
    int year = 2000, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    auto operator<=>(const LocalDateTime&) const = default;
};

// Seconds since 0001-01-01 00:00:00 of a local date-time (proleptic Gregorian calendar).
std::int64_t toEpochSeconds(const LocalDateTime& t);
LocalDateTime fromEpochSeconds(std::int64_t s);

// The device's wall clock in local time.
class IClock {
public:
    virtual ~IClock() = default;
    virtual LocalDateTime now() const = 0;
};

// Local time of this machine.
class SystemClock final : public IClock {
public:
    LocalDateTime now() const override;
};

// A clock a test or script sets; it can follow game time so waits move it forward.
class ManualClock final : public IClock {
public:
    explicit ManualClock(LocalDateTime start = {}) : base_(toEpochSeconds(start)) {}
    LocalDateTime now() const override { return fromEpochSeconds(base_ + static_cast<std::int64_t>(offset_)); }
    void set(const LocalDateTime& t) { base_ = toEpochSeconds(t); offset_ = 0; }
    void advance(double seconds) { offset_ += seconds; }

private:
    std::int64_t base_;
    double offset_ = 0;
};

// The one random source of the game; seeded, so runs repeat.
class Random {
public:
    explicit Random(std::uint64_t seed = 0x5EED) : gen_(seed) {}
    void seed(std::uint64_t s) { gen_.seed(s); }
    // Integer in [minInclusive, maxExclusive); minInclusive when the range is empty.
    int range(int minInclusive, int maxExclusive);
    // Float in [minInclusive, maxInclusive].
    float range(float minInclusive, float maxInclusive);
    float value01() { return range(0.0f, 1.0f); }

private:
    std::mt19937_64 gen_;
};

}  // namespace velmora
