// The content bundle file: a zip archive of level templates and the atlases and images they use,
// with a manifest that names every entry with its size and SHA-256.
//
// Layout inside the archive (all names relative, "/"-separated):
//   manifest.json          written first; read first
//   templates/ASSET.json   one level template per asset (ASSET may hold "/": "chap1/Level2")
//   atlases/NAME.json      sprite atlases the templates name ("NAME/sprite")
//   art/...                the atlases' images, named from the atlas files ("../art/...")
//
// manifest.json: {"format": 1, "folder": "chapter2",
//                 "assets": [{"name": "lv1", "entry": "templates/lv1.json"}, ...],
//                 "atlases": [{"name": "c2_lv1", "entry": "atlases/c2_lv1.json"}, ...],
//                 "entries": [{"path": "templates/lv1.json", "size": 1234, "sha256": "..."}, ...]}
//
// The reader trusts nothing in the file: it refuses entry names that could leave a folder
// ("..", absolute, backslashes, empty parts), links and other non-regular entries, entries the
// manifest does not list (and listed ones that are missing), duplicates, sizes or checksums that
// differ from the manifest, and archives beyond the limits below. Every refusal is one line of
// text saying why.
//
// No engine types here: the packer (tools/bundler) is built from this file alone.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::bundle {

inline constexpr int kFormatVersion = 1;
inline constexpr const char* kManifestName = "manifest.json";
inline constexpr std::size_t kMaxEntries = 4096;
inline constexpr std::uint64_t kMaxEntryBytes = 32ull << 20;   // 32 MiB
inline constexpr std::uint64_t kMaxTotalBytes = 512ull << 20;  // unpacked, all entries
inline constexpr std::uint64_t kMaxManifestBytes = 4ull << 20;

struct NamedEntry {
    std::string name;   // asset or atlas name
    std::string entry;  // archive entry holding it
};

struct EntryInfo {
    std::string path;
    std::uint64_t size = 0;
    std::string sha256;  // lower-case hex
};

struct Manifest {
    int format = kFormatVersion;
    std::string folder;
    std::vector<NamedEntry> assets;
    std::vector<NamedEntry> atlases;
    std::vector<EntryInfo> entries;  // every entry but the manifest, sorted by path
};

// A bundle read and checked: the manifest and every entry's bytes by path.
struct Contents {
    Manifest manifest;
    std::map<std::string, std::string> files;
};

// SHA-256 of bytes, lower-case hex.
std::string sha256Hex(std::string_view bytes);

// True when `name` is a safe relative entry name: non-empty, at most 255 bytes, parts of
// [A-Za-z0-9._-] separated by single "/", no part "." or "..", no leading or trailing "/".
bool safeEntryName(std::string_view name);
// True for a folder or asset name the server and the cache accept: one part of [A-Za-z0-9_-].
bool safeFolderName(std::string_view name);

// Writes an archive of `files` (entry path -> bytes) with its manifest to `path`, reproducibly:
// the same inputs give the same bytes (sorted entries, fixed times, fixed compression). The
// manifest's entries are filled from `files`. Returns an error text, empty on success.
std::string writeBundle(const std::string& path, Manifest manifest,
                        const std::map<std::string, std::string>& files);

// Reads and checks an archive file. `expectedFolder` non-empty: the manifest must name it.
// On failure returns nullopt and sets `error`.
std::optional<Contents> readBundle(const std::string& path, const std::string& expectedFolder,
                                   std::string& error);

}  // namespace velmora::bundle
