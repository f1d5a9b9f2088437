// The couriers on the simulated desktop: one first-in, first-out queue of calls per thread of
// another program, deterministic where the real ones are threads. A call whose threads all take
// it now is made at once; otherwise it waits in its thread's queue, and the queues make their
// calls in the order handed as soon as nothing they reach holds them up. Waiting for a late call
// costs the program its bound on the virtual clock.
#include <utility>

#include "platform/sim/desktop_state.h"

namespace pw::sim::detail {

namespace {

// Its courier begins the job, or goes on with it.
void Begin(Job& job) {
    if (job.begun) return;
    job.reach = Reach(job.call);
    job.begun = OwnThreadTakes(job.call);
}

// Whether the job can be made now: the calls it comes after have returned, and nothing it
// reaches holds it up.
bool Ready(Job& job) {
    for (std::uint64_t ticket : job.after) {
        if (g.out.count(ticket) != 0) return false;
    }
    Begin(job);
    return !AnyBlocks(job.reach);
}

// A late call returns: its answer is kept where it differs from the one our thread gave, and our
// window is told.
void Return(const Job& job, BOOL answer) {
    g.out.erase(job.ticket);
    if (!job.keep || answer == job.given) return;
    g.kept.push_back(courier::LateAnswer{job.ticket, answer});
    if (g.notify != nullptr) g.posted.push_back(MSG{g.notify, g.notifyMessage, 0, 0, 0, {0, 0}});
}

}  // namespace

void DrainCouriers() {
    if (g.draining) return;  // a call made here that changes the desktop comes back here
    g.draining = true;
    for (;;) {
        // Of the calls at the head of their queues, the one handed first that can be made now.
        std::deque<Job>* next = nullptr;
        for (auto& [thread, jobs] : g.couriers) {
            if (jobs.empty() || !Ready(jobs.front())) continue;
            if (next == nullptr || jobs.front().ticket < next->front().ticket) next = &jobs;
        }
        if (next == nullptr) break;
        const Job job = next->front();
        next->pop_front();
        Return(job, MakeUnheld(job.call));
    }
    for (auto it = g.couriers.begin(); it != g.couriers.end();) {
        it = it->second.empty() ? g.couriers.erase(it) : std::next(it);
    }
    g.draining = false;
}

}  // namespace pw::sim::detail

namespace pw::sim {

namespace {

template <typename Test>
bool AnyHeld(Test test) {
    for (const auto& [thread, jobs] : detail::g.couriers) {
        for (const detail::Job& job : jobs) {
            if (test(job.call)) return true;
        }
    }
    return false;
}

}  // namespace

bool CourierHolds(HWND window) {
    return AnyHeld([window](const courier::Call& call) { return call.window == window; });
}

bool CourierHoldsPopupsOf(HWND owner) {
    return owner != nullptr && AnyHeld([owner](const courier::Call& call) {
               return call.op == courier::Call::kShowOwnedPopups && call.window == owner;
           });
}

}  // namespace pw::sim

namespace pw::courier {

using namespace sim::detail;

bool Carry(DWORD thread, const Call& call, std::uint64_t ticket, const std::uint64_t* after, std::size_t afterCount,
           UINT boundMs, const BOOL* given, BOOL* answer) {
    Job job{call, ticket, {}, given != nullptr, given != nullptr ? *given : FALSE, false, {}};
    for (std::size_t i = 0; i < afterCount; ++i) {
        if (g.out.count(after[i]) != 0) job.after.push_back(after[i]);
    }
    auto queue = g.couriers.find(static_cast<int>(thread));
    const bool busy = (queue != g.couriers.end() && !queue->second.empty()) || !job.after.empty();
    if (!busy) {
        Begin(job);
        if (!AnyBlocks(job.reach)) {
            *answer = MakeUnheld(call);
            return true;
        }
    }
    g.out.insert(ticket);
    g.couriers[static_cast<int>(thread)].push_back(std::move(job));
    ++g.late;
    if (!busy) {
        // Meanwhile the scenario goes on, and our thread's wait answers what other programs send,
        // as a real one does.
        g.now += boundMs;
        RunDueEvents();
        DeliverSentByOthers();
    }
    return false;
}

bool Returned(std::uint64_t ticket) { return g.out.count(ticket) == 0; }

std::vector<LateAnswer> TakeLateAnswers() {
    std::vector<LateAnswer> taken;
    taken.swap(g.kept);
    return taken;
}

void PostLateAnswersTo(HWND window, UINT message) {
    g.notify = window;
    g.notifyMessage = message;
}

std::uint64_t Now() { return g.now; }

std::uint64_t MessagesTaken() { return g.messagesTaken; }

}  // namespace pw::courier
