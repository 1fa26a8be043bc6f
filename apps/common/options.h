// The command line of the apps: one parser and one style of message for velmora and velmora-sim.
//
//     cli::Parser p("velmora-sim", "the game without a window, driven by a script");
//     p.option("--frames", "N", "frames to run (default: 120)", cli::wholeNumber(frames, 1, 1000000));
//     p.flag("--fullscreen", "start full screen", fullscreen);
//     if (auto status = p.parse(argc, argv)) return *status;
//
// Contract:
//   - Every value is checked while the command line is read, before the app opens a window,
//     touches a file or builds the engine. The first problem ends the program: one line on
//     standard error, "PROGRAM: --option: "value" is not ...", and exit status 2 (kExitUsage).
//     Unknown options and stray words are problems too.
//   - --help (or -h) prints the usage to standard output; parse() then answers 0.
//   - An option takes as many words as its value names ("CHAPTER LEVEL" takes two). A word that
//     starts with "--" is never taken as a value: it is the next option, so a value left out is
//     reported as missing. A one-value option may also be written --option=value.
//   - Given twice, an option's take() runs twice: a plain option keeps the last value, a
//     repeatable one (its take appends) collects them all.
//   - Value checks only read (the file system included); creating folders or files is left to the
//     app, after the whole command line is known to be good.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::cli {

inline constexpr int kExitUsage = 2;

// Chapter and level numbers (1-based) on the command line and in scripts go up to this; a level
// the content does not have is reported when it is loaded.
inline constexpr int kMaxLevelNumber = 999;

// Why a value does not fit, worded to follow "--option: " (`"abc" is not a whole number from 1
// to 9`); empty when it fits.
using Problem = std::string;

// A value as messages show it: in double quotes, with quotes, backslashes and control characters
// escaped, so a message stays on one line whatever was typed.
std::string quote(std::string_view value);

// --- values, for options and for the sim's script ---

// A whole number from min to max: decimal digits with an optional leading '-', nothing else.
Problem readWholeNumber(std::string_view text, long long min, long long max, long long& out);
Problem readWholeNumber(std::string_view text, int min, int max, int& out);
// A finite decimal number from min to max (no spaces, hex, inf or nan); `unit` names what it
// counts in messages ("seconds"), empty for a bare number.
Problem readNumber(std::string_view text, double min, double max, std::string_view unit, double& out);

// --- paths ---

// An existing folder.
Problem checkDirectory(const std::string& path);
// An existing folder the app may write in, or a path `create_directories` can make.
Problem checkCreatableDirectory(const std::string& path);
// A regular file that can be opened for reading.
Problem checkReadableFile(const std::string& path);
// A file the app can create or replace: its folder exists and is writable, and it is not a
// folder itself.
Problem checkOutputFile(const std::string& path);

// --- the parser ---

class Parser {
public:
    // Checks and stores an option's values (as many as its value names); returns the problem.
    using Take = std::function<Problem(const std::vector<std::string>& values)>;

    Parser(std::string program, std::string summary);

    void flag(std::string name, std::string help, bool& on);
    // `values`: the names of the values, one word each, for the usage and for messages.
    void option(std::string name, std::string values, std::string help, Take take);

    // Reads the command line. nullopt: go on; otherwise the program ends with that status (0
    // after --help, kExitUsage after a problem, already reported).
    std::optional<int> parse(int argc, const char* const* argv);

    std::string usage() const;

private:
    struct Option {
        std::string name;
        std::vector<std::string> values;  // empty for a flag
        std::string help;
        Take take;
    };
    const Option* find(std::string_view name) const;
    int fail(const std::string& message) const;

    std::string program_;
    std::string summary_;
    std::vector<Option> options_;
};

// --- takes for common kinds of value ---

Parser::Take wholeNumber(int& out, int min, int max);
// As many whole numbers as the option has values, stored together (the last occurrence wins).
Parser::Take wholeNumbers(std::vector<int>& out, int min, int max);
Parser::Take seconds(float& out, double min, double max);
Parser::Take directory(std::string& out);           // checkDirectory
Parser::Take creatableDirectory(std::string& out);  // checkCreatableDirectory
Parser::Take readableFile(std::string& out);        // checkReadableFile
// checkOutputFile; with `orStdout`, "-" (standard output) is accepted too.
Parser::Take outputFile(std::string& out, bool orStdout = false);
// A server's base address: http:// or https://, stored with a closing "/" added when missing.
Parser::Take baseUrl(std::string& out);
// An http:// or https:// address; "" (none) is accepted too.
Parser::Take webAddress(std::string& out);

// The store options both apps take: --store stand-in|sandbox (`storeHelp` says what stand-in means
// for the app), --store-catalogue FILE and --store-public-key FILE.
void storeOptions(Parser& p, const std::string& storeHelp, bool& sandbox, std::string& catalogue,
                  std::string& publicKey);

}  // namespace velmora::cli
