// Push messages to the games of a topic (--push). A game registers for a token and holds a
// server-sent-events stream of the topics it subscribed to; the maker sends through the
// control listener (loopback only) with the sender key of --push-send-key:
//
//   POST /push/register                        {"token": T}
//   GET  /push/stream?topics=A,B               text/event-stream, bearer T; 401 for a token
//                                              this server did not give; Last-Event-ID resumes
//   control: POST /push/send                   bearer KEY; {"topic", "title", "body", "sender",
//                                              "link", "data": {k: v}} -> {"id", "listeners"}
//
// `velmora-server send --control HOST:PORT --key-file FILE --topic T [--title ..] [--body ..]
// [--sender ..] [--link ..] [--data k=v]...` sends one message that way.
#pragma once

#include <memory>

namespace CLI {
class App;
}
namespace httplib {
class Server;
}

namespace velmora::server {

class Push {
public:
    // Adds --push, --push-send-key FILE and --push-ping SECONDS to `app`.
    explicit Push(CLI::App& app);
    ~Push();
    bool start();
    void routes(httplib::Server& server);
    void controlRoutes(httplib::Server& server);
    // Ends the open streams (before the listeners stop).
    void stop();

private:
    struct State;
    std::unique_ptr<State> s_;
};

// `velmora-server send ...`: the exit status.
int sendCommand(int argc, char** argv);

}  // namespace velmora::server
