// Runs the velmora-sim binary of this build with arguments and collects what it printed.
#pragma once

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace velmora::test {

struct SimRun {
    int status = -1;     // exit status; -1 when it did not exit normally
    std::string output;  // standard output and standard error together (standard output alone
                         // with SimOptions::separateErrors)
    std::string errors;  // standard error, with SimOptions::separateErrors
};

struct SimOptions {
    std::string shellPrefix;      // shell commands run first in the same shell ("ulimit -f 64;")
    bool separateErrors = false;  // keep standard error apart from standard output
};

inline SimRun runSim(const std::string& args, const SimOptions& o = {}) {
    std::string errorFile;
    if (o.separateErrors) {
        char name[] = "/tmp/velmora-sim-errors-XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0) close(fd);
        errorFile = name;
    }
    const std::string cmd = o.shellPrefix + " " + std::string(VELMORA_SIM_PATH) + " " + args +
                            (errorFile.empty() ? " 2>&1" : " 2>" + errorFile);
    SimRun r;
    FILE* p = popen(cmd.c_str(), "r");
    char buf[4096];
    while (p && fgets(buf, sizeof buf, p)) r.output += buf;
    int st = p ? pclose(p) : -1;
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    if (!errorFile.empty()) {
        std::ifstream in(errorFile);
        r.errors.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        unlink(errorFile.c_str());
    }
    return r;
}

}  // namespace velmora::test
