// The cross-promotion videos velmora-server plays out: the files of one folder (as velmora-promo
// writes them), with Range requests, and for tests a rate limit so a download is still running
// while the game streams the same video.
//
//   GET /videos/NAME.mp4              the video (206 with a Range header)
//   control: POST /videos/rate?bytes=N   bytes per second from now on (0: as fast as it goes)
#pragma once

#include <httplib.h>

#include <memory>

namespace CLI {
class App;
}

namespace velmora::server {

class Videos {
public:
    // Adds --videos DIR and --video-rate BYTES_PER_SECOND to `app`.
    explicit Videos(CLI::App& app);
    ~Videos();
    void routes(httplib::Server& server);
    void controlRoutes(httplib::Server& server);

private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace velmora::server
