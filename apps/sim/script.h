// The sim's script (docs/sim-script.md), read whole before the run starts: a line that cannot be
// understood (an unknown command, a missing or senseless value) stops the sim before its first
// frame, with the line number. What only the running game can tell (an object name, a level
// beyond the content) is found out when the command runs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input.h"
#include "platform/math.h"
#include "platform/time.h"

namespace velmora::sim {

// Ranges of the sim's values, on the command line and in scripts alike. They keep a run finite:
// the sim runs about a hundred thousand frames a second.
inline constexpr int kMaxFrames = 1000000;
inline constexpr double kMinStep = 0.001, kMaxStep = 1;  // seconds per frame
inline constexpr double kMaxSeconds = 3600;              // advance, screenshot times
inline constexpr double kMaxCoordinate = 100000;         // pixels or world units, either sign
inline constexpr int kMaxFinger = 96;                    // finger 97 is the one `press` uses

// A point of a script line; a named object is looked up when the command runs.
struct ScriptPoint {
    enum class Kind { Screen, World, Object };
    enum class Anchor { Position, Origin, Marker };  // @NAME, @NAME.origin, @NAME.marker
    Kind kind = Kind::Screen;
    Vec2 xy{};
    std::string name;
    Anchor anchor = Anchor::Position;
};

struct ScriptCommand {
    enum class Op {
        Frames,
        Advance,
        Step,
        Clock,
        Level,
        TouchDown,
        TouchMove,
        TouchUp,
        MouseDown,
        MouseMove,
        MouseUp,
        KeyDown,
        KeyUp,
        Solve,
        WaitDownload,
        WaitMessage,  // until a push message has arrived
        Press,
        Ad,     // answers the oldest waiting rewarded ad
        Store,  // settles the oldest waiting purchase
        App,    // the app goes to the background (answer 1) or comes back (answer 0)
        Gift,   // the remote configuration switches the comeback reward on
        Expect  // a check of the game's state; the run fails when it does not hold
    };
    Op op = Op::Frames;
    int line = 0;
    std::string text;  // the line as written, for messages
    int count = 0;     // frames; the finger of a touch
    double seconds = 0;
    LocalDateTime clock;
    int chapter = 0, lv = 0;
    std::optional<ScriptPoint> point;  // touch up without one: where the finger is
    Key key = Key::Space;
    std::string path;  // press
    int answer = 0;    // ad: 0 complete, 1 skip, 2 fail, 3 wait; store: 0 buy, 1 cancel, 2 fail;
                       // app: 1 background, 0 foreground
    // expect: what is checked ("pref", "text", "shown", "hidden"), of what (a key or an object
    // path in `path`) and the value wanted (the rest of the line, words joined by one space).
    std::string what;
    std::string wanted;
};

struct Script {
    std::string file;
    std::vector<ScriptCommand> commands;
};

// One line: nullopt for a blank or comment line, and also (with `problem` set) for a line that
// cannot be understood.
std::optional<ScriptCommand> parseScriptLine(std::string_view line, int lineNo, std::string& problem);
// Every command of a file; false with `error` ("FILE line N: why") at the first bad line.
bool readScript(const std::string& file, Script& out, std::string& error);

// A --clock or `clock` value, "YYYY-MM-DD HH:MM:SS", a real date of the years 1970 to 9999.
// Returns the problem as option messages word it; empty when it fits.
std::string readDateTime(std::string_view text, LocalDateTime& out);

}  // namespace velmora::sim
