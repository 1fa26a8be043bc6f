/*
 * Builds the list of chapters and levels in memory and lines it up with the preference store.
 * InitChapter has to come first, since it sizes GlobalVar::chapters; ReadDefaultLevelJson then
 * replaces the provisional paths and fills in picture names, and AttachResultSprites looks those
 * names up in an atlas. Level states are keyed by load id, while secrets, level counts and the
 * current level are keyed by chapter index. The chapter buttons follow the stored states, not the
 * list in memory.
 */
#include "state/catalogue.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "platform/engine.h"
#include "platform/prefs.h"
#include "platform/refs.h"
#include "platform/ui.h"
#include "state/global_var.h"
#include "state/global_var_define.h"

namespace velmora {

using GVD = GlobalVarDefine;

// Row order matters as much as the texts: loadId finds rows by position and the secrets keys use
// that position, so a row inserted in the middle would shift stored progress.
const std::vector<ChapterInfo>& DefaultChapterTable() {
    // Load ids are not the indices (index 5 has "9", the special chapters "5".."8"); saved
    // stores carry these texts, so they never change.
    static const std::vector<ChapterInfo> table = {
        {0, 22, "0", TYPE::NORAML},   {1, 30, "1", TYPE::NORAML},    {2, 30, "2", TYPE::NORAML},
        {3, 30, "3", TYPE::NORAML},   {4, 30, "4", TYPE::NORAML},    {5, 29, "9", TYPE::NORAML},
        {6, 32, "10", TYPE::NORAML},  {7, 26, "11", TYPE::NORAML},   {8, 10, "12", TYPE::NORAML},
        {9, 5, "13", TYPE::NORAML},   {10, 25, "5", TYPE::CHRISMAS}, {11, 46, "6", TYPE::DAILY},
        {12, 20, "7", TYPE::ANIMALS}, {13, 20, "8", TYPE::VEHICLES},
    };
    return table;
}

std::string_view loadId(int chapterIndex) {
    const auto& table = DefaultChapterTable();
    if (chapterIndex < 0 || chapterIndex >= static_cast<int>(table.size())) return {};
    return table[static_cast<std::size_t>(chapterIndex)].idLoad;
}

// Index 5 has load id "9", so its level 0 gives "lv_state_secret9_0".
std::string levelStateKeyOf(int chapterIndex, int levelIndex) {
    return GVD::levelStateKey(loadId(chapterIndex), levelIndex);
}

void Chapter::InitChapter(int chpater, int lv, const PrefStore& store, const ResultAtlas* /*resultAtlas*/) {
    chapterId = chpater;
    const std::string curKey = GVD::lvCurrentPlayingKey(chpater);
    // A stored level index outside the chapter (a damaged or edited store) reads as the first.
    const std::int32_t cur = store.getInt(curKey, -1);
    // With 30 levels a stored 29 is kept and a stored 30 becomes 0; without the key the field
    // keeps its value.
    if (store.hasKey(curKey)) curLvPlaying = cur >= 0 && cur < lv ? cur : 0;
    this->lv.clear();
    // The parameter hides the member of the same name, hence this->. Clearing first makes each
    // entry a new default Level, and a negative count gives an empty chapter.
    this->lv.resize(static_cast<std::size_t>(lv > 0 ? lv : 0));
    for (int i = 0; i < lv; ++i) {
        Level& level = this->lv[static_cast<std::size_t>(i)];
        level.lv = i;
        level.passedSecret = 0;
        level.maxSecret = 5;
        level.isFoundKey = false;
        // Chapter index 5, level index 0 gives "chapter6/lv1" here and "6_1" below.
        level.lvLoadInfo = "chapter" + std::to_string(chpater + 1) + "/lv" + std::to_string(i + 1);
        level.lvLoadResultInfo = std::to_string(chpater + 1) + "_" + std::to_string(i + 1);
    }
}

ChapterScript::ChapterScript() : ChapterLoad(DefaultChapterTable()) {}

PrefStore& ChapterScript::store() const {
    return store_ ? *store_ : engine().prefs();
}

namespace {

// Changes memory and store together so the two agree; key must be the state key of this same
// level.
void setState(PrefStore& store, Level& level, const std::string& key, STATE s) {
    level.state = s;
    store.setInt(key, static_cast<std::int32_t>(s));
}

}  // namespace

// The save flag is only read here: while it is absent, each call takes the fresh branch and writes
// the starting states over stored ones.
void ChapterScript::InitChapter() {
    PrefStore& prefs = store();
    const bool saved = prefs.hasKey(GVD::IS_SAVE_CHAPTER_KEY);
    auto& chapters = GlobalVar::chapters;
    // Replaces the whole list, so references to chapters or levels must not be kept across this
    // call.
    chapters.assign(ChapterLoad.size(), Chapter{});

    if (!saved) {
        prefs.setInt(GVD::CHAPTER_CURRENT_PLAYING, 0);
        GlobalVar::curChapterPlaying = 0;
        for (std::size_t c = 0; c < ChapterLoad.size(); ++c) {
            const ChapterInfo& info = ChapterLoad[c];
            const int ci = static_cast<int>(c);
            Chapter& chapter = chapters[c];
            chapter.InitChapter(ci, info.lvAmount, prefs);
            prefs.setInt(GVD::levelsInChapterKey(ci), info.lvAmount);
            for (int i = 0; i < info.lvAmount; ++i) {
                const std::string key = GVD::levelStateKey(info.idLoad, i);
                Level& level = chapter.lv[static_cast<std::size_t>(i)];
                // 0 is LOCK, which a new Level already holds, so only the store needs the write.
                prefs.setInt(key, 0);
                if (info.type == TYPE::DAILY) setState(prefs, level, key, STATE::UNLOCK);
            }
            const bool pack =
                info.type == TYPE::CHRISMAS || info.type == TYPE::VEHICLES || info.type == TYPE::ANIMALS;
            // A pack opens with just its first level, whereas the daily chapter above opens all of
            // its levels.
            if (pack && !chapter.lv.empty())
                setState(prefs, chapter.lv[0], GVD::levelStateKey(info.idLoad, 0), STATE::UNLOCK);
        }
        // Of the normal chapters only the first starts open; the others keep state 0 and count as
        // locked.
        if (!chapters.empty() && !chapters[0].lv.empty())
            setState(prefs, chapters[0].lv[0], GVD::levelStateKey(ChapterLoad[0].idLoad, 0), STATE::UNLOCK);
    } else {
        // A stored chapter index outside the table reads as the first chapter.
        const std::int32_t cur = prefs.getInt(GVD::CHAPTER_CURRENT_PLAYING, 0);
        GlobalVar::curChapterPlaying =
            cur >= 0 && cur < static_cast<std::int32_t>(ChapterLoad.size()) ? cur : 0;
        for (std::size_t c = 0; c < ChapterLoad.size(); ++c) {
            const ChapterInfo& info = ChapterLoad[c];
            const int ci = static_cast<int>(c);
            // A table that grew since the last build keeps its own count; the key follows it.
            const std::string countKey = GVD::levelsInChapterKey(ci);
            if (prefs.getInt(countKey, 0) != info.lvAmount) prefs.setInt(countKey, info.lvAmount);
            Chapter& chapter = chapters[c];
            chapter.InitChapter(ci, info.lvAmount, prefs);
            for (int i = 0; i < info.lvAmount; ++i) {
                Level& level = chapter.lv[static_cast<std::size_t>(i)];
                const std::string passedKey = GVD::passedSecretKey(ci, i);
                if (prefs.hasKey(passedKey))
                    level.passedSecret = prefs.getInt(passedKey);
                else
                    prefs.setInt(passedKey, level.passedSecret);
                const std::string maxKey = GVD::maxSecretKey(ci, i);
                if (prefs.hasKey(maxKey))
                    level.maxSecret = std::max(0, prefs.getInt(maxKey));
                else
                    prefs.setInt(maxKey, level.maxSecret);
                // Runs after maxSecret is raised to at least 0, because std::clamp needs a lower
                // bound not above the upper. A stored 7 with a maximum of 5 reads as 5; the stored
                // number is left alone.
                level.passedSecret = std::clamp(level.passedSecret, 0, level.maxSecret);

                const std::string stateKey = GVD::levelStateKey(info.idLoad, i);
                // A stored state that is none of ours counts as missing.
                const std::int32_t stored = prefs.getInt(stateKey, -1);
                // The default of -1 fails this range test, so a missing key and a value such as 3
                // both go on to the rules below.
                if (stored >= static_cast<std::int32_t>(STATE::LOCK) &&
                    stored <= static_cast<std::int32_t>(STATE::PASSED)) {
                    level.state = static_cast<STATE>(stored);
                    continue;
                }
                // A level new to this player: its first state, with the unlock rules.
                prefs.setInt(stateKey, 0);
                if (i == 0 && (ci == CHRISMAS || ci == ANIMALs || ci == VEHICLE))
                    setState(prefs, level, stateKey, STATE::UNLOCK);
                else if (ci == DAILY)
                    setState(prefs, level, stateKey, STATE::UNLOCK);
            }
        }
    }
    // Comes last because it reads the first-level states from the store, which either branch may
    // just have written.
    UpdateChapterLocked();
}

void ChapterScript::ReadDefaultLevelJson() {
    // Text that fails to parse yields a discarded value instead of an exception; that is no array,
    // so size becomes 0 and the levels keep their defaults.
    const nlohmann::json table =
        nlohmann::json::parse(JSON_LEVEL_DEFAULT, nullptr, /*allow_exceptions=*/false);
    const std::size_t size = table.is_array() ? table.size() : 0;
    auto& chapters = GlobalVar::chapters;
    // Rows run on from chapter to chapter, so base is the number of levels before chapter c: 0,
    // then 22, then 52 with the default table.
    std::size_t base = 0;
    for (std::size_t c = 0; c < ChapterLoad.size() && c < chapters.size(); ++c) {
        for (std::size_t i = 0; i < chapters[c].lv.size(); ++i) {
            const std::size_t p = base + i;
            if (p >= size) continue;
            const nlohmann::json& row = table[p];
            if (!row.is_object()) continue;
            Level& level = chapters[c].lv[i];
            // A missing member falls back to the current value, so the path set by InitChapter
            // survives.
            level.lvLoadInfo = row.value("id", level.lvLoadInfo);
            level.resultSpritePath = row.value("r", level.resultSpritePath);
        }
        base += chapters[c].lv.size();
    }
    for (const ChapterInfo& info : ChapterLoad) {
        switch (info.type) {
            case TYPE::DAILY:
                DAILY = info.id;
                break;
            case TYPE::VEHICLES:
                VEHICLE = info.id;
                break;
            case TYPE::ANIMALS:
                ANIMALs = info.id;
                break;
            case TYPE::CHRISMAS:
                CHRISMAS = info.id;
                break;
            case TYPE::NORAML:
                // Adds to the current count, so the total of 10 holds for one pass starting from
                // 0.
                ++MAX_NORMAL;
                break;
        }
    }
}

void ChapterScript::UpdateChapterLocked() {
    // Outside a scene there are no marks (and perhaps no store).
    if (lockChapter.empty()) return;
    const PrefStore& prefs = store();
    for (std::size_t i = 0; i < lockChapter.size(); ++i) {
        // The two lists may differ in length: a mark without a button is still updated, but
        // buttons past the last mark are not visited.
        Button* button = i < btnChapter.size() ? btnChapter[i].get() : nullptr;
        const std::string key = levelStateKeyOf(static_cast<int>(i), 0);
        const bool open = prefs.hasKey(key) && prefs.getInt(key) != 0;
        if (GameObject* mark = lockChapter[i].get()) mark->setActive(!open);
        if (button) button->interactable = open;
    }
}

// type indexes packPrice directly and must be 0 to 2. The price is stored before the callback so a
// listener can read it there. Entry 0 is Christmas here but animals in effectPack, so the two
// indices are not interchangeable.
void ChapterScript::setPackPrice(int type, float oldPrice, float newPrice) {
    PackPrice& p = packPrice[static_cast<std::size_t>(type)];
    p.set = true;
    p.oldPrice = oldPrice;
    p.newPrice = newPrice;
    if (packPriceChanged) packPriceChanged(type);
}

void ChapterScript::SetNoelPackPrice(float oldPrice, float newPrice) {
    setPackPrice(0, oldPrice, newPrice);
}

void ChapterScript::SetAnimalPackPrice(float oldPrice, float newPrice) {
    setPackPrice(1, oldPrice, newPrice);
}

void ChapterScript::SetVehiclePackPrice(float oldPrice, float newPrice) {
    setPackPrice(2, oldPrice, newPrice);
}

void ChapterScript::references(RefTable& t) {
    t.ref("lockChapter", lockChapter);
    t.ref("btnChapter", btnChapter);
    t.ref("effectPack", effectPack);
}

// Needs the names filled in by ReadDefaultLevelJson, and has to run again after InitChapter, which
// rebuilds the levels without sprites.
void AttachResultSprites(const ResultAtlas* atlas) {
    for (Chapter& chapter : GlobalVar::chapters) {
        for (Level& level : chapter.lv) {
            // Cleared first so that a null atlas or an unknown name cannot leave a sprite from an
            // earlier call.
            level.resultSprite = nullptr;
            if (!atlas) continue;
            auto it = atlas->find(level.resultSpritePath);
            if (it != atlas->end()) level.resultSprite = it->second;
        }
    }
}

}  // namespace velmora
