// The daily draw and the daily screen's three buttons.
#include "flow/daily_levels.h"

#include <array>
#include <charconv>
#include <string>

#include <fmt/format.h>

#include "core/play_manager.h"
#include "flow/game_init.h"
#include "flow/level_flow.h"
#include "flow/level_screen.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/tween.h"
#include "platform/ui.h"
#include "state/catalogue.h"
#include "state/date_forms.h"
#include "state/global_var.h"
#include "state/global_var_define.h"
#include "ui/ui_manager.h"

namespace velmora {

using GVD = GlobalVarDefine;

// All or nothing: one bad entry empties the whole result, which DrawDailySet then replaces with
// the full list. "4, 17" gives {4, 17}; "4,,7", "4," and "4 ,7" give {}, because spaces are
// skipped only in front of a number.
std::vector<int> ReadNotDrawn(const std::string& text) {
    std::vector<int> out;
    if (text.empty()) return out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        const std::size_t end = comma == std::string::npos ? text.size() : comma;
        std::size_t b = start;
        while (b < end && text[b] == ' ') ++b;
        int v = 0;
        auto [ptr, ec] = std::from_chars(text.data() + b, text.data() + end, v);
        // Turns down an empty entry, text that is no number or overflows int, and a number with
        // something after it, such as "7x".
        if (b == end || ec != std::errc() || ptr != text.data() + end) return {};
        out.push_back(v);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

// Writes the form ReadNotDrawn accepts: the space after each comma is the one it skips. An empty
// list gives an empty text, which reads back as empty.
std::string JoinNotDrawn(const std::vector<int>& list) {
    std::string joined;
    for (std::size_t i = 0; i < list.size(); ++i) joined += (i ? ", " : "") + std::to_string(list[i]);
    return joined;
}

namespace {

std::vector<int> allDaily() {
    std::vector<int> u(kDailyLevelCount);
    for (int i = 0; i < kDailyLevelCount; ++i) u[static_cast<std::size_t>(i)] = i;
    return u;
}

// pos must be below u.size(). Erasing keeps the order, so later entries move down one place and
// the size must be read again before the next draw.
int takeAt(std::vector<int>& u, int pos) {
    const int v = u[static_cast<std::size_t>(pos)];
    u.erase(u.begin() + pos);
    return v;
}

}  // namespace

// Draws three different levels from the list of those not drawn yet and stores what remains, so a
// level does not come back until the list is refilled. generalRule set to true skips the special
// first draw even when no daily date is stored.
void DrawDailySet(Engine& e, const ChapterScript* cs, bool generalRule) {
    PrefStore& prefs = e.prefs();
    Random& rnd = e.random();
    // The fallback must match the one in CreateDailyLV: the states reopened here are looked up
    // there under the same chapter index.
    const int daily = cs ? cs->DAILY : 11;
    const bool first = !generalRule && !prefs.hasKey(GVD::DAILY_PUZZLE_TIME);
    std::vector<int> u = first ? allDaily() : ReadNotDrawn(prefs.getString(GVD::DAILY_PUZZLE_UNPASS));
    // Values outside the chapter, or twice in the list (an edited store), would index past its
    // levels or draw one level twice in a day: such a list counts as unreadable.
    std::vector<bool> seen(kDailyLevelCount, false);
    for (int v : u) {
        if (v < 0 || v >= kDailyLevelCount || seen[static_cast<std::size_t>(v)]) {
            u.clear();
            break;
        }
        seen[static_cast<std::size_t>(v)] = true;
    }
    // Three entries are the fewest the draw by thirds can use: the bounds are then (0, 1) for each
    // take, as the size goes 3, 2, 1. With 2 entries the first bounds would be (0, 0), an empty
    // range. One or two leftovers are dropped, and all levels are available again.
    if (u.size() <= 2) u = allDaily();
    auto& set = GlobalVar::lvdaily;
    if (first) {
        // The first draw works on the full, ordered list, so the fixed bounds spread the three
        // levels from early to late. Positions are not level indexes after a take: once the first
        // is gone, position 15 holds level 16. The level states are left as they are here.
        set[0] = takeAt(u, rnd.range(0, 15));
        set[1] = takeAt(u, rnd.range(15, 30));
        set[2] = takeAt(u, rnd.range(30, static_cast<int>(u.size())));
    } else {
        // One level from each third of the remaining list. With 30 entries the bounds are (0, 10),
        // then (9, 19) for 29 entries, then (18, 28) for 28; n is read again because each take
        // shortens the list.
        int n = static_cast<int>(u.size());
        set[0] = takeAt(u, rnd.range(0, n / 3));
        n = static_cast<int>(u.size());
        set[1] = takeAt(u, rnd.range(n / 3, 2 * n / 3));
        n = static_cast<int>(u.size());
        set[2] = takeAt(u, rnd.range(2 * n / 3, n));
        // A level drawn again after a refill is open again, even when it was passed.
        auto& chapters = GlobalVar::chapters;
        for (int lv : set) {
            prefs.setInt(levelStateKeyOf(daily, lv), static_cast<int>(STATE::UNLOCK));
            // The stored state is written in any case; the copy in memory changes only if that
            // chapter and level have been built.
            if (daily >= 0 && daily < static_cast<int>(chapters.size())) {
                auto& levels = chapters[static_cast<std::size_t>(daily)].lv;
                if (lv < static_cast<int>(levels.size()))
                    levels[static_cast<std::size_t>(lv)].state = STATE::UNLOCK;
            }
        }
    }
    prefs.setString(GVD::DAILY_PUZZLE_UNPASS, JoinNotDrawn(u));
    // The date is what TodayDailySet compares to recognise this set, so it is stored together with
    // the three levels.
    prefs.setString(GVD::DAILY_PUZZLE_TIME, ShortDateText(e.clock().now()));
    prefs.setInt(GVD::DAILY_PUZZLE_LV1, set[0]);
    prefs.setInt(GVD::DAILY_PUZZLE_LV2, set[1]);
    prefs.setInt(GVD::DAILY_PUZZLE_LV3, set[2]);
    // CreateDailyLV gives the gift only while this key is absent, so removing it lets the new set
    // earn one.
    prefs.deleteKey(GVD::GIFT_READY);
}

// Keeps the same three levels however often it is called on one day. The dates are compared as
// text for equality, so any other date, earlier or later, leads to a new draw.
void TodayDailySet(Engine& e, const ChapterScript* cs) {
    PrefStore& prefs = e.prefs();
    if (prefs.hasKey(GVD::DAILY_PUZZLE_TIME) &&
        prefs.getString(GVD::DAILY_PUZZLE_TIME) == ShortDateText(e.clock().now())) {
        std::array<int, 3> set{prefs.getInt(GVD::DAILY_PUZZLE_LV1), prefs.getInt(GVD::DAILY_PUZZLE_LV2),
                               prefs.getInt(GVD::DAILY_PUZZLE_LV3)};
        bool sane = true;
        for (int lv : set) sane &= lv >= 0 && lv < kDailyLevelCount;
        // A stored set naming no daily level cannot be played: drawn anew.
        if (sane) {
            GlobalVar::lvdaily = set;
            return;
        }
    }
    DrawDailySet(e, cs);
}

// ---------------------------------------------------------------- the daily screen

void LevelScreen::CreateDailyLV() {
    Engine& e = engine();
    ChapterScript* c = chapterScript();
    // Comes first because the labels, the gift check and the button states below all read
    // GlobalVar::lvdaily.
    TodayDailySet(e, c);
    if (!btnLv) {
        log::warn("daily screen: no level button");
        return;
    }
    Scene& scene = e.scene();
    // Entry 0 is spared: btnLv takes that place again below and is the object the other two are
    // copied from.
    for (std::size_t i = 1; i < listBtn.size(); ++i)
        if (GameObject* b = listBtn[i].get()) scene.destroy(b);
    listBtn.clear();
    const int daily = c ? c->DAILY : 11;
    currChapter = daily;
    if (!btnRT) btnRT = btnLv->getComponent<RectTransform>();
    // Read once, before the loop. The first button gets an offset of 0 and stays where it is, so
    // building the screen again does not shift the row.
    const Vec2 base = btnRT ? btnRT->anchoredPosition : Vec2{};
    for (int i = 0; i < 3; ++i) {
        GameObject* btn = i == 0 ? btnLv.get() : scene.instantiate(*btnLv, btnLv->parent());
        if (i > 0) btn->setName("BtnLv" + std::to_string(i + 1));
        if (auto* rt = btn->getComponent<RectTransform>())
            rt->anchoredPosition = base + Vec2{DAILY_SPACE * static_cast<float>(i), 0};
        // Labels count from 1 while the set holds indexes from 0: level 16 is shown as "17".
        if (auto* bl = btn->getComponent<ButtonLevel>(); bl && bl->textLv)
            bl->textLv->text = std::to_string(GlobalVar::lvdaily[static_cast<std::size_t>(i)] + 1);
        listBtn.push_back(btn);
    }
    currentBtnAmount = 3;

    // Today's three solved: the daily gift, once a day.
    PrefStore& prefs = e.prefs();
    bool allPassed = true;
    for (int lv : GlobalVar::lvdaily)
        allPassed &= prefs.getInt(levelStateKeyOf(daily, lv)) == static_cast<int>(STATE::PASSED);
    // The draw removes GIFT_READY; once the key is present, coming back to this screen with all
    // three passed gives nothing more.
    if (allPassed && !prefs.hasKey(GVD::GIFT_READY)) {
        if (GameInit::instance) GameInit::instance->ClaimDailyPiece();
        if (LevelFlow* flow = LevelFlow::instance; flow && flow->panelPiece) {
            flow->panelPiece->setActive(true);
            PlayPanelTween(flow->panelPiece.get(), "panel_pause_fade");
        }
    }
    // The task bar after the gift, so its box shows open as soon as the gift is given.
    if (onDailyBuilt) onDailyBuilt();
    // Each button is passed its level from the set, since its place in the row, 0 to 2, says
    // nothing about which daily level it opens.
    for (int i = 0; i < 3; ++i)
        UpdateButtonState(listBtn[static_cast<std::size_t>(i)].get(), daily,
                          GlobalVar::lvdaily[static_cast<std::size_t>(i)]);
}

}  // namespace velmora
