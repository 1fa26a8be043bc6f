// The command lines of velmora and velmora-sim on arbitrary words. The first byte picks the app;
// the rest, split at NUL bytes, is its argv. A command line is taken or refused with status 2
// (0 after --help); a taken one holds only values in their ranges.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "desktop/desktop_options.h"
#include "fuzz_support.h"
#include "sim/screenshots.h"
#include "sim/sim_options.h"

using namespace velmora;

namespace {

std::vector<std::string> words(std::string_view bytes) {
    std::vector<std::string> out;
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\0');
        out.emplace_back(bytes.substr(0, end));
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietLog();
    // Paths on the command line are looked at, never written: relative ones land here, beside a
    // script and a folder to name.
    const auto& dir = fuzz::scratchDir();
    std::filesystem::create_directories(dir / "data");
    fuzz::writeFile(dir / "s.txt", "frames 2\n");
    if (chdir(dir.c_str()) != 0) fuzz::broken("cannot enter the scratch folder");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool sim = data[0] & 1;
    std::vector<std::string> args = words(fuzz::bytesOf(data + 1, size - 1));
    args.insert(args.begin(), sim ? "velmora-sim" : "velmora");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(args.size());

    if (sim) {
        sim::Options opt;
        sim::Script script;
        sim::Screenshots shots;
        auto status = sim::readCommandLine(argc, argv.data(), opt, script, shots);
        fuzz::check(!status || *status == 0 || *status == 2, "an exit status other than 0 or 2");
        if (!status) {
            fuzz::check(opt.defaultFrames >= 1 && opt.defaultFrames <= sim::kMaxFrames,
                        "--frames out of range");
            fuzz::check(opt.frameStep >= sim::kMinStep && opt.frameStep <= sim::kMaxStep,
                        "--step out of range");
            for (const auto& l : {opt.level, opt.solve})
                fuzz::check(!l || (l->first >= 1 && l->first <= cli::kMaxLevelNumber && l->second >= 1 &&
                                   l->second <= cli::kMaxLevelNumber),
                            "a level number out of range");
        }
    } else {
        desktop::Options opt;
        auto status = desktop::readCommandLine(argc, argv.data(), opt);
        fuzz::check(!status || *status == 0 || *status == 2, "an exit status other than 0 or 2");
        if (!status) {
            // No --level: the title screen.
            fuzz::check(opt.level.empty() ||
                            (opt.level.size() == 2 && opt.level[0] >= 1 && opt.level[1] >= 1 &&
                             opt.level[0] <= cli::kMaxLevelNumber && opt.level[1] <= cli::kMaxLevelNumber),
                        "--level out of range");
            fuzz::check(opt.quitAfter >= 0, "a negative --quit-after");
        }
    }
    return 0;
}
