// Internal to the physics sources: the 4-wide float arithmetic that the broadphase scan and the
// circle-polygon test share.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace velmora::detail::lanes {

// Four lanes at a time, in plain vector arithmetic (SSE on x86, NEON on ARM).
using Lanes = float __attribute__((vector_size(16)));
using LaneMask = std::int32_t __attribute__((vector_size(16)));

inline Lanes load4(const float* p) {
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline Lanes splat(float x) {
    return Lanes{x, x, x, x};
}

inline unsigned bits4(LaneMask m) {
#if defined(__SSE__)
    return static_cast<unsigned>(_mm_movemask_ps(reinterpret_cast<__m128>(m)));
#else
    return (static_cast<unsigned>(m[0]) & 1u) | (static_cast<unsigned>(m[1]) & 2u) |
           (static_cast<unsigned>(m[2]) & 4u) | (static_cast<unsigned>(m[3]) & 8u);
#endif
}

}  // namespace velmora::detail::lanes
