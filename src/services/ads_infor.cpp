/*
 * Turns a cross-promotion entry into JSON text and back, reading strictly, so that a malformed
 * text gives no entry rather than a half-filled one.
 */
#include "services/ads_infor.h"

#include <limits>

#include <nlohmann/json.hpp>

namespace velmora {

std::string adsInforToJson(const AdsInfor& a) {
    // The ordered type keeps members as inserted; the plain json type would sort them by name.
    nlohmann::ordered_json j;
    j["ID"] = a.ID;
    j["GameUrl"] = a.GameUrl;
    j["videoUrl"] = a.videoUrl;
    j["NameGame"] = a.NameGame;
    // Texts from the remote configuration may hold broken UTF-8: stored replaced, not thrown.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<AdsInfor> adsInforFromJson(std::string_view text) {
    // The final false turns exceptions off: a broken text yields a discarded value, which the
    // object test below refuses.
    const nlohmann::json j = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (!j.is_object()) return std::nullopt;
    AdsInfor a;
    if (auto it = j.find("ID"); it != j.end()) {
        // The parser stores non-negative integers as unsigned and negative ones as signed. Each is
        // checked in 64 bits before narrowing, so 2147483648 is refused, not wrapped.
        if (it->is_number_unsigned()) {
            const auto v = it->get<std::uint64_t>();
            if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return std::nullopt;
            a.ID = static_cast<std::int32_t>(v);
        } else if (it->is_number_integer()) {
            const auto v = it->get<std::int64_t>();
            if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
                return std::nullopt;
            a.ID = static_cast<std::int32_t>(v);
        } else {
            return std::nullopt;
        }
    }
    for (auto [name, field] : {std::pair{"GameUrl", &a.GameUrl}, std::pair{"videoUrl", &a.videoUrl},
                               std::pair{"NameGame", &a.NameGame}}) {
        auto it = j.find(name);
        if (it == j.end()) continue;
        if (!it->is_string()) return std::nullopt;
        *field = it->get<std::string>();
    }
    return a;
}

}  // namespace velmora
