// The comeback reward: the remote switch arrives through the bridge's remote queue, as the remote
// configuration delivers it; the notifications land in the engine's recorder, the gifts in the
// SQLite store shared by the starts of one installation.
#include <string>

#include <gtest/gtest.h>

#include "platform/notifications.h"
#include "rewards/notification_service.h"
#include "services/bridge.h"
#include "state/date_forms.h"
#include "state/global_var_define.h"
#include "support/game_fixture.h"

namespace velmora::test {
namespace {

// Plays one installation through several game starts at chosen clock times. A start optionally
// sends the remote switch, and the switch makes the service store the set-up time, schedule the
// notifications still ahead and pay the hints that are due. Starts made from the same Installation
// share a data directory, so set-up time, gift flags and hint count carry over, while the recorder
// shows what the current start asked for. The tests move the clock relative to this instant: its
// two notifications fall on 13 and 17 March at 9:30:15.
constexpr LocalDateTime kInstall{2026, 3, 10, 9, 30, 15};

// One installed copy of the game: its data directory and system language stay the same from start
// to start. The directory belongs to this object, so declare it before the games it starts; they
// are then destroyed first. Tests also end one game's scope before the next start, as
// Bridge::instance is shared by all games.
class Installation {
public:
    explicit Installation(std::string systemLanguage = "en_US.UTF-8")
        : language_(std::move(systemLanguage)) {}

    // Starts the game at `t`; with `switchOn` the remote switch arrives.
    std::unique_ptr<Game> start(LocalDateTime t, bool switchOn = true) {
        GameOptions o;
        o.dataDir = dir_.str();
        o.clock = t;
        o.systemLanguage = language_;
        auto g = std::make_unique<Game>(o);
        if (switchOn) {
            // Queued after the game is built, since Bridge::instance must be this game's bridge.
            // The action runs in the frame below, so the caller gets a game that has already
            // handled the switch.
            Bridge::instance->QueueRemoteConfig.enqueue([] { Bridge::instance->GiftComebackReward(); });
            g->frames(1);
        }
        return g;
    }
    static RecordingNotifications& recorder(Game& g) {
        // The reference cast throws std::bad_cast if the engine holds another kind of notification
        // service, so a wrong set-up fails here and not in a later expectation.
        return dynamic_cast<RecordingNotifications&>(g.e().notifications());
    }
    static int hints(Game& g) { return g.prefs().getInt(GlobalVarDefine::HINT_AMOUNT); }

private:
    TempDir dir_;
    std::string language_;
};

// Goes through epoch seconds so that month ends carry over: kInstall plus 30 days is 9 April at
// 9:30:15. Negative days go back in time.
LocalDateTime daysAfter(const LocalDateTime& t, int days) {
    return fromEpochSeconds(toEpochSeconds(t) + days * 86400);
}

TEST(ComebackReward, TheFirstSwitchSchedulesBothNotificationsInTheSystemLanguage) {
    struct Case {
        const char* system;
        const char* body3;
        const char* body7;
    };
    const Case cases[] = {
        {"ko_KR.UTF-8", "특별한 보상을 받으세요! 🎁 3 가지 힌트 무료!",
         "🎁 3 개의 무료 힌트를 받으십시오. 이제 Velmora로 돌아갈 수 있습니다!"},
        {"en_GB.UTF-8", "Go get your special reward! 🎁 3 hints for free!",
         "🎁 Get 3 free hints. You can get back to Velmora now!"},
        {"fr_FR", "Obtenez votre récompense spéciale! 🎁 3 conseils gratuits!",
         "🎁 Obtenez 3 conseils gratuits. Vous pouvez retourner à Velmora maintenant!"},
        {"zh_CN.UTF-8", "获得您的特别奖励！ 🎁3条免费提示", "🎁获得3个免费提示。 您可以立即返回Velmora"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.system);
        Installation inst(c.system);
        auto g = inst.start(kInstall);
        auto& rec = Installation::recorder(*g);
        // Stops the test before the at() calls below, which need ids 1 and 2 to exist.
        ASSERT_EQ(rec.pending().size(), 2u);
        const LocalNotification& n1 = rec.pending().at(1);
        const LocalNotification& n2 = rec.pending().at(2);
        EXPECT_EQ(n1.body, c.body3);
        EXPECT_EQ(n2.body, c.body7);
        EXPECT_EQ(n1.fireTime, (LocalDateTime{2026, 3, 13, 9, 30, 15}));
        EXPECT_EQ(n2.fireTime, (LocalDateTime{2026, 3, 17, 9, 30, 15}));
        for (const auto* n : {&n1, &n2}) {
            EXPECT_EQ(n->title, "Velmora: Paper Puzzle");
            EXPECT_EQ(n->channelId, "comeback_notification");
            EXPECT_EQ(n->smallIcon, "icon_0");
            EXPECT_EQ(n->largeIcon, "icon_0");
        }
        const NotificationChannel& ch = rec.channels().at("comeback_notification");
        EXPECT_EQ(ch.name, "Default Channel");
        EXPECT_EQ(ch.description, "Comeback Notification");
        EXPECT_EQ(ch.importance, 4);
        EXPECT_FALSE(ch.showBadge || ch.enableLights || ch.enableVibration || ch.canBypassDnd);
        // The channel is registered before each notification.
        EXPECT_EQ(rec.calls(), (std::vector<std::string>{"channel comeback_notification", "schedule 1",
                                                         "channel comeback_notification", "schedule 2"}));
        // The set-up time has to survive the text form to the second, because later fire times and
        // gift days are counted from it.
        EXPECT_EQ(FromBinaryTimeText(g->prefs().getString(NotificationService::INSTALL_TIME_KEY)), kInstall);
    }
}

// Having no text silences the notifications but must not stop the set-up time from being stored,
// or the later gift would have no start to count from. zh_TW is refused although zh_CN has texts,
// so for Chinese the region matters too.
TEST(ComebackReward, LanguagesWithoutTextsScheduleNothingButTheGiftsStillCome) {
    for (const char* system : {"it_IT.UTF-8", "zh_TW.UTF-8", ""}) {
        SCOPED_TRACE(system);
        Installation inst(system);
        {
            auto g = inst.start(kInstall);
            EXPECT_TRUE(Installation::recorder(*g).calls().empty());
            EXPECT_TRUE(g->prefs().hasKey(NotificationService::INSTALL_TIME_KEY));
        }
        // Four whole days are past the 3-day mark and short of the 7-day one, so the flag checked
        // is the 3-day gift's.
        auto g = inst.start(daysAfter(kInstall, 4));
        EXPECT_TRUE(Installation::recorder(*g).calls().empty());
        EXPECT_TRUE(g->prefs().hasKey(NotificationService::GIVE_D3));
    }
}

// The steps run in order on one store, so a gift paid in one step must stay paid in those after
// it. Day 5 adds nothing because day 3 already paid.
TEST(ComebackReward, LaterStartsReplaceThePendingOnesByIdAndGiveEachGiftOnce) {
    Installation inst("ko_KR.UTF-8");
    int hints = 0;
    {
        auto g = inst.start(kInstall);
        hints = Installation::hints(*g);
    }
    struct Step {
        int days;  // after the set-up
        int hour;
        std::vector<int> scheduled;  // ids asked for again
        int hintsAdded;
    };
    const Step steps[] = {
        {1, 12, {1, 2}, 0},                  // both still ahead: the same ids and times again
        {2, 23, {1, 2}, 0},                  // 2 days 14 hours: not yet 3 whole days
        {3, 10, {2}, 3},                     // the 3-day one is past; its gift comes
        {5, 10, {2}, 0},    {8, 10, {}, 3},  // the 7-day gift
        {9, 10, {}, 0},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE("day +" + std::to_string(st.days));
        LocalDateTime t = daysAfter(kInstall, st.days);
        // Replaces the hour and keeps minutes and seconds. Day +2 at hour 23 is 12 March 23:30:15,
        // which is 2 days 14 hours after the set-up; day +3 at hour 10 is 3 days 1 hour, just past
        // the first mark.
        t.hour = st.hour;
        auto g = inst.start(t);
        auto& rec = Installation::recorder(*g);
        std::vector<int> ids;
        for (auto& [id, n] : rec.pending()) {
            ids.push_back(id);
            EXPECT_EQ(n.fireTime, daysAfter(kInstall, id == 1 ? 3 : 7)) << "fire times stay the set-up's";
        }
        // Compared in order, so the ids have to come out of pending() ascending.
        EXPECT_EQ(ids, st.scheduled);
        EXPECT_EQ(Installation::hints(*g), hints + st.hintsAdded);
        // Moves the baseline on, since hintsAdded counts one step's gain while the stored amount
        // keeps growing.
        hints = Installation::hints(*g);
    }
}

TEST(ComebackReward, EightDaysLaterBothGiftsComeAtOnceAndOnlyWithTheSwitch) {
    Installation inst;
    int before = 0;
    {
        auto g = inst.start(kInstall);
        before = Installation::hints(*g);
    }
    {
        // Runs before the start with the switch: once that one has paid, an unchanged count here
        // would prove nothing.
        auto g = inst.start(daysAfter(kInstall, 8), false);
        EXPECT_EQ(Installation::hints(*g), before) << "no switch, no gift";
    }
    {
        auto g = inst.start(daysAfter(kInstall, 8));
        // Both marks have passed unpaid, so one switch pays 3 + 3 hints.
        EXPECT_EQ(Installation::hints(*g), before + 6);
        EXPECT_EQ(g->prefs().getInt(NotificationService::GIVE_D3), 1);
        EXPECT_EQ(g->prefs().getInt(NotificationService::GIVE_D7), 1);
        // The switch arriving again in the same run gives nothing more.
        Bridge::instance->GiftComebackReward();
        EXPECT_EQ(Installation::hints(*g), before + 6);
    }
}

TEST(ComebackReward, AnUnreadableOrFutureSetUpGivesNothing) {
    for (const char* stored : {"garbage", ""}) {
        Installation inst;
        { auto g = inst.start(kInstall); }
        {
            // Started without the switch, so the service does not act on the stored time before it
            // is overwritten.
            auto g = inst.start(daysAfter(kInstall, 1), false);
            g->prefs().setString(NotificationService::INSTALL_TIME_KEY, stored);
        }
        // After 30 days both gifts would be due if the set-up time could be read, so a missing
        // flag comes from the stored text and not from the date.
        auto g = inst.start(daysAfter(kInstall, 30));
        EXPECT_FALSE(g->prefs().hasKey(NotificationService::GIVE_D3)) << stored;
        EXPECT_TRUE(Installation::recorder(*g).calls().empty());
    }
    // A clock set back before the set-up.
    Installation inst;
    { auto g = inst.start(kInstall); }
    // The elapsed time is negative here, minus 10 days, and must not count as a reached mark.
    auto g = inst.start(daysAfter(kInstall, -10));
    EXPECT_FALSE(g->prefs().hasKey(NotificationService::GIVE_D3));
}

// Follows the service's registration through its life: the hook on the bridge is set while the
// service exists and must be empty after it is destroyed, or the bridge would call into a dead
// object.
TEST(ComebackReward, TheBridgeReachesTheServiceOnlyWhileItLives) {
    Game g;
    ASSERT_NE(NotificationService::instance(), nullptr);
    ASSERT_TRUE(Bridge::instance->onGiftComebackReward);
    // A second copy destroys itself and leaves the first in place.
    GameObject* extra = g.e().scene().create("Extra");
    auto* second = extra->addComponent<NotificationService>();
    g.frames(1);
    // The pointer is compared and not followed, as the copy has been destroyed by now.
    EXPECT_NE(NotificationService::instance(), second);
    EXPECT_EQ(g.object("Extra"), nullptr) << "the copy's object is gone";

    g.e().scene().destroy(g.object("NotificationService"));
    g.frames(1);
    EXPECT_EQ(NotificationService::instance(), nullptr);
    EXPECT_FALSE(Bridge::instance->onGiftComebackReward);
    Bridge::instance->GiftComebackReward();  // nothing to reach, nothing happens
    // No switch was sent earlier in this game, so a stored set-up time could come only from the
    // call above.
    EXPECT_FALSE(g.prefs().hasKey(NotificationService::INSTALL_TIME_KEY));
}

}  // namespace
}  // namespace velmora::test
