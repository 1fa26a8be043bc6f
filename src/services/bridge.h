// The one door from game code to the outside services: analytics events in game terms.
#pragma once

#include <string>

#include "platform/action_queue.h"
#include "platform/object.h"

namespace velmora {

class ComponentRegistry;

class ChapterScript;

class Bridge : public ComponentOf<Bridge> {
public:
    static constexpr const char* kTypeName = "Bridge";
    static Bridge* instance;

    Ref<ChapterScript> cs;
    ActionQueue QueueRemoteConfig;
    bool isRemoveSpin = true;
    int timeCDHeart = 299;  // seconds
    bool isUseHeart = false;

    void Awake() override;
    void Update() override;
    void OnDestroy() override;
    void references(RefTable& t) override;

    void LastLvLoaded(int chapter, int lv);
    void MaxLvLoaded(int chapter, int lv);
    void PlayedChapter(int chapter);  // PlayedChapter1 .. PlayedChapter5
    void PlayingTime(int chapter, int lv, float time);
    void UseHeartInGame(int second);
};

// Content loader of Bridge.
void registerBridgeComponents(ComponentRegistry& r);

}  // namespace velmora
