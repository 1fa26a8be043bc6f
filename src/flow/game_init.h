// Start-up of the game: first-start defaults, the catalogue, the finished-picture atlas; the
// title screen's Play button.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math.h"
#include "platform/object.h"
#include "platform/routine.h"
#include "platform/sprite.h"

namespace velmora {

class ComponentRegistry;
class Engine;
class UiActions;

class PlayManagerScript;
class ChapterScript;
class Image;
class Text;
class ScrollViewManager;

// Where the pieces of one reward picture lie in it (content's Rewards/pictures.json), in the
// picture image's pixels: each piece's centre from the picture's centre (y up) and its size.
struct PictureLayout {
    Vec2 frame;  // the picture image's size
    std::vector<Vec2> centres, sizes;
};

class GameInit : public ComponentOf<GameInit> {
public:
    static constexpr const char* kTypeName = "GameInit";
    static GameInit* instance;
    // Set by the rewards layer: the activity tracking of each start, which ends by starting the
    // played-time reports. Unset, a start only starts those reports.
    static void (*trackActivity)(Engine&);

    Ref<PlayManagerScript> playManager;  // null: the single instance
    Ref<ChapterScript> cs;
    ObjectHandle titleScreen;
    // The result atlas has been attached to the catalogue.
    bool resultAtlasLoaded = false;
    // The picture last shown on the picture panel (-1: none yet).
    int shownPicture = -1;

    // Piece collection: 60 pieces of twelve pictures. Picture p owns the pieces from
    // listPiecesInPictures[p - 1] (0 for p = 0) up to listPiecesInPictures[p] - 1.
    std::vector<int> listPiece;  // 1: piece owned
    std::array<int, 12> listPiecesInPictures{6, 10, 14, 20, 24, 28, 34, 40, 44, 48, 54, 60};
    Ref<Image> pieceReward;  // the single piece on the piece panel
    ObjectHandle highlightPiece, highlight3Piece;
    std::vector<std::string> pieceAtlas;  // atlas names holding "piece_N", looked up in order
    std::vector<ObjectHandle> pieceObjs;  // one per piece in the picture room, shown when owned
    Ref<ScrollViewManager> scrollViewManagerPictures;
    int lastIdPieceClaimed = 0;
    std::vector<Ref<Image>> pieceRewardDaily;  // the three pieces of a three-piece grant
    Ref<Image> onPiece;
    std::vector<ObjectHandle> pictures;    // one finished picture per picture, on the picture panel
    std::vector<Ref<Text>> pictureCounts;  // the room's "owned / all" under each picture
    // The piece panel's view of the granted piece's picture: the empty frame and one image per
    // piece slot (the picture's pieces in order, owned ones shown).
    Ref<Image> piecePictureFrame;
    std::vector<Ref<Image>> piecePictureSlots;
    // The picture shown in piecePictureFrame (-1: none).
    int piecePictureShown = -1;
    // Content file with each piece's place in its picture.
    std::string piecePlaces = "Rewards/pictures.json";

    // The display languages, in the order of the language picker.
    std::array<std::string, 12> langs{"en",    "vn", "ko", "fr",  "ge", "po",
                                      "spain", "jp", "ru", "cns", "pl", "tk"};
    int curLang = 0;                // index in langs
    ObjectHandle btnNext, btnBack;  // the picker's arrows
    // Selected and unselected look of each language button; a selected look's name holds "_" and
    // its language code.
    std::vector<ObjectHandle> btnLangsOn, btnLangsOff;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    // Going to the background saves the preference store.
    void OnApplicationPause(bool paused) override;
    // Loads "resultatlas" and attaches every level's finished picture.
    Routine IELoadResultAtlas();

    // The Play button of the title screen: the first press ever starts the first level, later
    // presses open the chapter screen.
    void Play();

    // One piece not yet owned (only of picture 0 until it is whole), shown on the piece panel.
    // During a daily puzzle with today's three solved and no gift yet it gives the three-piece
    // gift instead; during another level it records GIFT_CLAIMED_LV for it.
    void ClaimPiece();
    // The three-piece gift of today's daily puzzles: records GIFT_READY, grants up to three.
    void ClaimDailyPiece();
    // ClaimPiece's level step, then up to three pieces; the amount is not used.
    void ClaimPieces(int pieceAmount);
    // Completes the picture of piece idCur when all its pieces are owned: the picture panel is
    // queued with it, and picture 0 whole opens every piece to the draws.
    bool CheckFullPicture(int idCur);
    // The picture room shows exactly the owned pieces.
    void UpdatePieceObj();
    // Shows picture `index` on the picture panel.
    void UpdatePicture(int index);
    // The room's carousel to the page of the last granted piece.
    void RescrollPicturesRoom();
    // The picture of a piece index (-1 outside the collection).
    int PictureOfPiece(int piece) const;
    // The draw's candidates: pieces not owned, only picture 0's until FULL_FIRST_PICTURE.
    std::vector<int> PieceCandidates() const;
    // The piece's sprite from the first of pieceAtlas that has it (null: none has it).
    SpriteRef PieceSprite(int piece);
    // Each piece's place in its picture (empty when the content file is missing or broken).
    const std::vector<PictureLayout>& PictureLayouts();
    // Puts the images of `pieces` (picture p's, in order) onto their places in `frame`, scaled
    // from the picture image to the frame's size.
    void LayoutPicture(GameObject* frame, int p, const std::vector<GameObject*>& pieces);
    // The room's pieces onto their places in their pictures' frames (their parents).
    void LayoutPieceObjs();

    // The language buttons: "LoadLanguage" with a code stores and loads it.
    void LoadLanguage(const std::string& langLoading);
    // The arrows: the next or previous language of langs, stopping at either end.
    void NextLanguage();
    void BackLanguage();
    // Shows the selected look of the language button of `code`, the unselected look of the rest.
    void UpdateLanguageButtons(const std::string& code);
    // The buttons of the language curLang (the arrows leave the buttons to this).
    void ShowCurrentLanguage();

    void references(RefTable& t) override;

private:
    // Piece state at creation: from the store, or every piece unowned on the first start.
    void InitPieces();
    // Hides the piece panel's images before a grant.
    void HidePieceRewards(bool daily);
    // Grants piece k: owned, stored, shown in `image` (when the sprite is found).
    void GrantPiece(int k, Image* image, GameObject* highlight);
    // Steps 2 to 5 of the three-piece gift.
    void GrantThree();
    // The piece panel's picture view for piece k's picture.
    void ShowPiecePicture(int k);
    // The first start's language comes from the system language; later ones from the store.
    void ChooseStartLanguage();
    void StoreAndLoad(const std::string& code);

    std::vector<PictureLayout> layouts_;
    bool layoutsRead_ = false;
};

// The index in GameInit::langs for the system's language: a language code of the game itself,
// or a locale such as "ko_KR.UTF-8", "pt_BR", "zh-Hans-CN". Chinese counts as simplified unless
// its region or script says traditional. Nullopt for any other language.
std::optional<int> languageIndexForSystem(std::string_view systemLanguage);

// Content loader of GameInit.
void registerGameInitComponents(ComponentRegistry& r);
// On any object: "LoadLanguage" (arg: the code), "NextLanguage", "BackLanguage",
// "ShowCurrentLanguage".
void registerGameInitActions(UiActions& a);

}  // namespace velmora
