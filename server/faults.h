// Fault injection for tests: any route of the server (bundles, ads, the collector) can be made to
// fail the ways a network fails. A fault is set for a path prefix (whole segments: /ads matches
// /ads/primary/unit, not /adsx), from the command line or the control listener; the longest
// prefix that matches a request's path decides.
//
//   --fault PATH=KIND                    from the start (repeatable)
//   control: POST   /fault?path=P&kind=K set (or replace) the fault on prefix P
//            DELETE /fault[?path=P]      lift one fault, or all
//            GET    /fault               the faults set, as JSON {"PREFIX": "KIND"}
//
// Kinds: 404 and 500 answer at once without running the route; cut sends half the body and
// drops the connection; garbage sends as many bytes of noise; trickle sends the whole body in
// 512-byte pieces 20 ms apart; stall sends half the body, then nothing until the fault is lifted
// (or the server stops), then drops the connection.
#pragma once

#include <httplib.h>

#include <memory>
#include <optional>
#include <string>

namespace CLI {
class App;
}

namespace velmora::server {

enum class Fault { None, NotFound, ServerError, Cut, Garbage, Trickle, Stall };
std::optional<Fault> faultNamed(const std::string& kind);

class Faults {
public:
    // Adds --fault PATH=KIND to `app`.
    explicit Faults(CLI::App& app);
    ~Faults();
    // After the command line is read; false, with a line on standard error, on a bad --fault.
    bool start();
    // The fault that applies to a request path (None when none does).
    Fault at(const std::string& path) const;
    // Applies the faults to every route of `server`.
    void install(httplib::Server& server);
    void controlRoutes(httplib::Server& server);
    // Ends the stalls, so the listeners can stop.
    void stop();

private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace velmora::server
