#include "flow/level_screen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/scroll_view.h"
#include "platform/ui.h"
#include "state/global_var_define.h"
#include "support/game_fixture.h"

namespace velmora {
namespace {

// The real main scene with the level-selection screen under its Canvas: the scene's own when
// it has one, else built from Scenes/level_select the way the scene includes it.
class LevelScreenTest : public ::testing::Test {
protected:
    explicit LevelScreenTest(test::GameOptions o = {}) : game(std::move(o)) {
        registerLevelScreenComponents(e().resources().registry());
        registerLevelScreenActions(e().ui().actions());
        root = game.object("LevelSelect");
        if (!root || !root->getComponent<LevelScreen>()) {
            GameObject* tmpl = e().resources().loadTemplate("Scenes/level_select");
            if (!tmpl) throw std::runtime_error("no Scenes/level_select");
            root = e().scene().instantiate(*tmpl, game.object("Canvas"));
        }
        ls = root->getComponent<LevelScreen>();
        game.frames(2);  // the result atlas and the start-up settle
    }

    Engine& e() { return game.e(); }
    Chapter& chapter(int i) { return GlobalVar::chapters[static_cast<std::size_t>(i)]; }
    ButtonLevel& parts(int i) {
        return *ls->listBtn[static_cast<std::size_t>(i)]->getComponent<ButtonLevel>();
    }
    Vec2 anchored(int i) {
        return ls->listBtn[static_cast<std::size_t>(i)]->getComponent<RectTransform>()->anchoredPosition;
    }
    bool shown(const Ref<Image>& img) { return img && img->gameObject()->activeSelf(); }
    int liveButtons() {
        int n = 0;
        for (auto& ch : ls->btnLv->parent()->children())
            if (ch->getComponent<ButtonLevel>() && !ch->isDestroyed()) ++n;
        return n;
    }
    void show() {
        root->setActive(true);
        game.frames(1);
    }
    void tap(GameObject* o) {
        Vec2 p = e().ui().screenRect(*o).center();
        e().input().touchDown(5, p);
        game.frames(1);
        e().input().touchUp(5, p);
        game.frames(1);
    }

    test::Game game;
    GameObject* root = nullptr;
    LevelScreen* ls = nullptr;
};

TEST_F(LevelScreenTest, ButtonsArePlacedInPagesAndTheContentGetsOneWidthPerExtraPage) {
    ASSERT_NE(ls, nullptr);
    ls->CreateLv(0);  // 22 levels
    ASSERT_EQ(ls->listBtn.size(), 22u);
    EXPECT_EQ(ls->currentBtnAmount, 22);
    EXPECT_EQ(ls->listBtn[0], ls->btnLv) << "the template is button 0";
    EXPECT_FLOAT_EQ(ls->rtContent->offsetMax().x, 3840);
    EXPECT_FLOAT_EQ(ls->rtSwipeArea->offsetMax().x, 3840);
    EXPECT_FLOAT_EQ(ls->rtContent->anchoredPosition.x, 0);
    EXPECT_EQ(ls->scrollView->pageCount(), 4);

    Vec2 b0 = anchored(0);
    struct Case {
        int i;
        float dx, dy;
    };
    // Button 12 (level 13) opens page 2; 4 is the second row's middle; 7 the middle of page 1.
    for (Case c : {Case{1, 352, 0}, Case{2, 704, 0}, Case{4, 352, -267}, Case{7, 1280 + 352, 0},
                   Case{12, 2560, 0}, Case{21, 3840, -267}}) {
        EXPECT_FLOAT_EQ(anchored(c.i).x, b0.x + c.dx) << c.i;
        EXPECT_FLOAT_EQ(anchored(c.i).y, b0.y + c.dy) << c.i;
        EXPECT_EQ(parts(c.i).textLv->text, std::to_string(c.i + 1));
    }

    // Chapter index 9 has 5 levels: a single page, no extra width.
    ls->CreateLv(9);
    EXPECT_EQ(ls->listBtn.size(), 5u);
    EXPECT_FLOAT_EQ(ls->rtContent->offsetMax().x, 0);
    EXPECT_EQ(ls->scrollView->pageCount(), 1);
    EXPECT_FLOAT_EQ(ls->defaultScrollValue, 0);
}

TEST_F(LevelScreenTest, ButtonsAreReusedAddedAndDestroyed) {
    ls->CreateLv(0);
    ObjectHandle b5 = ls->listBtn[5];
    ls->CreateLv(6);  // 32 levels: 10 more
    EXPECT_EQ(ls->listBtn.size(), 32u);
    EXPECT_EQ(ls->listBtn[5], b5) << "existing buttons are kept";
    EXPECT_EQ(parts(31).textLv->text, "32");
    EXPECT_EQ(ls->currChapter, 6);

    ls->CreateLv(8);  // 10 levels: 22 destroyed
    EXPECT_EQ(ls->listBtn.size(), 10u);
    EXPECT_EQ(ls->currentBtnAmount, 10);
    game.frames(1);
    EXPECT_EQ(liveButtons(), 10);
    EXPECT_TRUE(b5);

    // Same count again (10 -> 10): only redrawn.
    GameObject* last = ls->listBtn[9].get();
    chapter(8).lv[9].state = STATE::UNLOCK;
    ls->CreateLv(8);
    EXPECT_EQ(ls->listBtn[9], last);
    EXPECT_TRUE(shown(parts(9).imgUnlocked));
}

TEST_F(LevelScreenTest, ScrollPositionFollowsTheLevelPlayedAndSurvivesHiding) {
    chapter(1).curLvPlaying = 12;  // level 13 of 30: page 2 of pages 0..4
    ls->CreateLv(1);
    EXPECT_FLOAT_EQ(ls->defaultScrollValue, 0.5f);
    EXPECT_EQ(e().prefs().getInt(GlobalVarDefine::CHAPTER_CURRENT_PLAYING), 1);
    EXPECT_EQ(GlobalVar::curChapterPlaying, 1);

    show();
    ScrollView& sv = *ls->scrollView;
    EXPECT_FLOAT_EQ(sv.horizontalNormalizedPosition(), 0.5f);
    EXPECT_EQ(sv.currentPage(), 2);
    EXPECT_EQ(game.flow().levelScreen, ls) << "an enabled screen registers with the controller";
    // Held through the opening: a move in the first quarter second is undone.
    sv.setHorizontalNormalizedPosition(0);
    game.frames(3);
    EXPECT_FLOAT_EQ(sv.horizontalNormalizedPosition(), 0.5f);
    game.seconds(0.3);
    sv.scrollToPage(3, 0);
    game.frames(3);
    EXPECT_FLOAT_EQ(sv.horizontalNormalizedPosition(), 0.75f) << "free after the hold";

    // Hidden, the position is kept; shown again, it is restored.
    root->setActive(false);
    game.frames(1);
    EXPECT_FLOAT_EQ(ls->defaultScrollValue, 0.75f);
    sv.setHorizontalNormalizedPosition(0);
    show();
    EXPECT_FLOAT_EQ(sv.horizontalNormalizedPosition(), 0.75f);

    // Another chapter starts from its own played level; a single page reads 0.
    chapter(9).curLvPlaying = 3;
    ls->CreateLv(9);
    EXPECT_FLOAT_EQ(ls->defaultScrollValue, 0);
}

TEST_F(LevelScreenTest, ButtonsShowTheirLevelState) {
    auto picture = std::make_shared<Sprite>();
    picture->name = "1_1";
    Level& passed = chapter(0).lv[0];
    passed.state = STATE::PASSED;
    passed.resultSprite = picture;
    passed.passedSecret = 3;
    passed.maxSecret = 5;
    chapter(0).lv[1].state = STATE::UNLOCK;
    chapter(0).lv[2].state = STATE::LOCK;
    ls->CreateLv(0);

    auto button = [&](int i) { return ls->listBtn[static_cast<std::size_t>(i)]->getComponent<Button>(); };
    ButtonLevel& p = parts(0);
    EXPECT_TRUE(button(0)->interactable);
    EXPECT_TRUE(shown(p.imgKey));
    EXPECT_EQ(p.imgKey->sprite, picture);
    EXPECT_FALSE(shown(p.imgUnlocked));
    EXPECT_FALSE(shown(p.imgLocked));
    EXPECT_EQ(p.textSecretPassed->text, "3/5");

    ButtonLevel& u = parts(1);
    EXPECT_TRUE(button(1)->interactable);
    EXPECT_TRUE(shown(u.imgUnlocked));
    EXPECT_FALSE(shown(u.imgLocked));
    EXPECT_FALSE(shown(u.imgKey));
    EXPECT_EQ(u.textSecretPassed->text, "0/5");

    ButtonLevel& l = parts(2);
    EXPECT_FALSE(button(2)->interactable);
    EXPECT_TRUE(shown(l.imgLocked));
    EXPECT_FALSE(shown(l.imgUnlocked));
    EXPECT_FALSE(shown(l.imgKey));
    EXPECT_EQ(l.textSecretPassed->text, "0/5");

    // A state that changes is drawn by the bound redraw.
    chapter(0).lv[2].state = STATE::UNLOCK;
    e().ui().actions().invoke({root, "LevelScreen", "UpdateAllBtnlvState", {}});
    EXPECT_TRUE(button(2)->interactable);
    EXPECT_TRUE(shown(parts(2).imgUnlocked));
    chapter(0).lv[0].state = STATE::UNLOCK;  // the first button too, its picture gone
    e().ui().actions().invoke({root, "LevelScreen", "UpdateAllBtnlvState", {}});
    EXPECT_TRUE(shown(parts(0).imgUnlocked));
    EXPECT_FALSE(shown(parts(0).imgKey));

    // A locked level's button does not start anything.
    show();
    tap(ls->listBtn[3].get());
    game.seconds(1.0);
    EXPECT_FALSE(game.flow().isChangingLevel);
    EXPECT_EQ(game.pm().levelScriptCur, nullptr);
}

TEST_F(LevelScreenTest, PackButtonsOpenThePackChapters) {
    ChapterScript* cs = game.pm().cs.get();
    ASSERT_NE(cs, nullptr);
    struct Case {
        int type, chapter;
    };
    for (Case c : {Case{0, cs->CHRISMAS}, Case{1, cs->ANIMALs}, Case{2, cs->VEHICLE}}) {
        e().ui().actions().invoke({root, "LevelScreen", "PackClicked", c.type});
        EXPECT_EQ(ls->currChapter, c.chapter) << c.type;
        EXPECT_EQ(ls->listBtn.size(), chapter(c.chapter).lv.size());
    }
}

TEST_F(LevelScreenTest, DraggingTheListMovesBetweenPagesWithoutPressingAButton) {
    chapter(0).lv[1].state = STATE::UNLOCK;
    ls->CreateLv(0);
    show();
    game.seconds(0.3);  // past the opening hold
    // Starts on a button, moves 800 pixels, rests, lifts.
    Vec2 from = e().ui().screenRect(*ls->listBtn[1]).center();
    Input& in = e().input();
    in.touchDown(2, from);
    game.frames(1);
    for (int i = 1; i <= 20; ++i) {
        in.touchMove(2, from + Vec2{-40.0f * static_cast<float>(i), 0});
        game.frames(1);
    }
    game.frames(20);
    in.touchUp(2);
    game.seconds(1.0);
    EXPECT_EQ(ls->scrollView->currentPage(), 1);
    EXPECT_FLOAT_EQ(ls->scrollView->horizontalNormalizedPosition(), 1.0f / 3.0f);
    EXPECT_FALSE(game.flow().isChangingLevel) << "a drag that starts on a button does not press it";
}

// The content folder with a level template at the catalogue path of chapter index 2, level
// index 6 (a copy of a shipped level), so that level can really be created. Everything else is
// the real content, copied (content may not link out of its folder).
class ContentWithLevel {
public:
    ContentWithLevel() {
        namespace fs = std::filesystem;
        const fs::path real = VELMORA_CONTENT_DIR;
        const fs::path dir = tmp_.str();
        fs::copy(real, dir, fs::copy_options::recursive);
        auto table = nlohmann::json::parse(ChapterScript::JSON_LEVEL_DEFAULT);
        int row = 0;
        for (int c = 0; c < 2; ++c) row += DefaultChapterTable()[static_cast<std::size_t>(c)].lvAmount;
        path_ = table[static_cast<std::size_t>(row + 6)]["id"].get<std::string>();
        fs::path target = dir / "Prefabs" / (path_ + ".json");
        if (!fs::exists(target)) {
            fs::create_directories(target.parent_path());
            fs::copy_file(real / "Prefabs/samples/cup.json", target);
        }
    }
    std::string dir() const { return tmp_.str(); }

private:
    test::TempDir tmp_;
    std::string path_;
};

class LevelButtonTest : public LevelScreenTest {
protected:
    LevelButtonTest() : LevelScreenTest(options()) {}
    static test::GameOptions options() {
        test::GameOptions o;
        o.contentDir = content().dir();
        return o;
    }
    static ContentWithLevel& content() {
        static ContentWithLevel c;
        return c;
    }
};

TEST_F(LevelButtonTest, TheButtonOfLevel7OnChapterIndex2LoadsChapter3Level7) {
    LevelFlow& flow = game.flow();
    // The scene names the selection screen to the level flow; without it the loader would take
    // the object five parents above the button.
    if (!flow.lvPanelCanvas) flow.lvPanelCanvas = root;
    chapter(2).lv[6].state = STATE::UNLOCK;
    ls->CreateLv(2);
    show();
    game.seconds(0.3);
    ls->scrollView->scrollToPage(1, 0);  // level 7 opens page 1
    GameObject* btn7 = ls->listBtn[6].get();
    ASSERT_EQ(parts(6).textLv->text, "7");
    tap(btn7);
    game.seconds(1.5);  // the curtain, then the load
    ASSERT_NE(game.pm().levelScriptCur, nullptr);
    EXPECT_EQ(game.pm().levelScriptCur->chapter, 3);
    EXPECT_EQ(game.pm().levelScriptCur->lv, 7);
    EXPECT_FALSE(root->activeSelf()) << "the selection screen makes way for the level";
}

// The chapter strip over the level list: six pages, chapter indices 0 to 5. The content has no
// strip yet, so the test gives the screen one.
TEST_F(LevelScreenTest, TheChapterStripTurnsToTheChapterShownWhenItHasAPageForIt) {
    Scene& s = e().scene();
    GameObject* view = s.create("ChapterStrip", game.object("Canvas"));
    view->addComponent<RectTransform>()->sizeDelta = {1280, 200};
    view->addComponent<RectMask>();
    GameObject* contentObj = s.create("Content", view);
    auto* content = contentObj->addComponent<RectTransform>();
    content->anchorMin = {0, 0};
    content->anchorMax = {1, 1};
    content->pivot = {0, 0.5f};
    content->sizeDelta = {5 * 1280, 0};
    auto* strip = view->addComponent<ScrollView>();
    strip->content = content;
    strip->pageWidth = 1280;
    ls->chapterScrollView = strip;
    game.frames(1);
    ASSERT_EQ(strip->pageCount(), 6);

    struct Case {
        int chapter;
        int page;  // the strip's page afterwards
    };
    ChapterScript* cs = game.pm().cs.get();
    // A chapter without a page leaves the strip on the page it was.
    for (Case c : {Case{3, 3}, Case{0, 0}, Case{cs->ANIMALs, 0}, Case{5, 5}, Case{2, 2}, Case{7, 2}}) {
        ls->CreateLv(c.chapter);
        EXPECT_EQ(strip->currentPage(), c.page) << c.chapter;
        EXPECT_EQ(GlobalVar::curChapterPlaying, c.chapter);
        EXPECT_EQ(e().prefs().getInt(GlobalVarDefine::CHAPTER_CURRENT_PLAYING), c.chapter);
    }
}

}  // namespace
}  // namespace velmora
