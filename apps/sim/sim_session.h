// A headless run of the game: the main scene, an optional level, a script of input and time.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/time.h"
#include "script.h"

namespace velmora::sim {

struct Options {
    std::string contentDir = VELMORA_CONTENT_DIR;
    std::string dataDir;  // empty: the preference store lives in memory
    // The content server levels outside the content folder are fetched from (build setting by
    // default) and the CA certificates to trust for it (empty: the system's).
    std::string contentServer = VELMORA_CONTENT_SERVER_DEFAULT;
    std::string contentCa;
    // The house-ad server (empty: no ad network, rewarded ads wait for `ad` answers).
    std::string adServer = VELMORA_AD_SERVER_DEFAULT;
    // The remote configuration and push message servers (empty: none).
    std::string remoteConfigServer = VELMORA_REMOTE_CONFIG_SERVER_DEFAULT;
    std::string pushServer = VELMORA_PUSH_SERVER_DEFAULT;
    // The analytics collector batches go to (build setting by default; empty: none).
    std::string collectorUrl = VELMORA_COLLECTOR_URL_DEFAULT;
    float frameStep = 1.0f / 60.0f;
    int screenWidth = 1280;  // pixels of the screen the game lays out for
    int screenHeight = 720;
    std::optional<std::pair<int, int>> level;  // chapter and level numbers, 1-based
    std::optional<std::pair<int, int>> solve;
    std::string scriptFile;
    int defaultFrames = 120;
    std::string dumpPrefs;
    std::string dumpLog;
    std::string dumpScene;
    std::string dumpEvents;
    std::string dumpNotifications;
    LocalDateTime clock{2026, 1, 1, 9, 0, 0};
    // Hearts switched on (Bridge::UseHeartInGame) with this period in seconds; 0 keeps the
    // default period.
    std::optional<int> useHeart;
    // Cross-promotion entries handed to ServiceControl at start, as the remote configuration
    // would ("ID VIDEO_URL GAME_URL NAME" each).
    std::vector<std::array<std::string, 4>> promotions;
    // The store: the stand-in (purchases wait for `store` script lines) or the sandbox store with
    // its store sheet; the catalogue and receipt key settings (empty: the build's / the sandbox's).
    bool sandboxStore = false;
    std::string storeCatalogue;
    std::string storePublicKey;
    // The device's system language the game starts from (a language code or a locale); empty:
    // none, which starts in English.
    std::string language;
    // The soak: levels the bot plays in a row (0: none), the seed of its detours, and whether
    // --content-server was given (then it plays the chapters fetched from there too).
    int soakLevels = 0;
    std::uint32_t soakSeed = 1;
    bool contentServerGiven = false;
};

class Session {
public:
    explicit Session(const Options& opt);
    ~Session();

    Engine& engine() { return *engine_; }

    // Loads a level by 1-based numbers through the game's loading path.
    // A level outside the content folder is fetched from the content server first.
    bool loadLevel(int chapter, int lv);
    // Runs the commands of a script in order; false (with a message in error()) at the first one
    // the game cannot do (an object or level that is not there, a level the bot cannot win).
    // A script stops after the command in which the game asked to quit (engine().requestQuit(),
    // the back key on the home screen); that is a success.
    bool runScript(const Script& script);
    // Up to n frames, fewer when the game asks to quit.
    void runFrames(int n);
    const std::string& error() const { return error_; }
    // The soak (apps/sim/soak.cpp): the bot plays `levels` levels with detours chosen from
    // `seed`, printing resident memory every 100 levels on standard output; false (with error())
    // on an error in the log, a level not won, or a preference file that does not read back.
    bool soak(int levels, std::uint32_t seed, bool remoteChapters);

    std::string prefsJson() const;
    std::string logJson() const;
    std::string sceneJson() const;
    // The analytics events of this run, one JSON line each, in the order they were logged.
    std::string eventsJsonLines() const;
    // The local notifications scheduled and still pending, with their fire times (JSON).
    std::string notificationsJson() const;

private:
    bool fetchLevel(int chapter, int lv);
    bool waitForAds();
    bool waitForDownloads();
    bool waitForMessage();
    bool waitForRemoteConfig();
    bool run(const ScriptCommand& c);
    bool shown(const std::string& path);
    bool press(const std::string& path);
    void advance(double seconds);
    void settlePopups();
    bool expect(const ScriptCommand& c);
    // The screen point of a script point; false (with error_) when its object is not there.
    bool resolve(const ScriptPoint& p, Vec2& out);
    Options opt_;
    std::unique_ptr<Engine> engine_;
    std::string error_;
};

}  // namespace velmora::sim
