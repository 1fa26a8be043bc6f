// A main-thread action queue: any thread posts, the owner drains it once per frame.
//
// One lock guards posting and taking; actions run outside it, so an action may post again and
// what it posts runs in the same drain.
#pragma once

#include <deque>
#include <functional>
#include <mutex>

namespace velmora {

class ActionQueue {
public:
    using Action = std::function<void()>;

    ActionQueue() = default;
    // A copied owner (an instantiated template) starts with an empty queue of its own.
    ActionQueue(const ActionQueue&) {}
    ActionQueue& operator=(const ActionQueue&) { return *this; }

    void enqueue(Action a) {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(a));
    }

    // Runs and removes every waiting action, oldest first, until the queue is empty.
    // Returns how many ran.
    std::size_t drain() {
        std::size_t ran = 0;
        for (;;) {
            Action a;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (queue_.empty()) return ran;
                a = std::move(queue_.front());
                queue_.pop_front();
            }
            if (a) a();
            ++ran;
        }
    }

    std::size_t size() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return queue_.size();
    }

private:
    mutable std::mutex mutex_;
    std::deque<Action> queue_;
};

}  // namespace velmora
