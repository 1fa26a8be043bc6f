/*
 * Turns command-line words into checked values in the caller's own variables. Each option
 * registered on a Parser brings a Take that refers to its variable; parse() walks argv, finds the
 * option by name, collects one word per value name and hands them over. A problem is text, empty
 * when the value fits, and passes through the Take to fail(), which prints it and yields the exit
 * status. Bound variables must outlive parse(), and those of options read before a problem are
 * already changed.
 */
#include "common/options.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace velmora::cli {

namespace fs = std::filesystem;

// A newline comes out as \x0a and a"b as "a\"b". Bytes from 0x80 up pass unchanged, so UTF-8 text
// stays readable.
std::string quote(std::string_view value) {
    std::string out = "\"";
    for (char c : value) {
        // Where char is signed, a UTF-8 byte is negative and would count as below 0x20; the
        // unsigned copy keeps it out of the escape branch.
        auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u == 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", u);
            out += buf;
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

namespace {

std::string number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

}  // namespace

Problem readWholeNumber(std::string_view text, long long min, long long max, long long& out) {
    long long v = 0;
    const char* end = text.data() + text.size();
    auto [at, ec] = std::from_chars(text.data(), end, v);
    // from_chars reports empty text and overflow in ec, but stops without an error at the first
    // character it cannot use: for 12x it reads 12, and only at != end shows the rest. out keeps
    // its old value on failure.
    if (ec != std::errc() || at != end || v < min || v > max)
        return quote(text) + " is not a whole number from " + std::to_string(min) + " to " +
               std::to_string(max);
    out = v;
    return {};
}

Problem readWholeNumber(std::string_view text, int min, int max, int& out) {
    long long v = 0;
    Problem p = readWholeNumber(text, static_cast<long long>(min), static_cast<long long>(max), v);
    if (p.empty()) out = static_cast<int>(v);
    return p;
}

Problem readNumber(std::string_view text, double min, double max, std::string_view unit, double& out) {
    double v = 0;
    const char* end = text.data() + text.size();
    auto [at, ec] = std::from_chars(text.data(), end, v);
    // from_chars accepts inf and nan, and nan would slip through both range comparisons because
    // each is false for it; isfinite() stops them. Hex fails on its end: 0x10 is read as 0 and
    // stops at the x.
    if (ec != std::errc() || at != end || !std::isfinite(v) || v < min || v > max) {
        std::string what = unit.empty() ? "a number" : "a number of " + std::string(unit);
        return quote(text) + " is not " + what + " from " + number(min) + " to " + number(max);
    }
    out = v;
    return {};
}

namespace {

// The type of what is at p; not_found also when a parent on the way is a file. `why` gets the
// reason when the file system cannot answer (a folder that may not be searched).
fs::file_type typeAt(const fs::path& p, std::string& why) {
    std::error_code ec;
    fs::file_status st = fs::status(p, ec);
    // Tested before ec, which can be set for a missing path too; the other way round, a path that
    // is merely absent would be reported as one that cannot be examined.
    if (st.type() == fs::file_type::not_found) return fs::file_type::not_found;
    if (ec) {
        why = quote(p.string()) + " cannot be examined: " + ec.message();
        return fs::file_type::unknown;
    }
    return st.type();
}

bool writable(const fs::path& p) {
    return ::access(p.c_str(), W_OK | X_OK) == 0;
}

// A bare name such as out.png has an empty parent, which stands for the current folder. "." and
// "/" are their own folder, and the upward walk in checkCreatableDirectory() relies on that to
// end.
fs::path folderOf(const fs::path& p) {
    fs::path parent = p.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

}  // namespace

Problem checkDirectory(const std::string& path) {
    if (path.empty()) return quote(path) + " is not a path";
    std::string why;
    switch (typeAt(path, why)) {
        case fs::file_type::directory:
            return {};
        case fs::file_type::not_found:
            return quote(path) + " does not exist";
        case fs::file_type::unknown:
            if (!why.empty()) return why;
            [[fallthrough]];
        default:
            return quote(path) + " is not a directory";
    }
}

Problem checkCreatableDirectory(const std::string& path) {
    if (path.empty()) return quote(path) + " is not a path";
    std::string why;
    fs::path p(path);
    fs::file_type type = typeAt(p, why);
    if (!why.empty()) return why;
    if (type == fs::file_type::directory)
        return writable(p) ? Problem{} : quote(path) + " is a directory that cannot be written to";
    if (type != fs::file_type::not_found) return quote(path) + " is a file, not a directory";
    // The nearest part of the path that exists decides whether the rest can be made.
    fs::path up = folderOf(p);
    // For saves/a/b where only saves exists, up is saves/a, which is not found, then saves, a
    // directory, which ends the loop.
    for (;;) {
        type = typeAt(up, why);
        if (!why.empty()) return quote(path) + " cannot be created: " + why;
        fs::path next = folderOf(up);
        if (type != fs::file_type::not_found || next == up) break;
        up = next;
    }
    // Reached with a file on the way: for notes.txt/saves the full path is not_found, and the walk
    // then stops at notes.txt.
    if (type != fs::file_type::directory)
        return quote(path) + " cannot be created: " + quote(up.string()) + " is not a directory";
    if (!writable(up))
        return quote(path) + " cannot be created: " + quote(up.string()) + " cannot be written to";
    return {};
}

Problem checkReadableFile(const std::string& path) {
    if (path.empty()) return quote(path) + " is not a path";
    std::string why;
    switch (typeAt(path, why)) {
        case fs::file_type::not_found:
            return quote(path) + " does not exist";
        case fs::file_type::directory:
            return quote(path) + " is a directory, not a file";
        case fs::file_type::unknown:
            if (!why.empty()) return why;
            break;
        default:
            break;
    }
    // Devices and pipes are fine (a script can come from /dev/stdin).
    if (::access(path.c_str(), R_OK) != 0) return quote(path) + " cannot be read";
    return {};
}

Problem checkOutputFile(const std::string& path) {
    if (path.empty()) return quote(path) + " is not a path";
    std::string why;
    fs::path p(path);
    fs::file_type type = typeAt(p, why);
    if (!why.empty()) return quote(path) + " cannot be written: " + why;
    if (type == fs::file_type::directory) return quote(path) + " is a directory, not a file";
    // An existing target is judged by its own write permission alone; the folder matters only when
    // the file has yet to be made.
    if (type != fs::file_type::not_found)
        return ::access(p.c_str(), W_OK) == 0 ? Problem{} : quote(path) + " cannot be written";
    fs::path folder = folderOf(p);
    type = typeAt(folder, why);
    if (!why.empty()) return quote(path) + " cannot be written: " + why;
    if (type == fs::file_type::not_found)
        return quote(path) + " cannot be written: the folder " + quote(folder.string()) + " does not exist";
    if (type != fs::file_type::directory)
        return quote(path) + " cannot be written: " + quote(folder.string()) + " is not a directory";
    if (!writable(folder))
        return quote(path) + " cannot be written: the folder " + quote(folder.string()) +
               " cannot be written to";
    return {};
}

// --- the parser ---

Parser::Parser(std::string program, std::string summary)
    : program_(std::move(program)), summary_(std::move(summary)) {}

void Parser::flag(std::string name, std::string help, bool& on) {
    options_.push_back({std::move(name), {}, std::move(help), [&on](const std::vector<std::string>&) {
                            on = true;
                            return Problem{};
                        }});
}

// Splits the value names at spaces, and their number fixes how many words parse() takes: "CHAPTER
// LEVEL" gives two, an empty string none, which makes the option behave like a flag.
void Parser::option(std::string name, std::string values, std::string help, Take take) {
    Option s{std::move(name), {}, std::move(help), std::move(take)};
    for (std::size_t at = 0; at < values.size();) {
        std::size_t end = values.find(' ', at);
        if (end == std::string::npos) end = values.size();
        if (end > at) s.values.push_back(values.substr(at, end - at));
        at = end + 1;
    }
    options_.push_back(std::move(s));
}

// Only a full match counts, and of two options with one name the first registered wins. The
// pointer leads into options_, so adding an option can invalidate it.
const Parser::Option* Parser::find(std::string_view name) const {
    for (const Option& s : options_)
        if (s.name == name) return &s;
    return nullptr;
}

int Parser::fail(const std::string& message) const {
    std::fprintf(stderr, "%s: %s\n", program_.c_str(), message.c_str());
    return kExitUsage;
}

std::optional<int> Parser::parse(int argc, const char* const* argv) {
    // Help is answered whatever else is on the line.
    for (int i = 1; i < argc; ++i) {
        std::string_view w = argv[i];
        if (w == "--help" || w == "-h") {
            std::fputs(usage().c_str(), stdout);
            return 0;
        }
    }
    // A bare "--" and a word like -5 are not options by this test, so both can be given as values.
    auto isOption = [](std::string_view w) { return w.size() > 2 && w.starts_with("--"); };
    for (int i = 1; i < argc; ++i) {
        std::string_view word = argv[i];
        if (word.size() < 2 || word[0] != '-') return fail("unexpected argument " + quote(word));
        std::string_view name = word;
        std::optional<std::string> inlineValue;
        // Cut at the first "=", so --name=a=b carries a=b. --name= carries an empty value, which
        // is not the same as none: the optional is set.
        if (auto eq = word.find('='); isOption(word) && eq != std::string_view::npos) {
            name = word.substr(0, eq);
            inlineValue = std::string(word.substr(eq + 1));
        }
        const Option* known = find(name);
        if (!known) return fail("unknown option " + quote(word) + " (--help lists the options)");
        std::vector<std::string> values;
        if (inlineValue) {
            if (known->values.empty())
                return fail(known->name + ": takes no value, got " + quote(*inlineValue));
            if (known->values.size() != 1)
                return fail(known->name + ": give " + std::to_string(known->values.size()) +
                            " values as separate words, not " + quote(word));
            values.push_back(*inlineValue);
        } else {
            for (const std::string& valueName : known->values) {
                // Running out of words and meeting the next option both mean a value is missing.
                // For --level 2 --stats the message says LEVEL is missing after "2"; for --level
                // --stats it says CHAPTER is missing before "--stats".
                if (i + 1 >= argc || isOption(argv[i + 1])) {
                    std::string where = values.empty() ? "" : " after " + quote(values.back());
                    if (values.empty() && i + 1 < argc) where = " before " + quote(argv[i + 1]);
                    return fail(known->name + ": the value " + valueName + " is missing" + where);
                }
                values.emplace_back(argv[++i]);
            }
        }
        // Here values holds exactly one word per value name, which the takes rely on when they
        // read v.at(0). Each take runs at once, in the order of the line.
        if (Problem p = known->take(values); !p.empty()) return fail(known->name + ": " + p);
    }
    return std::nullopt;
}

std::string Parser::usage() const {
    auto left = [](const Option& s) {
        std::string l = s.name;
        for (const std::string& v : s.values) l += " " + v;
        return l;
    };
    // The help row is not in options_, so its width is the starting point. As no left part is
    // wider than width, the padding in line() cannot go below zero.
    std::size_t width = std::string("-h, --help").size();
    for (const Option& s : options_) width = std::max(width, left(s).size());
    std::string out = "Usage: " + program_ + " [OPTION]...\n" + summary_ + "\n\nOptions:\n";
    // Help texts wrap at kColumns, continued under their first word.
    constexpr std::size_t kColumns = 100;
    const std::size_t indent = width + 4;
    auto line = [&](const std::string& l, const std::string& help) {
        std::string row = "  " + l + std::string(width - l.size() + 2, ' ');
        std::size_t used = 0;
        for (std::size_t at = 0; at < help.size();) {
            std::size_t end = help.find(' ', at);
            if (end == std::string::npos) end = help.size();
            std::string word = help.substr(at, end - at);
            // The 1 is the space before the word. With indent 14 and 80 used, a word of 5 fills
            // the row to exactly 100 and stays, one of 6 wraps. used > 0 keeps an overlong first
            // word from leaving an empty row behind.
            if (used > 0 && indent + used + 1 + word.size() > kColumns) {
                out += row + "\n";
                row = std::string(indent, ' ');
                used = 0;
            }
            if (used > 0) {
                row += ' ';
                ++used;
            }
            row += word;
            used += word.size();
            at = end + 1;
        }
        out += row + "\n";
    };
    for (const Option& s : options_) line(left(s), s.help);
    line("-h, --help", "print this help and exit");
    return out;
}

// --- takes ---

Parser::Take wholeNumber(int& out, int min, int max) {
    // out is held by reference and must live until parse() is done; the bounds are parameters that
    // end with this call, so they are copied.
    return [&out, min, max](const std::vector<std::string>& v) {
        return readWholeNumber(v.at(0), min, max, out);
    };
}

Parser::Take wholeNumbers(std::vector<int>& out, int min, int max) {
    return [&out, min, max](const std::vector<std::string>& v) {
        // Filled aside first, so when the second of two numbers is bad out keeps its old contents;
        // the move then replaces the whole list instead of adding to it.
        std::vector<int> read(v.size());
        for (std::size_t i = 0; i < v.size(); ++i)
            if (Problem p = readWholeNumber(v[i], min, max, read[i]); !p.empty()) return p;
        out = std::move(read);
        return Problem{};
    };
}

Parser::Take seconds(float& out, double min, double max) {
    return [&out, min, max](const std::vector<std::string>& v) {
        double s = 0;
        Problem p = readNumber(v.at(0), min, max, "seconds", s);
        if (p.empty()) out = static_cast<float>(s);
        return p;
    };
}

namespace {
Parser::Take path(std::string& out, Problem (*check)(const std::string&)) {
    return [&out, check](const std::vector<std::string>& v) {
        Problem p = check(v.at(0));
        if (p.empty()) out = v.at(0);
        return p;
    };
}
}  // namespace

Parser::Take directory(std::string& out) {
    return path(out, checkDirectory);
}
Parser::Take creatableDirectory(std::string& out) {
    return path(out, checkCreatableDirectory);
}
Parser::Take readableFile(std::string& out) {
    return path(out, checkReadableFile);
}

Parser::Take outputFile(std::string& out, bool orStdout) {
    return [&out, orStdout](const std::vector<std::string>& v) {
        // parse() lets a lone "-" through as a value. Without orStdout it is checked like any
        // other file name.
        if (orStdout && v.at(0) == "-") {
            out = "-";
            return Problem{};
        }
        Problem p = checkOutputFile(v.at(0));
        if (p.empty()) out = v.at(0);
        return p;
    };
}

Parser::Take webAddress(std::string& out) {
    return [&out](const std::vector<std::string>& v) {
        const std::string& a = v.at(0);
        // rfind with position 0 only looks at the start of the text, so this is a prefix test; it
        // is case-sensitive, and nothing after the scheme is examined.
        if (!a.empty() && a.rfind("http://", 0) != 0 && a.rfind("https://", 0) != 0)
            return Problem(quote(a) + " is not an http:// or https:// address");
        out = a;
        return Problem{};
    };
}

Parser::Take baseUrl(std::string& out) {
    return [&out](const std::vector<std::string>& v) {
        const std::string& a = v.at(0);
        // Unlike in webAddress(), an empty text is refused here, and back() below depends on that.
        if (a.rfind("http://", 0) != 0 && a.rfind("https://", 0) != 0)
            return Problem(quote(a) + " is not an http:// or https:// address");
        out = a;
        // Lets a caller append a name directly: an address ending in /api is stored ending in
        // /api/.
        if (out.back() != '/') out += '/';
        return Problem{};
    };
}

void storeOptions(Parser& p, const std::string& storeHelp, bool& sandbox, std::string& catalogue,
                  std::string& publicKey) {
    p.option("--store", "NAME", storeHelp, [&sandbox](const std::vector<std::string>& v) {
        if (v[0] != "stand-in" && v[0] != "sandbox")
            return Problem(quote(v[0]) + " is not stand-in or sandbox");
        sandbox = v[0] == "sandbox";
        return Problem();
    });
    p.option("--store-catalogue", "FILE", "the store's product catalogue (default: the build setting)",
             readableFile(catalogue));
    p.option("--store-public-key", "FILE",
             "PEM public key store receipts must be signed with (default: the sandbox store's own)",
             readableFile(publicKey));
}

}  // namespace velmora::cli
