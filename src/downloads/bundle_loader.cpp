/*
 * Writes a bundle's images to disk, then turns its atlases and templates into one in-memory
 * AssetBundle, working from Contents that were checked earlier. OpenBundle keeps that order
 * because atlases point at the written images and templates take their sprites from the atlases.
 * The first failure ends the load with a null result, and images written by then stay on disk.
 */
#include "downloads/bundle_loader.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/log.h"
#include "platform/resources.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

// A missing file, a link or a file of another size is ruled out before any contents are read. A
// link counts as different even when its target matches, so the rename in writeFile replaces it.
bool sameFile(const fs::path& p, const std::string& bytes) {
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(p, ec)) || !fs::is_regular_file(p, ec)) return false;
    if (fs::file_size(p, ec) != bytes.size()) return false;
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str() == bytes;
}

// Writes bytes to a file through a temporary file and a rename; a file already holding them
// is left alone.
bool writeFile(const fs::path& p, const std::string& bytes) {
    if (sameFile(p, bytes)) return true;
    std::error_code ec;
    fs::create_directories(p.parent_path(), ec);
    // The temporary file sits beside its target, so the rename stays within one directory.
    const fs::path tmp = p.string() + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return false;
    }
    fs::rename(tmp, p, ec);
    return !ec;
}

// Whatever lies outside templates/ and atlases/ counts as an image: art/a.png does,
// atlases/c2_lv1.json does not.
bool isImageEntry(const std::string& path) {
    return path.rfind("templates/", 0) != 0 && path.rfind("atlases/", 0) != 0;
}

}  // namespace

std::shared_ptr<AssetBundle> OpenBundle(Resources& resources, const bundle::Contents& contents,
                                        const std::string& filesDir, std::string& error) {
    const bundle::Manifest& m = contents.manifest;
    auto out = std::make_shared<AssetBundle>(m.folder);
    const fs::path root(filesDir);
    // Entry names were checked by the reader: relative, no "..", so they stay under root.
    for (const auto& [path, bytes] : contents.files) {
        if (!isImageEntry(path)) continue;
        if (!writeFile(root / path, bytes)) {
            error = "cannot write out '" + path + "'";
            return nullptr;
        }
    }
    for (const bundle::NamedEntry& a : m.atlases) {
        const std::string source = m.folder + ":" + a.entry;
        // at() throws for a path that is not in files, so an entry the manifest names must have
        // its bytes there.
        auto doc = resources.parseJson(contents.files.at(a.entry), source);
        const fs::path folder = fs::path(a.entry).parent_path();
        auto sprites =
            doc ? resources.atlasFromJson(a.name, *doc, source,
                                          [&](const std::string& image) -> std::string {
                                              // Image paths are relative to the atlas file: for
                                              // atlases/c2_lv1.json, ../art/a.png becomes
                                              // atlases/../art/a.png and then art/a.png. A path
                                              // that climbs out, such as ../../a.png, keeps a
                                              // leading .. and is refused below.
                                              const std::string entry =
                                                  (folder / image).lexically_normal().generic_string();
                                              if (!bundle::safeEntryName(entry) ||
                                                  !contents.files.count(entry) || !isImageEntry(entry))
                                                  return {};
                                              return (root / entry).string();
                                          })
                : std::nullopt;
        if (!sprites) {
            error = "atlas '" + a.name + "' does not load";
            return nullptr;
        }
        out->atlases()[a.name] = std::move(*sprites);
    }
    for (const bundle::NamedEntry& a : m.assets) {
        const std::string source = m.folder + ":" + a.entry;
        auto doc = resources.parseJson(contents.files.at(a.entry), source);
        auto tree = doc ? resources.build(*doc, source, &out->atlases()) : nullptr;
        if (!tree) {
            error = "level '" + a.name + "' does not load";
            return nullptr;
        }
        out->Add(a.name, std::move(tree));
    }
    return out;
}

}  // namespace velmora
