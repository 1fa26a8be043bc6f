// An ad network reached over HTTP: velmora-server's house-ad networks (server/house_ads.h).
// A load asks BASE/ads/NETWORK/UNIT, and on a fill fetches the creative's image into a cache
// folder; the answer comes on the request's own thread.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ad_network.h"

namespace velmora {

// Where the ads come from and which units they are for: the maker's ad accounts, so settings
// of the build (the apps fill them from their command line and build defaults).
struct AdSettings {
    std::string server;        // base URL ending in '/'; empty: no ad network (the stand-in answers)
    std::string caFile;        // CA certificates for an https server
    std::string appId;         // the primary network's application identifier
    std::string backupGameId;  // the backup network's game identifier
    std::string cacheDir;      // where creatives are kept; empty: the system's temporary folder
    double connectSeconds = 5;
    double stallSeconds = 5;     // a request with no byte for this long has failed
    double timeoutSeconds = 15;  // and one still running after this long
};
AdSettings& adSettings();

class HouseAdNetwork : public AdNetwork {
public:
    // `network` is the name the server knows it by; `account` goes with every request.
    HouseAdNetwork(std::string network, std::string account, AdSettings settings);
    ~HouseAdNetwork() override;  // waits for the loads in flight

    const std::string& name() const override { return network_; }
    void load(const std::string& unit, Done done) override;

private:
    AdLoad fetch(const std::string& unit) const;

    std::string network_, account_;
    AdSettings settings_;
    std::mutex mutex_;
    std::vector<std::thread> threads_;
};

}  // namespace velmora
