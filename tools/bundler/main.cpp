// velmora-bundler: packs the level templates of the downloadable folders into content bundles.
//
// Which level goes into which bundle comes from the game's default level table: a row
// "FOLDER/ASSET" puts the template SRC/FOLDER/ASSET.json into the bundle FOLDER as asset ASSET.
// Whatever of a folder's rows has a template is packed; a folder with none gets no bundle. With
// the atlases those templates name ("ATLAS/sprite", found in CONTENT/atlases) and their images.
// The output is OUT/velmora/main/FOLDER, the tree the content server serves.
//
//   velmora-bundler --src content/Bundles --content content --out build/bundles
//   velmora-bundler --src content/Prefabs --stand-in chapter2=chapter1 --folder chapter2 --out DIR
//
// --stand-in DEST=SRC fills DEST's rows, by position, with the templates of SRC's rows: bundles
// for tests and local play made from levels that exist. Packing is reproducible byte for byte.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "downloads/bundle_format.h"
#include "state/catalogue.h"

namespace fs = std::filesystem;
using nlohmann::json;
namespace bundle = velmora::bundle;

namespace {

struct Row {
    std::string folder;
    std::string asset;  // the path after the first "/"
};

std::vector<Row> tableRows() {
    std::vector<Row> rows;
    const json table = json::parse(velmora::ChapterScript::JSON_LEVEL_DEFAULT);
    for (const json& r : table) {
        const std::string id = r.at("id").get<std::string>();
        const auto slash = id.find('/');
        rows.push_back(slash == std::string::npos ? Row{id, id}
                                                  : Row{id.substr(0, slash), id.substr(slash + 1)});
    }
    return rows;
}

std::optional<std::string> readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every text value of the form "A/B" in a document.
void spriteRefs(const json& j, std::set<std::string>& atlases) {
    if (j.is_string()) {
        const std::string& s = j.get_ref<const std::string&>();
        const auto slash = s.find('/');
        if (slash != std::string::npos && slash > 0 && s.find('/', slash + 1) == std::string::npos)
            atlases.insert(s.substr(0, slash));
    } else if (j.is_structured()) {
        for (const json& v : j) spriteRefs(v, atlases);
    }
}

// An image path from an atlas file ("../art/x.png" beside atlases/) as an entry name.
std::optional<std::string> imageEntry(const std::string& image) {
    const std::string entry = (fs::path("atlases") / image).lexically_normal().generic_string();
    if (!bundle::safeEntryName(entry)) return std::nullopt;
    return entry;
}

bool sameBytes(const fs::path& p, const std::string& bytes) {
    auto old = readFile(p);
    return old && *old == bytes;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Packs the downloadable level folders into content bundles"};
    std::string src = "content/Bundles";
    std::string content = "content";
    std::string out;
    std::vector<std::string> folders;
    std::vector<std::string> standIns;
    std::vector<std::string> shared = {"ui", "resultatlas"};
    bool quiet = false;
    app.add_option("--src", src, "folder of the templates, by table path (FOLDER/ASSET.json)");
    app.add_option("--content", content, "content folder holding atlases/ and art/");
    app.add_option("--out", out, "output tree (bundles go to OUT/velmora/main/FOLDER)")->required();
    app.add_option("--folder", folders, "pack only these folders");
    app.add_option("--stand-in", standIns, "DEST=SRC: DEST's rows take SRC's templates by position");
    app.add_option("--shared-atlas", shared, "atlases the game ships itself, never packed");
    app.add_flag("--quiet", quiet, "print nothing on success");
    CLI11_PARSE(app, argc, argv);

    const std::vector<Row> rows = tableRows();
    std::map<std::string, std::vector<std::string>> byFolder;  // folder -> assets in table order
    std::vector<std::string> order;
    for (const Row& r : rows) {
        if (!byFolder.count(r.folder)) order.push_back(r.folder);
        byFolder[r.folder].push_back(r.asset);
    }
    std::map<std::string, std::string> standIn;
    for (const std::string& s : standIns) {
        const auto eq = s.find('=');
        if (eq == std::string::npos || !byFolder.count(s.substr(0, eq)) ||
            !byFolder.count(s.substr(eq + 1))) {
            std::cerr << "velmora-bundler: --stand-in wants DEST=SRC with two folders of the table, got '"
                      << s << "'\n";
            return 2;
        }
        standIn[s.substr(0, eq)] = s.substr(eq + 1);
    }
    for (const std::string& f : folders)
        if (!byFolder.count(f)) {
            std::cerr << "velmora-bundler: '" << f << "' is no folder of the level table\n";
            return 2;
        }

    const fs::path outDir = fs::path(out) / "velmora" / "main";
    std::error_code ec;
    int written = 0;
    std::set<std::string> packed;
    for (const std::string& folder : order) {
        if (!folders.empty() && std::find(folders.begin(), folders.end(), folder) == folders.end()) continue;
        if (!bundle::safeFolderName(folder)) continue;
        const std::string from = standIn.count(folder) ? standIn[folder] : folder;
        const std::vector<std::string>& assets = byFolder[folder];
        const std::vector<std::string>& sources = byFolder[from];

        bundle::Manifest manifest;
        manifest.folder = folder;
        std::map<std::string, std::string> files;
        std::set<std::string> atlases;
        for (std::size_t i = 0; i < assets.size() && i < sources.size(); ++i) {
            const fs::path file = fs::path(src) / from / (sources[i] + ".json");
            auto bytes = readFile(file);
            if (!bytes) continue;
            const json doc = json::parse(*bytes, nullptr, false);
            if (doc.is_discarded()) {
                std::cerr << "velmora-bundler: " << file.string() << " is not JSON\n";
                return 1;
            }
            const std::string entry = "templates/" + assets[i] + ".json";
            if (!bundle::safeEntryName(entry)) {
                std::cerr << "velmora-bundler: asset name '" << assets[i] << "' is not allowed\n";
                return 1;
            }
            manifest.assets.push_back({assets[i], entry});
            files[entry] = *bytes;
            spriteRefs(doc, atlases);
        }
        if (manifest.assets.empty()) continue;

        for (const std::string& atlas : atlases) {
            if (!bundle::safeFolderName(atlas) || std::count(shared.begin(), shared.end(), atlas)) continue;
            const fs::path file = fs::path(content) / "atlases" / (atlas + ".json");
            auto bytes = readFile(file);
            if (!bytes) continue;  // "A/B" that names no atlas: an object path or the like
            const json doc = json::parse(*bytes, nullptr, false);
            if (doc.is_discarded() || !doc.is_object()) {
                std::cerr << "velmora-bundler: " << file.string() << " is not an atlas\n";
                return 1;
            }
            std::set<std::string> images;
            if (doc.contains("image") && doc["image"].is_string())
                images.insert(doc["image"].get<std::string>());
            for (const json& s : doc.value("sprites", json::array()))
                if (s.contains("image") && s["image"].is_string())
                    images.insert(s["image"].get<std::string>());
            for (const std::string& image : images) {
                if (image.empty()) continue;
                auto entry = imageEntry(image);
                auto data = entry ? readFile(fs::path(content) / *entry) : std::nullopt;
                if (!data) {
                    std::cerr << "velmora-bundler: atlas " << atlas << ": image '" << image
                              << "' not found\n";
                    return 1;
                }
                files[*entry] = *data;
            }
            const std::string entry = "atlases/" + atlas + ".json";
            manifest.atlases.push_back({atlas, entry});
            files[entry] = *bytes;
        }

        fs::create_directories(outDir, ec);
        const fs::path target = outDir / folder;
        const fs::path tmp = outDir / ("." + folder + ".tmp");
        if (std::string e = bundle::writeBundle(tmp.string(), manifest, files); !e.empty()) {
            std::cerr << "velmora-bundler: " << e << "\n";
            return 1;
        }
        // An unchanged bundle keeps its file (and time), so nothing downstream rebuilds.
        auto bytes = readFile(tmp);
        if (bytes && sameBytes(target, *bytes)) {
            fs::remove(tmp, ec);
        } else {
            fs::rename(tmp, target, ec);
            if (ec) {
                std::cerr << "velmora-bundler: cannot write " << target.string() << ": " << ec.message()
                          << "\n";
                return 1;
            }
        }
        ++written;
        packed.insert(folder);
        if (!quiet)
            std::cout << folder << ": " << manifest.assets.size() << " levels, " << manifest.atlases.size()
                      << " atlases, " << fs::file_size(target) << " bytes\n";
    }
    // A folder that has no levels any more (or is no folder of the table) loses its old bundle,
    // so the server never hands out what the content no longer holds; with --folder, only those
    // folders are looked at.
    for (const auto& e : fs::directory_iterator(outDir, ec)) {
        const std::string name = e.path().filename().string();
        const bool asked =
            folders.empty() || std::find(folders.begin(), folders.end(), name) != folders.end();
        if (!e.is_regular_file() || packed.count(name) || !asked) continue;
        if (name.starts_with(".") && !name.ends_with(".tmp")) continue;
        std::error_code rmEc;
        fs::remove(e.path(), rmEc);
        if (!quiet && !rmEc) std::cout << name << ": removed, no levels left\n";
    }
    if (!quiet) std::cout << written << " bundles in " << outDir.string() << "\n";
    return 0;
}
