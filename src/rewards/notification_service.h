// The comeback reward: when the remote configuration switches it on, two local notifications 3
// and 7 days ahead invite the player back with 3 free hints, and later starts give those hints
// once each when 3 and 7 days have passed.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/notifications.h"
#include "platform/object.h"
#include "platform/time.h"

namespace velmora {

class ComponentRegistry;

class NotificationService : public ComponentOf<NotificationService> {
public:
    static constexpr const char* kTypeName = "NotificationService";
    static constexpr const char* INSTALL_TIME_KEY = "INSTALL_TIME_KEY";
    static constexpr const char* GIVE_D3 = "GIVE_D3";
    static constexpr const char* GIVE_D7 = "GIVE_D7";
    static constexpr const char* kChannelId = "comeback_notification";

    std::array<std::string, 1> titleNotification{"Velmora: Paper Puzzle"};
    std::array<std::string, 2> contentNotification{"Go get your special reward! 🎁 3 hints for free!",
                                                   "🎁 Get 3 free hints. You can get back to Velmora now!"};
    int d2 = 2, d3 = 3, d4 = 4, d7 = 7;

    // The single service; null before one woke or after it went.
    static NotificationService* mInstance;
    static NotificationService* instance() { return mInstance; }

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    // The remote switch "is_gift" = "1" (through Bridge::GiftComebackReward): the first time,
    // stores the set-up moment and schedules the two notifications; later, gives the hints due
    // and schedules again, by id, the notifications not yet due.
    void InitComebackReward();
    // Registers the channel and schedules notification `id` + 1 at `dateTime`.
    void PushNotification(const std::string& title, const std::string& content, const LocalDateTime& dateTime,
                          int id);
    // The hint gifts due `installTimeOnline` (a binary time text) days after the set-up.
    void CheckTimeGiftHint(const std::string& installTimeOnline);
    void GiveHintD3();
    void GiveHintD7();

private:
    // Schedules the notifications of a set-up at `installed` whose time is still ahead.
    void ScheduleComeback(const LocalDateTime& installed, bool onlyAhead);
    void GiveHints(const char* flag);
    void linkBridge();
};

// The 3-day and 7-day bodies for a system language (a locale or a game language code);
// nullopt for a language without its texts.
std::optional<std::pair<std::string_view, std::string_view>> comebackBodies(std::string_view systemLanguage);
// The channel the comeback notifications go on.
NotificationChannel comebackChannel();

void registerNotificationServiceComponents(ComponentRegistry& r);

}  // namespace velmora
