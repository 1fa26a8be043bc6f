/*
 * Runs the content build in memory and then writes it to a folder or compares it with one. Chapter
 * descriptions become one job per level, and a job whose key and files match the previous record
 * is taken over instead of drawn. The remaining jobs are drawn by worker threads, after which a
 * single thread merges everything in job order, so thread timing does not affect the result.
 * Rewards and sounds follow the same reuse scheme with keys of their own. The record assembled on
 * the way is what writeOutputs saves and readRecord hands to a later run.
 */
#include "pipeline.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "noise.h"
#include "sounds.h"

namespace velmora::content {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// A file that can't be opened reads as an empty string, not as an error, so callers that must tell
// the two apart check for existence first.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + p.string());
}

std::string hex(std::uint64_t v) {
    char b[17];
    std::snprintf(b, sizeof b, "%016llx", static_cast<unsigned long long>(v));
    return b;
}

// The running tool's own bytes: a changed tool may draw differently, so it rebuilds everything.
const std::string& toolKey() {
    // Computed on the first call and kept, since the executable is read whole and the key is
    // wanted for every level.
    static const std::string key = [] {
        std::string self = readFile("/proc/self/exe");
        return hex(hashString(self, self.size()));
    }();
    return key;
}

std::string levelKey(const ChapterConfig& chapter, const LevelConfig& level, const std::string& srcDir) {
    const std::string illustration = readFile(srcDir + "/illustrations/" + level.illustration + ".json");
    std::uint64_t h = hashString(toolKey());
    // Each part's length goes into the seed before its bytes, so text moving from the end of one
    // part to the start of the next still changes the key: "ab" then "c" differs from "a" then
    // "bc".
    for (const std::string* part : {&chapter.source, &level.source, &illustration})
        h = hashString(*part, mix64(h + part->size()));
    return hex(h);
}

// Every catalogue path, picture, illustration and atlas is used once in the whole catalogue.
// Atlas names drop the path's folder, so "chapter1/lv3" and "chapter2/lv3" of one chapter would
// share one (and one level's art would overwrite the other's).
void checkUnique(const std::vector<ChapterConfig>& chapters) {
    std::map<std::string, std::string> paths, pictures, illustrations, atlases;
    for (auto& c : chapters)
        for (auto& l : c.levels) {
            auto once = [&](std::map<std::string, std::string>& seen, const std::string& v,
                            const char* what) {
                // emplace leaves an existing entry alone, so on a clash `it` points at the level
                // that claimed the value first and the message can name both.
                auto [it, fresh] = seen.emplace(v, l.path);
                if (!fresh)
                    throw std::runtime_error(l.path + ": " + what + " " + v + " is also used by " +
                                             it->second);
            };
            once(paths, l.path, "path");
            once(pictures, l.picture, "picture");
            once(illustrations, l.illustration, "illustration");
            once(atlases, atlasName(c, l.path), "atlas");
        }
}

}  // namespace

std::vector<ChapterConfig> loadChapters(const std::string& srcDir) {
    std::vector<ChapterConfig> out;
    // regex_match needs the whole file name to fit: chapter12.json is taken, chapter12.json.bak is
    // not.
    const std::regex name("chapter([0-9]+)\\.json");
    for (auto& e : fs::directory_iterator(srcDir))
        if (std::regex_match(e.path().filename().string(), name))
            out.push_back(loadChapter(e.path().string()));
    if (out.empty()) throw std::runtime_error("no chapterN.json in " + srcDir);
    // Directory order is unspecified, so sorting makes the build repeatable. It also puts equal
    // chapter numbers next to each other, which the duplicate test below relies on.
    std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.chapter < b.chapter; });
    for (std::size_t i = 1; i < out.size(); ++i) {
        if (out[i].chapter == out[i - 1].chapter)
            throw std::runtime_error("two descriptions of chapter " + std::to_string(out[i].chapter));
        if (out[i].resultPixelsPerUnit != out[0].resultPixelsPerUnit)
            throw std::runtime_error(
                "chapter " + std::to_string(out[i].chapter) +
                ": every chapter's finished pictures share one atlas and its resolution");
    }
    checkUnique(out);
    return out;
}

BuildRecord readRecord(const std::string& outDir) {
    BuildRecord r;
    fs::path p = fs::path(outDir) / kRecordFile;
    if (!fs::exists(p)) return r;
    // With exceptions off, broken JSON comes back as a discarded value, which is not an object and
    // so leads to the empty record.
    json j = json::parse(readFile(p), nullptr, false);
    if (!j.is_object()) return r;
    try {
        for (auto& [path, lj] : j.at("levels").items()) {
            LevelRecord l;
            l.key = lj.at("key");
            l.files = lj.at("files").get<std::vector<std::string>>();
            l.picture = lj.at("picture");
            l.resultW = lj.at("result").at(0);
            l.resultH = lj.at("result").at(1);
            l.warnings = lj.value("warnings", std::vector<std::string>());
            r.levels[path] = std::move(l);
        }
        // Members read with value() may be missing and fall back to empty, which only makes their
        // part be rebuilt; members read with at() throw when missing and discard the whole record.
        r.soundsKey = j.value("soundsKey", std::string());
        r.soundFiles = j.value("soundFiles", std::vector<std::string>());
        r.rewardsKey = j.value("rewardsKey", std::string());
        r.rewardFiles = j.value("rewardFiles", std::vector<std::string>());
        r.files = j.at("files").get<std::vector<std::string>>();
    } catch (const json::exception&) {
        // A fresh record is returned because r may already hold some of the levels.
        return BuildRecord{};  // an old or damaged record: build everything
    }
    return r;
}

namespace {

// Frees a drawn level's pixels once its files are encoded; the result picture's size stays (the
// result atlas is laid out from it).
void releaseImages(BuiltLevel& lv) {
    lv.illustration = Illustration{};
    lv.pieces = {};
    lv.sprites = {};
    lv.steps = {};
    lv.result.px = {};
}

}  // namespace

PipelineResult runPipeline(const PipelineOptions& options) {
    PipelineResult r;
    r.chapters = loadChapters(options.srcDir);
    struct Job {
        int chapter;
        // Points into r.chapters, so that vector must not change while the jobs are in use.
        const LevelConfig* level;
        std::string key;
        bool reuse = false;
    };
    std::vector<Job> jobs;
    for (std::size_t c = 0; c < r.chapters.size(); ++c)
        for (const LevelConfig& l : r.chapters[c].levels) {
            Job j{static_cast<int>(c), &l, levelKey(r.chapters[c], l, options.srcDir)};
            if (options.previous) {
                auto it = options.previous->levels.find(l.path);
                // A matching key is not enough: every file the entry lists must still be in
                // reuseDir, so deleting one output file makes its level be drawn again.
                j.reuse =
                    it != options.previous->levels.end() && it->second.key == j.key &&
                    it->second.picture == l.picture &&
                    std::all_of(it->second.files.begin(), it->second.files.end(), [&](const std::string& f) {
                        return fs::exists(fs::path(options.reuseDir) / f);
                    });
            }
            jobs.push_back(std::move(j));
        }

    std::vector<std::size_t> todo;
    for (std::size_t i = 0; i < jobs.size(); ++i)
        if (!jobs[i].reuse) todo.push_back(i);
    // All three vectors get their full size before the threads start, and a worker touches only
    // the slot k it has claimed, so no lock is needed.
    std::vector<BuiltLevel> built(todo.size());
    std::vector<Outputs> perLevel(todo.size());
    std::vector<std::exception_ptr> errors(todo.size());
    std::atomic<std::size_t> next{0};
    int threads =
        options.jobs > 0 ? options.jobs : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    // There is no use in more threads than levels: 8 cores with 3 levels to draw start 3 threads.
    threads = std::max(1, std::min<int>(threads, static_cast<int>(todo.size())));
    auto work = [&] {
        // The atomic counter hands out each index once. With 3 levels and 2 workers, the indices
        // 0, 1 and 2 are drawn, and the values 3 and 4 end the two loops.
        for (std::size_t k = next++; k < todo.size(); k = next++) {
            const Job& j = jobs[todo[k]];
            try {
                const ChapterConfig& ch = r.chapters[static_cast<std::size_t>(j.chapter)];
                built[k] = buildLevel(ch, *j.level, options.srcDir);
                emitLevel(ch, built[k], perLevel[k]);
                if (!options.keepImages) releaseImages(built[k]);
            } catch (...) {
                // An exception leaving a thread function would end the process, so it is stored
                // here and the worker goes on to the next level. After the join the one with the
                // lowest index is rethrown, whichever happened first.
                errors[k] = std::current_exception();
            }
        }
    };
    if (!todo.empty()) {
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t) pool.emplace_back(work);
        for (auto& t : pool) t.join();
    }
    for (auto& e : errors)
        if (e) std::rethrow_exception(e);

    std::vector<ResultEntry> results;
    for (std::size_t i = 0, k = 0; i < jobs.size(); ++i) {
        const Job& j = jobs[i];
        LevelRecord rec;
        if (j.reuse) {
            rec = options.previous->levels.at(j.level->path);
            r.kept.insert(rec.files.begin(), rec.files.end());
            ++r.reused;
        } else {
            BuiltLevel& lv = built[k];
            rec.key = j.key;
            rec.picture = j.level->picture;
            rec.resultW = lv.result.w;
            rec.resultH = lv.result.h;
            rec.warnings = lv.warnings;
            // The names must be collected before the merge below, which moves the entries out of
            // perLevel[k].
            for (auto& [rel, bytes] : perLevel[k]) rec.files.push_back(rel);
            r.files.merge(perLevel[k]);
            r.levels.push_back(std::move(lv));
            r.levelChapter.push_back(j.chapter);
            ++k;
        }
        r.warnings.insert(r.warnings.end(), rec.warnings.begin(), rec.warnings.end());
        // Reused levels are entered as well, with the size from their record, so the result atlas
        // gets the full list in the same order whether or not a level was drawn.
        results.push_back({rec.picture, rec.resultW, rec.resultH});
        r.record.levels[j.level->path] = std::move(rec);
    }
    // Made on every run, as it depends on all levels together. chapters[0] exists and speaks for
    // the rest, because loadChapters rejects an empty list and differing resolutions.
    emitResultAtlas(r.chapters[0].resultPixelsPerUnit, results, r.files);
    for (const ChapterConfig& c : r.chapters)
        if (c.chapter == 1) emitTutorialArt(c, r.files);

    // The reward pictures: drawn again only when their sources or the tool changed.
    const RewardSet rewards = loadRewards(options.srcDir);
    checkRewardIllustrations(rewards, r.chapters);
    if (!rewards.pictures.empty()) {
        r.record.rewardsKey = toolKey() + rewardSourcesKey(rewards, options.srcDir);
        const BuildRecord* p = options.previous;
        // The test for an empty list is needed because all_of is true for one; without it a record
        // with a matching key but no files would count as reusable.
        if (p && p->rewardsKey == r.record.rewardsKey && !p->rewardFiles.empty() &&
            std::all_of(p->rewardFiles.begin(), p->rewardFiles.end(),
                        [&](const std::string& f) { return fs::exists(fs::path(options.reuseDir) / f); })) {
            r.record.rewardFiles = p->rewardFiles;
            r.kept.insert(p->rewardFiles.begin(), p->rewardFiles.end());
        } else {
            r.rewards = buildRewards(rewards, options.srcDir, options.jobs);
            Outputs made;
            emitRewards(rewards, r.rewards, made);
            for (auto& [rel, bytes] : made) r.record.rewardFiles.push_back(rel);
            r.files.merge(made);
        }
    }

    if (options.sounds) {
        // The synthesis takes no input, so the tool's own bytes are the whole key.
        r.record.soundsKey = toolKey();
        const BuildRecord* p = options.previous;
        if (p && p->soundsKey == r.record.soundsKey && !p->soundFiles.empty() &&
            std::all_of(p->soundFiles.begin(), p->soundFiles.end(),
                        [&](const std::string& f) { return fs::exists(fs::path(options.reuseDir) / f); })) {
            r.record.soundFiles = p->soundFiles;
            r.kept.insert(p->soundFiles.begin(), p->soundFiles.end());
        } else {
            for (auto& [name, samples] : synthesizeSounds()) {
                std::string rel = "Sounds/" + name + ".wav";
                r.files[rel] = encodeWav(samples);
                r.record.soundFiles.push_back(rel);
            }
        }
    }
    // The set joins kept and new paths, dropping duplicates and sorting them, so the recorded list
    // does not depend on which files were reused.
    std::set<std::string> all(r.kept);
    for (auto& [rel, bytes] : r.files) all.insert(rel);
    r.record.files.assign(all.begin(), all.end());
    return r;
}

int writeOutputs(const std::string& outDir, const PipelineResult& result, const BuildRecord& previous) {
    int written = 0;
    for (auto& [rel, bytes] : result.files) {
        fs::path p = fs::path(outDir) / rel;
        // Files with unchanged bytes are left untouched and not counted; the record and the file
        // list written below are not counted either.
        if (fs::exists(p) && readFile(p) == bytes) continue;
        writeFile(p, bytes);
        ++written;
    }
    const std::set<std::string> now(result.record.files.begin(), result.record.files.end());
    // Only paths named by the previous record are deleted, so files the build never gave stay.
    // Removing one that is already gone is not an error.
    for (const std::string& rel : previous.files)
        if (!now.count(rel)) fs::remove(fs::path(outDir) / rel);

    json levels = json::object();
    for (auto& [path, l] : result.record.levels)
        levels[path] = {{"key", l.key},
                        {"files", l.files},
                        {"picture", l.picture},
                        {"result", {l.resultW, l.resultH}},
                        {"warnings", l.warnings}};
    json record = {{"levels", levels},
                   {"soundsKey", result.record.soundsKey},
                   {"soundFiles", result.record.soundFiles},
                   {"rewardsKey", result.record.rewardsKey},
                   {"rewardFiles", result.record.rewardFiles},
                   {"files", result.record.files}};
    // Written after the outputs and the removals, so a run that throws earlier leaves the old
    // record in place.
    writeFile(fs::path(outDir) / kRecordFile, record.dump(1) + "\n");
    std::string list;
    for (auto& rel : result.record.files) list += rel + "\n";
    writeFile(fs::path(outDir) / kFileList, list);
    return written;
}

std::vector<std::string> compareOutputs(const std::string& outDir, const PipelineResult& result) {
    std::vector<std::string> diffs;
    for (auto& [rel, bytes] : result.files) {
        fs::path p = fs::path(outDir) / rel;
        if (!fs::exists(p))
            diffs.push_back("missing: " + rel);
        else if (readFile(p) != bytes)
            diffs.push_back("differs: " + rel);
    }
    // Reused files have no bytes in this result, so only their presence can be checked.
    for (auto& rel : result.kept)
        if (!fs::exists(fs::path(outDir) / rel)) diffs.push_back("missing: " + rel);
    const std::set<std::string> now(result.record.files.begin(), result.record.files.end());
    // Staleness is judged by the record found in outDir itself, not by the one the run reused
    // from, so without a readable record there nothing is reported as stale.
    for (auto& rel : readRecord(outDir).files)
        if (!now.count(rel) && fs::exists(fs::path(outDir) / rel)) diffs.push_back("stale: " + rel);
    return diffs;
}

}  // namespace velmora::content
