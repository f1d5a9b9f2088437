// The bookkeeping that both backends' couriers share (platform/win32/courier_threads.cpp, threads;
// platform/sim/courier_queues.cpp, deterministic queues): the calls each courier holds, in the
// order handed, the order after other couriers' calls, and the answers of the late ones, kept
// until the courier (platform/courier.cpp) takes them. A call is out exactly while its courier
// holds it, so nothing else keeps a list of tickets. Not locked: the real couriers hold their
// own lock around every use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "platform/courier.h"

namespace pw::courier {

struct Job {
    Call call;
    std::uint64_t ticket = 0;
    std::vector<std::uint64_t> after;  // other couriers' calls that must return first
    bool late = false;                 // our thread no longer waits for it: its answer is kept
};

// `Held` is the backend's job, a Job with what that backend adds to it.
template <typename Held>
class Jobs {
public:
    // The calls each courier holds, by the thread it serves: the front one is being made or is
    // next, the ones behind it wait their turn.
    std::map<DWORD, std::deque<Held>> queues;

    bool Holds(std::uint64_t ticket) const {
        for (const auto& [thread, jobs] : queues) {
            for (const Held& job : jobs) {
                if (job.ticket == ticket) return true;
            }
        }
        return false;
    }

    // Whether every call the job comes after has returned.
    bool Ready(const Held& job) const {
        for (std::uint64_t ticket : job.after) {
            if (Holds(ticket)) return false;
        }
        return true;
    }

    // The job for `call`, ordered after those of `after` that are still out.
    Held Make(const Call& call, std::uint64_t ticket, const std::uint64_t* after, std::size_t afterCount) const {
        Held job{};
        job.call = call;
        job.ticket = ticket;
        for (std::size_t i = 0; i < afterCount; ++i) {
            if (Holds(after[i])) job.after.push_back(after[i]);
        }
        return job;
    }

    // Whether a call handed to the courier of `thread` now must wait: it holds earlier calls, or
    // the job comes after a call still out.
    bool Busy(DWORD thread, const Held& job) const {
        auto it = queues.find(thread);
        return (it != queues.end() && !it->second.empty()) || !job.after.empty();
    }

    std::deque<Held>& Queue(DWORD thread) { return queues[thread]; }

    // The front job of `thread`'s courier has returned with `answer`: it is no longer out, and a
    // late one's answer is kept. Answers whether the window named by PostTo is to be told now.
    bool Returned(DWORD thread, BOOL answer) {
        auto it = queues.find(thread);
        const Held job = it->second.front();
        it->second.pop_front();
        if (it->second.empty()) queues.erase(it);
        if (!job.late) return false;
        kept_.push_back(LateAnswer{job.ticket, answer});
        if (notify_ == nullptr || told_) return false;
        told_ = true;
        return true;
    }

    std::vector<LateAnswer> Take() {
        std::vector<LateAnswer> taken;
        taken.swap(kept_);
        told_ = false;
        return taken;
    }

    void PostTo(HWND window, UINT message) {
        notify_ = window;
        message_ = message;
    }
    HWND NotifyWindow() const { return notify_; }
    UINT NotifyMessage() const { return message_; }

    void Clear() { *this = Jobs(); }

private:
    std::vector<LateAnswer> kept_;
    HWND notify_ = nullptr;
    UINT message_ = 0;
    bool told_ = false;  // a message is posted for the answers kept, and they are not taken yet
};

}  // namespace pw::courier
