/*
 * Keeps an append-only log of events, one JSON object a line, and a set in memory of the ids read
 * from it. Opening reads the old log into the set, then opens the file for appending; the route
 * checks each posted line against the set before writing it. Set and log change under one mutex,
 * so listeners that share a Collector cannot both take the same id.
 */
#include "collect.h"

#include <httplib.h>

#include <ctime>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <unordered_set>

#include <nlohmann/json.hpp>

namespace velmora::server {

using nlohmann::json;

struct Collector {
    std::mutex mutex;
    std::unordered_set<std::string> kept;
    std::ofstream log;
};

std::shared_ptr<Collector> openCollector(const std::string& logPath) {
    auto c = std::make_shared<Collector>();
    {
        std::ifstream in(logPath);
        std::string line;
        while (std::getline(in, line)) {
            json j = json::parse(line, nullptr, false);
            // With exceptions off, a line that does not parse gives a discarded value, which is
            // not an object, so a torn line is skipped and the start goes on.
            if (j.is_object() && j.contains("id") && j["id"].is_string())
                c->kept.insert(j["id"].get<std::string>());
        }
    }
    c->log.open(logPath, std::ios::app);
    if (!c->log) {
        std::cerr << "velmora-server: cannot open the collect log " << logPath << "\n";
        return nullptr;
    }
    return c;
}

void addCollectRoute(httplib::Server& server, std::shared_ptr<Collector> c) {
    server.Post("/collect", [c](const httplib::Request& req, httplib::Response& res) {
        int kept = 0, repeated = 0, refused = 0;
        std::istringstream lines(req.body);
        std::string line;
        std::lock_guard lock(c->mutex);
        while (std::getline(lines, line)) {
            if (line.empty()) continue;
            json j = json::parse(line, nullptr, false);
            if (!j.is_object() || !j.contains("id") || !j["id"].is_string() || !j.contains("name")) {
                ++refused;
                continue;
            }
            // insert() tests and marks in one step, so an id that comes twice in one batch counts
            // once as kept and once as repeated.
            if (!c->kept.insert(j["id"].get<std::string>()).second) {
                ++repeated;
                continue;
            }
            j["received"] = std::time(nullptr);
            c->log << j.dump() << "\n";
            ++kept;
        }
        c->log.flush();
        if (!c->log) {
            res.status = 500;
            res.set_content("cannot write the collect log\n", "text/plain");
            return;
        }
        // A line that is not an event cannot get better by sending it again: it is counted and
        // the batch is taken, so the sender moves on.
        res.set_content(json{{"kept", kept}, {"repeated", repeated}, {"refused", refused}}.dump() + "\n",
                        "application/json");
    });
}

}  // namespace velmora::server
