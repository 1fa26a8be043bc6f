// The bridge's analytics events as the game sends them: names and parameters, the once-per-
// installation guards across restarts on a real preference file, the played-time milestones in
// game time, the journal the events land in, the price table, the social links and the rate
// panel's buttons.
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/level_script.h"
#include "platform/ui.h"
#include "services/bridge.h"
#include "services/service_links.h"
#include "state/global_var_define.h"
#include "support/game_fixture.h"

namespace velmora::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Event names (no user properties) logged since the last clear.
std::vector<std::string> names(Game& g) {
    std::vector<std::string> out;
    for (const auto& ev : g.e().analytics().events())
        if (!ev.isUserProperty) out.push_back(ev.name);
    return out;
}
int count(Game& g, const std::string& name) {
    int n = 0;
    for (const auto& s : names(g)) n += s == name;
    return n;
}

// A level created the way the loader creates one (its setup sends the level-start events).
void startLevel(Game& g, int chapter, int lv) {
    // The chapter and level are written into the template before it is copied, so the new instance
    // already carries them when its setup runs. The template's own numbers are put back
    // afterwards, so a later user of it does not inherit this test's level.
    GameObject* tmpl = g.e().resources().loadTemplate("Prefabs/samples/cup");
    auto* ls = tmpl->getComponent<LevelScript>();
    const int oldC = ls->chapter, oldL = ls->lv;
    ls->chapter = chapter;
    ls->lv = lv;
    // The current level goes before its successor is created, so the play root does not hold two
    // levels that both report themselves.
    if (g.pm().objCurLevel) g.e().scene().destroy(g.pm().objCurLevel.get());
    g.e().scene().instantiate(*tmpl, g.pm().gamePlayRoot.get());
    ls->chapter = oldC;
    ls->lv = oldL;
    // Callers read the journal as soon as this returns, so the frames in which the setup sends its
    // events have to run here.
    g.frames(2);
}

TEST(AnalyticsEvents, LevelStartsSendTheirEventsAndEachChapterMilestoneOncePerInstallation) {
    TempDir dir;
    {
        // This game has to be gone before the second one below opens the same folder. The inner
        // block ends its life and stands for quitting the app.
        Game g({dir.str()});
        g.e().analytics().clear();
        startLevel(g, 1, 1);
        // Whole lists are compared, so an extra event or another order fails too. The first level
        // of an installation is both the last and the highest, and it also brings the chapter's
        // milestone.
        EXPECT_EQ(names(g), (std::vector<std::string>{"last_chapter_1_level_1", "max_chapter_1_level_1",
                                                      "af_chapter1_reached"}));
        std::vector<std::pair<std::string, std::string>> props;
        for (const auto& ev : g.e().analytics().events())
            if (ev.isUserProperty) props.emplace_back(ev.name, ev.text);
        EXPECT_EQ(props,
                  (std::vector<std::pair<std::string, std::string>>{
                      {"last_level_chapter", "chapter_1_lvl_1"}, {"max_level_chapter", "chapter_1_lvl_1"}}));
        startLevel(g, 1, 2);
        // The journal was not cleared after level 1, so the one milestone counted here is the one
        // level 1 sent, and level 2 added none.
        EXPECT_EQ(count(g, "af_chapter1_reached"), 1);
        // This raises the highest level to chapter 3, level 1. Its own events are cleared at once,
        // so the comparison below sees what chapter 2, level 4 sends and nothing else.
        startLevel(g, 3, 1);
        g.e().analytics().clear();
        // Below the highest level reached: the highest is reported, no milestone of chapter 2.
        startLevel(g, 2, 4);
        EXPECT_EQ(names(g), (std::vector<std::string>{"last_chapter_2_level_4", "max_chapter_3_level_1"}));
    }
    Game g({dir.str()});
    g.e().analytics().clear();
    // Both chapters had their milestone in the first game. A sum of zero therefore shows that the
    // guards were read back from the preference file, since this game's memory starts empty.
    startLevel(g, 1, 3);
    startLevel(g, 3, 2);
    EXPECT_EQ(count(g, "af_chapter1_reached") + count(g, "af_chapter3_reached"), 0)
        << "kept across a restart";
    // Chapter 4 is new to this installation and still gets its milestone, so the guards are kept
    // per chapter and do not shut off the rest. Chapter 6 is just as new but has no milestone to
    // send.
    startLevel(g, 4, 1);
    startLevel(g, 6, 1);
    EXPECT_EQ(count(g, "af_chapter4_reached"), 1);
    for (const auto& n : names(g))
        EXPECT_EQ(n.find("af_chapter6"), std::string::npos) << "no milestone above 5";
}

TEST(AnalyticsEvents, PlayedTimeMilestonesComeAtFiveFifteenThirtyAndFiftyMinutesOnce) {
    TempDir dir;
    // The number in a name is not the minute it is sent at. The 5-minute one comes at 300 s, but
    // af_10min_played comes at 900 s, af_15min_played at 1800 s and af_20min_played at 3000 s.
    const std::vector<std::string> all = {"af_5min_played", "af_10min_played", "af_15min_played",
                                          "af_20min_played"};
    // Keeps the journal's order and drops the other events, so the tests can compare the result
    // with a plain list of milestones.
    auto played = [&](Game& g) {
        std::vector<std::string> out;
        for (const auto& n : names(g))
            if (std::find(all.begin(), all.end(), n) != all.end()) out.push_back(n);
        return out;
    };
    // Game time since the routine began (the first frame's Start): to just before `due`, then
    // to `due`.
    auto upTo = [](Game& g, double due) {
        // The routine starts one default frame after time zero, so its own clock reads the game
        // time minus 1/60 s. For a due time of 300 s on a fresh game that leaves 300 - 0.5 - 0 =
        // 299.5 s to run, and the next half second lands on the milestone.
        const double start = 1.0 / 60;
        g.seconds(due - 0.5 - (g.e().time().time - start));
    };
    {
        Game g({dir.str()});
        // The step equals the half second that upTo leaves over, so a single frame separates the
        // check before a milestone from the check after it. It also keeps 3000 s of game time down
        // to about 6000 frames.
        g.e().setFrameStep(0.5f);
        upTo(g, 300);
        EXPECT_TRUE(played(g).empty());
        g.seconds(0.5);
        EXPECT_EQ(played(g), std::vector<std::string>{"af_5min_played"});
        // 840 s is short of the 900 s milestone, so the first run leaves with the 5-minute one
        // sent and the next one still open.
        upTo(g, 14 * 60);  // quit 14 minutes after the start
        EXPECT_EQ(played(g).size(), 1u);
    }
    {
        Game g({dir.str()});
        g.e().setFrameStep(0.5f);
        // The expected list starts empty although the first run played 14 minutes: the time played
        // is counted from zero in each run, and just the sent marks are kept. If time were carried
        // over, the 900 s milestone would come one minute into this run.
        std::vector<std::string> want;
        for (auto [due, name] : {std::pair{900.0, "af_10min_played"}, std::pair{1800.0, "af_15min_played"},
                                 std::pair{3000.0, "af_20min_played"}}) {
            upTo(g, due);
            EXPECT_EQ(played(g), want) << "before " << name << " (the 5-minute one is not sent again)";
            g.seconds(0.5);
            want.push_back(name);
            EXPECT_EQ(played(g), want);
        }
        // The last milestone also writes a log line. Counting it checks that the branch ran once,
        // apart from what the journal says.
        const auto lines = log::lines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "Play20Min"), 1);
    }
    Game g({dir.str()});
    g.e().setFrameStep(1.0f);
    // 3100 s is past the last milestone at 3000 s, so silence here means that the stored marks
    // held back all four. The two keys read below belong to the first and the last of them.
    g.seconds(3100);
    EXPECT_TRUE(played(g).empty());
    for (const char* key : {GlobalVarDefine::FIVE_MIN_LOGGED, GlobalVarDefine::TWENTY_MIN_LOGGED})
        EXPECT_EQ(g.prefs().getInt(key), 1) << key;
}

TEST(AnalyticsEvents, EveryOperationSendsItsNameAndParameter) {
    Game g;
    // The bridge is taken after the game above is up, and the calls in the table go to that same
    // object.
    Bridge& b = *Bridge::instance;
    struct Case {
        std::function<void()> call;
        const char* name;
        // An empty name means that the event has no parameter. The value of such a row is a filler
        // and is not compared.
        const char* param;
        double value;
    };
    // The prices are written as double(1.99f) because they pass through a float. Widened, 1.99f is
    // 1.9900000095367432, which is not equal to the double 1.99, so a plain literal would fail the
    // exact comparison.
    const std::vector<Case> cases = {
        {[&] { b.Active5DPerWeek(); }, "af_5d_per_week", "", 0},
        {[&] { b.Active7DPerWeek(); }, "af_7d_per_week", "", 0},
        {[&] { b.Active10DPerTwoWeek(); }, "af_10d_per_2week", "", 0},
        {[&] { b.Active3DConsecutive(); }, "af_consecutive_3d", "", 0},
        {[&] { b.Active5DConsecutive(); }, "af_consecutive_5d", "", 0},
        {[&] { b.Active3rdPerDay(); }, "af_3times_per_day", "", 0},
        {[&] { b.Active5rdPerDay(); }, "af_5times_per_day", "", 0},
        {[&] { b.Active7rdPerDay(); }, "af_7times_per_day", "", 0},
        {[&] { b.PurchaseSubcriptionSuccess(); }, "purchase_pack_subcription", "", 0},
        {[&] { b.PurchaseChristmasSuccess(1.99f); }, "purchase_pack_christmas", "price", double(1.99f)},
        {[&] { b.PurchaseAnimalSuccess(2.99f); }, "purchase_pack_animal", "price", double(2.99f)},
        {[&] { b.PurchaseVehicleSuccess(0.99f); }, "purchase_pack_vehicle", "price", double(0.99f)},
        {[&] { b.PictureRoomPressed(); }, "pictureroompressed", "", 0},
        {[&] { b.WatchAdsFreeSpinSuccess(); }, "watched_freespin", "", 0},
        {[&] { b.WatchAdsFreeNextDailyChallengeSuccess(); }, "watched_nextdailypuzzle", "", 0},
        {[&] { b.WatchAdsFreeNextDailyBonusSuccess(); }, "watched_nextdailybonus", "", 0},
        {[&] { b.WatchAdsFreeTrialSuccess(); }, "watched_freetrial", "", 0},
        {[&] { b.WatchAdsFree3HeartSuccess(); }, "watched_free3heart", "", 0},
        {[&] { b.WatchAdsFreeHeartsSuccess(); }, "watched_freeheart", "", 0},
        {[&] { b.WatchAdsFreeHintsSucess(); }, "watched_freehint", "", 0},
        {[&] { b.HintDisplayed(2, 7); }, "watched_hint_chapter_2_lvl_7", "", 0},
    };
    for (const Case& c : cases) {
        g.e().analytics().clear();
        c.call();
        auto ev = g.e().analytics().events();
        // The raw journal is counted here, user properties included, so an operation that also set
        // a property would fail. The check has to stop the test, because the next lines read the
        // first entry.
        ASSERT_EQ(ev.size(), 1u) << c.name;
        EXPECT_EQ(ev[0].name, c.name);
        EXPECT_EQ(ev[0].paramName, c.param) << c.name;
        // A missing value becomes -1, which no price in the table equals, so an event that names
        // its parameter but carries no value fails as well.
        if (*c.param) EXPECT_EQ(ev[0].paramValue.value_or(-1), c.value) << c.name;
    }
    // Twice is twice: these are counted by their callers.
    g.e().analytics().clear();
    b.Active3rdPerDay();
    b.Active3rdPerDay();
    EXPECT_EQ(count(g, "af_3times_per_day"), 2);
}

TEST(AnalyticsEvents, TheJournalKeepsEveryEventOnceWithItsSessionAndGoesOnAfterATornLine) {
    TempDir dir;
    const fs::path journal = fs::path(dir.str()) / "analytics" / "events.jsonl";
    std::string firstSession, install;
    {
        Game g({dir.str()});
        firstSession = g.e().analytics().session();
        install = g.e().analytics().installId();
        EXPECT_FALSE(install.empty());
        // The journal is checked line by line further down, so nothing else may be logged in this
        // session.
        Bridge::instance->PictureRoomPressed();  // a journal of one line
    }
    // A process killed in the middle of a line.
    std::ofstream(journal, std::ios::app) << R"({"id":"x-99","seq":99,"na)";
    // The fragment ends without a newline, so an event merely appended would run into it and both
    // would be unreadable. Opening the journal has to deal with the fragment before the first new
    // event is written.
    Game g({dir.str()});
    EXPECT_EQ(g.e().analytics().installId(), install) << "one installation";
    Bridge::instance->PlayingTime(1, 4, 12.5f);
    // The game is still running while its file is read, so the events must reach the disk when
    // they are logged and not when the game closes.
    std::ifstream in(journal);
    std::vector<json> lines;
    for (std::string line; std::getline(in, line);) {
        // With exceptions off, a broken line parses to a discarded value, which is not an object.
        // A leftover of the torn line would thus fail here, with its text shown.
        lines.push_back(json::parse(line, nullptr, false));
        ASSERT_TRUE(lines.back().is_object()) << line;
    }
    // One line comes from the first session and two from the second, because PlayingTime logs an
    // event and sets a user property of the same name. The event holds the time as the number
    // 12.5, the property as the text "12.5".
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]["name"], "pictureroompressed");
    EXPECT_EQ(lines[0]["session"], firstSession);
    const json& timed = lines[1];
    EXPECT_EQ(timed["name"], "timepass_level_chapter_1_lvl_4");
    EXPECT_EQ(timed["kind"], "event");
    EXPECT_EQ(timed["param"], "time");
    EXPECT_EQ(timed["value"], 12.5);
    EXPECT_NE(timed["session"], firstSession);
    // A fixed stamp can be expected because the time comes from the clock the game runs on under
    // the fixture, not from the machine's.
    EXPECT_EQ(timed["time"], "2026-03-10 09:00:00");
    // The torn line claimed number 99. The count still goes on from the last whole line, so the
    // fragment is not taken as a source of numbers.
    EXPECT_EQ(timed["seq"].get<int>(), lines[0]["seq"].get<int>() + 1) << "numbers go on across a restart";
    const json& prop = lines[2];
    EXPECT_EQ(prop["kind"], "property");
    EXPECT_EQ(prop["name"], "timepass_level_chapter_1_lvl_4");
    EXPECT_EQ(prop["value"], "12.5");
    std::set<std::string> ids;
    for (const json& l : lines) {
        const std::string id = l["id"].get<std::string>();
        // The id joins the installation and the running number, so installation "abc" with number
        // 2 gives "abc-2". It stays unique across sessions as long as the numbers do not start
        // over, which is what the set checks.
        EXPECT_EQ(id, install + "-" + std::to_string(l["seq"].get<int>()));
        EXPECT_TRUE(ids.insert(id).second) << l.dump();
    }
}

TEST(AnalyticsEvents, PriceTableChangesOnlyAKnownEntry) {
    // The price table is static and outlives a single test. It is set to the defaults before the
    // checks and again at the end, so neither an earlier change nor the one made here leaks into
    // another test.
    Bridge::Items = Bridge::DefaultItems();
    struct Row {
        const char* id;
        int index;
        float price;
        const char* text;
    };
    const Row table[] = {
        {"velmora_removeads_199", 1, 1.99f, "1.99$"}, {"velmora_christmas_099", 2, 0.99f, "0.99$"},
        {"velmora_christmas_199", 3, 1.99f, "1.99$"}, {"velmora_christmas_299", 4, 2.99f, "2.99$"},
        {"velmora_pack_299", 5, 2.99f, "2.99$"},      {"velmora_subscription_499", 6, 4.99f, "4.99$"}};
    ASSERT_EQ(Bridge::Items.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        const PriceItem& it = Bridge::Items[i];
        EXPECT_EQ(it.itemID, table[i].id);
        EXPECT_EQ(it.index, table[i].index) << it.itemID;
        EXPECT_EQ(it.Price, table[i].price) << it.itemID;
        EXPECT_EQ(it.PriceString, table[i].text) << it.itemID;
        // The dollar price is the float widened to a double, rounding included. The exact figure
        // for the first entry is spelled out below.
        EXPECT_EQ(it.usdprice, static_cast<double>(table[i].price)) << it.itemID;
    }
    EXPECT_EQ(Bridge::Items[0].usdprice, 1.9900000095367432);
    Bridge::SetPriceItem("velmora_pack_299", 3.49f, "3.49$", 2.99f);
    // The id has to match in case as well. Had the capitals matched, entry 4 would read "9$"
    // instead of the "3.49$" set one line earlier.
    Bridge::SetPriceItem("VELMORA_PACK_299", 9.0f, "9$", 0);
    Bridge::SetPriceItem("velmora_unknown", 9.0f, "9$", 0);
    EXPECT_EQ(Bridge::Items[4].Price, 3.49f);
    EXPECT_EQ(Bridge::Items[4].PriceString, "3.49$");
    for (int i : {0, 1, 2, 3, 5}) EXPECT_EQ(Bridge::Items[i].PriceString, table[i].text) << i;
    Bridge::Items = Bridge::DefaultItems();
}

struct LinksSet {
    // The old links are copied before the body replaces them, and the destructor puts them back.
    // Tests declare this ahead of the game, so the links are in place while it starts and are
    // restored after it is gone.
    LinksSet() : saved(serviceLinks()) {
        serviceLinks() = {"https://example.test/fb", "https://example.test/ig", "https://example.test/store"};
    }
    ~LinksSet() { serviceLinks() = saved; }
    ServiceLinks saved;
};

TEST(AnalyticsEvents, TheTitlesSocialButtonsOpenTheirPagesFromTheSettings) {
    LinksSet links;
    Game g;
    // The title screen's row, as the player taps it.
    for (const char* name : {"BtnFacebook", "BtnInstagram", "BtnLike", "BtnShare"}) {
        GameObject* o = g.e().scene().findPath(std::string("Main/Canvas/Title/SocialButtons/") + name);
        ASSERT_TRUE(o && o->activeInHierarchy()) << name;
        // The tap goes to the middle of the button's place on the screen and through the input, so
        // a button that is covered or lies elsewhere would not react. Calling its click directly
        // would miss that.
        const Vec2 c = g.e().ui().screenRect(*o).center();
        g.e().input().touchDown(5, c);
        g.e().input().touchUp(5, c);
        g.frames(2);
    }
    // Four taps open three pages, so one of the buttons leads to no page. The list is in the order
    // of the taps.
    EXPECT_EQ(g.e().links().opened(),
              (std::vector<std::string>{"https://example.test/fb", "https://example.test/ig",
                                        "https://example.test/store"}));
}

TEST(AnalyticsEvents, RatePanelButtonsMarkTheGameRated) {
    LinksSet links;
    TempDir dir;
    auto button = [](Game& g, const char* name) {
        // A missing button is reported with EXPECT because ASSERT returns without a value, which
        // does not compile in a lambda that returns a pointer.
        GameObject* o = g.e().scene().findPath(std::string("Main/Canvas/PanelRate/Card/") + name);
        EXPECT_NE(o, nullptr) << name;
        return o ? o->getComponent<Button>() : nullptr;
    };
    {
        Game g({dir.str()});
        GameObject* panel = g.e().scene().findPath("Main/Canvas/PanelRate");
        ASSERT_NE(panel, nullptr);
        struct Case {
            bool fourth, fifth;
            bool storePage;
        };
        // Four or five stars lit (five is the panel's default): rated once the bridge's event ran,
        // the store page opened; three or fewer: rated, no store page. Either way the panel closes.
        for (Case c : {Case{true, true, true}, Case{false, true, true}, Case{true, false, true},
                       Case{false, false, false}}) {
            // Stars count from zero, so entries 3 and 4 are the fourth and fifth. The table lights
            // each of them alone too: either one is enough for the store page.
            g.pm().star[3]->setActive(c.fourth);
            g.pm().star[4]->setActive(c.fifth);
            panel->setActive(true);
            // Opened links pile up over the passes, so each pass compares with the count it
            // started from.
            const std::size_t before = g.e().links().opened().size();
            button(g, "BtnRate")->click();
            EXPECT_EQ(g.e().links().opened().size(), before + (c.storePage ? 1 : 0)) << c.fourth << c.fifth;
            if (c.storePage) EXPECT_EQ(g.e().links().opened().back(), "https://example.test/store");
            g.frames(1);
            EXPECT_EQ(g.prefs().getInt(GlobalVarDefine::IS_RATED), 1);
            g.seconds(1.5);
            EXPECT_FALSE(panel->activeSelf()) << "closed by its \"close\" tween";
            // Without this the mark of one pass would satisfy the next. It also leaves the key
            // absent for the "Later" checks below.
            g.prefs().deleteKey(GlobalVarDefine::IS_RATED);
        }
        // "Later" twice in this run...
        g.pm().hintPressed = 3;
        g.pm().imageVideoHint->setActive(false);
        Image* video = g.pm().imageVideoHint->getComponent<Image>();
        Color clear = video->color();
        clear.a = 0;
        video->setColor(clear);
        button(g, "BtnLater")->click();
        EXPECT_EQ(g.pm().hintPressed, 0);
        EXPECT_TRUE(g.pm().imageVideoHint->activeSelf());
        // A quarter second is the middle of the fade. The wide bounds allow for the frame step and
        // the curve, yet still tell a fade from a jump. The half second after it makes 0.75 s,
        // past the end.
        g.seconds(0.25);
        EXPECT_GT(video->color().a, 0.2f);
        EXPECT_LT(video->color().a, 0.8f) << "fading in over half a second";
        g.seconds(0.5);
        EXPECT_FLOAT_EQ(video->color().a, 1.0f);
        button(g, "BtnLater")->click();
        g.frames(1);
        // Two presses are not enough. The frame before this gives a mark set late the chance to
        // show up.
        EXPECT_FALSE(g.prefs().hasKey(GlobalVarDefine::IS_RATED));
    }
    // ... and once in the next: the third marks it rated.
    Game g({dir.str()});
    button(g, "BtnLater")->click();
    // The two presses of the earlier run were read back from the preference file, so one more
    // makes three. Both values are there right after the click, with no frame in between.
    EXPECT_EQ(g.prefs().getInt(GlobalVarDefine::SHOW_RATE_AMOUNT), 3);
    EXPECT_EQ(g.prefs().getInt(GlobalVarDefine::IS_RATED), 1);
}

}  // namespace
}  // namespace velmora::test
