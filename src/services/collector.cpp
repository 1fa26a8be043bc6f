#include "services/collector.h"

#include <curl/curl.h>

#include "platform/engine.h"

namespace velmora {

CollectorSettings& collectorSettings() {
    static CollectorSettings s;
    return s;
}

CollectorReply postToCollector(const CollectorSettings& s, const std::string& body) {
    CURL* c = curl_easy_init();
    if (!c) return {0, "libcurl did not start"};
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/x-ndjson");
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_URL, s.url.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(s.connectSeconds * 1000));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(s.timeoutSeconds * 1000));
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    if (!s.caFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, s.caFile.c_str());
    curl_easy_setopt(
        c, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t n, void*) { return size * n; });
    const CURLcode rc = curl_easy_perform(c);
    long status = 0;
    if (rc == CURLE_OK) curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    CollectorReply reply{
        static_cast<int>(status),
        rc == CURLE_OK ? std::string() : std::string(error[0] ? error : curl_easy_strerror(rc))};
    curl_slist_free_all(headers);
    curl_easy_cleanup(c);
    return reply;
}

void startCollectorUploads(Engine& engine) {
    const CollectorSettings s = collectorSettings();
    if (s.url.empty() || engine.analytics().journalPath().empty()) return;
    engine.analytics().startUploads([s](const std::string& body) { return postToCollector(s, body); },
                                    s.upload);
}

}  // namespace velmora
