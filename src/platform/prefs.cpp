#include "platform/prefs.h"

#include <spdlog/spdlog.h>
#include <sqlite3.h>

#include <bit>
#include <limits>
#include <utility>

namespace velmora {

namespace {

// Value forms as stored in the kind column; the numbers are part of the file format.
enum Kind : int { kKindInt = 0, kKindFloat = 1, kKindText = 2 };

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

}  // namespace

struct PrefStore::Db {
    std::string path;
    sqlite3* conn = nullptr;
    sqlite3_stmt* begin = nullptr;
    sqlite3_stmt* commit = nullptr;
    sqlite3_stmt* rollback = nullptr;
    sqlite3_stmt* upsert = nullptr;
    sqlite3_stmt* remove = nullptr;
    sqlite3_stmt* removeAll = nullptr;
    bool failing = false;  // the last commit failed: log the next failure only after a success

    ~Db() {
        for (sqlite3_stmt* s : {begin, commit, rollback, upsert, remove, removeAll}) sqlite3_finalize(s);
        if (conn && sqlite3_close(conn) != SQLITE_OK) {
            spdlog::error("prefs: closing '{}' failed: {}", path, sqlite3_errmsg(conn));
        }
    }

    std::string error() const { return conn ? sqlite3_errmsg(conn) : "out of memory"; }

    bool exec(const char* sql) { return sqlite3_exec(conn, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

    bool prepare(const char* sql, sqlite3_stmt** out) {
        return sqlite3_prepare_v3(conn, sql, -1, SQLITE_PREPARE_PERSISTENT, out, nullptr) == SQLITE_OK;
    }

    // Runs a statement that returns no rows and leaves it ready for the next use.
    bool step(sqlite3_stmt* s) {
        const int rc = sqlite3_step(s);
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        return rc == SQLITE_DONE;
    }

    bool open(std::map<std::string, Value>& values) {
        if (sqlite3_open_v2(path.c_str(), &conn, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
            SQLITE_OK) {
            return false;
        }
        // A second store on the same file (a tool, a test) may hold the write lock briefly.
        sqlite3_busy_timeout(conn, 200);
        // WAL: a commit is one append ending in a checksummed commit frame, so a process killed
        // mid-write leaves the previous commit intact. NORMAL skips the fsync per commit: the
        // kernel still has the data when only the process dies; a power cut may roll back the
        // latest commits but never tears one.
        sqlite3_stmt* mode = nullptr;
        if (!prepare("PRAGMA journal_mode=WAL", &mode)) return false;
        const bool wal =
            sqlite3_step(mode) == SQLITE_ROW &&
            sqlite3_stricmp(reinterpret_cast<const char*>(sqlite3_column_text(mode, 0)), "wal") == 0;
        sqlite3_finalize(mode);
        if (!wal) return false;
        if (!exec("PRAGMA synchronous=NORMAL")) return false;
        if (!exec("CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, "
                  "ival INTEGER, fval REAL, sval TEXT) WITHOUT ROWID")) {
            return false;
        }
        if (!prepare("BEGIN IMMEDIATE", &begin) || !prepare("COMMIT", &commit) ||
            !prepare("ROLLBACK", &rollback) ||
            !prepare("INSERT OR REPLACE INTO prefs(key, kind, ival, fval, sval) VALUES(?1, ?2, ?3, ?4, ?5)",
                     &upsert) ||
            !prepare("DELETE FROM prefs WHERE key = ?1", &remove) ||
            !prepare("DELETE FROM prefs", &removeAll)) {
            return false;
        }
        return load(values);
    }

    bool load(std::map<std::string, Value>& values) {
        sqlite3_stmt* s = nullptr;
        if (!prepare("SELECT key, kind, ival, fval, sval FROM prefs", &s)) return false;
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            std::string key = columnText(s, 0);
            const int kind = sqlite3_column_int(s, 1);
            const sqlite3_int64 ival = sqlite3_column_int64(s, 2);
            if (kind == kKindInt && sqlite3_column_type(s, 2) == SQLITE_INTEGER &&
                ival >= std::numeric_limits<std::int32_t>::min() &&
                ival <= std::numeric_limits<std::int32_t>::max()) {
                values.emplace(std::move(key), static_cast<std::int32_t>(ival));
            } else if (kind == kKindFloat && sqlite3_column_type(s, 2) == SQLITE_INTEGER) {
                // The exact bits: REAL alone loses the sign of zero and cannot hold NaN.
                values.emplace(std::move(key), std::bit_cast<float>(static_cast<std::uint32_t>(ival)));
            } else if (kind == kKindFloat && sqlite3_column_type(s, 3) != SQLITE_NULL) {
                values.emplace(std::move(key), static_cast<float>(sqlite3_column_double(s, 3)));
            } else if (kind == kKindText) {
                values.emplace(std::move(key), columnText(s, 4));
            } else {
                spdlog::warn("prefs: skipping unreadable row for key '{}' (kind {})", key, kind);
            }
        }
        sqlite3_finalize(s);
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

PrefStore::PrefStore(const std::string& dbPath) {
    if (dbPath.empty()) return;
    auto db = std::make_unique<Db>();
    db->path = dbPath;
    if (db->open(values_)) {
        db_ = std::move(db);
        return;
    }
    spdlog::error("prefs: cannot open '{}': {}; keeping preferences in memory only", dbPath, db->error());
    values_.clear();
}

PrefStore::~PrefStore() {
    save();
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

void PrefStore::flushFrame() {
    save();
}

void PrefStore::save() {
    if (!clearAll_ && dirty_.empty()) return;
    if (!db_) {
        dirty_.clear();
        clearAll_ = false;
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
        db.failing = false;
        return;
    }
    // Keep the writes pending: the next frame tries again with the same set.
    if (!db.failing) spdlog::error("prefs: committing to '{}' failed: {}", db.path, db.error());
    db.failing = true;
    if (!sqlite3_get_autocommit(db.conn)) db.step(db.rollback);
}

}  // namespace velmora
