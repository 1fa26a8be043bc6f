// The whole content build: every chapter description of content-src -> every generated file,
// in memory; then written to a content folder or compared with it.
//
// A written folder keeps a record of the build (`.generated/velmora-content.json`): per level
// the key of its inputs (this tool's own bytes, the chapter's shared members, the level's entry
// and its illustration file) and the files it gave. A later build with a record reuses the
// files of every level whose key is unchanged, so only levels with changed sources are drawn
// again; the output is the same either way.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "level_writer.h"
#include "rewards.h"

namespace velmora::content {

// What a content folder was last built from.
struct LevelRecord {
    std::string key;
    std::vector<std::string> files;
    std::string picture;
    int resultW = 0, resultH = 0;
    std::vector<std::string> warnings;
};

struct BuildRecord {
    std::map<std::string, LevelRecord> levels;  // by catalogue path
    std::string soundsKey;
    std::vector<std::string> soundFiles;
    std::string rewardsKey;  // the reward pictures' sources and the tool
    std::vector<std::string> rewardFiles;
    std::vector<std::string> files;  // every file the build gave
};

// The record of `outDir`; empty when it has none (or an unreadable one).
BuildRecord readRecord(const std::string& outDir);
inline constexpr const char* kRecordFile = ".generated/velmora-content.json";
// One relative path a line, for the build's mirror of hand-written content.
inline constexpr const char* kFileList = ".generated/velmora-content.files";

struct PipelineOptions {
    std::string srcDir;  // content-src
    int jobs = 0;        // worker threads; 0 picks the machine's count
    bool sounds = true;
    const BuildRecord* previous = nullptr;  // reuse levels whose inputs are unchanged
    std::string reuseDir;                   // where the previous build's files are
    // Keep each drawn level's images in the result (previews and contact sheets read them).
    // Without them a level keeps its names, configuration, sizes and warnings: a full build of
    // every level then holds only the encoded files, not hundreds of float images at once.
    bool keepImages = true;
};

struct PipelineResult {
    std::vector<ChapterConfig> chapters;  // by chapter number
    std::vector<BuiltLevel> levels;       // the levels drawn by this run (not the reused ones)
    std::vector<int> levelChapter;        // index into `chapters` of each of `levels`
    std::vector<BuiltReward> rewards;     // the reward pictures, when drawn by this run
    Outputs files;                        // new bytes, by relative path
    std::set<std::string> kept;           // files of reused levels, left as they are
    BuildRecord record;
    std::vector<std::string> warnings;
    int reused = 0;
};

// Every "chapterN.json" of srcDir, by chapter number.
std::vector<ChapterConfig> loadChapters(const std::string& srcDir);

PipelineResult runPipeline(const PipelineOptions& options);

// Writes every new file (creating folders), removes the files of the previous record that this
// build no longer gives and writes the record; returns the number of files written.
int writeOutputs(const std::string& outDir, const PipelineResult& result, const BuildRecord& previous);
// Lists differences between the produced files and outDir: missing, different, stale (given by
// the folder's last build but not by this one).
std::vector<std::string> compareOutputs(const std::string& outDir, const PipelineResult& result);

}  // namespace velmora::content
