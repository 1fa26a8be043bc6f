// velmora-content: builds the levels, art and sounds under content/ from content-src/.
//
//   velmora-content                      regenerate content/
//   velmora-content --check              exit 1 when content/ differs from what the sources give
//   velmora-content --preview DIR        also write player's-eye previews of every level to DIR
#include <cstdio>
#include <filesystem>
#include <iostream>

#include <CLI/CLI.hpp>

#include "pipeline.h"
#include "preview.h"

#ifndef VELMORA_CONTENT_SRC_DEFAULT
#define VELMORA_CONTENT_SRC_DEFAULT "content-src"
#endif
#ifndef VELMORA_CONTENT_OUT_DEFAULT
#define VELMORA_CONTENT_OUT_DEFAULT "content"
#endif

using namespace velmora::content;

int main(int argc, char** argv) {
    CLI::App app{"Velmora content pipeline"};
    std::string src = VELMORA_CONTENT_SRC_DEFAULT, out = VELMORA_CONTENT_OUT_DEFAULT, preview;
    bool check = false, quiet = false;
    int jobs = 0;
    app.add_option("--src", src, "content sources (chapter1.json, illustrations/)");
    app.add_option("--out", out, "content folder to write or check");
    app.add_flag("--check", check, "compare instead of writing; exit 1 on any difference");
    app.add_option("--preview", preview, "write level previews (PNG) into this folder");
    app.add_option("-j,--jobs", jobs, "worker threads (0: one per core)");
    app.add_flag("-q,--quiet", quiet, "no warnings");
    CLI11_PARSE(app, argc, argv);

    try {
        PipelineOptions opt;
        opt.srcDir = src;
        opt.jobs = jobs;
        PipelineResult r = runPipeline(opt);
        if (!quiet)
            for (auto& w : r.warnings) std::cerr << "warning: " << w << "\n";
        if (!preview.empty()) {
            std::filesystem::create_directories(preview);
            std::vector<const BuiltLevel*> all;
            for (const BuiltLevel& lv : r.levels) {
                writePng(preview + "/" + lv.atlas + "_heap.png", previewLevel(r.chapter, lv, false));
                writePng(preview + "/" + lv.atlas + "_solved.png", previewLevel(r.chapter, lv, true));
                all.push_back(&lv);
            }
            writePng(preview + "/results.png", previewResults(all));
        }
        if (check) {
            auto diffs = compareOutputs(out, r.chapter, r.files);
            for (auto& d : diffs) std::cerr << d << "\n";
            if (!diffs.empty()) {
                std::cerr << diffs.size() << " generated file(s) out of date; run velmora-content\n";
                return 1;
            }
            std::cout << r.files.size() << " generated files up to date\n";
            return 0;
        }
        int written = writeOutputs(out, r.chapter, r.files);
        std::size_t bytes = 0;
        for (auto& [rel, b] : r.files) bytes += b.size();
        std::cout << r.files.size() << " files (" << bytes / 1024 << " KiB), " << written << " written\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "velmora-content: " << e.what() << "\n";
        return 2;
    }
}
