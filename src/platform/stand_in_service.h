// What a build without a given outside service answers in its place: each request waits until a
// test, a sim script command or an automatic answer (after a delay, on a service thread) settles
// it, and every request and answer is recorded, so the stand-in is also the recorder of tests.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velmora {

template <typename Outcome>
class StandInAnswers {
public:
    using Done = std::function<void(Outcome)>;
    struct Record {
        std::string name;                // placement or product
        std::optional<Outcome> outcome;  // unset while waiting
    };

    StandInAnswers() = default;
    StandInAnswers(const StandInAnswers&) = delete;
    StandInAnswers& operator=(const StandInAnswers&) = delete;
    ~StandInAnswers() {
        std::vector<std::thread> threads;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            threads.swap(threads_);
        }
        for (auto& t : threads) t.join();
    }

    void request(const std::string& name, Done done) {
        std::optional<Outcome> automatic;
        std::chrono::milliseconds delay{};
        {
            std::lock_guard<std::mutex> lock(mutex_);
            records_.push_back({name, std::nullopt});
            if (!auto_) {
                pending_.push_back({records_.size() - 1, std::move(done)});
                return;
            }
            records_.back().outcome = *auto_;
            automatic = auto_;
            delay = autoDelay_;
        }
        spawn([done = std::move(done), o = *automatic, delay] {
            std::this_thread::sleep_for(delay);
            done(o);
        });
    }

    // Settles the oldest waiting request; false when none waits.
    bool answer(Outcome outcome) {
        Done done;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (pending_.empty()) return false;
            records_[pending_.front().record].outcome = outcome;
            done = std::move(pending_.front().done);
            pending_.pop_front();
        }
        if (answerOffThread)
            spawn([done = std::move(done), outcome] { done(outcome); });
        else
            done(outcome);
        return true;
    }

    std::size_t waiting() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return pending_.size();
    }
    std::vector<Record> records() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return records_;
    }
    // Every later request is answered with `outcome` after `delay` on a thread of its own;
    // nullopt: requests wait for answer().
    void setAutoAnswer(std::optional<Outcome> outcome, std::chrono::milliseconds delay = {}) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto_ = outcome;
        autoDelay_ = delay;
    }
    // Deliver answer() on a thread of its own, as a real service's callback would come.
    bool answerOffThread = false;

private:
    struct Pending {
        std::size_t record;
        Done done;
    };
    void spawn(std::function<void()> fn) {
        std::lock_guard<std::mutex> lock(mutex_);
        threads_.emplace_back(std::move(fn));
    }

    mutable std::mutex mutex_;
    std::deque<Pending> pending_;
    std::vector<Record> records_;
    std::optional<Outcome> auto_;
    std::chrono::milliseconds autoDelay_{0};
    std::vector<std::thread> threads_;
};

}  // namespace velmora
