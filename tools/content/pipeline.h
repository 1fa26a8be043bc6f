// The whole content build: chapter description -> every generated file, in memory; then
// written to content/ or compared with it.
#pragma once

#include <string>
#include <vector>

#include "level_writer.h"

namespace velmora::content {

struct PipelineOptions {
    std::string srcDir;  // content-src
    int jobs = 0;        // worker threads; 0 picks the machine's count
    bool sounds = true;
};

struct PipelineResult {
    ChapterConfig chapter;
    std::vector<BuiltLevel> levels;
    Outputs files;
    std::vector<std::string> warnings;
};

PipelineResult runPipeline(const PipelineOptions& options);

// Files under outDir in folders the pipeline owns that it did not produce.
std::vector<std::string> staleFiles(const std::string& outDir, const ChapterConfig& chapter,
                                    const Outputs& files);
// Writes every file (creating folders) and removes stale ones; returns the number written.
int writeOutputs(const std::string& outDir, const ChapterConfig& chapter, const Outputs& files);
// Lists differences between the produced files and outDir: missing, different, stale.
std::vector<std::string> compareOutputs(const std::string& outDir, const ChapterConfig& chapter,
                                        const Outputs& files);

}  // namespace velmora::content
