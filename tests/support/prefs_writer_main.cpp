// velmora-prefs-writer DB [LAST]: commits the frames of prefs_frames.h to the store at DB, one
// transaction each, carrying on after the frame the store holds, up to frame LAST (default
// 10,000,000). After each commit it writes the frame number (4 bytes, native order) to standard
// output. The kill test ends it with SIGKILL at any moment.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/log.h"
#include "support/prefs_frames.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: velmora-prefs-writer DB [LAST]\n");
        return 2;
    }
    const std::int32_t last = argc == 3 ? std::atoi(argv[2]) : 10'000'000;
    velmora::PrefStore store(argv[1]);
    if (!store.isPersistent() || !store.recoveredFrom().empty()) {
        std::fprintf(stderr, "velmora-prefs-writer: the store did not open clean: %s\n",
                     store.saveError().c_str());
        return 3;
    }
    namespace frames = velmora::test::prefs_frames;
    for (std::int32_t n = store.getInt(frames::kFrameKey) + 1; n <= last; ++n) {
        frames::apply(frames::frame(n), store);
        store.flushFrame();
        if (store.hasUnsavedChanges()) {
            std::fprintf(stderr, "velmora-prefs-writer: frame %d not saved: %s\n", n,
                         store.saveError().c_str());
            return 4;
        }
        if (write(STDOUT_FILENO, &n, sizeof n) != sizeof n) return 5;
        velmora::log::clear();
    }
    return 0;
}
