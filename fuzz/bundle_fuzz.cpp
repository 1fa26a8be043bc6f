// The bundle reader on arbitrary bytes, as a download or a damaged cache entry hands them over.
// A bundle it accepts names the folder asked for, holds only safe entry names, and every entry
// has the size and checksum its manifest gives; anything else is refused with a reason.
#include <cstdint>

#include "downloads/bundle_format.h"
#include "fuzz_support.h"

using namespace velmora;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = fuzz::scratchDir() / "bundle";
    fuzz::writeFile(file, fuzz::bytesOf(data, size));
    std::string error;
    const auto contents = bundle::readBundle(file.string(), "chapter2", error);
    if (!contents) {
        fuzz::check(!error.empty(), "a refused bundle without a reason");
        return 0;
    }
    const bundle::Manifest& m = contents->manifest;
    fuzz::check(m.folder == "chapter2", "a bundle of another folder accepted");
    fuzz::check(m.entries.size() == contents->files.size(), "files the manifest does not list");
    for (const bundle::EntryInfo& e : m.entries) {
        fuzz::check(bundle::safeEntryName(e.path), "an unsafe entry name accepted: " + e.path);
        const auto it = contents->files.find(e.path);
        fuzz::check(it != contents->files.end(), "a listed entry missing: " + e.path);
        fuzz::check(it->second.size() == e.size, "an entry of another size: " + e.path);
        fuzz::check(bundle::sha256Hex(it->second) == e.sha256, "an entry of another checksum: " + e.path);
    }
    for (const auto* list : {&m.assets, &m.atlases})
        for (const bundle::NamedEntry& n : *list)
            fuzz::check(contents->files.count(n.entry) == 1, "a named entry that is not there: " + n.entry);
    return 0;
}
