// The house-ad networks velmora-server plays: each network answers an ad request for a unit with
// one of the creatives of a folder (an image and a link) or with "no fill", after its latency,
// or fails. Fill rate, latency and failure are set per network at start or through the control
// listener, so tests can make one network run dry while the other fills.
//
//   GET  /ads/NETWORK/UNIT          {"fill": true, "id", "image": "/ads/creative/FILE", "link",
//                                    "seconds", "width", "height"} | {"fill": false} | 503
//   GET  /ads/creative/FILE         the creative's PNG
//   control: POST /ads/network?name=N[&fill=F][&latency=MS][&fail=0|1]
//            GET  /ads/requests?name=N   how many ad requests N has answered, by outcome
//
// The folder holds ads.json ([{"id", "image", "link", "seconds"}]) and the images it names.
// Fill is deterministic: a network at fill rate F fills the n-th request when floor(n*F) rises,
// so 0.5 fills every second request and 1 every one.
#pragma once

#include <httplib.h>

#include <memory>

namespace CLI {
class App;
}

namespace velmora::server {

class HouseAds {
public:
    // Adds --house-ads DIR and --ad-network NAME:fill=F,latency=MS,fail=0|1 to `app`.
    explicit HouseAds(CLI::App& app);
    ~HouseAds();
    // After the command line is read: loads the folder. False, with a line on standard error,
    // when the options or the folder cannot be used.
    bool start();
    void routes(httplib::Server& server);
    void controlRoutes(httplib::Server& server);

private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace velmora::server
