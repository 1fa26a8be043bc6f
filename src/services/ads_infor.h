// AdsInfor: one cross-promotion entry (a game of the maker's with its promotion video), and
// the JSON form the cached entry is kept in under the preference key "adsInfor".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

struct AdsInfor {
    std::int32_t ID = 0;   // 0: no entry
    std::string GameUrl;   // the promoted game's store link
    std::string videoUrl;  // link of the video file
    std::string NameGame;  // the game's display name

    AdsInfor() = default;
    AdsInfor(std::int32_t i, std::string vurl, std::string gurl, std::string nm)
        : ID(i), GameUrl(std::move(gurl)), videoUrl(std::move(vurl)), NameGame(std::move(nm)) {}

    bool operator==(const AdsInfor&) const = default;
};

// {"ID": n, "GameUrl": "...", "videoUrl": "...", "NameGame": "..."}, members in that order.
std::string adsInforToJson(const AdsInfor& a);
// The record of such a text; nullopt when it is not a JSON object, a member has the wrong type
// or ID does not fit 32 bits. Absent members keep their defaults.
std::optional<AdsInfor> adsInforFromJson(std::string_view text);

}  // namespace velmora
