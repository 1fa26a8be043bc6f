// The analytics collector: POST /collect takes a batch of events, one JSON object a line, each
// with a string "id"; it appends every event whose id it has not kept before to its own log
// (one JSON line each, with "received" added) and answers how many it kept. Ids already in
// the log when the server starts count as kept, so a batch sent again is never kept twice.
#pragma once

#include <memory>
#include <string>

namespace httplib {
class Server;
}

namespace velmora::server {

struct Collector;

// The collector keeping its log at `logPath`; null (with a message on standard error) when the
// log cannot be opened. One collector serves every listener, so each id is kept once overall.
std::shared_ptr<Collector> openCollector(const std::string& logPath);
void addCollectRoute(httplib::Server& server, std::shared_ptr<Collector> c);

}  // namespace velmora::server
