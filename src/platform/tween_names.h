// Internal to the tween sources: how names of eases, loop types and tween kinds are matched.
#pragma once

#include <string>
#include <string_view>

namespace velmora::detail {

// Lower case with '_', ' ' and '-' left out, so "OutQuad", "out_quad" and "out-quad" all match.
std::string tweenNameKey(std::string_view s);

}  // namespace velmora::detail
