/*
 * Plays several ad networks from one folder of creatives. start() applies the network options and
 * loads the creatives and their image bytes into memory; the routes then answer from there without
 * reading the disk. Each ad request advances its network's own counters, which decide fill and
 * rotation, and the control routes change the settings or read the counts. Networks come into
 * being with default settings when first named. The creatives and images do not change after
 * start(), so the mutex is there for the networks.
 */
#include "house_ads.h"

#include <CLI/CLI.hpp>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;
using nlohmann::json;

namespace velmora::server {

namespace {

struct Creative {
    std::string id, image, link;
    double seconds = 5;
    int width = 0, height = 0;
};

struct Network {
    double fill = 1;
    int latencyMs = 0;
    bool fail = false;
    long requests = 0;  // answered, for the fill sequence
    long filled = 0, noFill = 0, failed = 0;
    // Moves on filled requests alone, so a "no fill" does not skip a creative.
    std::size_t next = 0;  // creative rotation
};

// A file that cannot be read gives an empty string, which start() then turns down as bad JSON or
// as an image without a size.
std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The pixel size from a PNG's header; (0, 0) when it is not one.
std::pair<int, int> pngSize(const std::string& bytes) {
    // Width and height are big-endian numbers at bytes 16 to 19 and 20 to 23, hence the 24 bytes
    // needed.
    if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return {0, 0};
    auto be = [&](std::size_t at) {
        // The casts to unsigned char keep bytes from 0x80 up from spreading their sign over the
        // higher bits. Bytes 00 00 01 40 give 256 + 64 = 320.
        return (static_cast<unsigned char>(bytes[at]) << 24) |
               (static_cast<unsigned char>(bytes[at + 1]) << 16) |
               (static_cast<unsigned char>(bytes[at + 2]) << 8) | static_cast<unsigned char>(bytes[at + 3]);
    };
    return {be(16), be(20)};
}

// With no '/' allowed and no leading dot, a name cannot step out of the creatives folder. The
// characters are those the creative route's pattern accepts, so an accepted image can also be
// requested.
bool safeName(const std::string& p) {
    if (p.empty() || p.size() > 128 || p[0] == '.') return false;
    for (char c : p)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.') return false;
    return true;
}

// "fill=F,latency=MS,fail=0|1" into `n`; false on a bad part.
bool applySettings(Network& n, const std::map<std::string, std::string>& kv) {
    // stod and stoi throw on text that is no number or is out of range, and that counts as a bad
    // part. Parts before the bad one are already in `n` by then, so a caller that goes on after
    // false has to work on a copy.
    try {
        for (auto& [k, v] : kv) {
            if (k == "fill") {
                double f = std::stod(v);
                // Written as a negation so that NaN, which stod accepts and which fails both
                // comparisons, is refused too.
                if (!(f >= 0 && f <= 1)) return false;
                n.fill = f;
            } else if (k == "latency") {
                int ms = std::stoi(v);
                if (ms < 0 || ms > 60000) return false;
                n.latencyMs = ms;
            } else if (k == "fail") {
                if (v != "0" && v != "1") return false;
                n.fail = v == "1";
            } else {
                return false;
            }
        }
    } catch (...) {
        return false;
    }
    return true;
}

}  // namespace

struct HouseAds::State {
    std::string folder;
    std::vector<std::string> networkOptions;
    std::vector<Creative> creatives;
    std::map<std::string, std::string> images;  // file -> bytes
    std::mutex mutex;
    std::map<std::string, Network> networks;

    // Makes the network with its defaults on first use. Once the listeners run, callers hold the
    // mutex; start() calls it before that.
    Network& network(const std::string& name) { return networks[name]; }
};

HouseAds::HouseAds(CLI::App& app) : s_(std::make_unique<State>()) {
    app.add_option("--house-ads", s_->folder, "folder of house-ad creatives (ads.json and images)")
        ->check(CLI::ExistingDirectory);
    app.add_option("--ad-network", s_->networkOptions,
                   "NAME:fill=F,latency=MS,fail=0|1: how a house-ad network answers (default fill 1)");
}

HouseAds::~HouseAds() = default;

bool HouseAds::start() {
    for (const std::string& o : s_->networkOptions) {
        const auto colon = o.find(':');
        std::map<std::string, std::string> kv;
        // The name before the colon may not be empty, but the settings after it may: "house:"
        // gives no parts and leaves the network at its defaults.
        bool ok = colon != std::string::npos && colon > 0;
        if (ok) {
            std::stringstream parts(o.substr(colon + 1));
            std::string part;
            while (std::getline(parts, part, ',')) {
                const auto eq = part.find('=');
                if (eq == std::string::npos) {
                    ok = false;
                    break;
                }
                kv[part.substr(0, eq)] = part.substr(eq + 1);
            }
        }
        if (!ok || !applySettings(s_->network(o.substr(0, colon)), kv)) {
            std::cerr << "velmora-server: --ad-network wants NAME:fill=F,latency=MS,fail=0|1, got '" << o
                      << "'\n";
            return false;
        }
    }
    // Without a folder there are no creatives, so a network that does not fail answers "no fill"
    // whatever its rate.
    if (s_->folder.empty()) return true;
    const json list = json::parse(readAll(fs::path(s_->folder) / "ads.json"), nullptr, false);
    if (!list.is_array()) {
        std::cerr << "velmora-server: " << s_->folder << "/ads.json is not a JSON array\n";
        return false;
    }
    for (const json& e : list) {
        Creative c;
        if (!e.is_object()) continue;
        c.id = e.value("id", "");
        c.image = e.value("image", "");
        c.link = e.value("link", "");
        c.seconds = e.value("seconds", 5.0);
        // An entry without an id, with an unusable image name or with an image that is not a PNG
        // is passed over; the start fails only if no creative is left.
        if (c.id.empty() || !safeName(c.image)) continue;
        std::string bytes = readAll(fs::path(s_->folder) / c.image);
        std::tie(c.width, c.height) = pngSize(bytes);
        if (!c.width) continue;
        s_->images[c.image] = std::move(bytes);
        s_->creatives.push_back(c);
    }
    if (s_->creatives.empty()) {
        std::cerr << "velmora-server: no usable creative in " << s_->folder << "\n";
        return false;
    }
    return true;
}

void HouseAds::routes(httplib::Server& server) {
    State& s = *s_;
    // Registered before the ad route because httplib takes the first pattern that matches:
    // "/ads/creative/x.png" would also fit the next one, as unit "x.png" of a network called
    // "creative".
    server.Get(R"(/ads/creative/([A-Za-z0-9_\-.]+))",
               [&s](const httplib::Request& req, httplib::Response& res) {
                   auto it = s.images.find(req.matches[1]);
                   if (it == s.images.end()) {
                       res.status = 404;
                       res.set_content("not found\n", "text/plain");
                       return;
                   }
                   res.set_content(it->second, "image/png");
               });
    server.Get(R"(/ads/([A-Za-z0-9_\-]+)/([A-Za-z0-9_\-.:~]+))",
               [&s](const httplib::Request& req, httplib::Response& res) {
                   const std::string name = req.matches[1];
                   int latency = 0;
                   bool fail = false, fill = false;
                   Creative c;
                   {
                       // The outcome is settled and the creative copied under the lock, and the
                       // lock ends before the latency is slept off, so a slow network does not
                       // hold up the others.
                       std::lock_guard lock(s.mutex);
                       Network& n = s.network(name);
                       latency = n.latencyMs;
                       fail = n.fail;
                       const long k = n.requests++;
                       // k is the number of earlier requests, failed ones included. At 0.25, k = 3
                       // goes from floor(0.75) = 0 to floor(1.0) = 1 and fills, so each fourth
                       // request does. The 1e-9 makes up for rounding: 0.29 * 100 comes out just
                       // below 29 and would otherwise fill one request late.
                       fill = !fail && !s.creatives.empty() &&
                              std::floor((k + 1) * n.fill + 1e-9) > std::floor(k * n.fill + 1e-9);
                       if (fail)
                           ++n.failed;
                       else if (fill)
                           ++n.filled;
                       else
                           ++n.noFill;
                       // With two creatives a network's fills go 0, 1, 0, 1, independent of the
                       // other networks.
                       if (fill) c = s.creatives[n.next++ % s.creatives.size()];
                   }
                   if (latency > 0) std::this_thread::sleep_for(std::chrono::milliseconds(latency));
                   if (fail) {
                       res.status = 503;
                       res.set_content("{\"error\": \"network failure\"}\n", "application/json");
                       return;
                   }
                   json body = {{"fill", fill}, {"network", name}, {"unit", std::string(req.matches[2])}};
                   if (fill) {
                       body["id"] = c.id;
                       body["image"] = "/ads/creative/" + c.image;
                       body["link"] = c.link;
                       body["seconds"] = c.seconds;
                       body["width"] = c.width;
                       body["height"] = c.height;
                   }
                   res.set_content(body.dump(), "application/json");
               });
}

void HouseAds::controlRoutes(httplib::Server& server) {
    State& s = *s_;
    server.Post("/ads/network", [&s](const httplib::Request& req, httplib::Response& res) {
        const std::string name = req.get_param_value("name");
        std::map<std::string, std::string> kv;
        // Only the parameters given are passed on, so the other settings stay as they are.
        for (const char* k : {"fill", "latency", "fail"})
            if (req.has_param(k)) kv[k] = req.get_param_value(k);
        std::lock_guard lock(s.mutex);
        // Works on a copy, so a bad value after a good one changes nothing. The copy carries the
        // counters and the rotation along, and the lock is held until it is written back, so no
        // request counted meanwhile is lost.
        Network n = s.network(name);
        if (name.empty() || !applySettings(n, kv)) {
            res.status = 400;
            res.set_content("want name=N[&fill=0..1][&latency=MS][&fail=0|1]\n", "text/plain");
            return;
        }
        s.networks[name] = n;
        res.set_content("ok\n", "text/plain");
    });
    server.Get("/ads/requests", [&s](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(s.mutex);
        // A name not seen before is created here and answers with zeros.
        const Network& n = s.network(req.get_param_value("name"));
        res.set_content(json{{"filled", n.filled}, {"noFill", n.noFill}, {"failed", n.failed}}.dump(),
                        "application/json");
    });
}

}  // namespace velmora::server
