// The analytics service seen by the game: events by name (optionally with one numeric
// parameter) and user properties. This build records them; a shipping build forwards them
// to its service from the same three calls.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

struct AnalyticsEvent {
    std::string name;
    std::string paramName;           // empty: no parameter
    std::optional<double> paramValue;
    bool isUserProperty = false;     // then paramName is the property and text its value
    std::string text;
};

class AnalyticsService {
public:
    void logEvent(const std::string& name) { push({name, {}, std::nullopt, false, {}}); }
    void logEvent(const std::string& name, const std::string& param, double value) {
        push({name, param, value, false, {}});
    }
    void setUserProperty(const std::string& name, const std::string& value) {
        push({name, name, std::nullopt, true, value});
    }
    std::vector<AnalyticsEvent> events() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.clear();
    }

private:
    void push(AnalyticsEvent e) {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(std::move(e));
    }
    mutable std::mutex mutex_;
    std::vector<AnalyticsEvent> events_;
};

}  // namespace velmora
