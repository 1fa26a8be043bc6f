// A real velmora-server for the fault tests: bundles, the house-ad networks and the collector on
// fixed loopback ports (picked free once), so it can be stopped and started again at the same
// address, with a certificate the clients trust or one they do not.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include "downloads/server_fixture.h"

namespace velmora::test {

// A port nothing listened on a moment ago.
inline int freePort() {
    // Port 0 in the zeroed address lets the kernel pick the number, and getsockname reads it back.
    // If either call fails, the result is 0.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(s);
    return port;
}

// A throw-away CA and a certificate for 127.0.0.1 it signed, made with openssl for this run.
struct TestCa {
    TestCa() {
        const std::string d = dir.str();
        ca = d + "/ca.pem";
        cert = d + "/server.pem";
        key = d + "/server.key";
        const std::string caKey = d + "/ca.key", csr = d + "/server.csr", ext = d + "/ext.cnf";
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before openssl reads it. The address must be listed here because clients
        // connect by IP address, not by host name.
        std::ofstream(ext) << "subjectAltName=IP:127.0.0.1\n";
        // Each step needs the files of the one before: the CA, then the server's key and request,
        // then the signature. The && stops at the first failure, and -nodes leaves the keys
        // without a passphrase, so nothing prompts.
        ok = runProgram({"/usr/bin/openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                         "ec_paramgen_curve:P-256", "-nodes", "-keyout", caKey, "-out", ca, "-days", "1",
                         "-subj", "/CN=velmora fault test CA"}) == 0 &&
             runProgram({"/usr/bin/openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                         "-nodes", "-keyout", key, "-out", csr, "-subj", "/CN=127.0.0.1"}) == 0 &&
             runProgram({"/usr/bin/openssl", "x509", "-req", "-in", csr, "-CA", ca, "-CAkey", caKey,
                         "-CAcreateserial", "-out", cert, "-days", "1", "-extfile", ext}) == 0;
    }
    TempDir dir;
    std::string ca, cert, key;
    bool ok = false;
};

class FaultServer {
public:
    // Two probes can return the same number, since each closes its socket, so the loops draw again
    // until all three ports differ. Only a reference to `ca` is kept: it must outlive this object.
    FaultServer(std::string root, const TestCa& ca) : root_(std::move(root)), ca_(ca) {
        while (https_ == http_) https_ = freePort();
        while (control_ == http_ || control_ == https_) control_ = freePort();
    }
    ~FaultServer() { stop(); }

    // Starts on the fixed ports; `trusted`: with the test CA's certificate, else with one of its
    // own making that no client trusts.
    void start(bool trusted = true) {
        // Makes start() a restart as well, for example to change the certificate of a running
        // server.
        stop();
        const fs::path dir = tmp_.str();
        const std::string portFile = (dir / "ports.json").string();
        // A port file left by an earlier start would end the wait below before the new server is
        // up.
        fs::remove(portFile);
        std::vector<std::string> args = {VELMORA_SERVER_PATH,
                                         "--root",
                                         root_,
                                         "--http",
                                         "127.0.0.1:" + std::to_string(http_),
                                         "--https",
                                         "127.0.0.1:" + std::to_string(https_),
                                         "--control",
                                         "127.0.0.1:" + std::to_string(control_),
                                         "--port-file",
                                         portFile,
                                         "--log",
                                         (dir / "requests.log").string(),
                                         "--house-ads",
                                         std::string(VELMORA_CONTENT_DIR) + "/house_ads",
                                         "--collect-log",
                                         collectLog()};
        if (trusted) args.insert(args.end(), {"--cert", ca_.cert, "--key", ca_.key});
        // These pointers reach into the strings of `args`, so every argument must be added before
        // this point.
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        const std::string out = (dir / "server.out").string();
        posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        ASSERT_EQ(posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&fa);
        // The file's appearance is the sign of readiness; its content is not read, as the ports
        // are already known. The wait is at most 2000 sleeps of 5 ms, about 10 s.
        for (int i = 0; i < 2000 && !fs::exists(portFile); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(fs::exists(portFile)) << readText(out);
    }
    void stop() {
        // Allows repeated calls, and keeps kill() from getting pid 0, which would signal the
        // test's own process group.
        if (!pid_) return;
        ::kill(pid_, SIGTERM);
        // Waits for the process to be gone, so its ports are no longer held when start() binds
        // them again.
        waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }

    std::string base() const { return "https://127.0.0.1:" + std::to_string(https_) + "/"; }
    std::string collectLog() const { return (fs::path(tmp_.str()) / "collect.jsonl").string(); }

    // Sets a fault on every path under `prefix`; clear() lifts them all.
    void fault(const std::string& prefix, const std::string& kind) {
        // Both values enter the query unescaped, so they must be URL-safe: "/ads" and "404" give
        // /fault?path=/ads&kind=404.
        control("POST", "/fault?path=" + prefix + "&kind=" + kind);
    }
    void clear() { control("DELETE", "/fault"); }
    void lift(const std::string& prefix) { control("DELETE", "/fault?path=" + prefix); }
    // What GET /fault lists.
    std::string faults() { return control("GET", "/fault"); }

private:
    // Uses plain HTTP, so it works whichever certificate the server has. The server must be
    // running; a failure is recorded but the test goes on.
    std::string control(const std::string& method, const std::string& path) {
        CURL* c = curl_easy_init();
        const std::string url = "http://127.0.0.1:" + std::to_string(control_) + path;
        std::string body;
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
        // CUSTOMREQUEST changes only the method's name; this makes curl send a real POST with an
        // empty body.
        if (method == "POST") curl_easy_setopt(c, CURLOPT_POSTFIELDS, "");
        curl_easy_setopt(
            c, CURLOPT_WRITEFUNCTION, +[](char* p, size_t s, size_t n, void* out) {
                // curl may deliver the body in several pieces, and a return other than s * n would
                // abort the transfer.
                static_cast<std::string*>(out)->append(p, s * n);
                return s * n;
            });
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
        EXPECT_EQ(curl_easy_perform(c), CURLE_OK) << url;
        long status = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        // curl reports CURLE_OK for HTTP errors too, so the status needs its own check.
        EXPECT_EQ(status, 200) << url << ": " << body;
        curl_easy_cleanup(c);
        return body;
    }

    // Kept across restarts, so the collector's log stays at one path; it is removed only after the
    // destructor has stopped the server.
    TempDir tmp_;
    std::string root_;
    const TestCa& ca_;
    int http_ = freePort(), https_ = freePort(), control_ = freePort();
    pid_t pid_ = 0;
};

}  // namespace velmora::test
