// The preference store: a persistent map from text keys to 32-bit integers, floats or texts.
//
// Backed by SQLite. Writes land in memory at once and reach the database at the end of the
// frame in which they were made (one transaction per frame); save() commits at once. A process
// killed at any moment loses at most its last frame's writes and never leaves a half-written
// store: the file is in WAL mode, so a frame's commit lands whole or not at all. With
// synchronous=NORMAL a power cut (not a process kill) may also roll back the latest frames, still
// never tearing one. A file that cannot be opened or read is logged and left untouched; the
// store then runs in memory only. Floats read back with their exact bits.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace velmora {

class PrefStore {
  public:
    using Value = std::variant<std::int32_t, float, std::string>;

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

  private:
    struct Db;
    void setValue(const std::string& key, Value value);
    void markDirty(const std::string& key);
    std::map<std::string, Value> values_;
    std::map<std::string, bool> dirty_;  // key -> present (false: deleted)
    bool clearAll_ = false;
    std::unique_ptr<Db> db_;
};

}  // namespace velmora
