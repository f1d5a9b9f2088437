// The couriers on the simulated desktop: one first-in, first-out queue of calls per thread of
// another program, deterministic where the real ones are threads. A call whose threads all take
// it now is made at once; otherwise it waits in its thread's queue, and the queues make their
// calls in the order handed as soon as nothing they reach blocks. Waiting for a late call costs
// the program its bound on the virtual clock.
#include <utility>

#include "platform/sim/desktop_state.h"

namespace pw::sim::detail {

namespace {

// Its courier begins the job, or goes on with it.
void Begin(Job& job) {
    if (job.fixed) return;
    job.reach = Reach(job.call);
    job.fixed = OwnThreadTakes(job.call);
}

// Whether the job can be made now: its fences are made, and nothing it reaches blocks.
bool Free(Job& job) {
    for (const courier::Fence& fence : job.after) {
        if (!courier::Delivered(fence.thread, fence.ticket)) return false;
    }
    Begin(job);
    return !AnyBlocks(job.reach);
}

}  // namespace

void DrainCouriers() {
    if (g.draining) return;  // a call made here that changes the desktop comes back here
    g.draining = true;
    for (;;) {
        // Of the calls at the head of their queues, the one handed first that can be made now.
        std::deque<Job>* next = nullptr;
        for (auto& [thread, jobs] : g.couriers) {
            if (jobs.empty() || !Free(jobs.front())) continue;
            if (next == nullptr || jobs.front().ticket < next->front().ticket) next = &jobs;
        }
        if (next == nullptr) break;
        const Job job = next->front();
        next->pop_front();
        MakeFree(job.call);
    }
    for (auto it = g.couriers.begin(); it != g.couriers.end();) {
        it = it->second.empty() ? g.couriers.erase(it) : std::next(it);
    }
    g.draining = false;
}

}  // namespace pw::sim::detail

namespace pw::sim {

bool CourierHolds(HWND window) {
    for (const auto& [thread, jobs] : detail::g.couriers) {
        for (const detail::Job& job : jobs) {
            if (job.call.window == window) return true;
        }
    }
    return false;
}

}  // namespace pw::sim

namespace pw::courier {

using namespace sim::detail;

bool Carry(DWORD thread, const Call& call, std::uint64_t ticket, const Fence* fences, std::size_t fenceCount,
           UINT boundMs, BOOL* answer) {
    Job job{call, ticket, {}, false, {}};
    for (std::size_t i = 0; i < fenceCount; ++i) {
        if (!Delivered(fences[i].thread, fences[i].ticket)) job.after.push_back(fences[i]);
    }
    auto queue = g.couriers.find(static_cast<int>(thread));
    const bool busy = (queue != g.couriers.end() && !queue->second.empty()) || !job.after.empty();
    if (!busy) {
        Begin(job);
        if (!AnyBlocks(job.reach)) {
            *answer = MakeFree(call);
            return true;
        }
    }
    g.couriers[static_cast<int>(thread)].push_back(std::move(job));
    ++g.late;
    if (!busy) g.now += boundMs;
    return false;
}

bool Delivered(DWORD thread, std::uint64_t ticket) {
    auto queue = g.couriers.find(static_cast<int>(thread));
    return queue == g.couriers.end() || queue->second.empty() || queue->second.front().ticket > ticket;
}

}  // namespace pw::courier
