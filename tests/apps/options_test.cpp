// The command lines of velmora and velmora-sim, through the real binaries: every bad value ends
// the program at once with exit status 2 and one line on standard error naming the option and
// the value; nothing reaches standard output, nothing hangs, nothing aborts. The desktop binary
// runs without a display, so its checks are seen to come before any window.

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/game_fixture.h"
#include "support/run_app.h"

namespace velmora::test {
namespace {

// Passed to runApp with each command line in this test program. The edge-value test depends on it:
// there the desktop binary has to end with status 3 and "no display", which a developer's own
// display would prevent.
const std::vector<std::string> kNoDisplay = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};

AppRun sim(const std::vector<std::string>& args) {
    return runApp(VELMORA_SIM_PATH, args, kNoDisplay);
}
AppRun desktop(const std::vector<std::string>& args) {
    return runApp(VELMORA_DESKTOP_PATH, args, kNoDisplay);
}

// A folder with a file `f` and a folder `d` in it; "$F" and "$D" in a case stand for them.
class Paths {
public:
    // The temporary stream is closed at the end of the statement, so the file is complete on disk
    // before a program is pointed at it. dir_ is already constructed when this body runs, which
    // file() needs.
    Paths() { std::ofstream(file()) << "not a folder\n"; }
    std::string file() const { return dir_.str() + "/f"; }
    std::string folder() const { return dir_.str(); }
    // Replaces each placeholder wherever it occurs: with the folder at /tmp/x, "$F/sub" becomes
    // "/tmp/x/f/sub" and a quoted "\"$D/none\"" becomes "\"/tmp/x/none\"". Text without
    // placeholders comes back unchanged.
    std::string fill(std::string s) const {
        // The search starts again from the front after each replacement, so the loop ends only
        // because the inserted path does not itself contain the key. The 2 passed to replace is
        // the length of "$F" and "$D"; a longer key would need another number.
        for (auto [key, value] : {std::pair{"$F", file()}, std::pair{"$D", folder()}})
            for (std::size_t at; (at = s.find(key)) != std::string::npos;) s.replace(at, 2, value);
        return s;
    }

private:
    TempDir dir_;
};

// Counts newline characters, not pieces of text: "a\nb" gives 1 and an unterminated "a" gives 0.
// An expected count of 1 therefore also demands that the message ends its line.
std::size_t lineCount(const std::string& s) {
    return static_cast<std::size_t>(std::count(s.begin(), s.end(), '\n'));
}

// What a rejected command line must give: status 2, stdout empty, one line on stderr that starts
// with the program's name and mentions every `named` piece.
void expectRejected(const AppRun& r, const std::string& program, const std::vector<std::string>& named,
                    const std::string& what) {
    SCOPED_TRACE(what);
    // A fatal assertion leaves just this helper, so the caller's loop still goes on to its next
    // case. The other checks are pointless for a program that did not end by itself.
    ASSERT_FALSE(r.hung) << "still running after the watchdog's limit";
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(lineCount(r.err), 1u) << r.err;
    // rfind with start position 0 can match only at the very beginning, which makes this a
    // starts-with test.
    EXPECT_EQ(r.err.rfind(program + ": ", 0), 0u) << r.err;
    for (const std::string& n : named)
        EXPECT_NE(r.err.find(n), std::string::npos) << "no " << n << " in " << r.err;
}

// One command line and the pieces its error message must contain. Both lists go through
// Paths::fill before use, so a placeholder means the same path in the argument and in the expected
// message.
struct BadCase {
    std::vector<std::string> args;
    std::vector<std::string> named;  // what the message must mention (quoted values as shown)
};

// Runs the simulator once per row. A new option that takes a value belongs here with its
// malformed, out-of-range and missing forms, since the rows are independent and each names its own
// expected pieces.
TEST(CommandLine, SimRejectsEveryBadValue) {
    // Rows sit just outside a limit or fail in a distinct way. 1000001 is one above the largest
    // frame count, the 23-digit number does not fit in 64 bits, 1e400 exceeds a double, and 2026
    // has no 29 February. "-5" is taken as a value and refused as such, while "--step" after
    // "--frames" counts as a missing value. A newline inside a value must be shown as \x0a, or the
    // message would no longer be one line.
    const BadCase cases[] = {
        {{"--data-dir", "$F"}, {"--data-dir", "\"$F\"", "not a directory"}},
        {{"--data-dir", "$F/sub"}, {"--data-dir", "\"$F/sub\"", "cannot be created"}},
        {{"--data-dir", ""}, {"--data-dir", "\"\""}},
        {{"--content", "$D/none"}, {"--content", "\"$D/none\"", "does not exist"}},
        {{"--content", "$F"}, {"--content", "\"$F\""}},
        {{"--frames", "abc"}, {"--frames", "\"abc\"", "from 1 to 1000000"}},
        {{"--frames", "-5"}, {"--frames", "\"-5\""}},
        {{"--frames", "0"}, {"--frames", "\"0\""}},
        {{"--frames", "1000001"}, {"--frames", "\"1000001\""}},
        {{"--frames", "99999999999999999999999"}, {"--frames", "\"99999999999999999999999\""}},
        {{"--frames", "12x"}, {"--frames", "\"12x\""}},
        {{"--frames", " 12"}, {"--frames", "\" 12\""}},
        {{"--frames", "0x10"}, {"--frames", "\"0x10\""}},
        {{"--frames=abc"}, {"--frames", "\"abc\""}},
        {{"--frames"}, {"--frames", "missing"}},
        {{"--frames", "--step", "0.1"}, {"--frames", "missing", "\"--step\""}},
        {{"--step", "0"}, {"--step", "\"0\""}},
        {{"--step", "-0.5"}, {"--step", "\"-0.5\""}},
        {{"--step", "nan"}, {"--step", "\"nan\""}},
        {{"--step", "inf"}, {"--step", "\"inf\""}},
        {{"--step", "1e400"}, {"--step", "\"1e400\""}},
        {{"--step", "5"}, {"--step", "\"5\""}},
        {{"--step", "0.1s"}, {"--step", "\"0.1s\""}},
        {{"--level", "1"}, {"--level", "LEVEL", "missing"}},
        {{"--level", "1", "--frames", "5"}, {"--level", "missing", "\"1\""}},
        {{"--level", "0", "1"}, {"--level", "\"0\""}},
        {{"--level", "1", "-1"}, {"--level", "\"-1\""}},
        {{"--level", "1", "x"}, {"--level", "\"x\""}},
        {{"--level", "4000000000", "1"}, {"--level", "\"4000000000\""}},
        {{"--solve", "1"}, {"--solve", "missing"}},
        {{"--solve", "0", "0"}, {"--solve", "\"0\""}},
        {{"--clock", "garbage"}, {"--clock", "\"garbage\""}},
        {{"--clock", "2026-13-01 00:00:00"}, {"--clock", "\"2026-13-01 00:00:00\""}},
        {{"--clock", "2026-02-29 12:00:00"}, {"--clock", "\"2026-02-29 12:00:00\""}},
        {{"--clock", "2026-01-01"}, {"--clock", "\"2026-01-01\""}},
        {{"--script", "$D/none.txt"}, {"--script", "\"$D/none.txt\"", "does not exist"}},
        {{"--script", "$D"}, {"--script", "\"$D\""}},
        {{"--dump-prefs", "$D/none/p.json"}, {"--dump-prefs", "\"$D/none/p.json\"", "\"$D/none\""}},
        {{"--dump-log", "$D"}, {"--dump-log", "\"$D\"", "directory"}},
        {{"--dump-scene", "$F/s.json"}, {"--dump-scene", "\"$F/s.json\""}},
        {{"--dump-prefs"}, {"--dump-prefs", "missing"}},
        {{"--screenshot", "$D/none/a.png"}, {"--screenshot", "\"$D/none/a.png\"", "does not exist"}},
        {{"--screenshot-at", "-1", "$D/a.png"}, {"--screenshot-at", "\"-1\""}},
        {{"--screenshot-at", "soon", "$D/a.png"}, {"--screenshot-at", "\"soon\""}},
        {{"--screenshot-at", "1"}, {"--screenshot-at", "FILE", "missing"}},
        {{"--screenshot-at", "1", "$D/none/a.png"}, {"--screenshot-at", "\"$D/none/a.png\""}},
        {{"--frames", "a\nb"}, {"--frames", "\"a\\x0ab\""}},
        {{"--no-such-option"}, {"unknown option", "\"--no-such-option\""}},
        {{"--frames", "5", "-x"}, {"unknown option", "\"-x\""}},
        {{"stray"}, {"unexpected argument", "\"stray\""}},
    };
    // All rows share one folder, so a run that created or replaced something in it would be felt
    // by the rows after it.
    Paths paths;
    for (const BadCase& c : cases) {
        std::vector<std::string> args, named;
        for (const std::string& a : c.args) args.push_back(paths.fill(a));
        for (const std::string& n : c.named) named.push_back(paths.fill(n));
        // The label is the first argument plus the second if there is one, such as "--frames abc",
        // because many rows share an option. For a row like "--frames=abc" there is no second
        // argument to read.
        expectRejected(sim(args), "velmora-sim", named, args[0] + (args.size() > 1 ? " " + args[1] : ""));
    }
    // Could be true only if a run had replaced the plain file with a folder in order to create the
    // data directory beneath it.
    EXPECT_FALSE(std::filesystem::exists(paths.file() + "/sub"));
}

// Without a display, accepted options lead to status 3, as the edge-value test shows. Getting
// status 2 here therefore proves that the value was refused before the display was looked for.
TEST(CommandLine, DesktopRejectsEveryBadValueBeforeLookingForADisplay) {
    const BadCase cases[] = {
        {{"--level", "0", "1"}, {"--level", "\"0\""}},
        {{"--level", "1"}, {"--level", "LEVEL", "missing"}},
        {{"--level", "a", "b"}, {"--level", "\"a\""}},
        {{"--level", "1", "1000"}, {"--level", "\"1000\""}},
        {{"--content", "$D/none"}, {"--content", "\"$D/none\""}},
        {{"--data-dir", "$F"}, {"--data-dir", "\"$F\"", "not a directory"}},
        {{"--data-dir", "$F/sub/deeper"}, {"--data-dir", "\"$F/sub/deeper\"", "\"$F\""}},
        {{"--quit-after", "-1"}, {"--quit-after", "\"-1\""}},
        {{"--quit-after", "ten"}, {"--quit-after", "\"ten\""}},
        {{"--quit-after", "18446744073709551617"}, {"--quit-after", "\"18446744073709551617\""}},
        {{"--quit-after", "1.5"}, {"--quit-after", "\"1.5\""}},
        {{"--quit-after"}, {"--quit-after", "missing"}},
        {{"--screenshot", "$D/none/x.png"}, {"--screenshot", "\"$D/none/x.png\""}},
        {{"--screenshot", "$D"}, {"--screenshot", "\"$D\""}},
        {{"--fullscreen=yes"}, {"--fullscreen", "\"yes\""}},
        {{"--level=1"}, {"--level", "\"--level=1\""}},
        {{"--stand-in-ads", "watch"}, {"--stand-in-ads", "\"watch\"", "complete, skip or fail"}},
        {{"--stand-in-ads", "Complete"}, {"--stand-in-ads", "\"Complete\""}},
        {{"--stand-in-ads"}, {"--stand-in-ads", "missing"}},
        {{"--stand-in-store", "refund"}, {"--stand-in-store", "\"refund\"", "buy, cancel or fail"}},
        {{"--stand-in-store="}, {"--stand-in-store", "\"\""}},
        {{"--frames", "10"}, {"unknown option", "\"--frames\""}},
        {{"1", "1"}, {"unexpected argument", "\"1\""}},
    };
    Paths paths;
    for (const BadCase& c : cases) {
        std::vector<std::string> args, named;
        for (const std::string& a : c.args) args.push_back(paths.fill(a));
        for (const std::string& n : c.named) named.push_back(paths.fill(n));
        expectRejected(desktop(args), "velmora", named, args[0]);
    }
}

// The whole script has to be checked up front. Each bad line follows a valid "frames 1", which
// would already have run if lines were checked only when reached.
TEST(CommandLine, BadScriptLinesStopTheSimBeforeItsFirstFrame) {
    // Two kinds of message are told apart. A line with the wrong number of words is answered with
    // what the command takes, as for "clock 2026-01-01", which lacks the time. A line of the right
    // shape is answered with the word that is wrong, as for "clock 2026-13-01 00:00:00".
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"jump 3", {"unknown command", "\"jump\""}},
        {"frames -1", {"frames", "\"-1\""}},
        {"frames 0", {"frames", "\"0\""}},
        {"frames abc", {"frames", "\"abc\""}},
        {"frames 99999999999", {"frames", "\"99999999999\""}},
        {"frames", {"frames takes N"}},
        {"frames 1 2", {"frames takes N", "\"frames 1 2\""}},
        {"advance 0", {"advance", "\"0\""}},
        {"advance 1e9", {"advance", "\"1e9\""}},
        {"advance -2", {"advance", "\"-2\""}},
        {"step 0", {"step", "\"0\""}},
        {"step nan", {"step", "\"nan\""}},
        {"clock 2026-13-01 00:00:00", {"clock", "\"2026-13-01 00:00:00\""}},
        {"clock 2026-01-01", {"clock takes"}},
        {"level 0 1", {"level", "\"0\""}},
        {"level 1", {"level takes CHAPTER LEVEL"}},
        {"touch down 1 12", {"touch takes", "\"touch down 1 12\""}},
        {"touch down x 10 10", {"touch", "\"x\""}},
        {"touch down -1 10 10", {"touch", "\"-1\""}},
        {"touch down 1 nan 4", {"touch", "\"nan\""}},
        {"touch move 1 world 1", {"touch takes"}},
        {"touch down 1 10 10 10", {"touch takes"}},
        {"touch down 1 @", {"touch", "\"@\""}},
        {"touch wiggle 1", {"touch", "\"wiggle\""}},
        {"mouse down", {"mouse takes"}},
        {"mouse click 1 1", {"mouse", "\"click\""}},
        {"key down nokey", {"key", "\"nokey\""}},
        {"key sideways space", {"key", "\"sideways\""}},
        {"solve now", {"solve takes no values"}},
        {"press", {"press takes PATH"}},
    };
    // The dump path is the same for every case and is not cleared in between, so one run that
    // writes it also makes the later cases fail.
    TempDir dir;
    const std::string script = dir.str() + "/bad.txt";
    const std::string dump = dir.str() + "/prefs.json";
    for (const auto& [line, named] : cases) {
        std::ofstream(script) << "# a script\nframes 1\n" << line << "  # comment\nframes 1\n";
        std::vector<std::string> want = named;
        want.push_back(script + " line 3: ");
        expectRejected(sim({"--level", "1", "1", "--script", script, "--dump-prefs", dump}), "velmora-sim",
                       want, line);
        // Stopped before the run: the dump at its end was never written.
        EXPECT_FALSE(std::filesystem::exists(dump)) << line;
    }
}

// The counterpart of the rejection tests: values at the ends of the ranges have to pass, so a
// check made too strict fails here. The clock's 29 February is valid because 2028 is a leap year.
TEST(CommandLine, ValuesAtTheEdgesOfTheirRangesAreTaken) {
    TempDir dir;
    // None of these three nested folders exists yet, so the run has to create the whole chain.
    const std::string data = dir.str() + "/new/nested/data";
    const std::string script = dir.str() + "/s.txt";
    std::ofstream(script) << "step 1\nframes 1\nadvance 0.001\nclock 9999-12-31 23:59:59\n"
                             "touch down 96 -100000 100000\ntouch up 96\nframes 1\n";
    // The last --level wins (scripts/run.sh puts its own before the player's).
    AppRun r = sim({"--level", "1", "1", "--level", "1", "2", "--data-dir", data, "--step", "0.001",
                    "--clock", "2028-02-29 23:59:59", "--frames=1", "--script", script, "--dump-prefs", "-"});
    ASSERT_FALSE(r.hung);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::filesystem::is_directory(data));
    // Standard output holds only the dump asked for.
    nlohmann::json prefs = nlohmann::json::parse(r.out);
    // Stored indices start at 0: the key's suffix 0 is chapter 1 and the value 1 is level 2. Had
    // the first --level won, the value would be 0. Parsing also throws on text around the JSON, so
    // stray output fails the test before this point.
    EXPECT_EQ(prefs["LV_CURRENT_PLAYING0"], 1);

    // The desktop app's options pass and it then finds no display (its own status, not 2).
    AppRun d =
        desktop({"--level", "7", "1", "--quit-after", "0", "--data-dir", dir.str() + "/d", "--fullscreen",
                 "--no-placeholder-art", "--screenshot", dir.str() + "/x.png", "--stand-in-ads", "fail",
                 "--stand-in-store=cancel", "--content", VELMORA_CONTENT_DIR});
    ASSERT_FALSE(d.hung);
    // Status 3 means that the options passed and the display was missing; a status of 2 would mean
    // that one of them was refused.
    EXPECT_EQ(d.status, 3) << d.err;
    EXPECT_NE(d.err.find("no display"), std::string::npos) << d.err;
    EXPECT_EQ(d.out, "");
}

TEST(CommandLine, HelpGoesToStandardOutputAndWinsOverBadValues) {
    for (const auto& [program, path] :
         {std::pair{"velmora-sim", VELMORA_SIM_PATH}, std::pair{"velmora", VELMORA_DESKTOP_PATH}}) {
        // In the second command line "-h" stands where --level expects its second value and "x" is
        // no chapter number, yet help has to win over both errors.
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"--help"}, std::vector<std::string>{"--level", "x", "-h"}}) {
            AppRun r = runApp(path, args, kNoDisplay);
            SCOPED_TRACE(std::string(program) + " " + args.back());
            ASSERT_FALSE(r.hung);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.out.rfind(std::string("Usage: ") + program, 0), 0u) << r.out;
            EXPECT_NE(r.out.find("--data-dir DIR"), std::string::npos);
            EXPECT_NE(r.out.find("--level CHAPTER LEVEL"), std::string::npos);
        }
        if (std::string(program) == "velmora") {
            AppRun r = runApp(path, {"--help"}, kNoDisplay);
            EXPECT_NE(r.out.find("--stand-in-ads ANSWER"), std::string::npos) << r.out;
            EXPECT_NE(r.out.find("--stand-in-store ANSWER"), std::string::npos) << r.out;
        }
    }
}

}  // namespace
}  // namespace velmora::test
