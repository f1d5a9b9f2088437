// The couriers of the real backend: one worker thread of ours per thread of another program that
// we act on, made on first use with CreateThread, that makes the calls handed to it in order. Win32
// primitives only, so that the exe needs no threading library.
//
// All their bookkeeping is under one lock: the couriers by the thread they serve, and the calls
// they hold with the late answers kept (platform/courier_jobs.h). A courier ends once nothing is queued and the
// thread it serves has gone (or it could not open that thread); it takes itself out of the map
// under the lock, so a call is never handed to a courier that has ended, and it frees its own
// record and handles, since nothing else holds it: a call that must come after another names that
// call's ticket, not its courier. One parked in a call to a thread that never answers again costs
// that one waiting thread. At exit nothing waits for a courier: the process ends them with itself.
#include "platform/courier.h"
#include "platform/courier_jobs.h"

#include "platform/win32/lean_windows.h"

#include <unordered_map>
#include <vector>

namespace {

using pw::courier::Job;

struct Courier {
    DWORD thread = 0;
    HANDLE worker = nullptr;
    HANDLE served = nullptr;  // the thread it serves; null where it cannot be opened
    HANDLE work = nullptr;    // auto-reset: a job was queued
};

SRWLOCK lock = SRWLOCK_INIT;
// Woken at every return, for the workers whose next call comes after another courier's.
CONDITION_VARIABLE returns = CONDITION_VARIABLE_INIT;
// Under the lock:
std::unordered_map<DWORD, Courier*> couriers;
pw::courier::Jobs<Job> jobs;
// The one call our thread waits for, 0 once it waits no more. One slot is enough: our thread
// waits for one call at a time, and hands over nothing while it waits.
std::uint64_t awaited = 0;
bool awaitedReturned = false;
pw::BOOL awaitedAnswer = FALSE;

// Set at every return, for our thread, which must take sent messages while it waits and so
// cannot sleep on the condition variable.
HANDLE returned = CreateEventA(nullptr, FALSE, FALSE, nullptr);

constexpr SIZE_T kCourierStack = 256 * 1024;  // reserved, not committed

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
        while (jobs.queues.count(c->thread) == 0) {
            if (c->served == nullptr || WaitForSingleObject(c->served, 0) == WAIT_OBJECT_0) return Retire(c);
            ReleaseSRWLockExclusive(&lock);
            WaitForMultipleObjects(2, waits, FALSE, INFINITE);
            AcquireSRWLockExclusive(&lock);
        }
        // The front job stays in the queue, and so out, until it has returned.
        while (!jobs.Ready(jobs.Queue(c->thread).front())) SleepConditionVariableSRW(&returns, &lock, INFINITE, 0);
        const Job job = jobs.Queue(c->thread).front();
        ReleaseSRWLockExclusive(&lock);
        const pw::BOOL answer = pw::courier::Make(job.call);
        AcquireSRWLockExclusive(&lock);
        if (job.ticket == awaited) {
            awaitedReturned = true;
            awaitedAnswer = answer;
        }
        const pw::HWND to = jobs.Returned(c->thread, answer) ? jobs.NotifyWindow() : nullptr;
        const pw::UINT message = jobs.NotifyMessage();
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

// The call of `ticket` is late: our thread waits for it no more, and its courier keeps its answer.
void GiveUp(std::uint64_t ticket) {
    awaited = 0;
    for (auto& [thread, queue] : jobs.queues) {
        for (Job& job : queue) {
            if (job.ticket == ticket) job.late = true;
        }
    }
}

// Waits for the awaited call until `deadline`, taking the messages that other threads send ours
// meanwhile, as the plain call would: a call that makes its thread send to us must not wait on us
// in turn.
bool Await(std::uint64_t ticket, ULONGLONG deadline, pw::BOOL* answer) {
    for (;;) {
        AcquireSRWLockExclusive(&lock);
        const bool done = awaitedReturned;
        if (done) *answer = awaitedAnswer;
        const ULONGLONG now = GetTickCount64();
        if (!done && now >= deadline) GiveUp(ticket);
        ReleaseSRWLockExclusive(&lock);
        if (done) return true;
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
                        const std::uint64_t* after, std::size_t afterCount, pw::UINT boundMs, pw::BOOL* answer) {
    AcquireSRWLockExclusive(&lock);
    Job job = jobs.Make(call, ticket, after, afterCount);
    const bool busy = jobs.Busy(thread, job);
    job.late = busy || boundMs == 0;
    auto it = couriers.find(thread);
    Courier* c = it != couriers.end() ? it->second : nullptr;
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
    const bool late = job.late;
    jobs.Queue(thread).push_back(std::move(job));
    awaited = late ? 0 : ticket;
    awaitedReturned = false;
    const HANDLE work = c->work;
    ReleaseSRWLockExclusive(&lock);
    SetEvent(work);
    if (late) return false;
    return Await(ticket, GetTickCount64() + boundMs, answer);
}

bool pw::courier::Returned(std::uint64_t ticket) {
    AcquireSRWLockExclusive(&lock);
    const bool done = !jobs.Holds(ticket);
    ReleaseSRWLockExclusive(&lock);
    return done;
}

std::vector<pw::courier::LateAnswer> pw::courier::TakeLateAnswers() {
    AcquireSRWLockExclusive(&lock);
    std::vector<LateAnswer> taken = jobs.Take();
    ReleaseSRWLockExclusive(&lock);
    return taken;
}

void pw::courier::PostLateAnswersTo(pw::HWND window, pw::UINT message) {
    AcquireSRWLockExclusive(&lock);
    jobs.PostTo(window, message);
    ReleaseSRWLockExclusive(&lock);
}
