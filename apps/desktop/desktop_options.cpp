#include "desktop_options.h"

#include <chrono>
#include <cstdlib>

#include "common/options.h"
#include "platform/ad_service.h"
#include "platform/engine.h"
#include "platform/sandbox_store.h"
#include "platform/store_catalogue.h"
#include "platform/store_service.h"

namespace velmora::desktop {

namespace {

constexpr int kMaxQuitAfter = 1000000;  // frames: over four hours at 60 frames a second

// The base directory rule: a relative XDG_DATA_HOME (or HOME) is not used, so the data never
// lands wherever the game happens to be started from.
std::string defaultDataDir() {
    // getenv() gives null for an unset variable, so that test precedes the index; an empty one
    // fails the "/" test like a relative one.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/')
        return std::string(xdg) + "/velmora";
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return std::string(home) + "/.local/share/velmora";
    return ".velmora";
}

// One word out of a fixed list, in the order of the enumeration.
template <class E>
cli::Parser::Take oneOf(E& out, std::vector<std::string> words) {
    // The position in words becomes the enumerator, so words must follow an enumeration that
    // counts from 0: skip, at index 1 of complete, skip, fail, gives AdAnswer::Skip. The list is
    // moved into the closure, which outlives this call.
    return [&out, words = std::move(words)](const std::vector<std::string>& v) {
        for (std::size_t i = 0; i < words.size(); ++i)
            if (v.at(0) == words[i]) {
                out = static_cast<E>(i);
                return cli::Problem{};
            }
        std::string list;
        for (std::size_t i = 0; i < words.size(); ++i)
            list += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + words[i];
        return cli::Problem(cli::quote(v.at(0)) + " is not " + list);
    };
}

}  // namespace

std::optional<int> readCommandLine(int argc, char** argv, Options& opt) {
    // Set before the options are declared, as the help text of --data-dir quotes it.
    opt.dataDir = defaultDataDir();
    cli::Parser p("velmora", "The game in a window.");
    // The two numbers are stored together or not at all, so a list that starts empty ends with
    // none or two; main() reads level[0] and level[1] on that ground.
    p.option("--level", "CHAPTER LEVEL", "open on that level, 1-based (default: the title screen)",
             cli::wholeNumbers(opt.level, 1, cli::kMaxLevelNumber));
    p.option("--content", "DIR", "content folder (default: " + opt.contentDir + ")",
             cli::directory(opt.contentDir));
    p.option(
        "--data-dir", "DIR",
        "where the preference database and caches live, created when missing (default: " + opt.dataDir + ")",
        cli::creatableDirectory(opt.dataDir));
    p.option("--collector-url", "URL",
             "analytics collector the events are sent to, \"\" for none (default: " +
                 (opt.collectorUrl.empty() ? std::string("none") : opt.collectorUrl) + ")",
             cli::webAddress(opt.collectorUrl));
    p.flag("--fullscreen", "start full screen (F11 or Alt+Enter toggles)", opt.fullscreen);
    p.flag("--no-placeholder-art", "draw nothing for sprites whose image is missing", opt.noPlaceholders);
    p.option("--quit-after", "N",
             "frames to run before quitting, 0 to " + std::to_string(kMaxQuitAfter) +
                 " (default: 0, until the window closes)",
             cli::wholeNumber(opt.quitAfter, 0, kMaxQuitAfter));
    p.option("--screenshot", "FILE", "on exit, write a PNG of the window's last frame",
             cli::outputFile(opt.screenshot));
    p.flag("--stats", "print the start-up breakdown and drawing figures (draw calls, pixels, presents)",
           opt.stats);
    p.option("--stand-in-ads", "ANSWER",
             "there is no ad network yet: every rewarded ad ends about a second later as complete, "
             "skip or fail (default: complete)",
             oneOf(opt.standInAds, {"complete", "skip", "fail"}));
    p.option("--stand-in-store", "ANSWER",
             "there is no store yet: every purchase ends about a second later as buy, cancel or fail "
             "(default: buy)",
             oneOf(opt.standInStore, {"buy", "cancel", "fail"}));
    // baseUrl() refuses an empty text, so unlike --collector-url this option cannot switch the
    // server off.
    p.option("--ad-server", "URL",
             "base address of the house-ad server, ending in /: ads play on the game's ad panel and "
             "--stand-in-ads no longer answers (default: the build setting, empty: none)",
             cli::baseUrl(opt.adServer));
    // main() appends "remote-config" directly to this address. baseUrl() adds the closing "/" only
    // to a given one; a build default must bring its own.
    p.option("--remote-config-server", "URL",
             "base address of the remote configuration server, ending in / (default: the build setting)",
             cli::baseUrl(opt.remoteConfigServer));
    p.option("--push-server", "URL",
             "base address of the push message server, ending in / (default: the build setting)",
             cli::baseUrl(opt.pushServer));
    cli::storeOptions(
        p,
        "stand-in (the default) or sandbox: the sandbox store, whose store sheet asks the player to buy "
        "or cancel and which keeps its sales in the data folder",
        opt.sandboxStore, opt.storeCatalogue, opt.storePublicKey);
    // After a problem opt is partly filled, so it is for use only when this gives nullopt.
    return p.parse(argc, argv);
}

void answerStandIns(Engine& e, const Options& opt) {
    // Only a given catalogue replaces the setting, while the key file is assigned even when empty.
    // Both come before makeSandboxStore() runs, so it can already see them.
    if (!opt.storeCatalogue.empty()) storeSettings().catalogueFile = opt.storeCatalogue;
    storeSettings().publicKeyFile = opt.storePublicKey;
    if (opt.sandboxStore) e.setStore(makeSandboxStore(e));
    const std::chrono::milliseconds delay(opt.standInDelayMs);
    // The cast gives null for another kind of ad service, which then gets no answer from here. The
    // switch has no default: a value added to AdAnswer needs its own case, or no automatic answer
    // is set.
    if (auto* ads = dynamic_cast<StandInAdService*>(&e.ads())) {
        switch (opt.standInAds) {
            case Options::AdAnswer::Complete:
                ads->answers.setAutoAnswer(AdOutcome::Completed, delay);
                break;
            case Options::AdAnswer::Skip:
                ads->answers.setAutoAnswer(AdOutcome::Skipped, delay);
                break;
            case Options::AdAnswer::Fail:
                ads->answers.setAutoAnswer(AdOutcome::Failed, delay);
                break;
        }
    }
    // Judged on the store in place now, so after the swap above it is the sandbox store that is
    // tested.
    if (auto* store = dynamic_cast<StandInStore*>(&e.store())) {
        switch (opt.standInStore) {
            case Options::StoreAnswer::Buy:
                store->answers.setAutoAnswer(PurchaseOutcome::Purchased, delay);
                break;
            case Options::StoreAnswer::Cancel:
                store->answers.setAutoAnswer(PurchaseOutcome::Cancelled, delay);
                break;
            case Options::StoreAnswer::Fail:
                store->answers.setAutoAnswer(PurchaseOutcome::Failed, delay);
                break;
        }
    }
}

}  // namespace velmora::desktop
