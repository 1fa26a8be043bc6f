/*
 * Posts batches of analytics events with libcurl and judges from the answer whether they were
 * delivered. startCollectorUploads gives the analytics a callback that sends one body per call. It
 * works on a copy of the shared settings, so they must be filled in before it runs; later changes
 * do not reach uploads already started.
 */
#include "services/collector.h"

#include <curl/curl.h>

#include <algorithm>

#include <nlohmann/json.hpp>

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
    // libcurl keeps this pointer without copying the bytes, so body must live until the transfer
    // ends. The explicit size below spares it from looking for a terminating zero.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(s.connectSeconds * 1000));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(s.timeoutSeconds * 1000));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Rounds to whole seconds with a floor of one: 5 stays 5, while 0.2 becomes 0 and is raised to
    // 1. A zero would switch the stall check off.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, std::max(1L, static_cast<long>(s.stallSeconds + 0.5)));
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    if (!s.caFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, s.caFile.c_str());
    std::string answer;
    curl_easy_setopt(
        c, CURLOPT_WRITEFUNCTION, +[](char* p, size_t size, size_t n, void* out) {
            auto* a = static_cast<std::string*>(out);
            // Returning fewer bytes than were offered makes libcurl abort with a write error. With
            // 4000 bytes held, a chunk of 200 ends the transfer.
            if (a->size() + size * n > 4096) return size_t{0};  // no acknowledgement is that long
            a->append(p, size * n);
            return size * n;
        });
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &answer);
    const CURLcode rc = curl_easy_perform(c);
    long status = 0;
    // The status stays 0 unless the whole transfer succeeded, so a 200 whose body broke off is not
    // taken for a delivery.
    if (rc == CURLE_OK) curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    CollectorReply reply{
        static_cast<int>(status),
        rc == CURLE_OK ? std::string() : std::string(error[0] ? error : curl_easy_strerror(rc))};
    if (reply.ok()) {
        const auto ack = nlohmann::json::parse(answer, nullptr, false);
        if (!ack.is_object() || !ack.contains("kept") || !ack["kept"].is_number_integer())
            reply = CollectorReply{0, "the collector's reply is not an acknowledgement"};
    }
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
