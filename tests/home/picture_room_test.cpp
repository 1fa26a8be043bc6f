// The picture room through the real main scene and content: its entry on the chapter screen behind
// the veil, its pages of three pictures with the owned pieces in place over the empty frames, and
// the page it turns to for the last piece granted.
#include <string>

#include <gtest/gtest.h>

#include "flow/flow_fixture.h"
#include "flow/game_init.h"
#include "home/chapter_screen.h"
#include "platform/ui.h"
#include "state/global_var_define.h"
#include "ui/scroll_view_manager.h"

namespace velmora::test {
namespace {

using GVD = GlobalVarDefine;
const std::string kRoom = "Canvas/PictureRoom";

struct Room : Flow {
    GameInit& gi() { return *GameInit::instance; }
    ScrollViewManager& pages() {
        return *at(kRoom + "/Carousel/Viewport")->getComponent<ScrollViewManager>();
    }
    void openChapters() {
        at("Canvas/Title")->setActive(false);
        at("Canvas/Chapters")->setActive(true);
        g.frames(2);
    }
    void own(int k) {
        g.prefs().setInt(GVD::pieceActiveKey(k), 1);
        gi().listPiece[static_cast<std::size_t>(k)] = 1;
    }
};

TEST(PictureRoom, TheChapterScreensButtonOpensItBehindTheVeilAndBackClosesIt) {
    Room f;
    f.openChapters();
    f.tap("Canvas/Chapters/TopBar/BtnPictureRoom");
    GameObject* veil = f.e().scene().findPath("Main/CanvasTransition/RoomVeil");
    ASSERT_NE(veil, nullptr);
    EXPECT_TRUE(veil->activeSelf());
    EXPECT_FALSE(f.shown(kRoom)) << "the room waits until the screen is covered";
    f.g.seconds(0.55);
    EXPECT_TRUE(f.shown(kRoom));
    EXPECT_GT(veil->getComponent<Image>()->color().a, 0.8f);
    f.g.seconds(0.55);
    EXPECT_FALSE(veil->activeSelf());
    f.tap(kRoom + "/BtnBack");
    f.g.seconds(1.1);
    EXPECT_FALSE(f.shown(kRoom));
    EXPECT_TRUE(f.shown("Canvas/Chapters"));
}

// The room turns to the page of the last piece granted: pages hold pictures 0-2 (pieces 0-13),
// 3-5 (14-27), 6-8 (28-43) and 9-11 (44-59).
TEST(PictureRoom, OpensOnThePageOfTheLastPiece) {
    struct Case {
        int piece, page;
    };
    Room f;
    bool first = true;
    for (Case c : {Case{44, 3}, Case{13, 0}, Case{14, 1}, Case{27, 1}, Case{28, 2}, Case{43, 2}, Case{59, 3},
                   Case{0, 0}}) {
        SCOPED_TRACE(c.piece);
        f.gi().lastIdPieceClaimed = c.piece;
        f.at(kRoom)->setActive(true);
        f.g.seconds(0.5);
        EXPECT_EQ(f.pages().selectedIndex(), c.page) << (first ? "first opening" : "again");
        f.at(kRoom)->setActive(false);
        first = false;
    }
}

// Owned pieces show in place over their picture's empty frame, the others not; each picture's
// count reads what is owned of it.
TEST(PictureRoom, OwnedPiecesLieInPlaceInTheirPictures) {
    Room f;
    for (int k : {0, 2, 5, 14, 15, 16, 17, 18, 19}) f.own(k);
    f.gi().UpdatePieceObj();
    f.at(kRoom)->setActive(true);
    f.g.frames(2);
    const auto& E = f.gi().listPiecesInPictures;
    for (int p = 0; p < 12; ++p) {
        SCOPED_TRACE(p);
        const std::string pic =
            kRoom + "/Carousel/Viewport/Page" + std::to_string(p / 3) + "/Picture" + std::to_string(p);
        const Aabb2 frame = f.e().ui().screenRect(*f.at(pic));
        Aabb2 span{frame.center(), frame.center()};
        const int begin = p == 0 ? 0 : E[static_cast<std::size_t>(p - 1)];
        for (int i = begin; i < E[static_cast<std::size_t>(p)]; ++i) {
            GameObject* piece = f.gi().pieceObjs[static_cast<std::size_t>(i)].get();
            ASSERT_NE(piece, nullptr);
            EXPECT_EQ(piece->parent(), f.at(pic)) << i;
            EXPECT_EQ(piece->activeSelf(), f.gi().listPiece[static_cast<std::size_t>(i)] == 1) << i;
            const Aabb2 r = f.e().ui().screenRect(*piece);
            // A little slack for the frame's slight turn.
            EXPECT_GE(r.min.x, frame.min.x - 8) << i;
            EXPECT_LE(r.max.x, frame.max.x + 8) << i;
            EXPECT_GE(r.min.y, frame.min.y - 8) << i;
            EXPECT_LE(r.max.y, frame.max.y + 8) << i;
            span.include(r.min);
            span.include(r.max);
        }
        // Together the pieces cover the picture, not a spot of it.
        EXPECT_GT(span.size().x, frame.size().x * 0.8f);
        EXPECT_GT(span.size().y, frame.size().y * 0.7f);
    }
    EXPECT_EQ(f.gi().pictureCounts[0]->text, "3 / 6");
    EXPECT_EQ(f.gi().pictureCounts[3]->text, "6 / 6");
    EXPECT_EQ(f.gi().pictureCounts[11]->text, "0 / 6");
}

// Buying the subscription gives its first piece a moment after the offer fades: the piece panel
// fades in with a piece owned.
TEST(PictureRoom, TheSubscriptionPurchaseClaimsAPiece) {
    Room f;
    ChapterScreen* screen = ChapterScreen::find(f.e());
    ASSERT_NE(screen, nullptr);
    screen->VipPressed();
    ASSERT_EQ(f.g.store().waiting(), 1u);
    f.g.store().answer(PurchaseOutcome::Purchased);
    f.g.frames(2);
    EXPECT_FALSE(f.shown("Canvas/PanelPiece")) << "not before 0.26 s";
    f.g.seconds(0.3);
    EXPECT_TRUE(f.shown("Canvas/PanelPiece"));
    int owned = 0;
    for (int i = 0; i < 60; ++i) owned += f.g.prefs().getInt(GVD::pieceActiveKey(i));
    EXPECT_EQ(owned, 1);
    EXPECT_TRUE(f.shown("Canvas/PanelPiece/Card/Piece/PieceReward"));
}

}  // namespace
}  // namespace velmora::test
