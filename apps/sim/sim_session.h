// A headless run of the game: the main scene, an optional level, a script of input and time.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine.h"

namespace velmora::sim {

struct Options {
    std::string contentDir;
    std::string dataDir;
    float frameStep = 1.0f / 60.0f;
    std::optional<std::pair<int, int>> level;  // chapter and level numbers, 1-based
    std::string scriptFile;
    int defaultFrames = 120;
    std::string dumpPrefs;
    std::string dumpLog;
    std::string dumpScene;
    std::string clock = "2026-01-01 09:00:00";
};

class Session {
public:
    explicit Session(const Options& opt);
    ~Session();

    Engine& engine() { return *engine_; }

    // Loads a level by 1-based numbers through the game's loading path.
    bool loadLevel(int chapter, int lv);
    // Runs one script line; false (with a message in error()) when it cannot be understood.
    bool runLine(const std::string& line, int lineNo);
    bool runScript(const std::string& file);
    const std::string& error() const { return error_; }

    std::string prefsJson() const;
    std::string logJson() const;
    std::string sceneJson() const;

private:
    bool point(const std::vector<std::string>& words, std::size_t at, Vec2& out, std::size_t& used);
    Options opt_;
    std::unique_ptr<Engine> engine_;
    std::string error_;
};

// Parses "YYYY-MM-DD HH:MM:SS".
std::optional<LocalDateTime> parseDateTime(const std::string& text);

}  // namespace velmora::sim
