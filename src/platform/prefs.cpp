#include "platform/prefs.h"

#include <sqlite3.h>
#include <time.h>

#include <array>
#include <bit>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <limits>
#include <system_error>
#include <utility>

#include "platform/log.h"

namespace velmora {

namespace {

namespace fs = std::filesystem;

// Value forms as stored in the kind column; the numbers are part of the file format.
enum Kind : int { kKindInt = 0, kKindFloat = 1, kKindText = 2 };

// The one table a store holds, column by column as PRAGMA table_info reports it.
struct Column {
    const char* name;
    const char* type;
    int notNull;
    int primaryKey;
};
constexpr std::array<Column, 5> kColumns = {{{"key", "TEXT", 1, 1},
                                             {"kind", "INTEGER", 1, 0},
                                             {"ival", "INTEGER", 0, 0},
                                             {"fval", "REAL", 0, 0},
                                             {"sval", "TEXT", 0, 0}}};

// Files SQLite keeps next to a database; they belong to it and move with it.
constexpr std::array<const char*, 3> kCompanions = {"-wal", "-shm", "-journal"};

// Same form and same bits (so -0.0 differs from 0.0 and a NaN equals itself).
bool sameValue(const PrefStore::Value& a, const PrefStore::Value& b) {
    if (a.index() != b.index()) return false;
    if (const float* fa = std::get_if<float>(&a)) {
        return std::bit_cast<std::uint32_t>(*fa) == std::bit_cast<std::uint32_t>(std::get<float>(b));
    }
    return a == b;
}

// A text column with its exact bytes (embedded NULs included); NULL reads as empty.
std::string columnText(sqlite3_stmt* s, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
    if (!text) return {};
    return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(s, column)));
}

// A statement used once, finalized on every way out.
struct Statement {
    sqlite3_stmt* s = nullptr;
    ~Statement() { sqlite3_finalize(s); }
};

bool present(const std::string& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

std::string utcStamp() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    gmtime_r(&now, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &tm);
    return text;
}

// Moves the file and its companions to "<path>.damaged-<UTC time>" (plus "-2", "-3", ... should
// that be taken), keeping SQLite's companion names so the copy opens with its WAL. `target` is
// set once the file itself has moved; false (with `why`) when anything stays at the path.
bool moveAside(const std::string& path, std::string& target, std::string& why) {
    const std::string base = path + ".damaged-" + utcStamp();
    auto taken = [](const std::string& name) {
        if (present(name)) return true;
        for (const char* suffix : kCompanions)
            if (present(name + suffix)) return true;
        return false;
    };
    std::string to = base;
    for (int n = 2; taken(to); ++n) to = base + "-" + std::to_string(n);
    std::error_code ec;
    fs::rename(path, to, ec);
    if (ec) {
        why = ec.message();
        return false;
    }
    target = to;
    for (const char* suffix : kCompanions) {
        const std::string from = path + suffix;
        if (!present(from)) continue;
        fs::rename(from, to + suffix, ec);
        if (!ec) continue;
        // A WAL left behind would be read as part of the fresh store.
        const std::string renameError = ec.message();
        fs::remove(from, ec);
        if (ec) {
            why = "cannot move or remove '" + from + "': " + renameError;
            return false;
        }
    }
    return true;
}

}  // namespace

struct PrefStore::Db {
    // Damaged: the file is not our store. Unusable: it may be, but cannot be used now.
    enum class Opened { Ok, Damaged, Unusable };

    explicit Db(std::string p) : path(std::move(p)) {}
    ~Db() { close(); }

    std::string path;
    sqlite3* conn = nullptr;
    sqlite3_stmt* begin = nullptr;
    sqlite3_stmt* commit = nullptr;
    sqlite3_stmt* rollback = nullptr;
    sqlite3_stmt* upsert = nullptr;
    sqlite3_stmt* remove = nullptr;
    sqlite3_stmt* removeAll = nullptr;
    std::string why;  // what made open() fail

    void close() {
        for (sqlite3_stmt** s : {&begin, &commit, &rollback, &upsert, &remove, &removeAll}) {
            sqlite3_finalize(*s);
            *s = nullptr;
        }
        if (conn && sqlite3_close(conn) != SQLITE_OK)
            log::error(fmt::format("prefs: closing '{}' failed: {}", path, sqlite3_errmsg(conn)));
        conn = nullptr;
    }

    // Closes without folding the WAL into the file, so a damaged store is kept as it was found.
    void closeAsFound() {
        if (conn) sqlite3_db_config(conn, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        close();
    }

    std::string error() const { return conn ? sqlite3_errmsg(conn) : "out of memory"; }

    Opened failed() {
        why = error();
        const int code = conn ? sqlite3_errcode(conn) & 0xff : SQLITE_NOMEM;
        // Every statement here is ours and fixed, so a plain SQLITE_ERROR is about what the file
        // holds: "unsupported file format" is a header whose schema format number is damaged.
        return code == SQLITE_NOTADB || code == SQLITE_CORRUPT || code == SQLITE_ERROR ? Opened::Damaged
                                                                                       : Opened::Unusable;
    }
    Opened damaged(std::string reason) {
        why = std::move(reason);
        return Opened::Damaged;
    }

    bool exec(const char* sql) { return sqlite3_exec(conn, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

    bool prepare(const char* sql, sqlite3_stmt** out, unsigned flags = SQLITE_PREPARE_PERSISTENT) {
        return sqlite3_prepare_v3(conn, sql, -1, flags, out, nullptr) == SQLITE_OK;
    }

    // Runs a statement that returns no rows and leaves it ready for the next use.
    bool step(sqlite3_stmt* s) {
        const int rc = sqlite3_step(s);
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        return rc == SQLITE_DONE;
    }

    // Reads the store into `values` (only when all of it could be read), then readies it for
    // writing. Nothing is written before the file has shown itself to be ours.
    Opened open(std::map<std::string, Value>& values) {
        if (sqlite3_open_v2(path.c_str(), &conn, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
            SQLITE_OK) {
            return failed();
        }
        // A second store on the same file (a tool, a test) may hold the write lock briefly.
        sqlite3_busy_timeout(conn, 200);
        bool hasTable = false;
        if (const Opened shape = checkShape(hasTable); shape != Opened::Ok) return shape;
        {
            Statement check;
            // The full check: the quick one misses keys out of order, and in a store whose keys are
            // out of order a lookup misses rows the load reads, so the next write of such a key
            // would add a second row for it.
            if (!prepare("PRAGMA integrity_check(1)", &check.s, 0) || sqlite3_step(check.s) != SQLITE_ROW)
                return failed();
            const std::string verdict = columnText(check.s, 0);
            if (verdict != "ok") return damaged("it fails its check: " + verdict);
        }
        if (hasTable) {
            std::map<std::string, Value> loaded;
            if (!load(loaded)) return failed();
            values = std::move(loaded);
        }

        // WAL: a commit is one append ending in a checksummed commit frame, so a process killed
        // mid-write leaves the previous commit intact. NORMAL skips the fsync per commit: the
        // kernel still has the data when only the process dies; a power cut may roll back the
        // latest commits but never tears one.
        {
            Statement mode;
            if (!prepare("PRAGMA journal_mode=WAL", &mode.s, 0) || sqlite3_step(mode.s) != SQLITE_ROW)
                return failed();
            const std::string now = columnText(mode.s, 0);
            if (sqlite3_stricmp(now.c_str(), "wal") != 0) {
                why = "cannot switch it to WAL mode (it stays in " + now + " mode)";
                return Opened::Unusable;
            }
        }
        if (!exec("PRAGMA synchronous=NORMAL")) return failed();
        if (!exec("CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, "
                  "ival INTEGER, fval REAL, sval TEXT) WITHOUT ROWID")) {
            return failed();
        }
        if (!prepare("BEGIN IMMEDIATE", &begin) || !prepare("COMMIT", &commit) ||
            !prepare("ROLLBACK", &rollback) ||
            !prepare("INSERT OR REPLACE INTO prefs(key, kind, ival, fval, sval) VALUES(?1, ?2, ?3, ?4, ?5)",
                     &upsert) ||
            !prepare("DELETE FROM prefs WHERE key = ?1", &remove) ||
            !prepare("DELETE FROM prefs", &removeAll)) {
            return failed();
        }
        return Opened::Ok;
    }

    // Ours: an empty database or one holding nothing but our prefs table, with our columns.
    Opened checkShape(bool& ours) {
        {
            Statement schema;
            if (!prepare("SELECT type, name FROM sqlite_schema", &schema.s, 0)) return failed();
            int rc;
            while ((rc = sqlite3_step(schema.s)) == SQLITE_ROW) {
                const std::string type = columnText(schema.s, 0);
                const std::string name = columnText(schema.s, 1);
                if (type == "table" && name == "prefs")
                    ours = true;
                else if (name.rfind("sqlite_", 0) != 0)  // SQLite's own tables come and go with it
                    return damaged("it holds " + type + " '" + name + "', which this store never creates");
            }
            if (rc != SQLITE_DONE) return failed();
        }
        if (!ours) return Opened::Ok;
        Statement info;
        if (!prepare("PRAGMA table_info(prefs)", &info.s, 0)) return failed();
        std::size_t n = 0;
        bool same = true;
        int rc;
        while ((rc = sqlite3_step(info.s)) == SQLITE_ROW) {
            if (n < kColumns.size()) {
                const Column& want = kColumns[n];
                same = same && sqlite3_stricmp(columnText(info.s, 1).c_str(), want.name) == 0 &&
                       sqlite3_stricmp(columnText(info.s, 2).c_str(), want.type) == 0 &&
                       sqlite3_column_int(info.s, 3) == want.notNull &&
                       sqlite3_column_int(info.s, 5) == want.primaryKey;
            }
            ++n;
        }
        if (rc != SQLITE_DONE) return failed();
        if (!same || n != kColumns.size()) return damaged("its prefs table has other columns than a store's");
        return Opened::Ok;
    }

    bool load(std::map<std::string, Value>& values) {
        Statement s;
        if (!prepare("SELECT key, kind, ival, fval, sval FROM prefs", &s.s, 0)) return false;
        int rc;
        while ((rc = sqlite3_step(s.s)) == SQLITE_ROW) {
            std::string key = columnText(s.s, 0);
            const int kind = sqlite3_column_int(s.s, 1);
            const sqlite3_int64 ival = sqlite3_column_int64(s.s, 2);
            if (kind == kKindInt && sqlite3_column_type(s.s, 2) == SQLITE_INTEGER &&
                ival >= std::numeric_limits<std::int32_t>::min() &&
                ival <= std::numeric_limits<std::int32_t>::max()) {
                values.emplace(std::move(key), static_cast<std::int32_t>(ival));
            } else if (kind == kKindFloat && sqlite3_column_type(s.s, 2) == SQLITE_INTEGER) {
                // The exact bits: REAL alone loses the sign of zero and cannot hold NaN.
                values.emplace(std::move(key), std::bit_cast<float>(static_cast<std::uint32_t>(ival)));
            } else if (kind == kKindFloat && sqlite3_column_type(s.s, 3) != SQLITE_NULL) {
                values.emplace(std::move(key), static_cast<float>(sqlite3_column_double(s.s, 3)));
            } else if (kind == kKindText) {
                values.emplace(std::move(key), columnText(s.s, 4));
            } else {
                log::warn(fmt::format("prefs: skipping unreadable row for key '{}' (kind {})", key, kind));
            }
        }
        return rc == SQLITE_DONE;
    }

    bool write(const std::string& key, const Value* value) {
        if (!value) {
            sqlite3_bind_text(remove, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
            return step(remove);
        }
        sqlite3_bind_text(upsert, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        if (const auto* i = std::get_if<std::int32_t>(value)) {
            sqlite3_bind_int(upsert, 2, kKindInt);
            sqlite3_bind_int64(upsert, 3, *i);
        } else if (const auto* f = std::get_if<float>(value)) {
            sqlite3_bind_int(upsert, 2, kKindFloat);
            sqlite3_bind_int64(upsert, 3, std::bit_cast<std::uint32_t>(*f));
            sqlite3_bind_double(upsert, 4, static_cast<double>(*f));  // readable copy; NaN becomes NULL
        } else {
            const auto& text = std::get<std::string>(*value);
            sqlite3_bind_int(upsert, 2, kKindText);
            sqlite3_bind_text(upsert, 5, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
        }
        return step(upsert);
    }
};

PrefStore::PrefStore(const std::string& dbPath) : path_(dbPath) {
    if (dbPath.empty()) return;
    auto db = std::make_unique<Db>(dbPath);
    Db::Opened opened = db->open(values_);
    if (opened == Db::Opened::Damaged) {
        const std::string damage = db->why;
        values_.clear();
        db->closeAsFound();
        std::string why;
        if (!moveAside(dbPath, recoveredFrom_, why)) {
            failing_ = true;
            saveError_ = "'" + dbPath + "' is not a usable store (" + damage +
                         ") and cannot be moved aside (" + why + ")";
            log::error(fmt::format("prefs: {}; progress stays in memory and will not be saved", saveError_));
            return;
        }
        log::error(
            fmt::format("prefs: '{}' is not a usable store ({}); moved it to '{}' and started a new store",
                        dbPath, damage, recoveredFrom_));
        db = std::make_unique<Db>(dbPath);
        opened = db->open(values_);
    }
    if (opened == Db::Opened::Ok) {
        db_ = std::move(db);
        return;
    }
    // What could be read stays readable; nothing reaches the file.
    if (opened == Db::Opened::Damaged) values_.clear();
    failing_ = true;
    saveError_ = "cannot use '" + dbPath + "': " + db->why;
    log::error(fmt::format("prefs: {}; progress stays in memory and will not be saved", saveError_));
}

PrefStore::~PrefStore() {
    commit(false);
    if (!hasUnsavedChanges()) return;
    // A deleteAll() counts as one change.
    log::error(fmt::format("prefs: {} change(s) never reached '{}' and are lost: {}",
                           dirty_.size() + (clearAll_ ? 1 : 0), path_, saveError_));
}

std::optional<PrefStore::Value> PrefStore::get(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

std::int32_t PrefStore::getInt(const std::string& key, std::int32_t defaultValue) const {
    auto it = values_.find(key);
    if (it == values_.end()) return defaultValue;
    const auto* v = std::get_if<std::int32_t>(&it->second);
    return v ? *v : defaultValue;
}

float PrefStore::getFloat(const std::string& key, float defaultValue) const {
    auto it = values_.find(key);
    if (it == values_.end()) return defaultValue;
    const auto* v = std::get_if<float>(&it->second);
    return v ? *v : defaultValue;
}

std::string PrefStore::getString(const std::string& key, const std::string& defaultValue) const {
    auto it = values_.find(key);
    if (it == values_.end()) return defaultValue;
    const auto* v = std::get_if<std::string>(&it->second);
    return v ? *v : defaultValue;
}

void PrefStore::setValue(const std::string& key, Value value) {
    auto it = values_.find(key);
    // Rewriting what is already there (or already pending) changes nothing on disk.
    if (it != values_.end() && sameValue(it->second, value)) return;
    values_.insert_or_assign(key, std::move(value));
    markDirty(key);
}

void PrefStore::setInt(const std::string& key, std::int32_t value) {
    setValue(key, value);
}
void PrefStore::setFloat(const std::string& key, float value) {
    setValue(key, value);
}
void PrefStore::setString(const std::string& key, const std::string& value) {
    setValue(key, value);
}

bool PrefStore::hasKey(const std::string& key) const {
    return values_.contains(key);
}

void PrefStore::deleteKey(const std::string& key) {
    if (values_.erase(key) == 0) return;
    markDirty(key);
}

void PrefStore::deleteAll() {
    // Always a DELETE of the whole table: rows the load could not read go as well.
    values_.clear();
    dirty_.clear();
    clearAll_ = true;
}

void PrefStore::markDirty(const std::string& key) {
    dirty_[key] = values_.contains(key);
}

bool PrefStore::isPersistent() const {
    return db_ != nullptr;
}

bool PrefStore::hasUnsavedChanges() const {
    return !path_.empty() && (clearAll_ || !dirty_.empty());
}

void PrefStore::flushFrame() {
    commit(true);
}

void PrefStore::save() {
    commit(true);
}

void PrefStore::commit(bool notify) {
    if (!clearAll_ && dirty_.empty()) return;
    if (!db_) {
        if (path_.empty()) {  // in memory by request: nothing is owed to a file
            dirty_.clear();
            clearAll_ = false;
        } else {
            saveFailed(saveError_, notify);  // the open failed; there is no file to try again
        }
        return;
    }
    Db& db = *db_;
    bool ok = db.step(db.begin);
    if (ok && clearAll_) ok = db.step(db.removeAll);
    for (auto it = dirty_.begin(); ok && it != dirty_.end(); ++it) {
        const auto value = it->second ? values_.find(it->first) : values_.end();
        ok = db.write(it->first, value != values_.end() ? &value->second : nullptr);
    }
    if (ok) ok = db.step(db.commit);
    if (ok) {
        dirty_.clear();
        clearAll_ = false;
        if (failing_) log::info(fmt::format("prefs: saving to '{}' works again", path_));
        failing_ = false;
        notified_ = false;
        saveError_.clear();
        return;
    }
    // The writes stay pending: the next save tries again with the same set.
    const std::string reason = "committing to '" + path_ + "' failed: " + db.error();
    if (!sqlite3_get_autocommit(db.conn)) db.step(db.rollback);
    saveFailed(reason, notify);
}

void PrefStore::saveFailed(const std::string& reason, bool notify) {
    if (!failing_)
        log::error(
            fmt::format("prefs: {}; the changes stay pending and are tried again at every save", reason));
    failing_ = true;
    saveError_ = reason;
    if (!notify || notified_ || !failureHandler_) return;
    notified_ = true;
    const SaveFailureHandler handler = failureHandler_;  // the handler may replace itself
    handler(saveError_);
}

}  // namespace velmora
