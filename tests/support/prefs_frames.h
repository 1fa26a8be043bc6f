// The frames of preference writes that the writer helper (velmora-prefs-writer) commits and the
// kill test checks: frame n is a fixed mix of sets of every value form, deletes and now and then
// a delete of everything, with texts from a few bytes to tens of kilobytes (a commit of many
// pages, and checkpoints along the way). It depends on n alone, so the test can tell exactly
// what the store holds after any frame.
#pragma once

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "platform/prefs.h"

namespace velmora::test::prefs_frames {

inline constexpr const char* kFrameKey = "FRAME";  // the last frame written, in that frame
inline constexpr int kKeys = 48;

struct Op {
    enum class Kind { Set, Delete, DeleteAll };
    Kind kind = Kind::Set;
    std::string key;
    PrefStore::Value value;
};

inline std::vector<Op> frame(std::int32_t n) {
    std::mt19937 rng(static_cast<std::uint32_t>(n));  // the engine is fixed by the standard
    std::vector<Op> ops;
    if (n % 211 == 0) ops.push_back({Op::Kind::DeleteAll, "", {}});
    const int count = 1 + static_cast<int>(rng() % 10);
    for (int i = 0; i < count; ++i) {
        std::string key = "k" + std::to_string(rng() % kKeys);
        const char fill = static_cast<char>('a' + n % 26);
        switch (rng() % 16) {
            case 0:
                ops.push_back({Op::Kind::Delete, key, {}});
                break;
            case 1:
                ops.push_back(
                    {Op::Kind::Set, key, std::string(8000 + rng() % 24000, fill) + std::to_string(n)});
                break;
            case 2:
            case 3:
            case 4:
                ops.push_back({Op::Kind::Set, key, static_cast<float>(n) + 0.25f});
                break;
            case 5:
            case 6:
            case 7:
                ops.push_back({Op::Kind::Set, key, std::string(rng() % 200, fill) + std::to_string(n)});
                break;
            default:
                ops.push_back({Op::Kind::Set, key, n});
                break;
        }
    }
    ops.push_back({Op::Kind::Set, kFrameKey, n});
    return ops;
}

inline void apply(const std::vector<Op>& ops, std::map<std::string, PrefStore::Value>& values) {
    for (const Op& op : ops) {
        if (op.kind == Op::Kind::DeleteAll)
            values.clear();
        else if (op.kind == Op::Kind::Delete)
            values.erase(op.key);
        else
            values.insert_or_assign(op.key, op.value);
    }
}

inline void apply(const std::vector<Op>& ops, PrefStore& store) {
    for (const Op& op : ops) {
        if (op.kind == Op::Kind::DeleteAll) {
            store.deleteAll();
        } else if (op.kind == Op::Kind::Delete) {
            store.deleteKey(op.key);
        } else if (const auto* i = std::get_if<std::int32_t>(&op.value)) {
            store.setInt(op.key, *i);
        } else if (const auto* f = std::get_if<float>(&op.value)) {
            store.setFloat(op.key, *f);
        } else {
            store.setString(op.key, std::get<std::string>(op.value));
        }
    }
}

}  // namespace velmora::test::prefs_frames
