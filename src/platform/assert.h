// Debug checks of the contracts the engine headers state (a caller breaking one has a bug).
//
//     GameObject* child(std::size_t i) const {
//         VELMORA_ASSERT(i < children_.size(), "GameObject::child: index past the last child");
//         ...
//
// On where NDEBUG is not defined (the `debug` preset builds with CMAKE_BUILD_TYPE Debug) or where
// VELMORA_ASSERTS is defined; compiled out otherwise, the condition then still type-checked but
// never evaluated. A failing check prints file:line, the message and the condition to stderr and
// aborts, so the broken call is found where it happens instead of frames later. Nothing may rely
// on a check for its behaviour: release builds run the same code without them.
#pragma once

#include <cstdio>
#include <cstdlib>

#if !defined(NDEBUG) || defined(VELMORA_ASSERTS)
#define VELMORA_ASSERTS_ENABLED 1
#else
#define VELMORA_ASSERTS_ENABLED 0
#endif

namespace velmora::detail {

[[noreturn]] inline void assertFailed(const char* file, int line, const char* message,
                                      const char* condition) {
    std::fprintf(stderr, "%s:%d: %s (failed: %s)\n", file, line, message, condition);
    std::fflush(stderr);
    std::abort();
}

}  // namespace velmora::detail

#if VELMORA_ASSERTS_ENABLED
#define VELMORA_ASSERT(cond, msg)                   \
    (static_cast<bool>(cond) ? static_cast<void>(0) \
                             : ::velmora::detail::assertFailed(__FILE__, __LINE__, msg, #cond))
#else
#define VELMORA_ASSERT(cond, msg) static_cast<void>(sizeof(static_cast<bool>(cond)))
#endif
