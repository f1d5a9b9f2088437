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
    if (!g.couriers.Ready(job)) return false;
    Begin(job);
    return !AnyBlocks(job.reach);
}

}  // namespace

void DrainCouriers() {
    if (g.draining) return;  // a call made here that changes the desktop comes back here
    g.draining = true;
    for (;;) {
        // Of the calls at the head of their queues, the one handed first that can be made now.
        DWORD next = 0;
        std::uint64_t first = 0;
        for (auto& [thread, jobs] : g.couriers.queues) {
            if (!Ready(jobs.front())) continue;
            if (first == 0 || jobs.front().ticket < first) {
                next = thread;
                first = jobs.front().ticket;
            }
        }
        if (first == 0) break;
        const BOOL answer = MakeUnheld(g.couriers.Queue(next).front().call);
        // A late call's answer is kept, and our window told.
        if (g.couriers.Returned(next, answer)) {
            g.posted.push_back(MSG{g.couriers.NotifyWindow(), g.couriers.NotifyMessage(), 0, 0, 0, {0, 0}});
        }
    }
    g.draining = false;
}

}  // namespace pw::sim::detail

namespace pw::sim {

namespace {

template <typename Test>
bool AnyHeld(Test test) {
    for (const auto& [thread, jobs] : detail::g.couriers.queues) {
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
           UINT boundMs, BOOL* answer) {
    sim::detail::Job job = g.couriers.Make(call, ticket, after, afterCount);
    const bool busy = g.couriers.Busy(thread, job);
    if (!busy) {
        Begin(job);
        if (!AnyBlocks(job.reach)) {
            *answer = MakeUnheld(call);
            return true;
        }
    }
    job.late = true;
    g.couriers.Queue(thread).push_back(std::move(job));
    ++g.late;
    if (!busy) g.now += boundMs;
    auto next = g.onceHanded.find(call.window);
    if (next != g.onceHanded.end()) {
        const sim::Event event = std::move(next->second);
        g.onceHanded.erase(next);
        event();
    }
    return false;
}

bool Returned(std::uint64_t ticket) { return !g.couriers.Holds(ticket); }

std::vector<LateAnswer> TakeLateAnswers() { return g.couriers.Take(); }

void PostLateAnswersTo(HWND window, UINT message) { g.couriers.PostTo(window, message); }

std::uint64_t Now() { return g.now; }

std::uint64_t MessagesTaken() { return g.messagesTaken; }

}  // namespace pw::courier
