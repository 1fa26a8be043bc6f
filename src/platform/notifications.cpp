/*
 * Records notification calls in memory instead of showing anything. Channels and pending
 * notifications are stored by id, calls_ logs each operation in order, and json() renders what is
 * still pending.
 */
#include "platform/notifications.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace velmora {

std::string formatLocalDateTime(const LocalDateTime& t) {
    // Zero-padded to fixed widths, such as 2031-03-05 07:08:09, so the text sorts by time.
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", t.year, t.month, t.day, t.hour, t.minute,
                       t.second);
}

void RecordingNotifications::registerChannel(const NotificationChannel& channel) {
    channels_[channel.id] = channel;
    calls_.push_back("channel " + channel.id);
}

void RecordingNotifications::schedule(const LocalNotification& n) {
    // Scheduling an id again replaces the pending entry, but both calls stay in calls_.
    pending_[n.id] = n;
    calls_.push_back("schedule " + std::to_string(n.id));
}

void RecordingNotifications::cancel(int id) {
    // An id that is not pending erases nothing, yet the cancel is still logged.
    pending_.erase(id);
    calls_.push_back("cancel " + std::to_string(id));
}

std::string RecordingNotifications::json() const {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& [id, n] : pending_) {
        nlohmann::json j{{"id", id},
                         {"fireTime", formatLocalDateTime(n.fireTime)},
                         {"channel", n.channelId},
                         {"title", n.title},
                         {"body", n.body},
                         {"smallIcon", n.smallIcon},
                         {"largeIcon", n.largeIcon}};
        // Looked up at output time; an unregistered channel simply leaves these two fields out.
        if (auto c = channels_.find(n.channelId); c != channels_.end()) {
            j["channelName"] = c->second.name;
            j["importance"] = c->second.importance;
        }
        out.push_back(std::move(j));
    }
    return out.dump(1);
}

}  // namespace velmora
