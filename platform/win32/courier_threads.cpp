// The couriers of the real backend: one worker thread of ours per thread of another program that
// we act on, made on first use with CreateThread, that makes the calls handed to it in order. Win32
// primitives only (an event, a slim lock), so that the exe needs no threading library.
//
// A courier waits on its work and on the thread it serves; once that thread has gone and nothing
// is left to make, it ends, and our thread frees it the next time it hands a call to any courier.
// One parked in a call to a thread that never answers again costs that one waiting thread. At
// exit nothing waits for a courier: the process ends them with itself, so their records are
// never freed by a destructor that runs while they still work.
#include "platform/courier.h"

#include "platform/win32/lean_windows.h"

#include <unordered_map>
#include <vector>

namespace {

struct Courier;

// A call to make, after the calls of other couriers that it must come after.
struct Job {
    pw::courier::Call call;
    std::uint64_t ticket;
    Job* next;
    std::vector<std::pair<Courier*, std::uint64_t>> after;  // each holds a reference to its courier
};

struct Courier {
    HANDLE worker = nullptr;
    HANDLE served = nullptr;  // the thread it serves; null where it cannot be opened
    HANDLE work = nullptr;    // auto-reset: a job was queued
    HANDLE done = nullptr;    // auto-reset: a job returned
    SRWLOCK lock = SRWLOCK_INIT;
    // Under the lock:
    Job* first = nullptr;
    Job* last = nullptr;
    std::uint64_t handed = 0;     // the ticket of the last job queued
    std::uint64_t delivered = 0;  // the ticket of the last job returned
    pw::BOOL answer = FALSE;      // its answer
    bool ended = false;
    CONDITION_VARIABLE progress = CONDITION_VARIABLE_INIT;  // woken at each return and at the end
    volatile LONG refs = 0;  // jobs of other couriers that wait for this one: it stays until none
};

// Our thread's alone: the couriers by the thread they serve; those that ended while a new one
// took their thread's number, until they have returned; and how many have ended in all and been
// freed (a courier counts itself as it ends).
std::unordered_map<DWORD, Courier*> couriers;
std::vector<Courier*> retired;
volatile LONG endedCount = 0;
LONG freedCount = 0;

constexpr SIZE_T kCourierStack = 256 * 1024;  // reserved, not committed

DWORD WINAPI Serve(LPVOID param) {
    Courier* c = static_cast<Courier*>(param);
    HANDLE waits[2] = {c->work, c->served};
    for (;;) {
        AcquireSRWLockExclusive(&c->lock);
        Job* job = c->first;
        if (job != nullptr) {
            c->first = job->next;
            if (c->first == nullptr) c->last = nullptr;
        }
        const bool gone = c->served != nullptr && WaitForSingleObject(c->served, 0) == WAIT_OBJECT_0;
        if (job == nullptr && gone) {
            c->ended = true;
            ReleaseSRWLockExclusive(&c->lock);
            WakeAllConditionVariable(&c->progress);
            InterlockedIncrement(&endedCount);
            return 0;
        }
        ReleaseSRWLockExclusive(&c->lock);
        if (job == nullptr) {
            WaitForMultipleObjects(c->served != nullptr ? 2 : 1, waits, FALSE, INFINITE);
            continue;
        }
        for (auto& [other, ticket] : job->after) {
            AcquireSRWLockExclusive(&other->lock);
            while (other->delivered < ticket && !other->ended) {
                SleepConditionVariableSRW(&other->progress, &other->lock, INFINITE, 0);
            }
            ReleaseSRWLockExclusive(&other->lock);
            InterlockedDecrement(&other->refs);
        }
        const pw::BOOL answer = pw::courier::Make(job->call);
        AcquireSRWLockExclusive(&c->lock);
        c->delivered = job->ticket;
        c->answer = answer;
        ReleaseSRWLockExclusive(&c->lock);
        WakeAllConditionVariable(&c->progress);
        SetEvent(c->done);
        delete job;
    }
}

void Free(Courier* c) {
    CloseHandle(c->worker);
    if (c->served != nullptr) CloseHandle(c->served);
    CloseHandle(c->work);
    CloseHandle(c->done);
    delete c;
}

bool Ended(Courier* c) {
    AcquireSRWLockExclusive(&c->lock);
    const bool ended = c->ended;
    ReleaseSRWLockExclusive(&c->lock);
    return ended;
}

// Whether the worker of an ended courier has returned and no job waits for it any more, so that
// its record can go.
bool Returned(Courier* c) { return c->refs == 0 && WaitForSingleObject(c->worker, 0) == WAIT_OBJECT_0; }

// Frees the couriers that have ended and whose workers have returned.
void FreeEnded() {
    if (endedCount == freedCount) return;
    for (auto it = couriers.begin(); it != couriers.end();) {
        if (Ended(it->second) && Returned(it->second)) {
            Free(it->second);
            it = couriers.erase(it);
            ++freedCount;
        } else {
            ++it;
        }
    }
    for (auto it = retired.begin(); it != retired.end();) {
        if (Returned(*it)) {
            Free(*it);
            it = retired.erase(it);
            ++freedCount;
        } else {
            ++it;
        }
    }
}

Courier* Hire(DWORD thread) {
    Courier* c = new Courier;
    c->served = OpenThread(SYNCHRONIZE, FALSE, thread);
    c->work = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    c->done = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (c->work != nullptr && c->done != nullptr) {
        c->worker = CreateThread(nullptr, kCourierStack, Serve, c, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    }
    if (c->worker == nullptr) {
        if (c->served != nullptr) CloseHandle(c->served);
        if (c->work != nullptr) CloseHandle(c->work);
        if (c->done != nullptr) CloseHandle(c->done);
        delete c;
        return nullptr;
    }
    return c;
}

// The courier of `thread`, made if there is none, or none that still works.
Courier* CourierOf(DWORD thread) {
    FreeEnded();
    auto it = couriers.find(thread);
    if (it != couriers.end()) {
        if (!Ended(it->second)) return it->second;
        // Its thread has gone, and a new one has the same number.
        retired.push_back(it->second);
        couriers.erase(it);
    }
    Courier* made = Hire(thread);
    if (made != nullptr) couriers.emplace(thread, made);
    return made;
}

// Waits for `c` to return from `ticket` until `deadline`, taking the messages that other threads
// send ours meanwhile, as the plain call would: a call that makes its thread send to us must not
// wait on us in turn.
bool AwaitDelivery(Courier* c, std::uint64_t ticket, ULONGLONG deadline, pw::BOOL* answer) {
    for (;;) {
        AcquireSRWLockExclusive(&c->lock);
        const bool delivered = c->delivered >= ticket;
        if (delivered) *answer = c->answer;
        ReleaseSRWLockExclusive(&c->lock);
        if (delivered) return true;
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) return false;
        const DWORD waited = MsgWaitForMultipleObjects(1, &c->done, FALSE, static_cast<DWORD>(deadline - now), QS_SENDMESSAGE);
        if (waited == WAIT_OBJECT_0 + 1) {
            MSG ignored;
            PeekMessageA(&ignored, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        }
    }
}

// Whether `c` has returned from `ticket` (or has ended, with nothing left).
bool Made(Courier* c, std::uint64_t ticket) {
    AcquireSRWLockExclusive(&c->lock);
    const bool made = c->delivered >= ticket || c->ended;
    ReleaseSRWLockExclusive(&c->lock);
    return made;
}

}  // namespace

bool pw::courier::Carry(pw::DWORD thread, const pw::courier::Call& call, std::uint64_t ticket,
                        const pw::courier::Fence* fences, std::size_t fenceCount, pw::UINT boundMs,
                        pw::BOOL* answer) {
    Courier* c = CourierOf(thread);
    if (c == nullptr) {
        // No thread could be made: the plain call, waiting as it must, rather than none at all.
        *answer = Make(call);
        return true;
    }
    Job* job = new Job{call, ticket, nullptr, {}};
    for (std::size_t i = 0; i < fenceCount; ++i) {
        auto other = couriers.find(fences[i].thread);
        if (other == couriers.end() || other->second == c || Made(other->second, fences[i].ticket)) continue;
        InterlockedIncrement(&other->second->refs);
        job->after.emplace_back(other->second, fences[i].ticket);
    }
    AcquireSRWLockExclusive(&c->lock);
    // A new courier counts every earlier ticket as delivered: they were another courier's.
    if (c->handed == 0) c->delivered = c->handed = ticket - 1;
    const bool busy = c->delivered != c->handed || !job->after.empty();
    if (c->last != nullptr) {
        c->last->next = job;
    } else {
        c->first = job;
    }
    c->last = job;
    c->handed = ticket;
    ReleaseSRWLockExclusive(&c->lock);
    SetEvent(c->work);
    if (busy) return false;
    return AwaitDelivery(c, ticket, GetTickCount64() + boundMs, answer);
}

bool pw::courier::Delivered(pw::DWORD thread, std::uint64_t ticket) {
    auto it = couriers.find(thread);
    return it == couriers.end() || Made(it->second, ticket);
}
