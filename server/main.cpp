// velmora-server: the content server. Serves the bundle tree (as velmora-bundler writes it) over
// HTTP and HTTPS, logs one JSON line per request, and for tests injects faults on a path.
//
//   velmora-server --root build/default/bundles --http 127.0.0.1:8765 --https 127.0.0.1:8766
//
// Routes (routes()):
//   GET|HEAD /velmora/main/FOLDER   a bundle, with ETag, Last-Modified and Range
//   control listener (--control, loopback only):
//     GET    /health               "ok"
// Faults on any route for tests (--fault, POST|DELETE /fault on the control listener):
// server/faults.h.
// The house-ad networks (--house-ads, --ad-network) add their routes: server/house_ads.h; the
// remote configuration (--remote-config) and push messages (--push, and the `send` command)
// theirs: server/remote_config.h, server/push.h.
// The promotion videos (--videos, --video-rate) add theirs: server/videos.h.
// HTTPS uses --cert/--key, or a self-signed certificate made at start-up (its certificate, never
// its key, is written to --cert-out for clients to trust). --port-file receives the ports
// actually bound (port 0 picks a free one) as JSON once every listener is up.
#include <httplib.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <CLI/CLI.hpp>

#include <atomic>
#include <chrono>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "collect.h"
#include "faults.h"
#include "house_ads.h"
#include "push.h"
#include "remote_config.h"
#include "videos.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Shared by the listeners' threads: the root is set before they start and read afterwards, while
// log lines are written under the mutex so that they do not mix.
struct State {
    fs::path root;
    std::ofstream logFile;
    std::mutex logMutex;
    std::atomic<bool> stopping{false};

    void log(const json& line) {
        std::lock_guard lock(logMutex);
        std::ostream& out = logFile.is_open() ? static_cast<std::ostream&>(logFile) : std::cout;
        out << line.dump() << "\n";
        // Flushed after each line, so someone following the log sees a request as soon as it is
        // logged.
        out.flush();
    }
};

// One path segment: the two dot names are refused by hand because '.' is an allowed character, as
// in "a.b".
bool safePart(const std::string& p) {
    if (p.empty() || p == "." || p == ".." || p.size() > 128) return false;
    for (char c : p)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.') return false;
    return true;
}

// The file under the root a request path names, or empty when it names none or leaves the root.
fs::path fileFor(const State& s, const std::string& path) {
    // The leading '/' is dropped before joining, because appending an absolute path would replace
    // the root instead of extending it.
    if (path.empty() || path[0] != '/') return {};
    fs::path rel;
    std::stringstream parts(path.substr(1));
    std::string part;
    while (std::getline(parts, part, '/')) {
        // An empty segment is refused as well: "/velmora//main" splits into "velmora", "" and
        // "main" and names no file.
        if (!safePart(part)) return {};
        rel /= part;
    }
    std::error_code ec;
    // Both paths are resolved through symbolic links before they are compared, so a link under the
    // root that points elsewhere is caught by the check below.
    const fs::path file = fs::weakly_canonical(s.root / rel, ec);
    const fs::path root = fs::weakly_canonical(s.root, ec);
    if (ec) return {};
    // Compares whole components, not characters: root "/srv/b" is no prefix of "/srv/bundles/x",
    // though its text is. The file is under the root when the root's components run out first. A
    // directory is turned down like a missing file.
    auto [r, f] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
    if (r != root.end() || !fs::is_regular_file(file, ec)) return {};
    return file;
}

std::string httpDate(std::time_t t) {
    char buf[64];
    std::tm tm{};
    // gmtime_r fills a local struct; plain gmtime shares one among the server threads that get
    // here at the same time. Time 0 gives "Thu, 01 Jan 1970 00:00:00 GMT".
    gmtime_r(&t, &tm);
    std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    return buf;
}

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void serveFile(State& s, const httplib::Request& req, httplib::Response& res) {
    const fs::path file = fileFor(s, req.path);
    if (file.empty()) {
        res.status = 404;
        res.set_content("not found\n", "text/plain");
        return;
    }
    // The whole file is read for each request, even one that ends in a 304, because the ETag is
    // made from its bytes.
    auto body = std::make_shared<std::string>(readAll(file));
    std::error_code ec;
    const auto mtime = fs::last_write_time(file, ec);
    // HTTP dates have whole seconds, so the fraction is cut off.
    const auto sys = std::chrono::time_point_cast<std::chrono::seconds>(
        std::chrono::file_clock::to_sys(ec ? fs::file_time_type{} : mtime));
    const std::string lastModified = httpDate(std::chrono::system_clock::to_time_t(sys));
    // Depends on content, not on time, so a bundle written again with the same bytes keeps its
    // tag. std::hash promises equal results only within one run of the program; after a restart a
    // client may at worst fetch the body again.
    const std::string etag =
        "\"" + std::to_string(std::hash<std::string>{}(*body)) + "-" + std::to_string(body->size()) + "\"";
    res.set_header("ETag", etag);
    res.set_header("Last-Modified", lastModified);
    res.set_header("Cache-Control", "public, max-age=3600");
    // If-None-Match decides alone when it is present, as HTTP asks. Both headers are compared as
    // exact text with what this server sends, so a list of tags or a later date gets the full
    // body.
    if (req.get_header_value("If-None-Match") == etag ||
        (!req.has_header("If-None-Match") && req.get_header_value("If-Modified-Since") == lastModified)) {
        res.status = 304;
        return;
    }
    // The full body is handed over; httplib cuts out the part a Range header asks for.
    res.set_content(*body, "application/octet-stream");
}

void routes(httplib::Server& server, State& s) {
    auto handler = [&s](const httplib::Request& req, httplib::Response& res) { serveFile(s, req, res); };
    // The pattern takes one name without dots below /velmora/main. httplib runs Get handlers for
    // HEAD too and leaves the body out.
    server.Get(R"(/velmora/main/[A-Za-z0-9_\-]+)", handler);
    // "bytes" is the size of the body string, so a response sent through a content provider, as a
    // cut or stalled one is, logs 0.
    server.set_logger([&s](const httplib::Request& req, const httplib::Response& res) {
        s.log({{"time", std::time(nullptr)},
               {"remote", req.remote_addr},
               {"method", req.method},
               {"path", req.path},
               {"status", res.status},
               {"range", req.get_header_value("Range")},
               {"bytes", res.body.size()}});
    });
    // A connection is closed after 20 requests, and a client that stays silent for 10 seconds
    // gives its server thread back.
    server.set_keep_alive_max_count(20);
    server.set_read_timeout(10, 0);
    server.set_write_timeout(10, 0);
}

void controlRoutes(httplib::Server& server) {
    server.Get("/health", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("ok\n", "text/plain");
    });
}

struct HostPort {
    std::string host;
    int port = 0;
};
// Splits at the last colon, so an IPv6 host keeps its own: "::1:8767" gives host "::1" and port
// 8767. Port 0 is accepted and means any free port; text that is no number makes stoi throw and
// gives nullopt.
std::optional<HostPort> hostPort(const std::string& s) {
    const auto colon = s.rfind(':');
    if (colon == std::string::npos) return std::nullopt;
    try {
        int port = std::stoi(s.substr(colon + 1));
        if (port < 0 || port > 65535) return std::nullopt;
        return HostPort{s.substr(0, colon), port};
    } catch (...) {
        return std::nullopt;
    }
}

// A fresh key and a self-signed certificate for 127.0.0.1 and localhost, valid for 30 days.
bool selfSigned(EVP_PKEY*& key, X509*& cert) {
    // On success the caller owns both the key and the certificate and has to free them.
    key = EVP_EC_gen("P-256");
    cert = X509_new();
    if (!key || !cert) return false;
    // The field counts from zero, so 2 means X.509 version 3, the one that has extensions.
    X509_set_version(cert, 2);
    std::uint64_t serial =
        static_cast<std::uint64_t>(std::time(nullptr)) ^ (static_cast<std::uint64_t>(getpid()) << 32);
    // The time fills the low half and the process id the high half, so two servers started in the
    // same second get different serials under the same issuer name.
    ASN1_INTEGER_set_uint64(X509_get_serialNumber(cert), serial);
    // Starting a minute in the past allows for a client whose clock runs slightly behind.
    X509_gmtime_adj(X509_getm_notBefore(cert), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert), 30L * 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("velmora-server"), -1, -1, 0);
    // Issuer and subject are the same name, which is what makes the certificate self-signed.
    X509_set_issuer_name(cert, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    // Clients check the host against the alternative names, so the address and "localhost" have to
    // be there; CA:TRUE lets a client install the certificate as a trust root of its own.
    for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"},
                              std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        if (!ext) return false;
        // X509_add_ext stores a copy, so the extension is freed here.
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
    // Signing comes last because the signature covers all the fields set above. X509_sign returns
    // the signature's size, or 0 on failure.
    return X509_sign(cert, key, EVP_sha256()) > 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Handled before the options below are declared, since --root is required there. Shifting by
    // one makes "send" the command's argv[0].
    if (argc > 1 && std::string(argv[1]) == "send") return velmora::server::sendCommand(argc - 1, argv + 1);
    CLI::App app{"Velmora content server"};
    std::string root, http, https, control, cert, key, certOut, logPath, portFile;
    std::string collectLog;
    app.add_option("--root", root, "bundle tree to serve (velmora/main/FOLDER)")
        ->required()
        ->check(CLI::ExistingDirectory);
    app.add_option("--http", http, "HOST:PORT for plain HTTP (port 0: any free port)");
    app.add_option("--https", https, "HOST:PORT for HTTPS");
    app.add_option("--cert", cert, "certificate chain (PEM) for HTTPS")->check(CLI::ExistingFile);
    app.add_option("--key", key, "private key (PEM) for HTTPS")->check(CLI::ExistingFile);
    app.add_option("--cert-out", certOut, "without --cert: where to write the self-signed certificate");
    app.add_option("--control", control, "HOST:PORT of the fault control listener (loopback only)");
    app.add_option("--log", logPath, "request log, one JSON line per request (default: standard output)");
    app.add_option("--port-file", portFile, "write the bound ports here as JSON once listening");
    // Each module adds its options in its constructor, so all of them are made before the parse
    // and started after it. They also stand before `servers`, so they are destroyed after the
    // servers whose routes refer to them.
    velmora::server::Faults faults(app);
    velmora::server::HouseAds houseAds(app);
    velmora::server::RemoteConfig remoteConfig(app);
    velmora::server::Push push(app);
    velmora::server::Videos videos(app);
    app.add_option("--collect-log", collectLog,
                   "with it, POST /collect takes analytics batches and keeps each event once in this file");
    // On a bad option, and on --help, this macro returns from main.
    CLI11_PARSE(app, argc, argv);
    if (!houseAds.start() || !faults.start() || !remoteConfig.start() || !push.start()) return 2;
    if (http.empty() && https.empty()) {
        std::cerr << "velmora-server: give --http and/or --https\n";
        return 2;
    }
    // True when exactly one of the two is given.
    if (cert.empty() != key.empty()) {
        std::cerr << "velmora-server: --cert and --key go together\n";
        return 2;
    }

    State state;
    state.root = root;
    if (!logPath.empty()) {
        state.logFile.open(logPath, std::ios::app);
        if (!state.logFile) {
            std::cerr << "velmora-server: cannot open log " << logPath << "\n";
            return 2;
        }
    }
    // Signals go to the waiting main thread, not to the listeners.
    sigset_t sigs;
    sigemptyset(&sigs);
    sigaddset(&sigs, SIGINT);
    sigaddset(&sigs, SIGTERM);
    // A new thread inherits the mask of the one that makes it, so this has to come before the
    // listener threads; otherwise one of them could take SIGTERM and the default action would end
    // the process without the orderly stop below.
    pthread_sigmask(SIG_BLOCK, &sigs, nullptr);
    // Writing to a connection the client has closed then gives an error on that connection instead
    // of killing the process.
    std::signal(SIGPIPE, SIG_IGN);

    std::shared_ptr<velmora::server::Collector> collector;
    // Stays null without --collect-log, and then no listener gets the /collect route.
    if (!collectLog.empty() && !(collector = velmora::server::openCollector(collectLog))) return 2;

    std::vector<std::unique_ptr<httplib::Server>> servers;
    json ports = json::object();
    // Binds without accepting yet, so a port in use is reported here in the main thread, and the
    // number picked for port 0 is known before any thread starts.
    auto bind = [&](httplib::Server& srv, const std::string& what, const std::string& address) {
        auto hp = hostPort(address);
        if (!hp) {
            std::cerr << "velmora-server: --" << what << " wants HOST:PORT, got '" << address << "'\n";
            return false;
        }
        int port = hp->port == 0 ? srv.bind_to_any_port(hp->host)
                                 : (srv.bind_to_port(hp->host, hp->port) ? hp->port : -1);
        if (port <= 0) {
            std::cerr << "velmora-server: cannot listen on " << address << "\n";
            return false;
        }
        ports[what] = port;
        std::cout << "velmora-server: " << what << " on " << hp->host << ":" << port << std::endl;
        return true;
    };

    if (!http.empty()) {
        auto srv = std::make_unique<httplib::Server>();
        routes(*srv, state);
        // These are hooks of the whole server, not routes, so they also cover the routes added
        // after this line.
        faults.install(*srv);
        houseAds.routes(*srv);
        remoteConfig.routes(*srv);
        push.routes(*srv);
        videos.routes(*srv);
        if (collector) velmora::server::addCollectRoute(*srv, collector);
        if (!bind(*srv, "http", http)) return 1;
        servers.push_back(std::move(srv));
    }
    if (!https.empty()) {
        std::unique_ptr<httplib::SSLServer> srv;
        if (!cert.empty()) {
            srv = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
        } else {
            EVP_PKEY* pkey = nullptr;
            X509* x509 = nullptr;
            if (!selfSigned(pkey, x509)) {
                std::cerr << "velmora-server: cannot make a certificate\n";
                return 1;
            }
            if (!certOut.empty()) {
                FILE* f = std::fopen(certOut.c_str(), "w");
                if (!f || !PEM_write_X509(f, x509)) {
                    std::cerr << "velmora-server: cannot write " << certOut << "\n";
                    return 1;
                }
                std::fclose(f);
            }
            srv = std::make_unique<httplib::SSLServer>(x509, pkey);
            // OpenSSL's context takes its own references to the certificate and key, so these two
            // are given up here.
            X509_free(x509);
            EVP_PKEY_free(pkey);
        }
        // The constructor does not throw on a bad certificate or key; the result has to be asked
        // for.
        if (!srv->is_valid()) {
            std::cerr << "velmora-server: the certificate or key cannot be used\n";
            return 1;
        }
        // The same routes as on HTTP, over the same objects, so a fault, an ad network's counters
        // and the kept event ids hold for both listeners together.
        routes(*srv, state);
        faults.install(*srv);
        houseAds.routes(*srv);
        remoteConfig.routes(*srv);
        push.routes(*srv);
        videos.routes(*srv);
        if (collector) velmora::server::addCollectRoute(*srv, collector);
        if (!bind(*srv, "https", https)) return 1;
        servers.push_back(std::move(srv));
    }
    if (!control.empty()) {
        auto hp = hostPort(control);
        if (!hp || (hp->host != "127.0.0.1" && hp->host != "localhost" && hp->host != "::1")) {
            std::cerr << "velmora-server: --control listens on the loopback address only\n";
            return 2;
        }
        // A server of its own without faults.install(): a fault on "/" covers every path of the
        // content listeners, yet DELETE /fault can still be reached to lift it.
        auto srv = std::make_unique<httplib::Server>();
        controlRoutes(*srv);
        faults.controlRoutes(*srv);
        houseAds.controlRoutes(*srv);
        remoteConfig.controlRoutes(*srv);
        push.controlRoutes(*srv);
        videos.controlRoutes(*srv);
        if (!bind(*srv, "control", control)) return 1;
        servers.push_back(std::move(srv));
    }

    std::vector<std::thread> threads;
    // The threads hold references to elements of `servers`, so the vector may not grow from here
    // on.
    for (auto& srv : servers) threads.emplace_back([&srv] { srv->listen_after_bind(); });
    // Waits until every accept loop runs, so whoever reads the port file can connect at once.
    for (auto& srv : servers)
        while (!srv->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!portFile.empty()) {
        // Written whole, then renamed: a reader never sees half of it.
        const std::string tmp = portFile + ".tmp";
        // The temporary stream is closed at the end of this statement, so the text is in the file
        // before the rename.
        std::ofstream(tmp) << ports.dump() << "\n";
        fs::rename(tmp, portFile);
    }

    int sig = 0;
    // A signal that came during start-up is blocked and stays pending, so it is taken here at
    // once.
    sigwait(&sigs, &sig);
    state.stopping = true;
    push.stop();
    // Before the servers stop: a stalled body keeps its server thread busy until this flag is set,
    // and the joins below would wait for it.
    faults.stop();
    for (auto& srv : servers) srv->stop();
    // All listener threads have ended before main's locals go, because their handlers use `state`
    // and the modules by reference.
    for (auto& t : threads) t.join();
    std::cout << "velmora-server: stopped" << std::endl;
    return 0;
}
