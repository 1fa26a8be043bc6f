/*
 * Loads ads from a configured server on background threads. Each load starts a thread on which
 * fetch asks for an ad, checks the answer, downloads its image and stores it in the cache folder.
 * The callback gets the result on that same thread, not on the caller's, so it must do its own
 * handover. Finished threads stay in threads_ until the destructor joins them; mutex_ guards that
 * list only.
 */
#include "services/house_ad_network.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>

#include <nlohmann/json.hpp>

namespace velmora {

namespace fs = std::filesystem;

// Shared by the whole process, but each HouseAdNetwork keeps its own settings from construction,
// so a later change here reaches only networks built afterwards.
AdSettings& adSettings() {
    static AdSettings s;
    return s;
}

namespace {

struct Response {
    long status = 0;
    std::string body;
    std::string error;
};

Response get(const std::string& url, const AdSettings& settings) {
    static std::once_flag init;
    // Several load threads can arrive here together. call_once lets one of them initialise libcurl
    // while the others wait for it to finish.
    std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    Response r;
    CURL* c = curl_easy_init();
    if (!c) return {0, {}, "no HTTP client"};
    char errbuf[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connectSeconds * 1000));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.timeoutSeconds * 1000));
    // A server that has stopped sending is given up on before the whole time-out.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Rounded to whole seconds and at least 1, since 0 would disable the check: 0.3 becomes 0 and
    // then 1.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, std::max(1L, static_cast<long>(settings.stallSeconds + 0.5)));
    if (!settings.caFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, settings.caFile.c_str());
    curl_easy_setopt(
        c, CURLOPT_WRITEFUNCTION, +[](char* p, size_t s, size_t n, void* out) {
            static_cast<std::string*>(out)->append(p, s * n);
            return s * n;
        });
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &r.body);
    const CURLcode rc = curl_easy_perform(c);
    if (rc != CURLE_OK) r.error = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
    // The status is read even after a failed transfer, so a 200 can stand beside an error. Callers
    // have to test error as well as status.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.status);
    curl_easy_cleanup(c);
    return r;
}

// Keeps what a file name may hold, so a creative id from the server cannot leave the cache.
std::string fileSafe(const std::string& s) {
    std::string out;
    // Every other character becomes an underscore, so "../a b" turns into "___a_b". The cast
    // matters because isalnum is undefined for negative char values.
    for (char c : s) out += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') ? c : '_';
    return out.empty() ? "creative" : out;
}

}  // namespace

HouseAdNetwork::HouseAdNetwork(std::string network, std::string account, AdSettings settings)
    : network_(std::move(network)), account_(std::move(account)), settings_(std::move(settings)) {}

// The threads use this object, so they must all end before its members are destroyed. The list is
// swapped out under the lock and joined outside it, so a callback still running can take the
// mutex. Destruction lasts as long as the slowest pending request and its callback.
HouseAdNetwork::~HouseAdNetwork() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        threads.swap(threads_);
    }
    for (auto& t : threads) t.join();
}

void HouseAdNetwork::load(const std::string& unit, Done done) {
    std::lock_guard lock(mutex_);
    threads_.emplace_back([this, unit, done = std::move(done)] { done(fetch(unit)); });
}

// Failures are returned rather than thrown: error gets the reason and status keeps its initial
// value. Filled is set only at the very end, once the image file is in place.
AdLoad HouseAdNetwork::fetch(const std::string& unit) const {
    AdLoad out;
    // Escaping keeps a unit within one path segment: "a/b" is sent as "a%2Fb". Both results belong
    // to libcurl's allocator and are released below, once the URL holds its own copy.
    char* escaped = curl_easy_escape(nullptr, unit.c_str(), static_cast<int>(unit.size()));
    char* account = curl_easy_escape(nullptr, account_.c_str(), static_cast<int>(account_.size()));
    const std::string url = fmt::format("{}ads/{}/{}?account={}", settings_.server, network_,
                                        escaped ? escaped : "", account ? account : "");
    curl_free(escaped);
    curl_free(account);
    const Response r = get(url, settings_);
    if (!r.error.empty() || r.status != 200) {
        out.error = r.error.empty() ? fmt::format("HTTP {}", r.status) : r.error;
        return out;
    }
    // With exceptions turned off, malformed text gives a discarded value, which fails the
    // is_object test that follows.
    const auto j = nlohmann::json::parse(r.body, nullptr, false);
    if (!j.is_object() || !j.contains("fill") || !j["fill"].is_boolean()) {
        out.error = "not an ad answer";
        return out;
    }
    // A false fill is a proper answer meaning there is no ad, so it gets its own status and no
    // error text.
    if (!j["fill"].get<bool>()) {
        out.status = AdLoadStatus::NoFill;
        return out;
    }
    AdCreative c;
    c.id = j.value("id", "");
    c.link = j.value("link", "");
    c.seconds = j.value("seconds", 5.0f);
    c.width = j.value("width", 0);
    c.height = j.value("height", 0);
    const std::string image = j.value("image", "");
    // The duration must lie above 0 and at most 120; an answer without one has already been given
    // 5. The leading slash is required because the path is appended directly to the host below.
    if (c.id.empty() || image.empty() || image[0] != '/' || !(c.seconds > 0 && c.seconds <= 120)) {
        out.error = "an ad answer without a usable creative";
        return out;
    }
    // The image path is the server's own (it starts with '/'), relative to the base URL's host.
    std::string base = settings_.server;
    const auto scheme = base.find("://");
    const auto hostEnd = base.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    if (hostEnd != std::string::npos) base.erase(hostEnd);
    const Response img = get(base + image, settings_);
    // A PNG starts with an eight-byte signature that has these letters in positions 1 to 3. An
    // error page sent with status 200 is turned away here instead of being cached as an image.
    if (!img.error.empty() || img.status != 200 || img.body.size() < 8 ||
        img.body.compare(1, 3, "PNG") != 0) {
        out.error = img.error.empty() ? fmt::format("creative {}: HTTP {}", c.id, img.status) : img.error;
        return out;
    }
    std::error_code ec;
    fs::path dir = settings_.cacheDir.empty() ? fs::temp_directory_path(ec) / "velmora-ads"
                                              : fs::path(settings_.cacheDir);
    fs::create_directories(dir, ec);
    const fs::path file = dir / (network_ + "-" + fileSafe(c.id) + ".png");
    // Written aside and renamed, so the renderer never reads half an image.
    const fs::path tmp =
        file.string() + fmt::format(".{}.tmp", std::hash<std::thread::id>{}(std::this_thread::get_id()));
    {
        // The temporary name includes a hash of the thread id, so two loads of the same creative
        // do not write into one file. Whichever renames last supplies the final image.
        std::ofstream f(tmp, std::ios::binary);
        f.write(img.body.data(), static_cast<std::streamsize>(img.body.size()));
        if (!f) {
            f.close();
            fs::remove(tmp, ec);  // a full disk keeps no half image
            out.error = "cannot write " + tmp.string();
            return out;
        }
    }
    // The stream's scope has ended, so the file is closed before it is renamed.
    fs::rename(tmp, file, ec);
    if (ec) {
        fs::remove(tmp, ec);
        out.error = "cannot write " + file.string();
        return out;
    }
    c.imageFile = file.string();
    out.status = AdLoadStatus::Filled;
    out.creative = std::move(c);
    return out;
}

}  // namespace velmora
