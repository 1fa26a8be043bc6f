// The sim's script reader on an arbitrary file: it reads the whole script or names the first bad
// line ("FILE line N: why"); every command it keeps reads the same when its own text is read
// again, so messages that quote a command show what runs.
#include <cstdint>

#include "fuzz_support.h"
#include "sim/script.h"

using namespace velmora;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string file = (fuzz::scratchDir() / "input.txt").string();
    fuzz::writeFile(file, fuzz::bytesOf(data, size));
    sim::Script script;
    std::string error;
    if (!sim::readScript(file, script, error)) {
        fuzz::check(error.rfind(file + " line ", 0) == 0, "an error that names no line: " + error);
        fuzz::check(error.find('\n') == std::string::npos, "an error over more than one line: " + error);
        return 0;
    }
    int lastLine = 0;
    for (const sim::ScriptCommand& c : script.commands) {
        fuzz::check(c.line > lastLine, "commands out of line order");
        lastLine = c.line;
        std::string problem;
        auto again = sim::parseScriptLine(c.text, c.line, problem);
        fuzz::check(again.has_value(), "a command whose own text does not read: " + problem);
        fuzz::check(again->op == c.op && again->count == c.count && again->seconds == c.seconds &&
                        again->chapter == c.chapter && again->lv == c.lv && again->path == c.path &&
                        again->answer == c.answer && again->point.has_value() == c.point.has_value(),
                    "a command that reads otherwise from its own text");
    }
    return 0;
}
