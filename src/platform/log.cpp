/*
 * Sends each log line to two sinks of one spdlog logger: stderr for warnings and above, and an
 * in-memory recorder for everything. The logger and recorder live in a single State built on first
 * use; lines() and clear() go straight to the recorder.
 */
#include "platform/log.h"

#include <mutex>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

namespace velmora::log {

namespace {
// Keeps the bare message text of every line (no time stamps), so fixed lines can be compared.
class RecordingSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    std::vector<std::string> snapshot() {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    void reset() {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.clear();
    }

protected:
    // base_sink calls this with mutex_ already held, so locking it again here would deadlock;
    // snapshot() and reset() take that same mutex themselves.
    void sink_it_(const spdlog::details::log_msg& msg) override {
        lines_.emplace_back(msg.payload.data(), msg.payload.size());
        if (lines_.size() > kMaxLines) lines_.erase(lines_.begin(), lines_.begin() + kMaxLines / 2);
    }
    void flush_() override {}

private:
    static constexpr std::size_t kMaxLines = 20000;
    std::vector<std::string> lines_;
};

struct State {
    std::shared_ptr<RecordingSink> recorder = std::make_shared<RecordingSink>();
    std::shared_ptr<spdlog::logger> logger;
    State() {
        auto console = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
        console->set_level(spdlog::level::warn);
        recorder->set_level(spdlog::level::trace);
        logger = std::make_shared<spdlog::logger>("velmora", spdlog::sinks_init_list{console, recorder});
        // spdlog loggers start at info, which would drop debug lines before they reach a sink.
        logger->set_level(spdlog::level::trace);
    }
};

State& state() {
    static State s;
    return s;
}
}  // namespace

spdlog::logger& logger() { return *state().logger; }
// Passed as an argument, not as the format, so braces in the text are recorded literally.
void debug(std::string_view line) { logger().debug("{}", line); }
void info(std::string_view line) { logger().info("{}", line); }
void warn(std::string_view line) { logger().warn("{}", line); }
void error(std::string_view line) { logger().error("{}", line); }
std::vector<std::string> lines() { return state().recorder->snapshot(); }
void clear() { state().recorder->reset(); }

}  // namespace velmora::log
