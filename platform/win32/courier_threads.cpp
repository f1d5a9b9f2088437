// The couriers of the real backend: one worker thread of ours per thread of another program that
// we act on, made on first use with CreateThread, that makes the calls handed to it in order. Win32
// primitives only, so that the exe needs no threading library.
//
// All their bookkeeping is under one lock: the couriers by the thread they serve, their queues,
// the tickets still out and the late answers kept. A courier ends once nothing is queued and the
// thread it serves has gone (or it could not open that thread); it takes itself out of the map
// under the lock, so a call is never handed to a courier that has ended, and it frees its own
// record and handles, since nothing else holds it: a call that must come after another names that
// call's ticket, not its courier. One parked in a call to a thread that never answers again costs
// that one waiting thread. At exit nothing waits for a courier: the process ends them with itself.
#include "platform/courier.h"

#include "platform/win32/lean_windows.h"

#include <deque>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

struct Job {
    pw::courier::Call call;
    std::uint64_t ticket;
    std::vector<std::uint64_t> after;  // tickets of other couriers' calls to make first
    bool keep;                          // keep the answer where it differs from `given`
    pw::BOOL given;
};

struct Courier {
    DWORD thread = 0;
    HANDLE worker = nullptr;
    HANDLE served = nullptr;  // the thread it serves; null where it cannot be opened
    HANDLE work = nullptr;    // auto-reset: a job was queued
    std::deque<Job> jobs;     // under the lock, and so is:
    bool making = false;      // a call taken from the queue has not returned yet
};

SRWLOCK lock = SRWLOCK_INIT;
// Woken at every return, for the workers whose next call comes after another courier's.
CONDITION_VARIABLE returns = CONDITION_VARIABLE_INIT;
// Under the lock:
std::unordered_map<DWORD, Courier*> couriers;
std::unordered_set<std::uint64_t> out;  // tickets handed and not yet returned
std::vector<pw::courier::LateAnswer> kept;
pw::HWND notify = nullptr;
pw::UINT notifyMessage = 0;
// The one call our thread waits for. One slot is enough: our thread waits for one call at a
// time, and hands over nothing while it waits.
std::uint64_t awaited = 0;
bool awaitedReturned = false;
pw::BOOL awaitedAnswer = FALSE;

// Set at every return, for our thread, which must take sent messages while it waits and so
// cannot sleep on the condition variable.
HANDLE returned = CreateEventA(nullptr, FALSE, FALSE, nullptr);

constexpr SIZE_T kCourierStack = 256 * 1024;  // reserved, not committed

bool AnyOut(const std::vector<std::uint64_t>& tickets) {
    for (std::uint64_t t : tickets) {
        if (out.count(t) != 0) return true;
    }
    return false;
}

// Ends the courier; called with the lock held, which it lets go.
DWORD Retire(Courier* c) {
    auto it = couriers.find(c->thread);
    if (it != couriers.end() && it->second == c) couriers.erase(it);
    ReleaseSRWLockExclusive(&lock);
    CloseHandle(c->work);
    if (c->served != nullptr) CloseHandle(c->served);
    CloseHandle(c->worker);
    delete c;
    return 0;
}

DWORD WINAPI Serve(LPVOID param) {
    Courier* c = static_cast<Courier*>(param);
    HANDLE waits[2] = {c->work, c->served};
    AcquireSRWLockExclusive(&lock);
    for (;;) {
        while (c->jobs.empty()) {
            if (c->served == nullptr || WaitForSingleObject(c->served, 0) == WAIT_OBJECT_0) return Retire(c);
            ReleaseSRWLockExclusive(&lock);
            WaitForMultipleObjects(2, waits, FALSE, INFINITE);
            AcquireSRWLockExclusive(&lock);
        }
        Job job = std::move(c->jobs.front());
        c->jobs.pop_front();
        c->making = true;
        while (AnyOut(job.after)) SleepConditionVariableSRW(&returns, &lock, INFINITE, 0);
        ReleaseSRWLockExclusive(&lock);
        const pw::BOOL answer = pw::courier::Make(job.call);
        AcquireSRWLockExclusive(&lock);
        out.erase(job.ticket);
        c->making = false;
        if (job.ticket == awaited) {
            awaitedReturned = true;
            awaitedAnswer = answer;
        }
        const bool differs = job.keep && answer != job.given;
        if (differs) kept.push_back(pw::courier::LateAnswer{job.ticket, answer});
        const pw::HWND to = differs ? notify : nullptr;
        const pw::UINT message = notifyMessage;
        WakeAllConditionVariable(&returns);
        SetEvent(returned);
        if (to != nullptr) {
            ReleaseSRWLockExclusive(&lock);
            PostMessageA(reinterpret_cast<::HWND>(to), message, 0, 0);
            AcquireSRWLockExclusive(&lock);
        }
    }
}

// Made with the lock held and the first job queued, so its worker cannot end before it is known.
Courier* Hire(DWORD thread) {
    Courier* c = new Courier;
    c->thread = thread;
    c->served = OpenThread(SYNCHRONIZE, FALSE, thread);
    c->work = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (c->work != nullptr) {
        c->worker = CreateThread(nullptr, kCourierStack, Serve, c, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    }
    if (c->worker == nullptr) {
        if (c->served != nullptr) CloseHandle(c->served);
        if (c->work != nullptr) CloseHandle(c->work);
        delete c;
        return nullptr;
    }
    return c;
}

// Waits for the awaited call until `deadline`, taking the messages that other threads send ours
// meanwhile, as the plain call would: a call that makes its thread send to us must not wait on us
// in turn.
bool Await(ULONGLONG deadline, pw::BOOL* answer) {
    for (;;) {
        AcquireSRWLockExclusive(&lock);
        const bool done = awaitedReturned;
        if (done) *answer = awaitedAnswer;
        ReleaseSRWLockExclusive(&lock);
        if (done) return true;
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) return false;
        const DWORD waited = MsgWaitForMultipleObjects(1, &returned, FALSE, static_cast<DWORD>(deadline - now), QS_SENDMESSAGE);
        if (waited == WAIT_OBJECT_0 + 1) {
            MSG ignored;
            PeekMessageA(&ignored, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        }
    }
}

}  // namespace

bool pw::courier::Carry(pw::DWORD thread, const pw::courier::Call& call, std::uint64_t ticket,
                        const std::uint64_t* after, std::size_t afterCount, pw::UINT boundMs, const pw::BOOL* given,
                        pw::BOOL* answer) {
    Job job{call, ticket, {}, given != nullptr, given != nullptr ? *given : FALSE};
    AcquireSRWLockExclusive(&lock);
    for (std::size_t i = 0; i < afterCount; ++i) {
        if (out.count(after[i]) != 0) job.after.push_back(after[i]);
    }
    auto it = couriers.find(thread);
    Courier* c = it != couriers.end() ? it->second : nullptr;
    const bool busy = (c != nullptr && (!c->jobs.empty() || c->making)) || !job.after.empty();
    if (c == nullptr) {
        c = Hire(thread);
        if (c == nullptr) {
            ReleaseSRWLockExclusive(&lock);
            // No thread could be made: the plain call, waiting as it must, rather than none at all.
            *answer = Make(call);
            return true;
        }
        couriers.emplace(thread, c);
    }
    out.insert(ticket);
    c->jobs.push_back(std::move(job));
    awaited = ticket;
    awaitedReturned = false;
    const HANDLE work = c->work;
    ReleaseSRWLockExclusive(&lock);
    SetEvent(work);
    if (busy || boundMs == 0) return false;
    return Await(GetTickCount64() + boundMs, answer);
}

bool pw::courier::Returned(std::uint64_t ticket) {
    AcquireSRWLockExclusive(&lock);
    const bool done = out.count(ticket) == 0;
    ReleaseSRWLockExclusive(&lock);
    return done;
}

std::vector<pw::courier::LateAnswer> pw::courier::TakeLateAnswers() {
    std::vector<LateAnswer> taken;
    AcquireSRWLockExclusive(&lock);
    taken.swap(kept);
    ReleaseSRWLockExclusive(&lock);
    return taken;
}

void pw::courier::PostLateAnswersTo(pw::HWND window, pw::UINT message) {
    AcquireSRWLockExclusive(&lock);
    notify = window;
    notifyMessage = message;
    ReleaseSRWLockExclusive(&lock);
}
