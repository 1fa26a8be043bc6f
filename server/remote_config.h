// The remote configuration the maker edits: a JSON object of key -> text in one file, served at
// GET /remote-config. The file is read again whenever it changes (size or modification time);
// an edit that is not such a document is refused (said on standard error) and the last good
// one stays served. Until a good one was read the route answers 503.
//
//   control: POST /remote-config/throttle?seconds=N   answer 429 (Retry-After) for N seconds
#pragma once

#include <memory>

namespace CLI {
class App;
}
namespace httplib {
class Server;
}

namespace velmora::server {

class RemoteConfig {
public:
    // Adds --remote-config FILE to `app`.
    explicit RemoteConfig(CLI::App& app);
    ~RemoteConfig();
    // After the command line is read: false (with a line on standard error) when the file is
    // given but cannot be used.
    bool start();
    void routes(httplib::Server& server);
    void controlRoutes(httplib::Server& server);

private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace velmora::server
