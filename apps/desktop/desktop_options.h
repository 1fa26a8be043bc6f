// The command line of velmora, read and checked before SDL or a window is touched, so a bad
// value is reported (exit status 2, one line on standard error) even where there is no display.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velmora {
class Engine;
}

#ifndef VELMORA_REMOTE_CONFIG_SERVER_DEFAULT
#define VELMORA_REMOTE_CONFIG_SERVER_DEFAULT ""
#define VELMORA_PUSH_SERVER_DEFAULT ""
#endif
#ifndef VELMORA_AD_SERVER_DEFAULT
#define VELMORA_AD_SERVER_DEFAULT ""
#endif

namespace velmora::desktop {

struct Options {
    std::string contentDir = VELMORA_CONTENT_DIR;
    std::string dataDir;     // the player's data folder unless given
    std::vector<int> level;  // chapter and level, 1-based; empty: the title screen
    bool fullscreen = false;
    bool noPlaceholders = false;
    int quitAfter = 0;  // frames; 0: until the window closes
    std::string screenshot;
    std::string collectorUrl = VELMORA_COLLECTOR_URL_DEFAULT;  // analytics collector; empty: none
    bool stats = false;  // start-up breakdown and drawing figures on standard error
    // How the stand-ins of the outside services answer every request, after standInDelayMs on
    // a thread of their own (there is no ad network or store on the desktop yet).
    enum class AdAnswer { Complete, Skip, Fail };
    enum class StoreAnswer { Buy, Cancel, Fail };
    AdAnswer standInAds = AdAnswer::Complete;
    StoreAnswer standInStore = StoreAnswer::Buy;
    int standInDelayMs = 1000;
    // The house-ad server (empty: no ad network, the stand-in answers rewarded ads).
    std::string adServer = VELMORA_AD_SERVER_DEFAULT;
    // The remote configuration and push message servers (empty: none).
    std::string remoteConfigServer = VELMORA_REMOTE_CONFIG_SERVER_DEFAULT;
    std::string pushServer = VELMORA_PUSH_SERVER_DEFAULT;
    // --store sandbox: the sandbox store and its store sheet in place of the stand-in store; the
    // catalogue and receipt key settings (empty: the build's / the sandbox's own).
    bool sandboxStore = false;
    std::string storeCatalogue;
    std::string storePublicKey;
};

// nullopt: run; otherwise the status to exit with (0 after --help).
std::optional<int> readCommandLine(int argc, char** argv, Options& opt);

// Puts the sandbox store in place when asked (before the first frame: the purchase layer meets
// its store there). Otherwise the engine's stand-ins answer every request as the options say, on
// a thread of their own, as a real service's callback would come. Nothing for real services.
void answerStandIns(Engine& e, const Options& opt);

}  // namespace velmora::desktop
