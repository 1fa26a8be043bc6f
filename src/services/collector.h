// Where analytics batches go: the collector endpoint of velmora-server (POST, JSON lines). The
// address is a setting of the build (VELMORA_COLLECTOR_URL), overridable by the apps' command
// lines; empty keeps the events in the journal only.
#pragma once

#include <string>

#include "platform/analytics.h"

namespace velmora {

class Engine;

struct CollectorSettings {
    std::string url;     // e.g. "http://127.0.0.1:8765/collect"; empty: no uploads
    std::string caFile;  // CA certificates to trust for an https collector (empty: the system's)
    double connectSeconds = 5;
    double stallSeconds = 5;  // a reply with no byte for this long has failed
    double timeoutSeconds = 15;
    UploadSettings upload;
};
CollectorSettings& collectorSettings();

// One POST of a batch with libcurl. Only the collector's acknowledgement ({"kept": N, ...}) is a
// delivery: a 2xx page from anything else (a captive portal, a proxy's error page, a reply cut
// short) leaves the batch to be sent again, which the collector's ids make harmless.
CollectorReply postToCollector(const CollectorSettings& s, const std::string& body);

// Starts the engine's analytics uploads when a collector is set and the engine keeps a journal.
void startCollectorUploads(Engine& engine);

}  // namespace velmora
