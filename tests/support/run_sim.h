// Runs the velmora-sim binary of this build with arguments and collects what it printed.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace velmora::test {

struct SimRun {
    int status = -1;     // exit status; -1 when it did not exit normally
    std::string output;  // standard output and standard error together
};

inline SimRun runSim(const std::string& args) {
    const std::string cmd = std::string(VELMORA_SIM_PATH) + " " + args + " 2>&1";
    SimRun r;
    FILE* p = popen(cmd.c_str(), "r");
    char buf[4096];
    while (p && fgets(buf, sizeof buf, p)) r.output += buf;
    int st = p ? pclose(p) : -1;
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

}  // namespace velmora::test
