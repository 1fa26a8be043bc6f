// The piece collection through the real main scene and content: the stored state, the draws (one
// piece, the three-piece gift, ClaimPieces), picture completion with its panel, the level and daily
// guards, and the collection kept across a restart in a real preference file.
#include <algorithm>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "flow/flow_fixture.h"

#include "core/level_script.h"
#include "flow/game_init.h"
#include "platform/prefs.h"
#include "platform/routine.h"
#include "platform/ui.h"
#include "state/global_var.h"
#include "state/global_var_define.h"

namespace velmora::test {
namespace {

using GVD = GlobalVarDefine;

GameInit& gi() {
    return *GameInit::instance;
}

// The pieces owned, from the preference store (what survives the session).
std::vector<int> storedPieces(Game& g) {
    std::vector<int> out;
    for (int i = 0; i < 60; ++i)
        if (g.prefs().getInt(GVD::pieceActiveKey(i)) == 1) out.push_back(i);
    return out;
}

// Gives pieces as if granted earlier, through the store and the session's mirror.
void own(Game& g, std::initializer_list<int> pieces) {
    for (int k : pieces) {
        g.prefs().setInt(GVD::pieceActiveKey(k), 1);
        gi().listPiece[static_cast<std::size_t>(k)] = 1;
    }
}

// Shown on its panel (the panel itself opens through the panel queue).
bool shownImage(const Ref<Image>& img) {
    return img && img->gameObject()->activeSelf();
}

TEST(PieceCollection, AFreshStartStoresEveryPieceAsNotOwned) {
    Game g;
    ASSERT_EQ(gi().pieceObjs.size(), 60u) << "the room holds every piece";
    EXPECT_EQ(g.prefs().getInt(GVD::PIECE_AMOUNT), 60);
    for (int i = 0; i < 60; ++i) {
        EXPECT_TRUE(g.prefs().hasKey(GVD::pieceActiveKey(i))) << i;
        EXPECT_EQ(g.prefs().getInt(GVD::pieceActiveKey(i), 7), 0) << i;
    }
    EXPECT_EQ(std::accumulate(gi().listPiece.begin(), gi().listPiece.end(), 0), 0);
    EXPECT_FALSE(g.prefs().hasKey(GVD::FULL_FIRST_PICTURE));
}

// Until picture 0 is whole every grant is one of its six pieces; the sixth completes it, queues
// the picture panel with picture 0 and opens the rest of the collection to later draws.
TEST(PieceCollection, PictureZeroComesFirstThenEveryPiece) {
    for (std::uint64_t seed : {1u, 2u, 3u, 99u}) {
        SCOPED_TRACE(seed);
        Flow f;
        f.e().random().seed(seed);
        std::set<int> got;
        for (int i = 0; i < 6; ++i) {
            EXPECT_FALSE(f.g.prefs().hasKey(GVD::FULL_FIRST_PICTURE)) << "before grant " << i;
            gi().ClaimPiece();
            got.insert(gi().lastIdPieceClaimed);
            EXPECT_LT(gi().lastIdPieceClaimed, 6);
            EXPECT_TRUE(shownImage(gi().pieceReward));
        }
        EXPECT_EQ(got, (std::set<int>{0, 1, 2, 3, 4, 5}));
        EXPECT_EQ(f.g.prefs().getInt(GVD::FULL_FIRST_PICTURE), 1);
        EXPECT_EQ(f.ui().pictureStack, std::vector<int>{0});
        EXPECT_TRUE(f.ui().SearchObjInStack(f.flow().panelPicture.get()));
        // Later draws reach beyond picture 0, and never give a piece twice.
        std::set<int> later;
        for (int i = 0; i < 20; ++i) {
            gi().ClaimPiece();
            EXPECT_TRUE(later.insert(gi().lastIdPieceClaimed).second);
            EXPECT_GE(gi().lastIdPieceClaimed, 6);
        }
        EXPECT_EQ(storedPieces(f.g).size(), 26u);
    }
}

// The piece panel shows first and the finished picture follows when its close button is pressed.
TEST(PieceCollection, CompletingAPictureShowsThePicturePanelAfterThePiecePanel) {
    Flow f;
    f.g.prefs().setInt(GVD::FULL_FIRST_PICTURE, 1);
    own(f.g, {0, 1, 2, 3, 4, 5, 6, 7, 8});  // picture 1 (pieces 6..9) lacks piece 9
    for (int i = 10; i < 60; ++i) own(f.g, {i});
    gi().ClaimPiece();
    ASSERT_EQ(gi().lastIdPieceClaimed, 9);
    f.ui().PushPanel(f.flow().panelPiece.get());
    f.ui().PopPanel();
    f.g.seconds(0.4);
    EXPECT_TRUE(f.shown("Canvas/PanelPiece"));
    EXPECT_FALSE(f.shown("Canvas/PanelPicture"));
    f.click("Canvas/PanelPiece/Card/BtnCollect");
    f.g.seconds(0.4);
    EXPECT_FALSE(f.shown("Canvas/PanelPiece"));
    ASSERT_TRUE(f.shown("Canvas/PanelPicture"));
    for (int p = 0; p < 12; ++p)
        EXPECT_EQ(f.shown("Canvas/PanelPicture/Card/Mat/Picture" + std::to_string(p)), p == 1) << p;
    EXPECT_TRUE(f.ui().pictureStack.empty());
}

// The piece panel shows the piece won and its picture with the pieces owned so far.
TEST(PieceCollection, ThePiecePanelShowsThePiecesPicture) {
    Flow f;
    f.g.prefs().setInt(GVD::FULL_FIRST_PICTURE, 1);
    for (int i = 0; i < 60; ++i)
        if (i != 15) own(f.g, {i});
    for (int i = 14; i < 20; ++i)
        if (i != 15 && i != 17) {
            f.g.prefs().setInt(GVD::pieceActiveKey(i), 0);
            gi().listPiece[static_cast<std::size_t>(i)] = 0;
        }
    f.e().random().seed(5);
    gi().ClaimPiece();
    const int k = gi().lastIdPieceClaimed;
    ASSERT_TRUE(k == 14 || k == 15 || k == 16 || k == 18 || k == 19) << k;
    EXPECT_EQ(gi().piecePictureShown, 3);
    ASSERT_TRUE(shownImage(gi().piecePictureFrame));
    EXPECT_EQ(gi().piecePictureFrame->sprite->name, "picture_4_empty");
    EXPECT_EQ(gi().pieceReward->sprite->name, "piece_" + std::to_string(k + 1));
    // Slot j is piece 14 + j of picture 3: shown exactly when owned.
    for (int j = 0; j < 6; ++j) {
        const int piece = 14 + j;
        EXPECT_EQ(shownImage(gi().piecePictureSlots[static_cast<std::size_t>(j)]), piece == 17 || piece == k)
            << "slot " << j;
        EXPECT_EQ(gi().piecePictureSlots[static_cast<std::size_t>(j)]->sprite->name,
                  "piece_" + std::to_string(piece + 1));
    }
}

TEST(PieceCollection, ThreePieceGift) {
    struct Case {
        const char* what;
        std::vector<int> owned;
        bool firstDone;
        std::size_t granted;
        bool completesZero;
    };
    const Case cases[] = {
        {"two of picture 0 left: both, and the picture is whole", {0, 2, 3, 5}, false, 2, true},
        {"a fresh collection: three of picture 0", {}, false, 3, false},
        {"after picture 0: three of any picture", {0, 1, 2, 3, 4, 5}, true, 3, false},
        {"nothing left: nothing", {}, true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Flow f;
        if (c.firstDone) f.g.prefs().setInt(GVD::FULL_FIRST_PICTURE, 1);
        for (int k : c.owned) own(f.g, {k});
        if (c.granted == 0)
            for (int i = 0; i < 60; ++i) own(f.g, {i});
        const auto before = storedPieces(f.g);
        gi().ClaimDailyPiece();
        EXPECT_EQ(f.g.prefs().getInt(GVD::GIFT_READY), 1);
        auto after = storedPieces(f.g);
        EXPECT_EQ(after.size() - before.size(), c.granted);
        std::vector<int> fresh;
        std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                            std::back_inserter(fresh));
        if (!c.firstDone) {
            for (int k : fresh) EXPECT_LT(k, 6) << "the gift keeps to picture 0 while it is incomplete";
        }
        for (std::size_t s = 0; s < 3; ++s)
            EXPECT_EQ(shownImage(gi().pieceRewardDaily[s]), s < c.granted) << "slot " << s;
        EXPECT_EQ(f.g.prefs().hasKey(GVD::FULL_FIRST_PICTURE), c.completesZero || c.firstDone);
        EXPECT_FALSE(shownImage(gi().pieceReward));
        EXPECT_FALSE(shownImage(gi().onPiece));
    }
}

// With the collection complete a grant changes nothing and shows no piece.
TEST(PieceCollection, WithEveryPieceOwnedAGrantShowsAnEmptyPanel) {
    Flow f;
    f.g.prefs().setInt(GVD::FULL_FIRST_PICTURE, 1);
    for (int i = 0; i < 60; ++i) own(f.g, {i});
    gi().lastIdPieceClaimed = 30;
    gi().ClaimPiece();
    EXPECT_FALSE(shownImage(gi().pieceReward));
    EXPECT_FALSE(f.at("Canvas/PanelPiece/Card/Piece/Highlight")->activeSelf());
    EXPECT_EQ(gi().lastIdPieceClaimed, 30);
    EXPECT_TRUE(f.ui().pictureStack.empty());
}

// ClaimPieces grants up to three like the gift but is no daily gift; during a level it records
// the level's piece.
TEST(PieceCollection, ClaimPiecesGivesThreeWithoutTheDailyGift) {
    Flow f;
    f.level(3, 20);
    gi().ClaimPieces(1);
    EXPECT_EQ(storedPieces(f.g).size(), 3u);
    EXPECT_FALSE(f.g.prefs().hasKey(GVD::GIFT_READY));
    EXPECT_EQ(f.g.prefs().getInt(GVD::giftClaimedLvKey(3, 20)), 1);
}

// During a daily puzzle with today's three solved the grant is the three-piece gift, once a day;
// a single piece once it was given.
TEST(PieceCollection, ClaimPieceDuringADailyPuzzle) {
    const int dailyIndex = 11;
    for (bool taken : {false, true}) {
        SCOPED_TRACE(taken);
        Flow f;
        GlobalVar::lvdaily = {4, 20, 33};
        for (int lv : GlobalVar::lvdaily) f.setState(dailyIndex, lv, STATE::PASSED);
        if (taken) f.g.prefs().setInt(GVD::GIFT_READY, 1);
        GameObject* root = f.level(dailyIndex + 1, 34);
        root->getComponent<LevelScript>()->isDailyLV = true;
        gi().ClaimPiece();
        EXPECT_EQ(storedPieces(f.g).size(), taken ? 1u : 3u);
        EXPECT_TRUE(f.g.prefs().hasKey(GVD::GIFT_READY));
        EXPECT_FALSE(f.g.prefs().hasKey(GVD::giftClaimedLvKey(dailyIndex + 1, 34)));
    }
}

// A level's piece is given once however often the level is won.
TEST(PieceCollection, ALevelsPieceIsGivenOnce) {
    Flow f;
    for (int win = 0; win < 3; ++win) {
        SCOPED_TRACE(win);
        f.level(1, 10);
        f.flow().ShowWinPopup();
        f.g.seconds(0.3);
        EXPECT_EQ(storedPieces(f.g).size(), 1u);
        f.flow().DestroyCurrentLevel();
        f.g.frames(1);
    }
}

// A piece lost to a content fault is still owned: the panel's image stays hidden.
TEST(PieceCollection, APieceWithoutAPictureIsStillOwned) {
    Flow f;
    gi().pieceAtlas = {"no_such_atlas"};
    gi().ClaimPiece();
    EXPECT_EQ(storedPieces(f.g).size(), 1u);
    EXPECT_FALSE(shownImage(gi().pieceReward));
    EXPECT_FALSE(f.at("Canvas/PanelPiece/Card/Piece/Highlight")->activeSelf());
}

TEST(PieceCollection, ThePieceHintsGlowFadesInToAFaintTint) {
    Flow f;
    GameObject* glow = f.at("Canvas/PanelPiece/Card/Piece/Highlight");
    f.flow().EnablePieceHint(glow);
    EXPECT_TRUE(glow->activeSelf());
    auto* img = glow->getComponent<Image>();
    EXPECT_FLOAT_EQ(img->color().a, 0.0f);
    f.g.seconds(0.25);
    EXPECT_GT(img->color().a, 0.0f);
    EXPECT_LT(img->color().a, 0.08f);
    f.g.seconds(0.4);
    EXPECT_NEAR(img->color().a, 0.08f, 1e-3);
}

// The spin's piece prize: claimed and shown 0.26 s after the spin's panel closes, not before.
TEST(PieceCollection, TheSpinsPieceComesAMomentAfterItsPanel) {
    Flow f;
    StartCoroutine(&f.flow(), f.flow().WaitForEnablePiecePanel());
    f.g.seconds(0.2);
    EXPECT_TRUE(storedPieces(f.g).empty());
    EXPECT_FALSE(f.at("Canvas/PanelPiece")->activeSelf());
    f.g.seconds(0.1);
    EXPECT_EQ(storedPieces(f.g).size(), 1u);
    EXPECT_TRUE(f.shown("Canvas/PanelPiece"));
}

TEST(PieceCollection, TheCollectionSurvivesARestart) {
    TempDir dir;
    std::vector<int> owned;
    {
        GameOptions o;
        o.dataDir = dir.str();
        Game g(o);
        for (int i = 0; i < 8; ++i) gi().ClaimPiece();
        owned = storedPieces(g);
        ASSERT_EQ(owned.size(), 8u);
        g.e().prefs().save();
    }
    GameOptions o;
    o.dataDir = dir.str();
    Game g(o);
    EXPECT_EQ(storedPieces(g), owned);
    EXPECT_EQ(g.prefs().getInt(GVD::FULL_FIRST_PICTURE), 1) << "eight grants complete picture 0";
    for (int i = 0; i < 60; ++i) {
        const bool has = std::find(owned.begin(), owned.end(), i) != owned.end();
        EXPECT_EQ(gi().listPiece[static_cast<std::size_t>(i)], has ? 1 : 0) << i;
        // The room shows the stored collection before any grant of this run.
        EXPECT_EQ(gi().pieceObjs[static_cast<std::size_t>(i)]->activeSelf(), has) << i;
    }
    gi().ClaimPiece();
    const int k = gi().lastIdPieceClaimed;
    EXPECT_EQ(std::find(owned.begin(), owned.end(), k), owned.end()) << "no piece twice";
}

}  // namespace
}  // namespace velmora::test
