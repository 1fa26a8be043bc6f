/*
 * Maps path prefixes to faults and applies them through two hooks on a server: one before routing,
 * which can answer in place of the route, and one after it, which spoils the finished body. The
 * map is filled from the command line by start() and changed by the control routes while requests
 * run, so both hooks look the fault up afresh through at(), under the mutex. The hooks hold
 * pointers to this object and its state, so it has to outlive the servers it is installed on.
 */
#include "faults.h"

#include <CLI/CLI.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace velmora::server {

namespace {

const std::map<std::string, Fault>& kinds() {
    static const std::map<std::string, Fault> k = {{"404", Fault::NotFound},    {"500", Fault::ServerError},
                                                   {"cut", Fault::Cut},         {"garbage", Fault::Garbage},
                                                   {"trickle", Fault::Trickle}, {"stall", Fault::Stall}};
    return k;
}

// Searches the name table backwards by value; None has no entry there, so it falls through to
// "none".
std::string kindName(Fault f) {
    for (const auto& [name, kind] : kinds())
        if (kind == f) return name;
    return "none";
}

// A prefix covers a path when it is the path or ends at one of its '/' boundaries.
bool covers(const std::string& prefix, const std::string& path) {
    // The comparison fails when the path is shorter than the prefix, so the index below stays
    // within the path. For "/ads", path[4] is '/' in "/ads/primary" but 'x' in "/adsx". A prefix
    // that ends in '/' already stands at a boundary.
    if (prefix.empty() || path.compare(0, prefix.size(), prefix) != 0) return false;
    return path.size() == prefix.size() || prefix.back() == '/' || path[prefix.size()] == '/';
}

// At most 512 bytes every 20 ms, about 25 KB a second: a body of 5120 bytes goes out in 10 pieces
// with 9 pauses, at least 180 ms.
constexpr std::size_t kTrickleChunk = 512;
constexpr auto kTricklePause = std::chrono::milliseconds(20);

}  // namespace

std::optional<Fault> faultNamed(const std::string& kind) {
    auto it = kinds().find(kind);
    if (it == kinds().end()) return std::nullopt;
    return it->second;
}

struct Faults::State {
    std::vector<std::string> given;  // --fault values
    mutable std::mutex mutex;
    std::map<std::string, Fault> byPrefix;
    // Atomic because body providers poll it on server threads without taking the mutex.
    std::atomic<bool> stopping{false};

    void set(const std::string& prefix, Fault f) {
        std::lock_guard lock(mutex);
        byPrefix[prefix] = f;
    }
};

Faults::Faults(CLI::App& app) : s_(std::make_unique<State>()) {
    app.add_option("--fault", s_->given,
                   "PATH=KIND: a fault on every request under PATH from the start (404, 500, cut, garbage, "
                   "trickle, stall)");
}

Faults::~Faults() = default;

bool Faults::start() {
    for (const std::string& f : s_->given) {
        // Splitting at the last '=' lets the path hold one itself: "/a=b=cut" sets cut on "/a=b".
        // Without any '=' the kind is empty and the option is refused.
        const auto eq = f.rfind('=');
        auto kind = eq == std::string::npos ? std::nullopt : faultNamed(f.substr(eq + 1));
        if (!kind || eq == 0 || f[0] != '/') {
            std::cerr << "velmora-server: --fault wants /PATH=404|500|cut|garbage|trickle|stall, got '" << f
                      << "'\n";
            return false;
        }
        s_->set(f.substr(0, eq), *kind);
    }
    return true;
}

// Keeps the longest covering prefix, whatever the map's order. With "/ads" as 404 and
// "/ads/primary" as stall, "/ads/primary/unit" matches at length 4, then 12, and gets the stall;
// "/ads/other/unit" gets the 404.
Fault Faults::at(const std::string& path) const {
    std::lock_guard lock(s_->mutex);
    std::size_t best = 0;
    Fault found = Fault::None;
    for (const auto& [prefix, kind] : s_->byPrefix) {
        if (prefix.size() > best && covers(prefix, path)) {
            best = prefix.size();
            found = kind;
        }
    }
    return found;
}

void Faults::stop() {
    s_->stopping = true;
}

void Faults::install(httplib::Server& server) {
    using HR = httplib::Server::HandlerResponse;
    // Error statuses answer before the route runs: the request has no effect, as on a server
    // that is down behind its proxy.
    server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        const Fault f = at(req.path);
        if (f != Fault::NotFound && f != Fault::ServerError) return HR::Unhandled;
        res.status = f == Fault::NotFound ? 404 : 500;
        res.set_content(f == Fault::NotFound ? "not found\n" : "server error\n", "text/plain");
        return HR::Handled;
    });
    // Body faults act on what the route answered, after ranges have been applied, so a resumed
    // download is cut or stalled the same way. The headers (Content-Length among them) stay as
    // the route made them: the client is promised a body it does not get.
    server.set_post_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        const Fault f = at(req.path);
        if (f == Fault::None || f == Fault::NotFound || f == Fault::ServerError) return;
        // A response with no body string, such as a 304 or one a route streams itself, goes out
        // unchanged, as does any status outside 200 to 299.
        if (res.body.empty() || res.status < 200 || res.status >= 300) return;
        if (f == Fault::Garbage) {
            // A xorshift generator from a fixed, nonzero seed (zero would stay zero): the noise is
            // the same on every run, and the length does not change, so it still fits
            // Content-Length.
            std::uint32_t x = 2463534242u;
            for (char& c : res.body) {
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                c = static_cast<char>(x);
            }
            return;
        }
        // The provider runs after this handler has returned, so it shares ownership of the bytes.
        // The emptied res.body leaves the provider as the source of the response.
        auto body = std::make_shared<std::string>(std::move(res.body));
        res.body.clear();
        const std::string type = res.get_header_value("Content-Type");
        // Headers are a multimap and setting the provider adds its own Content-Type, so the old
        // one goes first.
        res.headers.erase("Content-Type");
        // For 1000 bytes, cut and stall stop after 500, while trickle sends 512 and then 488.
        const std::size_t limit = f == Fault::Trickle ? body->size() : body->size() / 2;
        State* s = s_.get();
        res.set_content_provider(type.c_str(), [body, limit, f, s, path = req.path, this](
                                                   std::size_t offset, httplib::DataSink& sink) {
            // Returning false tells httplib that the body failed, and it closes the connection.
            if (s->stopping) return false;
            if (offset < limit) {
                const std::size_t n =
                    f == Fault::Trickle ? std::min(kTrickleChunk, limit - offset) : limit - offset;
                if (f == Fault::Trickle && offset > 0) std::this_thread::sleep_for(kTricklePause);
                return sink.write(body->data() + offset, n);
            }
            if (f == Fault::Trickle) {
                sink.done();
                return true;
            }
            // Cut drops the connection here; a stall first waits for the fault to go.
            while (f == Fault::Stall && !s->stopping && at(path) == Fault::Stall)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return false;
        });
    });
}

void Faults::controlRoutes(httplib::Server& server) {
    server.Post("/fault", [this](const httplib::Request& req, httplib::Response& res) {
        auto kind = faultNamed(req.get_param_value("kind"));
        const std::string path = req.get_param_value("path");
        if (!kind || path.empty() || path[0] != '/') {
            res.status = 400;
            res.set_content("want path=/P&kind=404|500|cut|garbage|trickle|stall\n", "text/plain");
            return;
        }
        s_->set(path, *kind);
        res.set_content("ok\n", "text/plain");
    });
    server.Delete("/fault", [this](const httplib::Request& req, httplib::Response& res) {
        // Lifts the fault on exactly that prefix; one that has no fault changes nothing and still
        // gets "ok". A stalled body looks its fault up every 20 ms, so it notices soon after.
        std::lock_guard lock(s_->mutex);
        if (req.has_param("path"))
            s_->byPrefix.erase(req.get_param_value("path"));
        else
            s_->byPrefix.clear();
        res.set_content("ok\n", "text/plain");
    });
    server.Get("/fault", [this](const httplib::Request&, httplib::Response& res) {
        nlohmann::json out = nlohmann::json::object();
        {
            std::lock_guard lock(s_->mutex);
            for (const auto& [prefix, kind] : s_->byPrefix) out[prefix] = kindName(kind);
        }
        res.set_content(out.dump() + "\n", "application/json");
    });
}

}  // namespace velmora::server
