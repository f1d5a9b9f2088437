// Another program must not freeze us, not even one that answers every message at once and then
// takes seconds inside its own handling of our change. ShowWindow, SetWindowPos, FlashWindow and
// ShowOwnedPopups on another thread's window wait until that thread, and the threads of its
// pop-ups or parents, have handled them, so no question asked before the call can make it safe.
// Each such call goes instead to the courier of the window's thread (platform/courier.h), which
// makes the plain calls one after another: no change of ours can overtake an earlier one for
// that thread, so nothing needs repairing afterwards, and nothing is retried. The one change that
// two couriers share is a pop-up's own show or hide and its owner's show or hide of its pop-ups:
// each comes after the other where another courier still holds that one (a fence).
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
#include <vector>

#include "platform/courier.h"
#include "platform/winsys.h"

namespace pw {

namespace {

// How long our thread waits for a call before it goes on without its answer.
constexpr UINT kCallBoundMs = 100;

// The ticket of the last call handed to any courier.
std::uint64_t lastTicket = 0;

// The last call of a kind handed to a window's courier that came back late, until that courier
// has made it: a show or hide of the window (with the visible flag it leaves), and a show or hide
// of the pop-ups it owns.
struct Queued {
    DWORD thread;
    std::uint64_t ticket;
    bool visible;
};
std::unordered_map<HWND, Queued> queuedShows;
std::unordered_map<HWND, Queued> queuedPopups;  // by owner
std::size_t pruneAt = 64;  // the maps drop what their couriers have made once one grows to this

bool Direct(DWORD thread) { return thread == 0 || thread == courier::CurrentThread(); }

bool Made(const Queued& queued) { return courier::Delivered(queued.thread, queued.ticket); }

// The window's entry, if its call is still queued.
const Queued* StillQueued(std::unordered_map<HWND, Queued>& map, HWND window) {
    auto it = map.find(window);
    if (it == map.end()) return nullptr;
    if (Made(it->second)) {
        map.erase(it);
        return nullptr;
    }
    return &it->second;
}

void Prune(std::unordered_map<HWND, Queued>& map) {
    if (map.size() < pruneAt) return;
    for (auto it = map.begin(); it != map.end();) it = Made(it->second) ? map.erase(it) : std::next(it);
    pruneAt = map.size() * 2 > 64 ? map.size() * 2 : 64;
}

// The thread of a top-level window that names `owner` as its owner, 0 when none does.
DWORD ThreadOfAPopup(HWND owner) {
    struct Search {
        HWND owner;
        DWORD thread;
    } search{owner, 0};
    EnumWindows(
        [](HWND window, LPARAM value) -> BOOL {
            auto* s = reinterpret_cast<Search*>(value);
            if (courier::OwnerOf(window) != s->owner) return TRUE;
            s->thread = courier::ThreadOf(window);
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.thread;
}

// Hands the call to its thread's courier; answers `late` when it does not return in time.
BOOL Carry(DWORD thread, const courier::Call& call, BOOL late) {
    BOOL answer = FALSE;
    return courier::Carry(thread, call, ++lastTicket, nullptr, 0, kCallBoundMs, &answer) ? answer : late;
}

}  // namespace

// A show or hide of a pop-up comes after its owner's show or hide of its pop-ups, where another
// courier still holds that.
BOOL ShowWindow(HWND window, int command) {
    const courier::Call call{courier::Call::kShowWindow, window, command, nullptr, 0, 0, 0, 0, 0};
    const DWORD thread = courier::ThreadOf(window);
    if (Direct(thread)) return courier::Make(call);
    const Queued* earlier = StillQueued(queuedShows, window);
    const bool visible = earlier != nullptr ? earlier->visible : courier::HasVisibleStyle(window);
    courier::Fence fence{};
    std::size_t fences = 0;
    if (!queuedPopups.empty()) {
        const Queued* owners = StillQueued(queuedPopups, courier::OwnerOf(window));
        if (owners != nullptr && owners->thread != thread) {
            fence = courier::Fence{owners->thread, owners->ticket};
            fences = 1;
        }
    }
    BOOL answer = FALSE;
    const std::uint64_t ticket = ++lastTicket;
    if (courier::Carry(thread, call, ticket, &fence, fences, kCallBoundMs, &answer)) {
        queuedShows.erase(window);
        return answer;
    }
    Prune(queuedShows);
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
// visible one WM_SHOWWINDOW, waiting for every answer.) An owner that names no window any more can
// still have pop-ups of another program that name it, which Wine 8 hides and shows for the gone
// handle too, waiting for their threads: the call then goes to the courier of one of theirs. The
// pop-ups' part comes after their own shows and hides that other couriers still hold: the window
// system skips a pop-up whose flag already reads as asked, so the later call must find the
// earlier one made.
BOOL ShowOwnedPopups(HWND owner, BOOL show) {
    if (owner == nullptr) return FALSE;
    const courier::Call call{courier::Call::kShowOwnedPopups, owner, show, nullptr, 0, 0, 0, 0, 0};
    DWORD thread = courier::ThreadOf(owner);
    if (thread == 0) thread = ThreadOfAPopup(owner);
    if (Direct(thread)) return courier::Make(call);
    std::vector<courier::Fence> fences;
    for (auto it = queuedShows.begin(); it != queuedShows.end();) {
        if (Made(it->second)) {
            it = queuedShows.erase(it);
            continue;
        }
        if (it->second.thread != thread && courier::OwnerOf(it->first) == owner) {
            fences.push_back(courier::Fence{it->second.thread, it->second.ticket});
        }
        ++it;
    }
    BOOL answer = FALSE;
    const std::uint64_t ticket = ++lastTicket;
    if (courier::Carry(thread, call, ticket, fences.data(), fences.size(), kCallBoundMs, &answer)) {
        queuedPopups.erase(owner);
        return answer;
    }
    Prune(queuedPopups);
    queuedPopups[owner] = Queued{thread, ticket, show != FALSE};
    return TRUE;
}

}  // namespace pw
