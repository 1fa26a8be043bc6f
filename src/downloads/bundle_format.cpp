/*
 * Packs named files into a zip archive with a JSON manifest and reads such archives back under
 * strict checks. writeBundle derives sizes and checksums from the bytes it is given and puts the
 * manifest first. readBundle goes from cheap to costly: names, kinds and sizes of all entries,
 * then the manifest, then each listed file with its checksum, and last the cross-references.
 * Contents are returned only when every step has passed; otherwise the result is nullopt and error
 * says why. The name rules are shared by both directions.
 */
#include "downloads/bundle_format.h"

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <memory>
#include <set>

#include <openssl/evp.h>
#include <nlohmann/json.hpp>

namespace velmora::bundle {

using nlohmann::json;

namespace {

// 2020-01-01 00:00:00 UTC: every entry carries this time, so packing again gives the same bytes.
constexpr time_t kFixedTime = 1577836800;

// Plain ranges instead of isalnum, so the answer does not depend on the locale. Slash, backslash,
// colon, space and bytes outside ASCII are refused.
bool partChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.';
}

// zip_discard drops pending changes and writes nothing, so a return from writeBundle before
// zip_close leaves no new archive behind.
struct ZipCloser {
    void operator()(zip_t* z) const {
        if (z) zip_discard(z);
    }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

struct FileCloser {
    void operator()(zip_file_t* f) const {
        if (f) zip_fclose(f);
    }
};

std::string zipError(zip_t* z) {
    return z ? std::string(zip_strerror(z)) : std::string("unknown archive error");
}

// Reads an entry of at most `limit` bytes; one byte more is an error (a size that lies).
std::optional<std::string> readEntry(zip_t* z, zip_uint64_t index, std::uint64_t expected,
                                     std::string& error) {
    std::unique_ptr<zip_file_t, FileCloser> f(zip_fopen_index(z, index, 0));
    if (!f) {
        error = "cannot open entry: " + zipError(z);
        return std::nullopt;
    }
    std::string out;
    // The size is the archive's own claim and is reserved up front, so the caller must bound it
    // first; readBundle refuses entries above kMaxEntryBytes.
    out.reserve(static_cast<std::size_t>(expected));
    char buf[1 << 15];
    for (;;) {
        zip_int64_t n = zip_fread(f.get(), buf, sizeof buf);
        if (n < 0) {
            error = std::string("cannot read entry: ") + zip_file_strerror(f.get());
            return std::nullopt;
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
        // Tested after each block, so a false size costs at most one 32 KiB block beyond the
        // expected bytes. With 10 expected and 12 delivered, the first pass stops here.
        if (out.size() > expected) {
            error = "entry is longer than its recorded size";
            return std::nullopt;
        }
    }
    if (out.size() != expected) {
        error = "entry is shorter than its recorded size";
        return std::nullopt;
    }
    return out;
}

// The json type keeps object keys sorted and the lists keep their given order, so equal manifests
// give equal text.
std::string manifestText(const Manifest& m) {
    json j;
    j["format"] = m.format;
    j["folder"] = m.folder;
    auto named = [](const std::vector<NamedEntry>& list) {
        json a = json::array();
        for (const NamedEntry& n : list) a.push_back({{"name", n.name}, {"entry", n.entry}});
        return a;
    };
    j["assets"] = named(m.assets);
    j["atlases"] = named(m.atlases);
    json e = json::array();
    for (const EntryInfo& i : m.entries)
        e.push_back({{"path", i.path}, {"size", i.size}, {"sha256", i.sha256}});
    j["entries"] = e;
    return j.dump(1) + "\n";
}

// The manifest from its text, with every member checked; nullopt and `error` when malformed.
std::optional<Manifest> parseManifest(const std::string& text, std::string& error) {
    // With no callback and exceptions off, bad text gives a discarded value instead of a throw.
    json j = json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        error = "manifest is not a JSON object";
        return std::nullopt;
    }
    Manifest m;
    auto text_of = [&](const json& o, const char* key, std::string& out) {
        auto it = o.find(key);
        if (it == o.end() || !it->is_string()) {
            error = std::string("manifest: '") + key + "' missing or not text";
            return false;
        }
        out = it->get<std::string>();
        return true;
    };
    auto fmt = j.find("format");
    if (fmt == j.end() || !fmt->is_number_integer()) {
        error = "manifest: 'format' missing or not an integer";
        return std::nullopt;
    }
    m.format = fmt->get<int>();
    if (m.format != kFormatVersion) {
        error = "manifest: format " + std::to_string(m.format) + " is not " + std::to_string(kFormatVersion);
        return std::nullopt;
    }
    if (!text_of(j, "folder", m.folder)) return std::nullopt;
    if (!safeFolderName(m.folder)) {
        error = "manifest: bad folder name '" + m.folder + "'";
        return std::nullopt;
    }
    auto named = [&](const char* key, std::vector<NamedEntry>& out, bool folderLike) {
        auto it = j.find(key);
        if (it == j.end() || !it->is_array()) {
            error = std::string("manifest: '") + key + "' missing or not a list";
            return false;
        }
        for (const json& n : *it) {
            NamedEntry e;
            if (!n.is_object() || !text_of(n, "name", e.name) || !text_of(n, "entry", e.entry)) {
                // text_of has already set a more exact message unless the item is not an object at
                // all. This relies on error being empty on entry, which readBundle sees to.
                if (error.empty()) error = std::string("manifest: bad item in '") + key + "'";
                return false;
            }
            // Asset names may have several parts joined by slashes; atlas names must be a single
            // part without dots.
            if (folderLike ? !safeFolderName(e.name) : !safeEntryName(e.name)) {
                error = std::string("manifest: bad name '") + e.name + "' in '" + key + "'";
                return false;
            }
            out.push_back(std::move(e));
        }
        return true;
    };
    if (!named("assets", m.assets, false) || !named("atlases", m.atlases, true)) return std::nullopt;
    auto entries = j.find("entries");
    if (entries == j.end() || !entries->is_array()) {
        error = "manifest: 'entries' missing or not a list";
        return std::nullopt;
    }
    if (entries->size() > kMaxEntries) {
        error = "manifest: more than " + std::to_string(kMaxEntries) + " entries";
        return std::nullopt;
    }
    for (const json& e : *entries) {
        EntryInfo info;
        if (!e.is_object() || !text_of(e, "path", info.path) || !text_of(e, "sha256", info.sha256)) {
            if (error.empty()) error = "manifest: bad item in 'entries'";
            return std::nullopt;
        }
        auto size = e.find("size");
        // The parser marks non-negative whole numbers as unsigned, so -1, 1.5 and a quoted "12"
        // are all refused here.
        if (size == e.end() || !size->is_number_unsigned()) {
            error = "manifest: entry '" + info.path + "' has no size";
            return std::nullopt;
        }
        info.size = size->get<std::uint64_t>();
        // The path is only known to be text at this point; readBundle holds it against the naming
        // rules and the archive.
        m.entries.push_back(std::move(info));
    }
    return m;
}

}  // namespace

// Each byte gives two lower-case digits, high half first: 0xAF becomes "af", and the 32-byte
// digest 64 characters. readBundle compares the text exactly, so upper-case digits in a manifest
// would not match.
std::string sha256Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_sha256(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < len; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

bool safeEntryName(std::string_view name) {
    if (name.empty() || name.size() > 255) return false;
    std::size_t start = 0;
    // The bound is <= so that a trailing slash yields one last empty part: for "a/", start becomes
    // 2, equal to the size, and the empty part is refused. "/a" and "a//b" fail on an empty part
    // too, while "a" leaves the loop with start 2 past size 1.
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        std::string_view part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        if (!std::all_of(part.begin(), part.end(), partChar)) return false;
        start = end + 1;
    }
    return true;
}

// Without slashes and dots the name is always a single path segment and can never be "..".
bool safeFolderName(std::string_view name) {
    if (name.empty() || name.size() > 64) return false;
    return std::all_of(name.begin(), name.end(), [](char c) { return partChar(c) && c != '.'; });
}

std::string writeBundle(const std::string& path, Manifest manifest,
                        const std::map<std::string, std::string>& files) {
    // Format and entry list are set here whatever the caller passed, so sizes and checksums
    // describe the bytes in files. The map's sorted order also fixes the order of the entries.
    manifest.format = kFormatVersion;
    manifest.entries.clear();
    for (const auto& [name, bytes] : files) {
        if (!safeEntryName(name) || name == kManifestName) return "bad entry name '" + name + "'";
        manifest.entries.push_back({name, bytes.size(), sha256Hex(bytes)});
    }
    const std::string mtext = manifestText(manifest);

    int err = 0;
    ZipPtr z(zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err));
    if (!z) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, err);
        std::string why = zip_error_strerror(&ze);
        zip_error_fini(&ze);
        return "cannot create '" + path + "': " + why;
    }
    auto add = [&](const std::string& name, const std::string& bytes) -> std::string {
        // The source does not copy the bytes (last argument 0); libzip reads them in zip_close, so
        // mtext and files must stay alive and unchanged until then.
        zip_source_t* src = zip_source_buffer(z.get(), bytes.data(), bytes.size(), 0);
        if (!src) return "cannot add '" + name + "': " + zipError(z.get());
        zip_int64_t idx = zip_file_add(z.get(), name.c_str(), src, ZIP_FL_ENC_UTF_8);
        if (idx < 0) {
            // zip_file_add takes over the source only when it succeeds; after a failure it is
            // still the caller's to free.
            zip_source_free(src);
            return "cannot add '" + name + "': " + zipError(z.get());
        }
        auto i = static_cast<zip_uint64_t>(idx);
        // The Unix mode goes into the upper 16 bits of the attributes: a regular file with 0644 is
        // 0x81A4, stored as 0x81A40000. readBundle shifts it back to test the kind.
        if (zip_set_file_compression(z.get(), i, ZIP_CM_DEFLATE, 9) != 0 ||
            zip_file_set_mtime(z.get(), i, kFixedTime, 0) != 0 ||
            zip_file_set_external_attributes(z.get(), i, 0, ZIP_OPSYS_UNIX, (S_IFREG | 0644u) << 16) != 0)
            return "cannot set up '" + name + "': " + zipError(z.get());
        return {};
    };
    if (std::string e = add(kManifestName, mtext); !e.empty()) return e;
    for (const auto& [name, bytes] : files)
        if (std::string e = add(name, bytes); !e.empty()) return e;
    // Success frees the handle, so ZipPtr must let go of it or it would be freed twice. Failure
    // leaves it open, and ZipPtr discards it.
    if (zip_close(z.get()) != 0) return "cannot write '" + path + "': " + zipError(z.get());
    (void)z.release();
    return {};
}

std::optional<Contents> readBundle(const std::string& path, const std::string& expectedFolder,
                                   std::string& error) {
    error.clear();
    int err = 0;
    ZipPtr z(zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err));
    if (!z) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, err);
        error = std::string("not a bundle archive: ") + zip_error_strerror(&ze);
        zip_error_fini(&ze);
        return std::nullopt;
    }
    const zip_int64_t count = zip_get_num_entries(z.get(), 0);
    if (count <= 0) {
        error = "empty archive";
        return std::nullopt;
    }
    // The limit counts listed files; the one extra is the manifest, which never lists itself.
    if (static_cast<std::uint64_t>(count) > kMaxEntries + 1) {
        error = "more than " + std::to_string(kMaxEntries) + " entries";
        return std::nullopt;
    }

    // Every entry's name and kind first: nothing is read from an archive with a bad one.
    struct Found {
        zip_uint64_t index;
        std::uint64_t size;
    };
    std::map<std::string, Found> found;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(z.get(), static_cast<zip_uint64_t>(i), 0, &st) != 0 ||
            !(st.valid & ZIP_STAT_NAME) || !(st.valid & ZIP_STAT_SIZE)) {
            error = "unreadable entry " + std::to_string(i) + ": " + zipError(z.get());
            return std::nullopt;
        }
        const std::string name = st.name;
        if (!safeEntryName(name)) {
            error = "entry name '" + name + "' is not allowed";
            return std::nullopt;
        }
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(z.get(), static_cast<zip_uint64_t>(i), 0, &opsys, &attributes) ==
                0 &&
            opsys == ZIP_OPSYS_UNIX) {
            const mode_t mode = static_cast<mode_t>(attributes >> 16);
            // Refuses links, directories and devices. A mode of 0 states no kind, and entries
            // marked for other systems are not tested, so both pass.
            if (mode != 0 && !S_ISREG(mode)) {
                error = "entry '" + name + "' is not a regular file";
                return std::nullopt;
            }
        }
        // Tested before any entry is read, since readEntry reserves this size. The shift turns
        // bytes into MiB: 1048576 >> 20 is 1.
        if (st.size > kMaxEntryBytes) {
            error = "entry '" + name + "' is larger than " + std::to_string(kMaxEntryBytes >> 20) + " MiB";
            return std::nullopt;
        }
        // With two entries of one name it would be unclear which of them the manifest describes.
        if (!found.emplace(name, Found{static_cast<zip_uint64_t>(i), st.size}).second) {
            error = "entry '" + name + "' appears twice";
            return std::nullopt;
        }
    }

    auto mf = found.find(kManifestName);
    if (mf == found.end()) {
        error = "no manifest";
        return std::nullopt;
    }
    if (mf->second.size > kMaxManifestBytes) {
        error = "manifest too large";
        return std::nullopt;
    }
    auto mtext = readEntry(z.get(), mf->second.index, mf->second.size, error);
    if (!mtext) {
        error = "manifest: " + error;
        return std::nullopt;
    }
    auto manifest = parseManifest(*mtext, error);
    if (!manifest) return std::nullopt;
    // An empty expectedFolder accepts a bundle made for whichever folder.
    if (!expectedFolder.empty() && manifest->folder != expectedFolder) {
        error = "bundle is for folder '" + manifest->folder + "', not '" + expectedFolder + "'";
        return std::nullopt;
    }

    Contents out;
    std::uint64_t total = 0;
    std::set<std::string> listed;
    for (const EntryInfo& info : manifest->entries) {
        if (!safeEntryName(info.path) || info.path == kManifestName) {
            error = "manifest lists a bad entry name '" + info.path + "'";
            return std::nullopt;
        }
        if (!listed.insert(info.path).second) {
            error = "manifest lists '" + info.path + "' twice";
            return std::nullopt;
        }
        auto it = found.find(info.path);
        if (it == found.end()) {
            error = "entry '" + info.path + "' is missing";
            return std::nullopt;
        }
        // Once the two sizes agree, info.size is also within kMaxEntryBytes, which the reservation
        // in readEntry below depends on.
        if (it->second.size != info.size) {
            error = "entry '" + info.path + "' has size " + std::to_string(it->second.size) +
                    ", manifest says " + std::to_string(info.size);
            return std::nullopt;
        }
        // Added and tested before the file is read, so the unpacked data held in memory stays
        // within the limit. The sum can pass it by at most one entry's size before the test stops
        // it.
        total += info.size;
        if (total > kMaxTotalBytes) {
            error = "bundle unpacks to more than " + std::to_string(kMaxTotalBytes >> 20) + " MiB";
            return std::nullopt;
        }
        auto bytes = readEntry(z.get(), it->second.index, info.size, error);
        if (!bytes) {
            error = "entry '" + info.path + "': " + error;
            return std::nullopt;
        }
        if (sha256Hex(*bytes) != info.sha256) {
            error = "checksum mismatch in '" + info.path + "'";
            return std::nullopt;
        }
        out.files.emplace(info.path, std::move(*bytes));
    }
    // The loop above finds listed files that the archive lacks; this one finds the reverse. After
    // both, manifest and archive name the same files.
    for (const auto& [name, f] : found) {
        if (name != kManifestName && !listed.count(name)) {
            error = "entry '" + name + "' is not in the manifest";
            return std::nullopt;
        }
    }
    // The manifest itself is never put into out.files, so an asset or atlas that points at it is
    // refused here as well.
    for (const auto* list : {&manifest->assets, &manifest->atlases})
        for (const NamedEntry& n : *list)
            if (!out.files.count(n.entry)) {
                error = "manifest names '" + n.name + "' in '" + n.entry + "', which is not in the bundle";
                return std::nullopt;
            }
    out.manifest = std::move(*manifest);
    return out;
}

}  // namespace velmora::bundle
