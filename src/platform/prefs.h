// The preference store: a persistent map from text keys to 32-bit integers, floats or texts.
//
// Backed by SQLite. Writes land in memory at once and reach the database at the end of the
// frame in which they were made (one transaction per frame); save() commits at once. A process
// killed at any moment loses at most its last frame's writes and never leaves a half-written
// store: the file is in WAL mode, so a frame's commit lands whole or not at all. With
// synchronous=NORMAL a power cut (not a process kill) may also roll back the latest frames, still
// never tearing one. Floats read back with their exact bits.
//
// Progress is never dropped without a word:
//   - A file that is not our store (not a database, damaged, holding a table we did not create,
//     or a prefs table of another shape) is moved aside, with its -wal/-shm/-journal companions,
//     to "<file>.damaged-<UTC time>" (SQLite still opens that copy with its WAL, for recovery),
//     and a fresh store starts at the original path. recoveredFrom() names the copy.
//   - A file that cannot be used for any other reason (the path is a directory, its folder is
//     missing, it is locked or read-only) is left untouched. The store then runs in memory,
//     starting from what it could read, and cannot save.
//   - A failed commit (disk full, read-only, I/O error, the lock held elsewhere) keeps every
//     pending change; the next flushFrame()/save() and the destructor try again with the same
//     set. Until a commit works again cannotSave() is true, and the handler given to
//     onSaveFailure() runs once for that streak of failures, so the game can tell the player.
//   - Whatever is still unsaved when the store is destroyed is reported as lost.
// Every diagnostic goes through velmora::log: warnings and errors reach stderr and the
// recorded log, never stdout.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace velmora {

class PrefStore {
public:
    using Value = std::variant<std::int32_t, float, std::string>;
    using SaveFailureHandler = std::function<void(const std::string& reason)>;

    // Opens (creating when missing) the store at dbPath; an empty path keeps it in memory only.
    explicit PrefStore(const std::string& dbPath = "");
    ~PrefStore();
    PrefStore(const PrefStore&) = delete;
    PrefStore& operator=(const PrefStore&) = delete;

    // A key written with another value form reads as absent for this form.
    std::int32_t getInt(const std::string& key, std::int32_t defaultValue = 0) const;
    float getFloat(const std::string& key, float defaultValue = 0) const;
    std::string getString(const std::string& key, const std::string& defaultValue = "") const;
    void setInt(const std::string& key, std::int32_t value);
    void setFloat(const std::string& key, float value);
    void setString(const std::string& key, const std::string& value);
    bool hasKey(const std::string& key) const;
    void deleteKey(const std::string& key);
    void deleteAll();

    // Commits every pending write now.
    void save();
    // End of frame: commits the frame's writes in one transaction (no-op when nothing changed).
    void flushFrame();

    // Every key and value, in key order (dumps and tests).
    const std::map<std::string, Value>& all() const { return values_; }
    std::optional<Value> get(const std::string& key) const;
    // True when backed by a database file (false: in memory only, by request or after a failed open).
    bool isPersistent() const;

    // Where the damaged file found at the path was moved; empty when there was none.
    const std::string& recoveredFrom() const { return recoveredFrom_; }
    // True from a failed commit (or an open that left the store in memory) until a commit works.
    bool cannotSave() const { return failing_; }
    // Changes made that have not reached the file (never for a store kept in memory by request).
    bool hasUnsavedChanges() const;
    // Why the store cannot save; empty while it can.
    const std::string& saveError() const { return saveError_; }
    // Called with the reason at the first failed save of each streak of failures (a save with
    // nothing pending does not count), from save()/flushFrame(), never from the destructor.
    // A handler set while a streak is on is called at the streak's next failed save.
    void onSaveFailure(SaveFailureHandler handler) { failureHandler_ = std::move(handler); }

private:
    struct Db;
    void setValue(const std::string& key, Value value);
    void markDirty(const std::string& key);
    void commit(bool notify);
    void saveFailed(const std::string& reason, bool notify);
    std::string path_;
    std::map<std::string, Value> values_;
    std::map<std::string, bool> dirty_;  // key -> present (false: deleted)
    bool clearAll_ = false;
    std::unique_ptr<Db> db_;
    std::string recoveredFrom_;
    bool failing_ = false;
    bool notified_ = false;  // the handler has run for the current streak
    std::string saveError_;
    SaveFailureHandler failureHandler_;
};

}  // namespace velmora
