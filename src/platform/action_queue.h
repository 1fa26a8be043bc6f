// A main-thread action queue: any thread posts, the owner drains it once per frame.
//
// One lock guards posting and taking; actions run outside it, so an action may post again and
// what it posts runs in the same drain. Only the owner's thread drains: the first thread to drain
// a queue is taken as its owner.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/assert.h"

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
        VELMORA_ASSERT(drainedByOwner(), "ActionQueue::drain: drained by a thread other than its owner's");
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
    // Takes the calling thread as the owner on the first drain; true while it is the owner.
    bool drainedByOwner() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (owner_ == std::thread::id()) owner_ = std::this_thread::get_id();
        return owner_ == std::this_thread::get_id();
    }

    mutable std::mutex mutex_;
    std::deque<Action> queue_;
    std::thread::id owner_;  // of a copy: none yet
};

}  // namespace velmora
