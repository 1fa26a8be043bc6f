// The maker's pages the social buttons and the rating request open: settings of the build
// (VELMORA_FACEBOOK_URL, VELMORA_INSTAGRAM_URL, VELMORA_STORE_PAGE_URL,
// VELMORA_PRIVACY_URL), set by the apps.
#pragma once

#include <string>

namespace velmora {

struct ServiceLinks {
    std::string facebook;
    std::string instagram;
    std::string storePage;      // the app's store page: the like button and the rating request
    std::string privacyPolicy;  // the settings screen's privacy entry
};
ServiceLinks& serviceLinks();

}  // namespace velmora
