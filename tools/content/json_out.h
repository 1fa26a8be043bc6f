// Writes JSON the way the hand-made content files look: one member per line, one-space
// indent, but number pairs and short number lists kept on one line.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace velmora::content {

using ojson = nlohmann::ordered_json;

std::string prettyJson(const ojson& j);
// Rounds to `digits` decimals, so written coordinates stay short and stable.
double roundTo(double v, int digits = 3);

}  // namespace velmora::content
