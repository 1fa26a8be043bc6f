// GameInit's piece collection: the stored pieces, the draws of one piece and of the three-piece
// gift, picture completion, and the views of the collection (the piece panel, the picture panel,
// the picture room).
#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/level_script.h"
#include "core/play_manager.h"
#include "flow/game_init.h"
#include "flow/level_flow.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/resources.h"
#include "platform/ui.h"
#include "state/catalogue.h"
#include "state/global_var.h"
#include "state/global_var_define.h"
#include "ui/scroll_view_manager.h"
#include "ui/ui_manager.h"

namespace velmora {

using GVD = GlobalVarDefine;

namespace {

// Null is ignored, and setActive is called only when the state changes.
void show(GameObject* o, bool on) {
    if (o && o->activeSelf() != on) o->setActive(on);
}
template <class T>
void show(const Ref<T>& c, bool on) {
    if (c) show(c->gameObject(), on);
}

}  // namespace

// Rebuilds listPiece, one 0 or 1 for each piece object, from the preferences. The other methods
// index it by piece, so this has to run before them.
void GameInit::InitPieces() {
    PrefStore& prefs = engine().prefs();
    const std::size_t n = pieceObjs.size();
    listPiece.assign(n, 0);
    if (prefs.hasKey(GVD::PIECE_AMOUNT)) {
        for (std::size_t i = 0; i < n; ++i) {
            // A piece without a key, as when pieceObjs has grown since the first run, is stored as
            // not owned while the others keep their value. A stored value other than 1 counts as
            // not owned.
            const std::string key = GVD::pieceActiveKey(static_cast<int>(i));
            if (prefs.hasKey(key))
                listPiece[i] = prefs.getInt(key) == 1 ? 1 : 0;
            else
                prefs.setInt(key, 0);
        }
    } else {
        prefs.setInt(GVD::PIECE_AMOUNT, static_cast<int>(n));
        for (std::size_t i = 0; i < n; ++i) prefs.setInt(GVD::pieceActiveKey(static_cast<int>(i)), 0);
    }
}

// listPiecesInPictures holds running totals, not sizes: with entries 4 and 9, pieces 0 to 3 belong
// to picture 0 and pieces 4 to 8 to picture 1. A negative piece, or one past the last total, gives
// -1.
int GameInit::PictureOfPiece(int piece) const {
    if (piece < 0) return -1;
    for (std::size_t p = 0; p < listPiecesInPictures.size(); ++p)
        if (piece < listPiecesInPictures[p]) return static_cast<int>(p);
    return -1;
}

// Lists the pieces not yet owned, so a draw never gives a duplicate. Until FULL_FIRST_PICTURE is
// stored only picture 0's pieces are offered. The list is empty once all of them are owned, and
// listPiecesInPictures must have an entry.
std::vector<int> GameInit::PieceCandidates() const {
    const bool all = engine().prefs().hasKey(GVD::FULL_FIRST_PICTURE);
    const int end = all ? static_cast<int>(listPiece.size())
                        : std::min(listPiecesInPictures[0], static_cast<int>(listPiece.size()));
    std::vector<int> out;
    for (int i = 0; i < end; ++i)
        if (listPiece[static_cast<std::size_t>(i)] == 0) out.push_back(i);
    return out;
}

// Sprite names count from one, so piece 0 is "piece_1". The atlases are searched in the order of
// pieceAtlas and the first match wins; null when none has it.
SpriteRef GameInit::PieceSprite(int piece) {
    const std::string name = "piece_" + std::to_string(piece + 1);
    for (const std::string& atlas : pieceAtlas) {
        const auto* sprites = engine().resources().loadAtlas(atlas);
        if (!sprites) continue;
        if (auto it = sprites->find(name); it != sprites->end()) return it->second;
    }
    return nullptr;
}

void GameInit::HidePieceRewards(bool daily) {
    show(pieceReward, false);
    for (const auto& img : pieceRewardDaily) show(img, false);
    if (daily) show(onPiece, false);
    show(highlight3Piece.get(), false);
    show(highlightPiece.get(), false);
    show(piecePictureFrame, false);
}

// Records the piece in memory and in the preferences before looking for its picture, so a missing
// sprite or a null image costs the display but not the piece. k must be a valid index of
// listPiece.
void GameInit::GrantPiece(int k, Image* image, GameObject* highlight) {
    listPiece[static_cast<std::size_t>(k)] = 1;
    engine().prefs().setInt(GVD::pieceActiveKey(k), 1);
    // The room turns to the page of the piece even when its picture is missing from the atlases.
    lastIdPieceClaimed = k;
    if (SpriteRef sprite = PieceSprite(k); sprite && image) {
        image->sprite = std::move(sprite);
        show(image->gameObject(), true);
        show(highlight, true);
    } else if (!sprite) {
        log::warn(fmt::format("piece collection: no picture of piece_{}", k + 1));
    }
}

// Gives one random missing piece for the level in play. Solving the last of the day's three
// puzzles gives the three-piece gift instead, once.
void GameInit::ClaimPiece() {
    PrefStore& prefs = engine().prefs();
    PlayManagerScript* pm = playManager ? playManager.get() : PlayManagerScript::instance;
    LevelScript* level = pm ? pm->levelScriptCur.get() : nullptr;
    if (level) {
        if (level->isDailyLV) {
            const auto& chapters = GlobalVar::chapters;
            const int daily = cs ? cs->DAILY : 11;
            // Starts false when the daily chapter does not exist, so the loop below is skipped and
            // no gift is given.
            bool allSolved = daily >= 0 && daily < static_cast<int>(chapters.size());
            for (int i = 0; allSolved && i < 3; ++i)
                allSolved =
                    prefs.getInt(levelStateKeyOf(daily, GlobalVar::lvdaily[static_cast<std::size_t>(i)])) ==
                    static_cast<int>(STATE::PASSED);
            // Once the key exists, further calls from a daily level give a single piece again.
            if (allSolved && !prefs.hasKey(GVD::GIFT_READY)) {
                prefs.setInt(GVD::GIFT_READY, 1);
                ClaimDailyPiece();
                return;
            }
        } else {
            // Marked before the draw, so the level's gift counts as claimed even when no piece is
            // left to give.
            prefs.setInt(GVD::giftClaimedLvKey(level->chapter, level->lv), 1);
        }
    }
    const std::vector<int> candidates = PieceCandidates();
    HidePieceRewards(false);
    // The single piece's mat comes back after a three-piece gift hid it.
    show(onPiece, true);
    if (!candidates.empty()) {
        const int k = candidates[static_cast<std::size_t>(
            engine().random().range(0, static_cast<int>(candidates.size())))];
        GrantPiece(k, pieceReward.get(), highlightPiece.get());
        // Must follow GrantPiece, because the framed picture shows only pieces already marked as
        // owned.
        ShowPiecePicture(k);
        CheckFullPicture(k);
    }
    // Runs even when nothing was drawn, which keeps the room and its counters in step with
    // listPiece.
    UpdatePieceObj();
}

void GameInit::ClaimDailyPiece() {
    // Also set here, so a direct call uses up the daily gift that ClaimPiece would otherwise still
    // give.
    engine().prefs().setInt(GVD::GIFT_READY, 1);
    GrantThree();
}

// The amount is ignored: the gift is three pieces, or as many as are left.
void GameInit::ClaimPieces(int /*pieceAmount*/) {
    PrefStore& prefs = engine().prefs();
    PlayManagerScript* pm = playManager ? playManager.get() : PlayManagerScript::instance;
    if (LevelScript* level = pm ? pm->levelScriptCur.get() : nullptr; level && !level->isDailyLV)
        prefs.setInt(GVD::giftClaimedLvKey(level->chapter, level->lv), 1);
    GrantThree();
}

void GameInit::GrantThree() {
    // The candidates are drawn once: while picture 0 is incomplete the whole gift comes from it,
    // even when it completes picture 0 on the way.
    std::vector<int> candidates = PieceCandidates();
    HidePieceRewards(true);
    // With two candidates left, two slots are filled and the third stays hidden by
    // HidePieceRewards. A slot without an image still grants its piece.
    for (std::size_t slot = 0; slot < 3 && !candidates.empty(); ++slot) {
        const std::size_t at =
            static_cast<std::size_t>(engine().random().range(0, static_cast<int>(candidates.size())));
        const int k = candidates[at];
        Image* image = slot < pieceRewardDaily.size() ? pieceRewardDaily[slot].get() : nullptr;
        GrantPiece(k, image, highlight3Piece.get());
        // The frame is redrawn for each piece, so it ends on the picture of the last one drawn.
        ShowPiecePicture(k);
        CheckFullPicture(k);
        // Removed so that the same piece cannot be drawn twice in one gift.
        candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(at));
    }
    UpdatePieceObj();
}

// Tests each piece of idCur's picture, from the previous running total up to its own. If all are
// owned, the picture is shown in its panel and true is returned. Callers have to mark the new
// piece as owned first.
bool GameInit::CheckFullPicture(int idCur) {
    const int p = PictureOfPiece(idCur);
    if (p < 0) return false;
    const int begin = p == 0 ? 0 : listPiecesInPictures[static_cast<std::size_t>(p - 1)];
    const int end = listPiecesInPictures[static_cast<std::size_t>(p)];
    for (int i = begin; i < end; ++i)
        if (i >= static_cast<int>(listPiece.size()) || listPiece[static_cast<std::size_t>(i)] == 0)
            return false;
    UpdatePicture(p);
    PlayManagerScript* pm = playManager ? playManager.get() : PlayManagerScript::instance;
    UIManager* ui = pm && pm->uIManager ? pm->uIManager.get() : UIManager::instance;
    LevelFlow* flow = LevelFlow::instance;
    if (ui) {
        // The picture's index goes on the stack before its panel is pushed; a gift that completes
        // two pictures adds two entries.
        ui->pictureStack.push_back(p);
        if (flow && flow->panelPicture) ui->PushPanel(flow->panelPicture.get());
    }
    // From the next call on, PieceCandidates offers the pieces of the other pictures as well.
    if (p == 0) engine().prefs().setInt(GVD::FULL_FIRST_PICTURE, 1);
    return true;
}

// Brings the room in line with listPiece: owned pieces are shown and each counter reads owned over
// total, so 3 pieces of a five-piece picture give "3 / 5".
void GameInit::UpdatePieceObj() {
    for (std::size_t i = 0; i < pieceObjs.size(); ++i)
        show(pieceObjs[i].get(), i < listPiece.size() && listPiece[i] == 1);
    for (std::size_t p = 0; p < pictureCounts.size() && p < listPiecesInPictures.size(); ++p) {
        Text* t = pictureCounts[p].get();
        if (!t) continue;
        const int begin = p == 0 ? 0 : listPiecesInPictures[p - 1];
        const int end = listPiecesInPictures[p];
        int owned = 0;
        for (int i = begin; i < end && i < static_cast<int>(listPiece.size()); ++i)
            owned += listPiece[static_cast<std::size_t>(i)];
        t->text = fmt::format("{} / {}", owned, end - begin);
    }
}

// All pictures are hidden first, so at most one shows; an index out of range leaves none visible
// but is still recorded.
void GameInit::UpdatePicture(int index) {
    for (const ObjectHandle& o : pictures) show(o.get(), false);
    if (index >= 0 && index < static_cast<int>(pictures.size()))
        show(pictures[static_cast<std::size_t>(index)].get(), true);
    shownPicture = index;
}

void GameInit::RescrollPicturesRoom() {
    const int k = lastIdPieceClaimed;
    // Pages of three pictures: 0-2 (pieces 0-13), 3-5 (14-27), 6-8 (28-43), 9-11 (44-59).
    const int page = k > 43 ? 3 : k > 27 ? 2 : k < 14 ? 0 : 1;
    if (scrollViewManagerPictures) scrollViewManagerPictures->UpdateSelection(page);
}

// ---------------------------------------------------------------- where the pieces lie

const std::vector<PictureLayout>& GameInit::PictureLayouts() {
    if (layoutsRead_) return layouts_;
    // Set before reading, so a missing or broken file is reported once and not read again on each
    // call.
    layoutsRead_ = true;
    Resources& res = engine().resources();
    const auto doc = res.readJson(piecePlaces);
    if (!doc) {
        log::warn("piece collection: no " + piecePlaces);
        return layouts_;
    }
    try {
        const float ppu = doc->at("pixelsPerUnit").get<float>();
        const auto& list = doc->at("pictures");
        // Collected in a local list and moved over at the end, so an error halfway leaves no
        // layouts rather than some of them.
        std::vector<PictureLayout> out;
        for (std::size_t p = 0; p < list.size() && p < listPiecesInPictures.size(); ++p) {
            const auto& pj = list[p];
            PictureLayout l;
            l.frame = {pj.at("frame").at(0).get<float>(), pj.at("frame").at(1).get<float>()};
            for (const auto& q : pj.at("pieces")) {
                // Places are stored in units; multiplying by ppu turns them into pixels, the
                // measure the sizes use too.
                l.centres.push_back(
                    {q.at("place").at(0).get<float>() * ppu, q.at("place").at(1).get<float>() * ppu});
                // A sprite that is not found still adds a zero size, which keeps sizes and centres
                // at the same index.
                Vec2 size{0, 0};
                if (SpriteRef s = res.sprite(q.at("sprite").get<std::string>()))
                    size = s->rectW > 0 ? Vec2{static_cast<float>(s->rectW), static_cast<float>(s->rectH)}
                                        : s->size * s->pixelsPerUnit;
                l.sizes.push_back(size);
            }
            const int begin = p == 0 ? 0 : listPiecesInPictures[p - 1];
            // One picture with the wrong number of pieces rejects the whole file through the
            // handler below.
            if (static_cast<int>(l.centres.size()) != listPiecesInPictures[p] - begin)
                throw std::runtime_error(fmt::format("picture {} has {} pieces", p + 1, l.centres.size()));
            out.push_back(std::move(l));
        }
        layouts_ = std::move(out);
    } catch (const std::exception& e) {
        log::error("piece collection: " + piecePlaces + ": " + e.what());
        layouts_.clear();
    }
    return layouts_;
}

// Scales a picture's layout to the frame's width and places the pieces in order. A layout 1000
// wide in a frame of 500 gives scale 0.5, so a centre at (200, -100) lands at (100, -50). The
// frame's height plays no part, so the frame should keep the layout's proportions.
void GameInit::LayoutPicture(GameObject* frame, int p, const std::vector<GameObject*>& pieces) {
    const auto& layouts = PictureLayouts();
    auto* fr = frame ? frame->getComponent<RectTransform>() : nullptr;
    if (!fr || p < 0 || p >= static_cast<int>(layouts.size())) return;
    const PictureLayout& l = layouts[static_cast<std::size_t>(p)];
    if (l.frame.x <= 0) return;
    const float scale = fr->sizeDelta.x / l.frame.x;
    for (std::size_t i = 0; i < pieces.size() && i < l.centres.size(); ++i) {
        auto* rt = pieces[i] ? pieces[i]->getComponent<RectTransform>() : nullptr;
        if (!rt) continue;
        // Anchors and pivot go to the middle because the centres are used as offsets from the
        // frame's middle.
        rt->anchorMin = rt->anchorMax = rt->pivot = {0.5f, 0.5f};
        rt->anchoredPosition = l.centres[i] * scale;
        rt->sizeDelta = l.sizes[i] * scale;
    }
}

void GameInit::ShowPiecePicture(int k) {
    Image* frame = piecePictureFrame.get();
    const int p = PictureOfPiece(k);
    if (!frame || p < 0) return;
    const int begin = p == 0 ? 0 : listPiecesInPictures[static_cast<std::size_t>(p - 1)];
    const int end = listPiecesInPictures[static_cast<std::size_t>(p)];
    frame->sprite = engine().resources().sprite("rewardpictures", fmt::format("picture_{}_empty", p + 1));
    std::vector<GameObject*> slots;
    for (std::size_t j = 0; j < piecePictureSlots.size(); ++j) {
        Image* slot = piecePictureSlots[j].get();
        if (!slot) continue;
        // Slot j stands for the picture's j-th piece; slots beyond its last piece are hidden.
        const int piece = begin + static_cast<int>(j);
        const bool used = piece < end;
        if (used) {
            slot->sprite = PieceSprite(piece);
            slots.push_back(slot->gameObject());
        }
        show(slot->gameObject(), used && slot->sprite && piece < static_cast<int>(listPiece.size()) &&
                                     listPiece[static_cast<std::size_t>(piece)] == 1);
    }
    // The pieces are placed before the frame is shown.
    LayoutPicture(frame->gameObject(), p, slots);
    piecePictureShown = p;
    show(frame->gameObject(), true);
}

void GameInit::LayoutPieceObjs() {
    // Each picture's pieces sit under the picture's empty frame in the room.
    for (std::size_t p = 0; p < listPiecesInPictures.size(); ++p) {
        const int begin = p == 0 ? 0 : listPiecesInPictures[p - 1];
        const int end = std::min(listPiecesInPictures[p], static_cast<int>(pieceObjs.size()));
        std::vector<GameObject*> objs;
        for (int i = begin; i < end; ++i) objs.push_back(pieceObjs[static_cast<std::size_t>(i)].get());
        // The first piece's parent is taken as the frame for the whole picture, so all its pieces
        // have to share that parent. A picture with no objects, or with an empty first one, is
        // passed over.
        if (!objs.empty() && objs.front()) LayoutPicture(objs.front()->parent(), static_cast<int>(p), objs);
    }
}

}  // namespace velmora
