#include "pipeline.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "sounds.h"

namespace velmora::content {

namespace fs = std::filesystem;

PipelineResult runPipeline(const PipelineOptions& options) {
    PipelineResult r;
    r.chapter = loadChapter(options.srcDir + "/chapter1.json");
    const std::size_t n = r.chapter.levels.size();
    r.levels.resize(n);
    std::vector<std::exception_ptr> errors(n);
    std::vector<Outputs> perLevel(n);
    std::atomic<std::size_t> next{0};
    int jobs =
        options.jobs > 0 ? options.jobs : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    jobs = std::min<int>(jobs, static_cast<int>(n));
    auto work = [&] {
        for (std::size_t i = next++; i < n; i = next++) {
            try {
                r.levels[i] = buildLevel(r.chapter, r.chapter.levels[i], options.srcDir);
                emitLevel(r.chapter, r.levels[i], perLevel[i]);
            } catch (...) {
                errors[i] = std::current_exception();
            }
        }
    };
    std::vector<std::thread> pool;
    for (int t = 0; t < jobs; ++t) pool.emplace_back(work);
    for (auto& t : pool) t.join();
    for (auto& e : errors)
        if (e) std::rethrow_exception(e);
    for (std::size_t i = 0; i < n; ++i) {
        r.files.merge(perLevel[i]);
        r.warnings.insert(r.warnings.end(), r.levels[i].warnings.begin(), r.levels[i].warnings.end());
    }
    emitShared(r.chapter, r.levels, r.files);
    if (options.sounds)
        for (auto& [name, samples] : synthesizeSounds())
            r.files["Sounds/" + name + ".wav"] = encodeWav(samples);
    return r;
}

namespace {

// Folders (relative to content/) whose files all come from this tool.
bool owned(const std::string& rel, const ChapterConfig& chapter) {
    auto starts = [&](const std::string& p) { return rel.rfind(p, 0) == 0; };
    return starts("art/" + chapter.atlasPrefix) || starts("art/results/") || starts("art/tutorial/") ||
           (starts("atlases/" + chapter.atlasPrefix) && rel.size() > 5 &&
            rel.substr(rel.size() - 5) == ".json");
}

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

std::vector<std::string> staleFiles(const std::string& outDir, const ChapterConfig& chapter,
                                    const Outputs& files) {
    std::vector<std::string> stale;
    for (const char* top : {"art", "atlases"}) {
        fs::path root = fs::path(outDir) / top;
        if (!fs::exists(root)) continue;
        for (auto& e : fs::recursive_directory_iterator(root)) {
            if (!e.is_regular_file()) continue;
            std::string rel = fs::relative(e.path(), outDir).generic_string();
            if (owned(rel, chapter) && !files.count(rel)) stale.push_back(rel);
        }
    }
    std::sort(stale.begin(), stale.end());
    return stale;
}

int writeOutputs(const std::string& outDir, const ChapterConfig& chapter, const Outputs& files) {
    int written = 0;
    for (auto& [rel, bytes] : files) {
        fs::path p = fs::path(outDir) / rel;
        fs::create_directories(p.parent_path());
        if (fs::exists(p) && readFile(p) == bytes) continue;
        std::ofstream out(p, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) throw std::runtime_error("cannot write " + p.string());
        ++written;
    }
    for (auto& rel : staleFiles(outDir, chapter, files)) fs::remove(fs::path(outDir) / rel);
    return written;
}

std::vector<std::string> compareOutputs(const std::string& outDir, const ChapterConfig& chapter,
                                        const Outputs& files) {
    std::vector<std::string> diffs;
    for (auto& [rel, bytes] : files) {
        fs::path p = fs::path(outDir) / rel;
        if (!fs::exists(p))
            diffs.push_back("missing: " + rel);
        else if (readFile(p) != bytes)
            diffs.push_back("differs: " + rel);
    }
    for (auto& rel : staleFiles(outDir, chapter, files)) diffs.push_back("stale: " + rel);
    return diffs;
}

}  // namespace velmora::content
