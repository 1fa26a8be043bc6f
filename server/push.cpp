/*
 * Carries JSON messages from a sender to long-lived event streams through one in-memory State
 * behind a mutex. A client takes a random token, then opens a stream whose provider callback
 * sleeps on a condition variable; a send appends to a bounded queue and wakes the streams, and
 * each picks out its topics by sequence number. start() has to succeed before requests are served,
 * because it makes the id prefix and loads the sender key. stop() makes the waiting providers end.
 * sendCommand() is the client side, posting one message to the send route.
 */
#include "push.h"

#include <httplib.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <iostream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace velmora::server {

using nlohmann::json;

namespace {

constexpr std::size_t kKeptMessages = 1000;  // what a reconnecting stream can catch up on
// Past this count the oldest token is forgotten, so registrations cannot grow memory without
// bound.
constexpr std::size_t kMaxTokens = 100000;

// Two hex digits a byte, high half first: 0xa7 becomes "a7", and 24 bytes give 48 characters. An
// empty result means the random source failed, and callers have to check for it.
std::string randomHex(std::size_t bytes) {
    std::vector<unsigned char> b(bytes);
    if (RAND_bytes(b.data(), static_cast<int>(b.size())) != 1) return {};
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : b) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// The allowed set has no comma, so a comma-separated topic list splits without ambiguity. The
// stream and send routes share this check, so a topic that can be sent to can also be subscribed
// to.
bool validTopic(const std::string& t) {
    if (t.empty() || t.size() > 200) return false;
    return std::all_of(t.begin(), t.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' || c == '~';
    });
}

// A missing header or another scheme gives an empty string. Both routes refuse that: registration
// stores no empty token, and sameSecret() rejects empty values.
std::string bearer(const httplib::Request& req) {
    const std::string h = req.get_header_value("Authorization");
    constexpr std::string_view prefix = "Bearer ";
    return h.rfind(prefix, 0) == 0 ? h.substr(prefix.size()) : std::string();
}

// CRYPTO_memcmp takes equally long wherever the bytes differ, so timing does not tell how much of
// a key matched. It reads a.size() bytes from both sides, so the sizes must be compared first.
bool sameSecret(const std::string& a, const std::string& b) {
    return a.size() == b.size() && !a.empty() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string readKey(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    std::string k = s.str();
    // Drops the final newline an editor may leave, on the server and in sendCommand() alike, so
    // both sides hold the same key. For a blank file find_last_not_of gives npos, npos + 1 wraps
    // to 0, and everything is erased.
    k.erase(k.find_last_not_of(" \t\r\n") + 1);
    return k;
}

}  // namespace

// The fields above the mutex are set before serving and then just read; those below it are shared
// by the request threads and need the lock.
struct Push::State {
    bool enabled = false;
    std::string sendKeyFile, sendKey;
    double pingSeconds = 15;
    std::string epoch;  // this run's, so ids of an earlier run are not resumed from

    std::mutex mutex;
    std::condition_variable changed;
    bool stopping = false;
    std::set<std::string> tokens;
    // The same tokens as in the set, oldest first, to know which one to drop at the limit.
    std::deque<std::string> tokenOrder;
    struct Message {
        std::uint64_t seq;
        std::string topic, event;
    };
    // In rising seq order, so back() is the newest message. The wait in the stream provider relies
    // on that.
    std::deque<Message> messages;
    std::uint64_t nextSeq = 1;
    int listeners = 0;
    // A multiset because several streams may follow one topic; its count for a topic is what a
    // sender gets back as "listeners".
    std::multiset<std::string> listening;  // topics of the open streams

    std::string idOf(std::uint64_t seq) const { return epoch + "-" + std::to_string(seq); }
};

Push::Push(CLI::App& app) : s_(std::make_unique<State>()) {
    app.add_flag("--push", s_->enabled, "serve push messages: /push/register and /push/stream");
    app.add_option("--push-send-key", s_->sendKeyFile,
                   "file holding the key a sender gives to /push/send on the control listener");
    app.add_option("--push-ping", s_->pingSeconds, "seconds between keep-alive comments on a stream")
        ->check(CLI::Range(0.05, 3600.0));
}

// Defined here because unique_ptr needs the complete State to delete it.
Push::~Push() = default;

bool Push::start() {
    if (!s_->enabled) return true;
    s_->epoch = randomHex(6);
    if (s_->epoch.empty()) {
        std::cerr << "velmora-server: no random numbers for push tokens\n";
        return false;
    }
    // The key is optional: without it streams still work, but /push/send answers 403.
    if (!s_->sendKeyFile.empty()) {
        s_->sendKey = readKey(s_->sendKeyFile);
        if (s_->sendKey.size() < 16) {
            std::cerr
                << "velmora-server: --push-send-key wants a file holding a key of 16 characters or more\n";
            return false;
        }
    }
    return true;
}

void Push::stop() {
    // Setting the flag under the mutex keeps a stream from missing the wake-up between testing its
    // condition and going to sleep.
    std::lock_guard lock(s_->mutex);
    s_->stopping = true;
    s_->changed.notify_all();
}

void Push::routes(httplib::Server& server) {
    if (!s_->enabled) return;
    State& s = *s_;
    // Every open stream holds a worker.
    server.new_task_queue = [] { return new httplib::ThreadPool(64); };
    server.Post("/push/register", [&s](const httplib::Request&, httplib::Response& res) {
        const std::string token = randomHex(24);
        if (token.empty()) {
            res.status = 503;
            return;
        }
        {
            std::lock_guard lock(s.mutex);
            s.tokens.insert(token);
            s.tokenOrder.push_back(token);
            // Set and queue shrink together. A stream already open with the dropped token goes on,
            // since the token is checked at connect time; reconnecting with it gets 401.
            if (s.tokenOrder.size() > kMaxTokens) {
                s.tokens.erase(s.tokenOrder.front());
                s.tokenOrder.pop_front();
            }
        }
        res.set_content(json{{"token", token}}.dump(), "application/json");
    });
    server.Get("/push/stream", [&s](const httplib::Request& req, httplib::Response& res) {
        const std::string token = bearer(req);
        std::vector<std::string> topics;
        std::stringstream list(req.get_param_value("topics"));
        // "A,,B" yields an empty topic, which validTopic() refuses below.
        for (std::string t; std::getline(list, t, ',');) topics.push_back(t);
        std::uint64_t cursor = 0;
        {
            std::lock_guard lock(s.mutex);
            if (!s.tokens.count(token)) {
                res.status = 401;
                res.set_content("unknown token\n", "text/plain");
                return;
            }
            // By default a stream starts after the newest message. With nextSeq at 8 the cursor is
            // 7; a Last-Event-ID ending in 5 lowers it to 5, so 6 and 7 are sent again.
            cursor = s.nextSeq - 1;
            // Resume after the last event the stream saw, when it was one of this run's.
            const std::string last = req.get_header_value("Last-Event-ID");
            const std::string prefix = s.epoch + "-";
            if (last.rfind(prefix, 0) == 0) {
                try {
                    const std::uint64_t seen = std::stoull(last.substr(prefix.size()));
                    // Lowering only: an id beyond the newest message would otherwise make the
                    // stream skip messages still to come. Text that is not a number throws and
                    // leaves the default.
                    if (seen < cursor) cursor = seen;
                } catch (...) {
                }
            }
        }
        if (topics.empty() || topics.size() > 32 || !std::all_of(topics.begin(), topics.end(), validTopic)) {
            res.status = 400;
            res.set_content("want topics=A,B (letters, digits, - _ . ~)\n", "text/plain");
            return;
        }
        res.set_header("Cache-Control", "no-cache");
        // Shared pointers because the provider runs repeatedly after this handler has returned and
        // must keep its place between calls.
        auto position = std::make_shared<std::uint64_t>(cursor);
        auto greeted = std::make_shared<bool>(false);
        {
            // Counted only after the checks that can refuse the request, so each count is matched
            // by the release callback below. A message sent since the cursor was taken is not
            // lost, as its seq is higher.
            std::lock_guard lock(s.mutex);
            ++s.listeners;
            for (const auto& t : topics) s.listening.insert(t);
        }
        res.set_chunked_content_provider(
            "text/event-stream",
            [&s, topics, position, greeted](std::size_t, httplib::DataSink& sink) {
                // Sent at once so that the client sees the stream open without waiting for a
                // message. Lines starting with a colon are comments in this format and raise no
                // event.
                if (!*greeted) {
                    *greeted = true;
                    const std::string hello = ": connected\n\n";
                    return sink.write(hello.data(), hello.size());
                }
                std::string out;
                {
                    std::unique_lock lock(s.mutex);
                    // The condition is tested before sleeping, so a backlog goes out without
                    // delay. Otherwise the wait ends with a new message, with stop() or after the
                    // ping interval.
                    s.changed.wait_for(lock, std::chrono::duration<double>(s.pingSeconds), [&] {
                        return s.stopping || (!s.messages.empty() && s.messages.back().seq > *position);
                    });
                    if (s.stopping) return false;
                    for (const auto& m : s.messages) {
                        // The position moves past messages of other topics too; if it did not, the
                        // wait condition would stay true and the provider would spin.
                        if (m.seq <= *position) continue;
                        *position = m.seq;
                        if (std::find(topics.begin(), topics.end(), m.topic) == topics.end()) continue;
                        out += "id: " + s.idOf(m.seq) + "\nevent: message\ndata: " + m.event + "\n\n";
                    }
                }
                // Reached on a timeout, and also when the new messages were all for other topics.
                if (out.empty()) out = ": ping\n\n";
                // Written after the lock is released, so a slow client does not hold up senders
                // and other streams.
                return sink.write(out.data(), out.size());
            },
            [&s, topics](bool) {
                std::lock_guard lock(s.mutex);
                --s.listeners;
                // Erases one entry by iterator; erasing by value would also remove the entries of
                // other streams on the same topic.
                for (const auto& t : topics) s.listening.erase(s.listening.find(t));
            });
    });
}

void Push::controlRoutes(httplib::Server& server) {
    if (!s_->enabled) return;
    State& s = *s_;
    server.Post("/push/send", [&s](const httplib::Request& req, httplib::Response& res) {
        if (s.sendKey.empty() || !sameSecret(bearer(req), s.sendKey)) {
            res.status = 403;
            res.set_content(s.sendKey.empty() ? "sending is off: start the server with --push-send-key\n"
                                              : "wrong sender key\n",
                            "text/plain");
            return;
        }
        // With exceptions off, bad JSON gives a discarded value that is no object. The topic then
        // stays empty and the request ends in the 400 below.
        const json in = json::parse(req.body, nullptr, false);
        auto text = [&in](const char* k) {
            auto it = in.find(k);
            return it != in.end() && it->is_string() ? it->get<std::string>() : std::string();
        };
        const std::string topic = in.is_object() ? text("topic") : "";
        bool dataOk = true;
        json data = json::object();
        if (in.is_object() && in.contains("data")) {
            dataOk = in["data"].is_object();
            if (dataOk)
                for (const auto& item : in["data"].items()) {
                    if (!item.value().is_string()) dataOk = false;
                    data[item.key()] = item.value();
                }
        }
        if (!validTopic(topic) || !dataOk || req.body.size() > 32 * 1024) {
            res.status = 400;
            res.set_content(
                "want {\"topic\", \"title\", \"body\", \"sender\", \"link\", \"data\": {k: text}}\n",
                "text/plain");
            return;
        }
        // One lock covers taking the number and appending, so concurrent sends cannot enter the
        // queue out of order.
        std::lock_guard lock(s.mutex);
        const std::uint64_t seq = s.nextSeq++;
        json m = {{"id", s.idOf(seq)}, {"topic", topic}};
        // Either field creates the notification; the absent one, or one that is not text, becomes
        // an empty string.
        if (in.contains("title") || in.contains("body"))
            m["notification"] = {{"title", text("title")}, {"body", text("body")}};
        if (!text("sender").empty()) m["from"] = text("sender");
        if (!text("link").empty()) m["link"] = text("link");
        if (!data.empty()) m["data"] = data;
        // dump() without indentation escapes line breaks inside texts, so the event fits on the
        // single data line the stream writes.
        s.messages.push_back({seq, topic, m.dump()});
        if (s.messages.size() > kKeptMessages) s.messages.pop_front();
        s.changed.notify_all();
        res.set_content(json{{"id", s.idOf(seq)}, {"listeners", s.listening.count(topic)}}.dump() + "\n",
                        "application/json");
    });
}

// Exit status 2 means a malformed --control or --data, 1 a failed or refused request, 0 a message
// accepted. CLI11_PARSE returns its own status for option errors.
int sendCommand(int argc, char** argv) {
    CLI::App app{"Send one push message to the games of a topic"};
    std::string control, keyFile, topic, title, body, sender, link;
    std::vector<std::string> data;
    app.add_option("--control", control, "HOST:PORT of the server's control listener")->required();
    app.add_option("--key-file", keyFile, "file holding the sender key (the server's --push-send-key)")
        ->required()
        ->check(CLI::ExistingFile);
    app.add_option("--topic", topic, "topic to send to")->required();
    app.add_option("--title", title, "notification title");
    app.add_option("--body", body, "notification body");
    app.add_option("--sender", sender, "who sends it");
    app.add_option("--link", link, "a link the message carries");
    app.add_option("--data", data, "KEY=VALUE, repeatable");
    CLI11_PARSE(app, argc, argv);
    const auto colon = control.rfind(':');
    if (colon == std::string::npos) {
        std::cerr << "velmora-server send: --control wants HOST:PORT\n";
        return 2;
    }
    json m = {{"topic", topic}};
    if (!title.empty() || !body.empty()) {
        m["title"] = title;
        m["body"] = body;
    }
    if (!sender.empty()) m["sender"] = sender;
    if (!link.empty()) m["link"] = link;
    json d = json::object();
    for (const std::string& kv : data) {
        // Splits at the first equals sign: "a=b=c" gives key "a" and value "b=c", and "a=" an
        // empty value. A repeated key keeps the last value.
        const auto eq = kv.find('=');
        if (eq == std::string::npos || eq == 0) {
            std::cerr << "velmora-server send: --data wants KEY=VALUE, got '" << kv << "'\n";
            return 2;
        }
        d[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    if (!d.empty()) m["data"] = d;
    int port = 0;
    try {
        port = std::stoi(control.substr(colon + 1));
    } catch (...) {
        std::cerr << "velmora-server send: --control wants HOST:PORT\n";
        return 2;
    }
    httplib::Client client(control.substr(0, colon), port);
    client.set_connection_timeout(5);
    httplib::Headers headers = {{"Authorization", "Bearer " + readKey(keyFile)}};
    auto r = client.Post("/push/send", headers, m.dump(), "application/json");
    if (!r) {
        std::cerr << "velmora-server send: cannot reach " << control << "\n";
        return 1;
    }
    if (r->status != 200) {
        std::cerr << "velmora-server send: " << r->status << " " << r->body;
        return 1;
    }
    std::cout << r->body;
    return 0;
}

}  // namespace velmora::server
