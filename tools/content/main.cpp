// velmora-content: builds the levels, art and sounds of a content folder from content-src/.
// The build runs it (CMake target velmora_content) into the build tree's content folder.
//
//   velmora-content                      build into the content folder; only levels whose
//                                        sources changed are drawn again
//   velmora-content --check              exit 1 when the folder differs from a fresh build of
//                                        the sources or a generated template breaks a rule
//   velmora-content --check-templates DIR   only the template rules, on every template of DIR
//                                        (Prefabs/ and Bundles/)
//   velmora-content --contact-sheets DIR one PNG per chapter: every level's start and picture,
//                                        and rewards.png: the reward pictures and their pieces
//   velmora-content --preview DIR        also write player's-eye previews of every level to DIR
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>

#include <CLI/CLI.hpp>

#include "pipeline.h"
#include "preview.h"
#include "template_check.h"

#ifndef VELMORA_CONTENT_SRC_DEFAULT
#define VELMORA_CONTENT_SRC_DEFAULT "content-src"
#endif
#ifndef VELMORA_CONTENT_OUT_DEFAULT
#define VELMORA_CONTENT_OUT_DEFAULT "content"
#endif

using namespace velmora::content;
namespace fs = std::filesystem;

namespace {

int reportTemplates(const std::vector<std::string>& problems) {
    for (auto& p : problems) std::cerr << p << "\n";
    if (!problems.empty()) std::cerr << problems.size() << " template problem(s)\n";
    return problems.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Velmora content pipeline"};
    std::string src = VELMORA_CONTENT_SRC_DEFAULT, out = VELMORA_CONTENT_OUT_DEFAULT, preview, sheets,
                templates;
    bool check = false, quiet = false, fresh = false;
    int jobs = 0;
    std::string sourcesList;  // the build passes a hash of the source list here: a deleted
                              // source changes the command, so the build runs it again
    app.add_option("--sources", sourcesList)->group("");
    app.add_option("--src", src, "content sources (chapterN.json, illustrations/)");
    app.add_option("--out", out, "content folder to write or check");
    app.add_flag("--check", check, "compare instead of writing; exit 1 on any difference or broken template");
    app.add_option("--check-templates", templates,
                   "check the rules of every level template under DIR/Prefabs and DIR/Bundles");
    app.add_option("--preview", preview, "write level previews (PNG) into this folder");
    app.add_option("--contact-sheets", sheets, "write one contact sheet (PNG) per chapter into this folder");
    app.add_flag("--fresh", fresh, "draw every level again, even those whose sources are unchanged");
    app.add_option("-j,--jobs", jobs, "worker threads (0: one per core)");
    app.add_flag("-q,--quiet", quiet, "no warnings");
    CLI11_PARSE(app, argc, argv);

    try {
        if (!templates.empty()) return reportTemplates(checkTemplates(templates));

        const bool everything = check || fresh || !preview.empty() || !sheets.empty();
        const BuildRecord previous = readRecord(out);
        PipelineOptions opt;
        opt.srcDir = src;
        opt.jobs = jobs;
        opt.previous = everything ? nullptr : &previous;
        opt.reuseDir = out;
        opt.keepImages = !preview.empty() || !sheets.empty();
        PipelineResult r = runPipeline(opt);
        if (!quiet)
            for (auto& w : r.warnings) std::cerr << "warning: " << w << "\n";
        if (!preview.empty()) {
            fs::create_directories(preview);
            std::vector<const BuiltLevel*> all;
            for (std::size_t i = 0; i < r.levels.size(); ++i) {
                const BuiltLevel& lv = r.levels[i];
                const ChapterConfig& ch = r.chapters[static_cast<std::size_t>(r.levelChapter[i])];
                writePng(preview + "/" + lv.atlas + "_heap.png", previewLevel(ch, lv, false));
                writePng(preview + "/" + lv.atlas + "_solved.png", previewLevel(ch, lv, true));
                all.push_back(&lv);
            }
            writePng(preview + "/results.png", previewResults(all));
        }
        if (!sheets.empty()) {
            fs::create_directories(sheets);
            std::map<int, std::vector<const BuiltLevel*>> byChapter;
            for (std::size_t i = 0; i < r.levels.size(); ++i)
                byChapter[r.levelChapter[i]].push_back(&r.levels[i]);
            for (auto& [c, levels] : byChapter) {
                const ChapterConfig& ch = r.chapters[static_cast<std::size_t>(c)];
                std::string file = sheets + "/chapter" + std::to_string(ch.chapter) + ".png";
                writePng(file, contactSheet(ch, levels));
                std::cout << file << "\n";
            }
            if (!r.rewards.empty()) {
                std::string file = sheets + "/rewards.png";
                writePng(file, rewardsSheet(r.rewards));
                std::cout << file << "\n";
            }
        }
        if (check) {
            auto diffs = compareOutputs(out, r);
            for (auto& d : diffs) std::cerr << d << "\n";
            std::vector<std::string> made;
            for (auto& [rel, bytes] : r.files)
                if (isTemplateFile(rel)) made.push_back(rel);
            int broken = reportTemplates(checkTemplates(r.files, made));
            if (!diffs.empty())
                std::cerr << diffs.size()
                          << " generated file(s) out of date; build the target velmora_content\n";
            if (!diffs.empty() || broken) return 1;
            std::cout << r.files.size() << " generated files up to date\n";
            return 0;
        }
        if (!preview.empty() || !sheets.empty()) return 0;
        std::vector<std::string> made;
        for (auto& [rel, b] : r.files)
            if (isTemplateFile(rel)) made.push_back(rel);
        if (reportTemplates(checkTemplates(r.files, made))) return 1;
        int written = writeOutputs(out, r, previous);
        std::size_t bytes = 0;
        for (auto& [rel, b] : r.files) bytes += b.size();
        std::cout << r.record.files.size() << " files; " << r.levels.size() << " levels drawn, " << r.reused
                  << " unchanged; " << written << " written (" << bytes / 1024 << " KiB made)\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "velmora-content: " << e.what() << "\n";
        return 2;
    }
}
