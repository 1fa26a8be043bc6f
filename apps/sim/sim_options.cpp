/*
 * Declares the sim's options, each with its help text and a function that checks the words and
 * stores the result, then parses the command line and reads the script it names. Options must
 * arrive holding its defaults, because several help texts quote them while the options are being
 * declared. Checks that need more than one option wait until parsing is over. An empty result
 * means the run may start; a number is the exit status.
 */
#include "sim_options.h"

#include <cstdio>

#include "common/options.h"

namespace velmora::sim {

namespace {
// The help texts below spell these four limits out in digits, so a change here needs the same
// change there.
constexpr int kMaxHeartPeriod = 86400;
constexpr int kMinScreen = 64;
constexpr int kMaxScreen = 4096;
constexpr int kMaxSoakLevels = 100000;

// --level and --solve: CHAPTER LEVEL into a pair.
cli::Parser::Take levelNumbers(std::optional<std::pair<int, int>>& out) {
    // The function runs after levelNumbers has returned. What it refers to is the caller's
    // optional, a member of Options, which outlives the parser.
    return [&out](const std::vector<std::string>& v) {
        std::vector<int> n;
        cli::Problem p = cli::wholeNumbers(n, 1, cli::kMaxLevelNumber)(v);
        // A refused pair leaves `out` unset. The numbers stay 1-based, the form Session::loadLevel
        // takes: `--level 2 5` becomes (2, 5).
        if (p.empty()) out = std::make_pair(n[0], n[1]);
        return p;
    };
}
}  // namespace

// `script` is filled only when --script was given; otherwise it stays as it was passed in.
std::optional<int> readCommandLine(int argc, char** argv, Options& opt, Script& script, Screenshots& shots) {
    cli::Parser p("velmora-sim",
                  "The game without a window, driven by a script (docs/sim-script.md). Exit status: 0 done, "
                  "1 the run could not be done, 2 a bad command line or script, 3 --solve did not win, 4 "
                  "progress did not reach the preference store (the reason is on stderr).");
    p.option("--content", "DIR", "content folder (default: " + opt.contentDir + ")",
             cli::directory(opt.contentDir));
    p.option("--data-dir", "DIR",
             "where the preference database and caches live, created when missing (default: in memory)",
             cli::creatableDirectory(opt.dataDir));
    p.option("--content-server", "URL",
             "base address of the content server, ending in / (default: " + opt.contentServer + ")",
             [&opt](const std::vector<std::string>& v) {
                 cli::Problem problem = cli::baseUrl(opt.contentServer)(v);
                 // Records that the address was given, which the text alone cannot show when it
                 // equals the default.
                 opt.contentServerGiven = problem.empty();
                 return problem;
             });
    p.option("--ad-server", "URL",
             "base address of the house-ad server, ending in / (default: the build setting; none: the "
             "stand-in answers rewarded ads)",
             cli::baseUrl(opt.adServer));
    p.option("--remote-config-server", "URL",
             "base address of the remote configuration server, ending in / (default: the build setting); "
             "the run starts once its fetch is answered",
             cli::baseUrl(opt.remoteConfigServer));
    p.option("--push-server", "URL",
             "base address of the push message server, ending in / (default: the build setting)",
             cli::baseUrl(opt.pushServer));
    p.option("--content-ca", "FILE", "CA certificates (PEM) to trust for an https content server",
             cli::readableFile(opt.contentCa));
    p.option("--collector-url", "URL",
             "analytics collector the events are sent to, \"\" for none (default: " +
                 (opt.collectorUrl.empty() ? std::string("none") : opt.collectorUrl) + ")",
             cli::webAddress(opt.collectorUrl));
    p.option("--level", "CHAPTER LEVEL", "load that level (1-based) through the game's loading path",
             levelNumbers(opt.level));
    p.option("--solve", "CHAPTER LEVEL",
             "load that level and let the bot play it through the input layer; exit 0 when won, 3 when not",
             levelNumbers(opt.solve));
    // Only the path is stored here; the script itself is read once parsing is over.
    p.option("--script", "FILE", "script file, one command a line", cli::readableFile(opt.scriptFile));
    // The value replaces the default in place, so defaultFrames holds the number to run whether or
    // not the option was given.
    p.option("--frames", "N",
             "frames to run when no script is given, 1 to " + std::to_string(kMaxFrames) +
                 " (default: " + std::to_string(opt.defaultFrames) + ")",
             cli::wholeNumber(opt.defaultFrames, 1, kMaxFrames));
    // These are the limits the script's `step` command has too.
    p.option("--step", "SECONDS", "frame time, 0.001 to 1 (default: 1/60)",
             cli::seconds(opt.frameStep, kMinStep, kMaxStep));
    // The date and time come as one argument here, unlike the two words of the script's `clock`. A
    // refused value leaves opt.clock at its default.
    p.option("--clock", "DATETIME",
             "local wall clock at start, \"YYYY-MM-DD HH:MM:SS\" (default: \"2026-01-01 09:00:00\")",
             [&opt](const std::vector<std::string>& v) { return readDateTime(v[0], opt.clock); });
    p.option("--dump-prefs", "FILE", "write the preference store as JSON at the end (- for stdout)",
             cli::outputFile(opt.dumpPrefs, true));
    p.option("--dump-log", "FILE", "write the diagnostic log as a JSON array at the end (- for stdout)",
             cli::outputFile(opt.dumpLog, true));
    p.option("--dump-scene", "FILE",
             "write every scene object (path, active flags, position, angle, sorting order, tag) and the "
             "progress bar's fill as JSON at the end (- for stdout)",
             cli::outputFile(opt.dumpScene, true));
    p.option("--dump-events", "FILE",
             "write the analytics events of the run, one JSON line each in order, at the end (- for stdout)",
             cli::outputFile(opt.dumpEvents, true));
    p.option("--dump-notifications", "FILE",
             "write the local notifications scheduled and pending at the end, with their fire times, as "
             "JSON (- for stdout)",
             cli::outputFile(opt.dumpNotifications, true));
    p.option("--use-heart", "SECONDS",
             "switch hearts on: ordinary levels cost a heart, one comes back every SECONDS (1 to 86400; 0 "
             "keeps the default of 299)",
             [&opt](const std::vector<std::string>& v) {
                 int seconds = 0;
                 cli::Problem problem = cli::wholeNumber(seconds, 0, kMaxHeartPeriod)(v);
                 // useHeart is an optional, so 0 differs from not given: Session still calls
                 // UseHeartInGame with 0, and skips the call only when nothing is set.
                 if (problem.empty()) opt.useHeart = seconds;
                 return problem;
             });
    p.option("--screen", "WIDTH HEIGHT",
             "screen size in pixels, each 64 to 4096 (default: 1280 720); a script's X Y points are "
             "pixels of this screen",
             [&opt](const std::vector<std::string>& v) {
                 std::vector<int> n;
                 cli::Problem problem = cli::wholeNumbers(n, kMinScreen, kMaxScreen)(v);
                 // Both numbers are checked before either is stored, so `--screen 800 10` changes
                 // neither the width nor the height.
                 if (problem.empty()) {
                     opt.screenWidth = n[0];
                     opt.screenHeight = n[1];
                 }
                 return problem;
             });
    // Session passes the catalogue file on only when it is not empty, so leaving it out keeps the
    // store's own setting.
    cli::storeOptions(
        p,
        "the store: stand-in (purchases wait for the script's store lines; the default) or sandbox "
        "(the sandbox store and its store sheet, keeping its sales in the data dir)",
        opt.sandboxStore, opt.storeCatalogue, opt.storePublicKey);
    p.option("--language", "CODE",
             "the device's system language the first start picks its language from: a language code of "
             "the game (en, vn, ko, fr, ge, po, spain, jp, ru, cns, pl, tk) or a locale such as pt_BR.UTF-8 "
             "(default: none, English); a language stored by an earlier run comes first",
             [&opt](const std::vector<std::string>& v) {
                 // Checks only length and characters, not whether the game has the language:
                 // pt_BR.UTF-8 passes, and "pt BR" fails on its blank.
                 if (v[0].empty() || v[0].size() > 64 ||
                     v[0].find_first_not_of(
                         "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-.@") !=
                         std::string::npos)
                     return cli::Problem(cli::quote(v[0]) + " is not a language code or locale");
                 opt.language = v[0];
                 return cli::Problem();
             });
    // The range starts at 1, so a --soak that was accepted always meets the `soakLevels > 0` test
    // after parsing.
    p.option("--soak", "LEVELS",
             "the bot plays LEVELS levels (1 to 100000) in a row with random detours, reporting resident "
             "memory every 100 levels; needs --data-dir; with --content-server also the fetched chapters",
             cli::wholeNumber(opt.soakLevels, 1, kMaxSoakLevels));
    p.option("--seed", "N", "the seed of the soak's detours, 0 to 4294967295 (default: 1)",
             [&opt](const std::vector<std::string>& v) {
                 const std::string& t = v[0];
                 // The order matters: std::stoull throws on text without digits and on numbers too
                 // large for it. Ten digits make at most 9999999999, which fits, so only the last
                 // comparison has to refuse values such as 4294967296.
                 if (t.empty() || t.size() > 10 || t.find_first_not_of("0123456789") != std::string::npos ||
                     std::stoull(t) > 4294967295ull)
                     return cli::Problem(cli::quote(t) + " is not a whole number from 0 to 4294967295");
                 // The value was limited to 32 bits above, so the cast loses nothing.
                 opt.soakSeed = static_cast<std::uint32_t>(std::stoull(t));
                 return cli::Problem();
             });
    p.option("--promotion", "ID VIDEO_URL GAME_URL NAME",
             "a cross-promotion entry handed to the promotion panel at start, as the remote configuration "
             "does (ID 1 to 2147483647, http(s) links); may be given several times",
             [&opt](const std::vector<std::string>& v) {
                 int id = 0;
                 // The number is only a check; the entry keeps the ID as text. Session converts it
                 // with std::stoi, which would throw above the upper limit used here.
                 cli::Problem problem = cli::wholeNumber(id, 1, 2147483647)({v[0]});
                 if (!problem.empty()) return problem;
                 // Words 1 and 2 are the video and game links. rfind with position 0 matches only
                 // at the start, so a link must begin with the scheme in lower case.
                 for (int i : {1, 2})
                     if (v[i].rfind("http://", 0) != 0 && v[i].rfind("https://", 0) != 0)
                         return cli::Problem(cli::quote(v[i]) + " is not an http or https link");
                 // Appends, so each further --promotion adds an entry. The name is taken as it
                 // stands.
                 opt.promotions.push_back({v[0], v[1], v[2], v[3]});
                 return cli::Problem();
             });
    // The screenshot options must be declared before parse, which would not know them otherwise.
    shots.addOptions(p);
    if (auto status = p.parse(argc, argv)) return status;

    // Tested after parsing because --data-dir may stand before or after --soak.
    if (opt.soakLevels > 0 && opt.dataDir.empty()) {
        std::fprintf(stderr,
                     "velmora-sim: --soak: needs --data-dir, to check the preference file it leaves\n");
        return cli::kExitUsage;
    }
    // Read last, so a wrong option is reported before anything in the script.
    if (!opt.scriptFile.empty()) {
        std::string error;
        if (!readScript(opt.scriptFile, script, error)) {
            // The message goes through %s because it quotes the user's text, where a percent sign
            // would otherwise be taken as a format.
            std::fprintf(stderr, "velmora-sim: %s\n", error.c_str());
            return cli::kExitUsage;
        }
    }
    return std::nullopt;
}

}  // namespace velmora::sim
