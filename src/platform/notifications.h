// Local notifications: shown by the system at a set local time, whether or not the game runs.
//
// A notification is known by its integer id: scheduling an id that is pending replaces it, and a
// cancel removes it. The desktop implementation is platform/desktop_notifications.h; tests and
// the simulator use the recorder below.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/time.h"

namespace velmora {

// A channel groups notifications for the user's settings (name, importance 0..5, 4 = high).
struct NotificationChannel {
    std::string id;
    std::string name;
    std::string description;
    int importance = 3;
    bool showBadge = false;
    bool enableLights = false;
    bool enableVibration = false;
    bool canBypassDnd = false;
};

struct LocalNotification {
    int id = 0;
    std::string channelId;
    std::string title;
    std::string body;
    std::string smallIcon;  // resource names of the app
    std::string largeIcon;
    LocalDateTime fireTime;  // local; a time already past shows at once
    auto operator<=>(const LocalNotification&) const = default;
};

class LocalNotifications {
public:
    virtual ~LocalNotifications() = default;
    // Registering a channel again updates it.
    virtual void registerChannel(const NotificationChannel& channel) = 0;
    // Schedules `n`; a pending notification with the same id is replaced.
    virtual void schedule(const LocalNotification& n) = 0;
    // Removes the pending notification `id`, if any.
    virtual void cancel(int id) = 0;
};

// Keeps what was asked, for tests and the simulator's --dump-notifications.
class RecordingNotifications final : public LocalNotifications {
public:
    void registerChannel(const NotificationChannel& channel) override;
    void schedule(const LocalNotification& n) override;
    void cancel(int id) override;

    // Pending notifications by id, and the registered channels by id.
    const std::map<int, LocalNotification>& pending() const { return pending_; }
    const std::map<std::string, NotificationChannel>& channels() const { return channels_; }
    // Every call in order: "channel ID", "schedule ID", "cancel ID".
    const std::vector<std::string>& calls() const { return calls_; }
    // The pending ones as a JSON array in id order, each with its fire time as
    // "YYYY-MM-DD HH:MM:SS" and its channel's name and importance.
    std::string json() const;

private:
    std::map<int, LocalNotification> pending_;
    std::map<std::string, NotificationChannel> channels_;
    std::vector<std::string> calls_;
};

// "2026-03-13 09:00:00".
std::string formatLocalDateTime(const LocalDateTime& t);

}  // namespace velmora
