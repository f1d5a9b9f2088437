// Another program must not freeze us, not even one that answers every message at once and then
// takes seconds inside its own handling of our change. ShowWindow, SetWindowPos, FlashWindow and
// ShowOwnedPopups on another thread's window wait until that thread, and the threads of its
// pop-ups or parents, have handled them, so no question asked before the call can make it safe.
// Each such call goes instead to the courier of the window's thread (platform/courier.h), which
// makes the plain calls one after another: no change of ours can overtake an earlier one for
// that thread, so nothing needs repairing afterwards, and nothing is retried.
//
// Our thread waits for a call at most kCallBoundMs, and not at all while that courier is busy.
// A late call answers what the plain call would most likely answer:
// - ShowWindow, the window's own visible flag as our calls still queued for it will leave it
//   (the last show or hide we queued), or as it was before the call when none is queued: hiding
//   decides by it what to list, and a second hide of a window whose first one is still queued
//   finds it hidden;
// - SetWindowPos, FlashWindow and ShowOwnedPopups, TRUE.
// Our own windows, and handles that name no window, are called directly.
#include <cstdint>
#include <unordered_map>

#include "platform/courier.h"
#include "platform/winsys.h"

namespace pw {

namespace {

// How long our thread waits for a call before it goes on without its answer.
constexpr UINT kCallBoundMs = 100;

// The ticket of the last call handed to any courier.
std::uint64_t lastTicket = 0;

// The last show or hide handed to a window's courier that came back late: the visible flag it
// leaves, until the courier has made it.
struct Queued {
    DWORD thread;
    std::uint64_t ticket;
    bool visible;
};
std::unordered_map<HWND, Queued> queuedShows;
std::size_t pruneAt = 64;  // queuedShows drops what its couriers have made once it grows to this

bool Direct(DWORD thread) { return thread == 0 || thread == courier::CurrentThread(); }

// The flag our queued calls leave the window with, if one is still queued.
bool StillQueued(HWND window, bool* visible) {
    auto it = queuedShows.find(window);
    if (it == queuedShows.end()) return false;
    if (courier::Delivered(it->second.thread, it->second.ticket)) {
        queuedShows.erase(it);
        return false;
    }
    *visible = it->second.visible;
    return true;
}

void Prune() {
    if (queuedShows.size() < pruneAt) return;
    for (auto it = queuedShows.begin(); it != queuedShows.end();) {
        it = courier::Delivered(it->second.thread, it->second.ticket) ? queuedShows.erase(it) : std::next(it);
    }
    pruneAt = queuedShows.size() * 2 > 64 ? queuedShows.size() * 2 : 64;
}

// Hands the call to its thread's courier; answers `late` when it does not return in time.
BOOL Carry(DWORD thread, const courier::Call& call, BOOL late) {
    BOOL answer = FALSE;
    return courier::Carry(thread, call, ++lastTicket, kCallBoundMs, &answer) ? answer : late;
}

}  // namespace

BOOL ShowWindow(HWND window, int command) {
    const courier::Call call{courier::Call::kShowWindow, window, command, nullptr, 0, 0, 0, 0, 0};
    const DWORD thread = courier::ThreadOf(window);
    if (Direct(thread)) return courier::Make(call);
    bool visible = false;
    if (!StillQueued(window, &visible)) visible = courier::HasVisibleStyle(window);
    BOOL answer = FALSE;
    const std::uint64_t ticket = ++lastTicket;
    if (courier::Carry(thread, call, ticket, kCallBoundMs, &answer)) {
        queuedShows.erase(window);
        return answer;
    }
    Prune();
    queuedShows[window] = Queued{thread, ticket, command != SW_HIDE};
    return visible ? TRUE : FALSE;
}

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    const courier::Call call{courier::Call::kSetWindowPos, window, 0, insertAfter, x, y, cx, cy, flags};
    const DWORD thread = courier::ThreadOf(window);
    return Direct(thread) ? courier::Make(call) : Carry(thread, call, TRUE);
}

BOOL FlashWindow(HWND window, BOOL invert) {
    const courier::Call call{courier::Call::kFlashWindow, window, invert, nullptr, 0, 0, 0, 0, 0};
    const DWORD thread = courier::ThreadOf(window);
    return Direct(thread) ? courier::Make(call) : Carry(thread, call, TRUE);
}

// A null owner owns no pop-ups. (Wine 8 takes it as every unowned top-level window and sends each
// visible one WM_SHOWWINDOW, waiting for every answer.)
BOOL ShowOwnedPopups(HWND owner, BOOL show) {
    if (owner == nullptr) return FALSE;
    const courier::Call call{courier::Call::kShowOwnedPopups, owner, show, nullptr, 0, 0, 0, 0, 0};
    const DWORD thread = courier::ThreadOf(owner);
    return Direct(thread) ? courier::Make(call) : Carry(thread, call, TRUE);
}

}  // namespace pw
