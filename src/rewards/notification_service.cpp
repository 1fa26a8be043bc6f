/*
 * Gives free hints to a player who is back some days after a stored set-up moment, and schedules
 * two local notifications that invite the return. Awake and Start put a hook on the Bridge. When
 * that hook runs, InitComebackReward either stores the moment and schedules both notifications, or
 * reads the moment back, pays the gifts due and schedules what is still ahead. The moment and the
 * flags of paid gifts live in the preferences, so the state carries over from one run to the next.
 */
#include "rewards/notification_service.h"

#include <array>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "economy/hints.h"
#include "flow/game_init.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/resources.h"
#include "services/bridge.h"
#include "state/date_forms.h"
#include "state/global_var_define.h"

namespace velmora {

NotificationService* NotificationService::mInstance = nullptr;

namespace {
constexpr std::int64_t kDay = 86400;
constexpr int kHintGift = 3;

// By the game's language order (GameInit::langs): en, vn, ko, fr, ge, po, spain, jp, ru, cns,
// pl, tk.
constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kBodies{{
    {"Go get your special reward! 🎁 3 hints for free!",
     "🎁 Get 3 free hints. You can get back to Velmora now!"},  // en
    {"Phần thưởng đặc biệt dành cho bạn! 🎁 3 gợi ý miễn phí. Nhận ngay!",
     "🎁Nhận 3 gợi ý miễn phí. Quay lại Velmora ngay bây giờ!"},  // vn
    {"특별한 보상을 받으세요! 🎁 3 가지 힌트 무료!",
     "🎁 3 개의 무료 힌트를 받으십시오. 이제 Velmora로 돌아갈 수 있습니다!"},  // ko
    {"Obtenez votre récompense spéciale! 🎁 3 conseils gratuits!",
     "🎁 Obtenez 3 conseils gratuits. Vous pouvez retourner à Velmora maintenant!"},  // fr
    {"Hol dir deine besondere Belohnung! 🎁 3 Tipps kostenlos!",
     "🎁Holen Sie sich 3 kostenlose Tipps. Sie können jetzt zu Velmora zurückkehren!"},  // ge
    {"Receba sua recompensa especial! 🎁 3 dicas de graça!",
     "🎁 Obtenha 3 dicas gratuitas. Você pode voltar para Velmora agora!"},  // po
    {"¡obtén tu recompensa especial! 🎁 ¡3 insinuación gratis!",
     "🎁 Obtén 3 insinuación gratis. ¡Puedes volver a Velmora ahora!"},  // spain
    {"特別な報酬をゲット！ 🎁3つのヒントが無料で！",
     "🎁 3つの無料のヒントを入手します。 今すぐVelmoraに戻ることができます！"},  // jp
    {"получите особую награду! 🎁 3 подсказки бесплатно!",
     "🎁 Получите 3 бесплатных подсказки. Вы можете вернуться в Velmora сейчас!"},     // ru
    {"获得您的特别奖励！ 🎁3条免费提示", "🎁获得3个免费提示。 您可以立即返回Velmora"},  // cns
    {"zdobądź specjalną nagrodę! 🎁 3 wskazówki za darmo!",
     "🎁 Uzyskaj 3 darmowe podpowiedzi. Możesz teraz wrócić do Velmora!"},  // pl
    {"Git özel ödülünü al! 🎁 3 ipucu ücretsiz!",
     "🎁 3 ücretsiz ipucu alın. Şimdi Velmora'ye geri dönebilirsiniz!"},  // tk
}};

// Adds days as blocks of 86400 seconds on the epoch count, so month and year ends carry: 30
// January plus 3 days is 2 February.
LocalDateTime plusDays(const LocalDateTime& t, int days) {
    return fromEpochSeconds(toEpochSeconds(t) + days * kDay);
}
}  // namespace

std::optional<std::pair<std::string_view, std::string_view>> comebackBodies(std::string_view systemLanguage) {
    auto index = languageIndexForSystem(systemLanguage);
    if (!index) return std::nullopt;
    // The subscript is unchecked, so kBodies needs a row, in the same order, for each index
    // languageIndexForSystem can return. The views point at string literals and stay valid for the
    // whole run.
    return kBodies[static_cast<std::size_t>(*index)];
}

NotificationChannel comebackChannel() {
    NotificationChannel c;
    c.id = NotificationService::kChannelId;
    c.name = "Default Channel";
    c.description = "Comeback Notification";
    c.importance = 4;
    return c;
}

void NotificationService::Awake() {
    // A second service removes its whole object, not just the component, and returns before it can
    // touch the hook.
    if (mInstance && mInstance != this) {
        engine().scene().destroy(gameObject());
        return;
    }
    mInstance = this;
    linkBridge();
}

void NotificationService::Start() {
    // The bridge may have woken after this service.
    if (mInstance == this) linkBridge();
}

void NotificationService::OnDestroy() {
    // A duplicate destroyed by Awake also ends here; without this test it would clear the hook of
    // the service that stays.
    if (mInstance != this) return;
    mInstance = nullptr;
    if (Bridge::instance) Bridge::instance->onGiftComebackReward = nullptr;
}

// Assigning replaces the earlier hook, so running this from both Awake and Start leaves a single
// one.
void NotificationService::linkBridge() {
    // The hook finds the service when it runs, so it never outlives it.
    if (Bridge::instance)
        Bridge::instance->onGiftComebackReward = [] {
            if (NotificationService::mInstance) NotificationService::mInstance->InitComebackReward();
        };
}

void NotificationService::InitComebackReward() {
    PrefStore& prefs = engine().prefs();
    if (prefs.hasKey(INSTALL_TIME_KEY)) {
        const std::string stored = prefs.getString(INSTALL_TIME_KEY);
        // Gifts are paid before the rescheduling. An unreadable stored text gives neither gifts
        // nor notifications, and the key is left as it is.
        CheckTimeGiftHint(stored);
        // A desktop's schedule does not outlive the user's session: the ones still ahead are
        // asked for again, by id, so they replace rather than repeat.
        if (auto installed = FromBinaryTimeText(stored)) ScheduleComeback(*installed, true);
        return;
    }
    // One reading of the clock serves both the stored text and the schedule, so the notifications
    // and the later gifts count from the same moment. No gift is paid on this first call.
    const LocalDateTime now = engine().clock().now();
    prefs.setString(INSTALL_TIME_KEY, ToBinaryTimeText(now));
    ScheduleComeback(now, false);
}

// With `onlyAhead` false both notifications go out. With it true, a set-up 4 days old skips the
// 3-day one, whose time has passed, and schedules the 7-day one, still 3 days ahead.
void NotificationService::ScheduleComeback(const LocalDateTime& installed, bool onlyAhead) {
    auto bodies = comebackBodies(engine().config().systemLanguage);
    if (!bodies) return;
    const std::int64_t now = toEpochSeconds(engine().clock().now());
    const LocalDateTime t3 = plusDays(installed, d3), t7 = plusDays(installed, d7);
    if (!onlyAhead || toEpochSeconds(t3) > now)
        PushNotification(titleNotification[0], std::string(bodies->first), t3, 0);
    if (!onlyAhead || toEpochSeconds(t7) > now)
        PushNotification(titleNotification[0], std::string(bodies->second), t7, 1);
}

void NotificationService::PushNotification(const std::string& title, const std::string& content,
                                           const LocalDateTime& dateTime, int id) {
    LocalNotifications& n = engine().notifications();
    // Registered with each notification, so the channel is there before schedule names it.
    n.registerChannel(comebackChannel());
    LocalNotification note;
    // Ids 0 and 1 from ScheduleComeback become 1 and 2. They must stay the same between runs,
    // because rescheduling relies on them to replace the earlier notification.
    note.id = id + 1;
    note.channelId = kChannelId;
    note.title = title;
    note.body = content;
    note.smallIcon = "icon_0";
    note.largeIcon = "icon_0";
    note.fireTime = dateTime;
    n.schedule(note);
}

void NotificationService::CheckTimeGiftHint(const std::string& installTimeOnline) {
    auto installed = FromBinaryTimeText(installTimeOnline);
    if (!installed) {
        log::debug("Comeback reward: unreadable INSTALL_TIME_KEY");
        return;
    }
    // Only full days count: 2 days and 23 hours are 255600 seconds, which divide down to 2, so the
    // first gift is not due yet.
    const std::int64_t elapsed = toEpochSeconds(engine().clock().now()) - toEpochSeconds(*installed);
    // A clock set back before the set-up has no days elapsed.
    const std::int64_t days = elapsed < 0 ? 0 : elapsed / kDay;
    // The two tests are independent: a first return after 8 days pays both gifts, 6 hints in all,
    // while one after 4 days pays 3.
    if (days >= d3) GiveHintD3();
    if (days >= d7) GiveHintD7();
}

void NotificationService::GiveHintD3() {
    GiveHints(GIVE_D3);
}

void NotificationService::GiveHintD7() {
    GiveHints(GIVE_D7);
}

void NotificationService::GiveHints(const char* flag) {
    PrefStore& prefs = engine().prefs();
    // Each gift has its own flag, and any value but 0 ends the call, so the check can run on every
    // start without paying twice.
    if (prefs.getInt(flag, 0) != 0) return;
    prefs.setInt(flag, 1);
    prefs.setInt(GlobalVarDefine::HINT_AMOUNT, prefs.getInt(GlobalVarDefine::HINT_AMOUNT) + kHintGift);
    // The counters on screen show the gift at once.
    if (Hints::instance) Hints::instance->UpdateHintCounters();
}

void registerNotificationServiceComponents(ComponentRegistry& r) {
    // The loader reads nothing from content, so the title and the day counts keep the values set
    // in the class.
    r.add<NotificationService>([](Component&, const nlohmann::json&, LoadContext&) {});
}

}  // namespace velmora
