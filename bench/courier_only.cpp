// The courier bench's counts and costs of the couriers, in the courier build. The link wraps the
// courier's hand-over (--wrap, see bench/CMakeLists.txt), so that every call the seam hands to a
// courier passes through here and is counted, with whether it returned within its bound, and the
// last one handed to each courier is known.
#include "bench/courier_commands.h"
#include "platform/courier.h"
#include "platform/winsys.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "clock.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace {
long handed = 0;
long late = 0;
std::unordered_map<pw::DWORD, std::uint64_t> lastTicket;  // by the thread its courier serves
}  // namespace

// pw::courier::Carry(DWORD, const Call&, std::uint64_t, const std::uint64_t*, std::size_t, UINT, BOOL*)
#define PW_CARRY _ZN2pw7courier5CarryEjRKNS0_4CallEyPKyyjPi
#define PW_JOIN(a, b) a##b
#define PW_WRAPPED(prefix, name) PW_JOIN(prefix, name)

extern "C" {
bool PW_WRAPPED(__real_, PW_CARRY)(pw::DWORD thread, const pw::courier::Call& call, std::uint64_t ticket,
                                    const std::uint64_t* after, std::size_t afterCount, pw::UINT boundMs,
                                    pw::BOOL* answer);

bool PW_WRAPPED(__wrap_, PW_CARRY)(pw::DWORD thread, const pw::courier::Call& call, std::uint64_t ticket,
                                    const std::uint64_t* after, std::size_t afterCount, pw::UINT boundMs,
                                    pw::BOOL* answer) {
    ++handed;
    lastTicket[thread] = ticket;
    const bool inTime = PW_WRAPPED(__real_, PW_CARRY)(thread, call, ticket, after, afterCount, boundMs, answer);
    if (!inTime) ++late;
    return inTime;
}
}

long pw_bench::HandedCalls() { return handed; }
long pw_bench::LateCalls() { return late; }

// Takes the messages that other threads send ours meanwhile, as the couriers' own wait does: a
// courier's call may wait on our thread in turn.
void pw_bench::AwaitCouriers() {
    for (const auto& [thread, ticket] : lastTicket) {
        while (!pw::courier::Returned(ticket)) {
            if (MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_SENDMESSAGE) == WAIT_OBJECT_0) {
                MSG ignored;
                PeekMessageA(&ignored, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
            }
        }
    }
    lastTicket.clear();
}

namespace {

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t half = values.size() / 2;
    return values.size() % 2 == 1 ? values[half] : (values[half - 1] + values[half]) / 2;
}

// A thread for a courier to serve: it waits until the timing is over, then ends, and with it
// its courier.
DWORD WINAPI Idle(LPVOID release) {
    WaitForSingleObject(static_cast<HANDLE>(release), INFINITE);
    return 0;
}

}  // namespace

// Each courier serves an idle thread of ours, made for it; the tickets are this file's own, far
// above the seam's, which is sound because no other call ever goes to those couriers. The threads end at the close, and
// their couriers with them.
bool pw_bench::TimeCouriers(int count, CourierCosts* costs) {
    constexpr int kHandsEach = 20;
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (release == nullptr) return false;
    const pw::courier::Call call{pw::courier::Call::kShowWindow, nullptr, SW_HIDE, nullptr, 0, 0, 0, 0, 0};
    std::uint64_t ticket = std::uint64_t{1} << 48;  // far from the seam's own
    std::vector<HANDLE> served;
    std::vector<double> hires, hands, directs;
    bool ok = true;
    for (int i = 0; i < count && ok; ++i) {
        DWORD id = 0;
        HANDLE thread = CreateThread(nullptr, 64 * 1024, Idle, release, STACK_SIZE_PARAM_IS_A_RESERVATION, &id);
        if (thread == nullptr) {
            ok = false;
            break;
        }
        served.push_back(thread);
        pw::BOOL answer = FALSE;
        double t0 = Now();
        ok = PW_WRAPPED(__real_, PW_CARRY)(id, call, ++ticket, nullptr, 0, 1000, &answer);
        hires.push_back((Now() - t0) * 1e6);
        for (int k = 0; k < kHandsEach && ok; ++k) {
            t0 = Now();
            ok = PW_WRAPPED(__real_, PW_CARRY)(id, call, ++ticket, nullptr, 0, 1000, &answer);
            const double t1 = Now();
            pw::courier::Make(call);
            hands.push_back((t1 - t0) * 1e6);
            directs.push_back((Now() - t1) * 1e6);
        }
    }
    SetEvent(release);
    for (HANDLE thread : served) {
        WaitForSingleObject(thread, 10000);
        CloseHandle(thread);
    }
    CloseHandle(release);
    if (!ok) return false;
    *costs = CourierCosts{Median(hires), Median(hands), Median(directs)};
    return true;
}
