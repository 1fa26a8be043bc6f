/*
 * Turns the text of a sim script into checked commands before any of them runs. readScript feeds a
 * file line by line to parseScriptLine, which cuts the comment, splits the rest into words and
 * lets the first word choose the branch that fills a ScriptCommand. Points go through readPoint
 * and dates through readDateTime. Problems travel upwards as text: an empty string means the value
 * fits, and readScript puts the file and line number before the first one that does not.
 */
#include "script.h"

#include <fstream>
#include <sstream>

#include "common/options.h"

namespace velmora::sim {

using cli::quote;

namespace {

// 2024 and 2000 are leap years. 2100 divides by 100 and leaves 100 when divided by 400, so it is
// not.
bool leapYear(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The month must be 1 to 12, since it indexes the table; callers check it first.
int daysIn(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && leapYear(year) ? 29 : kDays[month - 1];
}

// Splits at runs of whitespace, so no word is ever empty; readPoint relies on that when it looks
// at a word's first character. Quotes have no meaning here.
std::vector<std::string> splitWords(std::string_view line) {
    std::vector<std::string> w;
    std::istringstream in{std::string(line)};
    std::string s;
    while (in >> s) w.push_back(s);
    return w;
}

std::string trimmed(std::string_view s) {
    std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    std::size_t e = s.find_last_not_of(" \t");
    // For "  step 1 " b is 2 and e is 7, so six characters are kept, the inner blank among them.
    return std::string(s.substr(b, e - b + 1));
}

// A point from w[at]: `X Y`, `world X Y` or `@NAME[.origin|.marker]`. False when the words do not
// make a point; `problem` is then set when a value is wrong and left empty when the shape is.
bool readPoint(const std::vector<std::string>& w, std::size_t at, ScriptPoint& out, std::size_t& used,
               std::string& problem) {
    // Leaves `problem` empty, so the caller answers with the command's form.
    if (at >= w.size()) return false;
    auto coordinates = [&](std::size_t from) {
        if (from + 1 >= w.size()) return false;
        double x = 0, y = 0;
        problem = cli::readNumber(w[from], -kMaxCoordinate, kMaxCoordinate, "", x);
        // Y is read only when X fits; otherwise its result would overwrite the problem found in X.
        if (problem.empty()) problem = cli::readNumber(w[from + 1], -kMaxCoordinate, kMaxCoordinate, "", y);
        // Set even when a number was refused; pointAt drops the whole point in that case.
        out.xy = {static_cast<float>(x), static_cast<float>(y)};
        return problem.empty();
    };
    if (w[at] == "world") {
        out.kind = ScriptPoint::Kind::World;
        used = 3;
        return coordinates(at + 1);
    }
    if (w[at][0] == '@') {
        out.kind = ScriptPoint::Kind::Object;
        out.name = w[at].substr(1);
        // Only the last dot counts, and only before the two known suffixes, so names may hold
        // dots: @box.2 stays "box.2", while @box.2.marker becomes "box.2" with the Marker anchor.
        if (auto dot = out.name.rfind('.'); dot != std::string::npos) {
            std::string suffix = out.name.substr(dot + 1);
            if (suffix == "origin" || suffix == "marker") {
                out.anchor = suffix == "origin" ? ScriptPoint::Anchor::Origin : ScriptPoint::Anchor::Marker;
                out.name.resize(dot);
            }
        }
        // Reached by a bare @ and also by @.origin, whose name is empty once the suffix is cut.
        if (out.name.empty()) {
            problem = quote(w[at]) + " names no object";
            return false;
        }
        used = 1;
        return true;
    }
    out.kind = ScriptPoint::Kind::Screen;
    used = 2;
    return coordinates(at);
}

}  // namespace

std::string readDateTime(std::string_view text, LocalDateTime& out) {
    const std::string bad =
        quote(text) + " is not a date and time YYYY-MM-DD HH:MM:SS of the years 1970 to 9999";
    static constexpr char kSeparators[] = {'-', '-', ' ', ':', ':'};
    int field[6] = {};
    std::size_t at = 0;
    for (int i = 0; i < 6; ++i) {
        // The separators are searched in order, each from where the last field ended; the sixth
        // field takes the rest. In "2026-01-01 09:00:00" the first ends at 4 and the next starts
        // at 5.
        std::size_t end = i < 5 ? text.find(kSeparators[i], at) : text.size();
        if (end == std::string_view::npos) return bad;
        std::string_view part = text.substr(at, end - at);
        // The widths are upper limits, so a one-digit month passes this test. A leading minus is
        // refused here, whatever the number reader would make of -0.
        if (part.empty() || part.size() > (i == 0 ? 4u : 2u) || part[0] == '-') return bad;
        if (!cli::readWholeNumber(part, 0, 9999, field[i]).empty()) return bad;
        at = end + 1;
    }
    LocalDateTime t{field[0], field[1], field[2], field[3], field[4], field[5]};
    // The month must be tested before daysIn uses it as an index. 2024-02-29 passes and 2023-02-29
    // does not. Hours, minutes and seconds need no lower test, as the reader took nothing below 0.
    if (t.year < 1970 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > daysIn(t.year, t.month) ||
        t.hour > 23 || t.minute > 59 || t.second > 59)
        return bad;
    // Written only after every check, so a refused text leaves the caller's value as it was.
    out = t;
    return {};
}

std::optional<ScriptCommand> parseScriptLine(std::string_view rawLine, int lineNo, std::string& problem) {
    // A caller tells a blank line from a bad one by this string, so it must not keep an earlier
    // problem.
    problem.clear();
    // A # starts a comment wherever it stands, even inside a word, so no value can contain one.
    std::string_view line = rawLine.substr(0, rawLine.find('#'));
    auto w = splitWords(line);
    if (w.empty()) return std::nullopt;
    const std::string& cmd = w[0];
    ScriptCommand c;
    c.line = lineNo;
    c.text = trimmed(line);
    // A command given the wrong words, or a value out of its range.
    auto takes = [&](const char* form) {
        // Returning nullopt lets a branch set the problem and leave in one statement.
        problem = cmd + " takes " + form + ", not " + quote(c.text);
        return std::nullopt;
    };
    auto bad = [&](const std::string& why) {
        problem = cmd + ": " + why;
        return std::nullopt;
    };
    // The point of a touch or mouse command, which must end the line.
    auto pointAt = [&](std::size_t at, const char* form) -> bool {
        ScriptPoint p;
        std::size_t used = 0;
        std::string why;
        // Leftover words fail too: `touch down 0 10 20 30` has six words, but the point starts at
        // 3 and uses 2. With `why` empty the message then shows the form.
        if (!readPoint(w, at, p, used, why) || at + used != w.size()) {
            if (!why.empty())
                bad(why);
            else
                takes(form);
            return false;
        }
        c.point = p;
        return true;
    };
    std::string why;
    if (cmd == "frames") {
        c.op = ScriptCommand::Op::Frames;
        if (w.size() != 2) return takes("N");
        if (why = cli::readWholeNumber(w[1], 1, kMaxFrames, c.count); !why.empty()) return bad(why);
    } else if (cmd == "advance" || cmd == "step") {
        c.op = cmd == "advance" ? ScriptCommand::Op::Advance : ScriptCommand::Op::Step;
        if (w.size() != 2) return takes("SECONDS");
        // `advance` takes a length of game time, up to 3600 seconds; `step` sets the time of one
        // frame, at most 1.
        double max = c.op == ScriptCommand::Op::Advance ? kMaxSeconds : kMaxStep;
        if (why = cli::readNumber(w[1], kMinStep, max, "seconds", c.seconds); !why.empty()) return bad(why);
    } else if (cmd == "clock") {
        c.op = ScriptCommand::Op::Clock;
        if (w.size() != 3) return takes("YYYY-MM-DD HH:MM:SS");
        // The split took the blank between date and time away, so one is put back for
        // readDateTime.
        if (why = readDateTime(w[1] + " " + w[2], c.clock); !why.empty()) return bad(why);
    } else if (cmd == "level") {
        c.op = ScriptCommand::Op::Level;
        if (w.size() != 3) return takes("CHAPTER LEVEL");
        if (why = cli::readWholeNumber(w[1], 1, cli::kMaxLevelNumber, c.chapter); !why.empty())
            return bad(why);
        if (why = cli::readWholeNumber(w[2], 1, cli::kMaxLevelNumber, c.lv); !why.empty()) return bad(why);
    } else if (cmd == "touch") {
        constexpr const char* kForm = "down ID P, move ID P or up ID [P]";
        if (w.size() < 3) return takes(kForm);
        if (w[1] == "down")
            c.op = ScriptCommand::Op::TouchDown;
        else if (w[1] == "move")
            c.op = ScriptCommand::Op::TouchMove;
        else if (w[1] == "up")
            c.op = ScriptCommand::Op::TouchUp;
        else
            return bad(quote(w[1]) + " is not down, move or up");
        if (why = cli::readWholeNumber(w[2], 0, kMaxFinger, c.count); !why.empty()) return bad(why);
        // `touch up 2` has three words and leaves c.point empty, which Session::run passes on as
        // no position. `down` and `move` with three words go to pointAt and fail there.
        bool pointOptional = c.op == ScriptCommand::Op::TouchUp && w.size() == 3;
        if (!pointOptional && !pointAt(3, kForm)) return std::nullopt;
    } else if (cmd == "mouse") {
        constexpr const char* kForm = "down P, move P or up P";
        if (w.size() < 2) return takes(kForm);
        if (w[1] == "down")
            c.op = ScriptCommand::Op::MouseDown;
        else if (w[1] == "move")
            c.op = ScriptCommand::Op::MouseMove;
        else if (w[1] == "up")
            c.op = ScriptCommand::Op::MouseUp;
        else
            return bad(quote(w[1]) + " is not down, move or up");
        if (!pointAt(2, kForm)) return std::nullopt;
    } else if (cmd == "key") {
        if (w.size() != 3) return takes("down NAME or up NAME");
        if (w[1] == "down")
            c.op = ScriptCommand::Op::KeyDown;
        else if (w[1] == "up")
            c.op = ScriptCommand::Op::KeyUp;
        else
            return bad(quote(w[1]) + " is not down or up");
        auto k = keyFromName(w[2]);
        if (!k) return bad(quote(w[2]) + " is not a key name");
        c.key = *k;
    } else if (cmd == "solve") {
        c.op = ScriptCommand::Op::Solve;
        if (w.size() != 1) return takes("no values");
    } else if (cmd == "wait") {
        c.op = ScriptCommand::Op::WaitDownload;
        // The op starts as WaitDownload and is replaced for `message`; other words are refused.
        if (w.size() != 2) return takes("download or message");
        if (w[1] == "message")
            c.op = ScriptCommand::Op::WaitMessage;
        else if (w[1] != "download")
            return bad(quote(w[1]) + " is not download or message");
    } else if (cmd == "press") {
        c.op = ScriptCommand::Op::Press;
        if (w.size() != 2) return takes("PATH");
        c.path = w[1];
    } else if (cmd == "ad" || cmd == "store") {
        bool ad = cmd == "ad";
        c.op = ad ? ScriptCommand::Op::Ad : ScriptCommand::Op::Store;
        // The order is a contract with Session::run, which uses the index in its outcome tables:
        // `ad skip` gives 1, AdOutcome::Skipped. `ad wait` gives 3 and is handled before the table
        // is used.
        const char* const names[4] = {ad ? "complete" : "buy", ad ? "skip" : "cancel", "fail",
                                      ad ? "wait" : ""};
        if (w.size() != 2) return takes(ad ? "complete, skip, fail or wait" : "buy, cancel or fail");
        // Keeps the search off the fourth slot for `store`, whose outcome table has three entries.
        const int count = ad ? 4 : 3;
        int i = 0;
        while (i < count && w[1] != names[i]) ++i;
        if (i == count)
            return bad(quote(w[1]) +
                       (ad ? " is not complete, skip, fail or wait" : " is not buy, cancel or fail"));
        c.answer = i;
    } else if (cmd == "app") {
        c.op = ScriptCommand::Op::App;
        if (w.size() != 2) return takes("background or foreground");
        if (w[1] != "background" && w[1] != "foreground")
            return bad(quote(w[1]) + " is not background or foreground");
        c.answer = w[1] == "background" ? 1 : 0;
    } else if (cmd == "comeback-reward") {
        c.op = ScriptCommand::Op::Gift;
        if (w.size() != 1) return takes("no value");
    } else if (cmd == "expect") {
        c.op = ScriptCommand::Op::Expect;
        constexpr const char* kForm = "pref KEY VALUE, text PATH TEXT, shown PATH or hidden PATH";
        if (w.size() < 3) return takes(kForm);
        c.what = w[1];
        c.path = w[2];
        const bool valued = c.what == "pref" || c.what == "text";
        if (!valued && c.what != "shown" && c.what != "hidden")
            return bad(quote(w[1]) + " is not pref, text, shown or hidden");
        // Refuses both mismatches: `pref` or `text` with no value, and `shown` or `hidden` with
        // words after the path.
        if (valued == (w.size() == 3)) return takes(kForm);
        // Word 3 goes in bare and later ones get a blank before them, so a run of blanks in the
        // script becomes one.
        for (std::size_t i = 3; i < w.size(); ++i) c.wanted += (i > 3 ? " " : "") + w[i];
    } else {
        problem = "unknown command " + quote(cmd);
        return std::nullopt;
    }
    return c;
}

// On a bad line `out` still holds the commands read before it, so use it only after true. An empty
// file gives true and no commands.
bool readScript(const std::string& file, Script& out, std::string& error) {
    std::ifstream in(file);
    if (!in) {
        error = "--script: " + quote(file) + " cannot be read";
        return false;
    }
    out.file = file;
    out.commands.clear();
    std::string line, problem;
    int no = 0;
    while (std::getline(in, line)) {
        // Blank and comment lines count too, so the number matches the one an editor shows.
        ++no;
        // Drops the carriage return of a CRLF file. The word split would skip it, but trimmed
        // would leave it in the command's text.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (auto c = parseScriptLine(line, no, problem))
            out.commands.push_back(std::move(*c));
        else if (!problem.empty()) {
            error = file + " line " + std::to_string(no) + ": " + problem;
            return false;
        }
    }
    return true;
}

}  // namespace velmora::sim
