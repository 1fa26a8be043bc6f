// A callback event: the listeners a requester attaches to a reward or a purchase, invoked once by
// the service that grants it. Whoever passes the event on (the bridge) never looks inside.
//
// A service may invoke the event on its own thread; listeners therefore only post their real work
// to a main-thread queue.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace velmora {

class CallbackEvent {
public:
    using Listener = std::function<void()>;

    CallbackEvent() = default;
    explicit CallbackEvent(Listener l) { AddListener(std::move(l)); }

    void AddListener(Listener l) { state_->listeners.push_back(std::move(l)); }
    bool empty() const { return state_->listeners.empty(); }

    // Runs every listener, oldest first, the first time only: a service that reports a success
    // twice (a retried callback, a restored purchase) grants once. Copies share the guard.
    // Returns whether this call ran them.
    bool Invoke() const {
        if (state_->invoked.exchange(true)) return false;
        for (const auto& l : state_->listeners)
            if (l) l();
        return true;
    }
    bool invoked() const { return state_->invoked.load(); }

private:
    struct State {
        std::vector<Listener> listeners;
        std::atomic<bool> invoked{false};
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace velmora
