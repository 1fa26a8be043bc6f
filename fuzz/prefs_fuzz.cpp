// The preference store opened on a damaged file. The input is the database file, optionally
// followed by its write-ahead log: a 4-byte little-endian length of the database part comes
// first (when it does not fit, the whole input is the database).
//
// Whatever the bytes, the store opens; a file that is not a store is moved aside whole (with its
// log) and a fresh store starts; a store it could read keeps working: what is written then is
// saved and read back by the next open, and the file passes SQLite's integrity check.
#include <sqlite3.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "fuzz_support.h"
#include "platform/prefs.h"

namespace fs = std::filesystem;
using namespace velmora;

namespace {

std::string integrity(const std::string& path) {
    sqlite3* db = nullptr;
    std::string result = "cannot open";
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW)
            result = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        else
            result = sqlite3_errmsg(db);
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return result;
}

// Equal values, floats by their bits (a stored NaN is read back as the same NaN).
bool same(const std::map<std::string, PrefStore::Value>& a,
          const std::map<std::string, PrefStore::Value>& b) {
    if (a.size() != b.size()) return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
        if (i->first != j->first || i->second.index() != j->second.index()) return false;
        const auto* f = std::get_if<float>(&i->second);
        if (f ? std::bit_cast<std::uint32_t>(*f) != std::bit_cast<std::uint32_t>(std::get<float>(j->second))
              : i->second != j->second)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path dir = fuzz::scratchDir() / "store";
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    const std::string path = (dir / "prefs.sqlite").string();

    std::string_view bytes = fuzz::bytesOf(data, size);
    std::string_view wal;
    if (bytes.size() >= 4) {
        std::uint32_t n = 0;
        std::memcpy(&n, bytes.data(), 4);  // little-endian machines only, as the seeds are made
        if (n <= bytes.size() - 4) {
            wal = bytes.substr(4 + n);
            bytes = bytes.substr(4, n);
        }
    }
    fuzz::writeFile(path, bytes);
    if (!wal.empty()) fuzz::writeFile(path + "-wal", wal);

    std::map<std::string, PrefStore::Value> kept;
    {
        PrefStore store(path);
        fuzz::check(store.isPersistent(), "a store that opened in memory: " + store.saveError());
        fuzz::check(!store.cannotSave(), "a store that cannot save: " + store.saveError());
        if (!store.recoveredFrom().empty()) {
            fuzz::check(store.all().empty(), "a fresh store that holds values");
            fuzz::check(fs::exists(store.recoveredFrom()), "a damaged file that was not kept");
        }
        store.setInt("FUZZ_INT", 7);
        store.setString("FUZZ_TEXT", "kept");
        store.save();
        fuzz::check(!store.hasUnsavedChanges(), "a save that did not land: " + store.saveError());
        kept = store.all();
    }
    fuzz::check(integrity(path) == "ok", "the store fails its check after a save: " + integrity(path));
    PrefStore again(path);
    fuzz::check(again.recoveredFrom().empty(), "a store the game wrote is damaged at the next open");
    fuzz::check(same(again.all(), kept), "the next open reads other values than were saved");
    return 0;
}
