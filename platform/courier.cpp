// Another program must not freeze us, not even one that answers every message at once and then
// takes seconds inside its own handling of our change. ShowWindow, SetWindowPos, FlashWindow and
// ShowOwnedPopups on another thread's window wait until that thread, and the threads of its
// pop-ups or parents, have handled them, so no question asked before the call can make it safe.
// Each such call goes instead to the courier of the window's thread (platform/courier.h), which
// makes the plain calls one after another: no change of ours can overtake an earlier one for
// that thread, and nothing is retried. The one change that two couriers share is a pop-up's own
// show or hide and its owner's show or hide of its pop-ups: each comes after the other where
// another courier still has that one out.
//
// Our thread waits for couriers at most kWaitPerMessageMs in all for each message it takes, and
// not at all for a courier that is busy; the rest of that pass's calls are handed over without a
// wait. So however many programs do not answer, a pass costs one bound.
//
// While calls are out, the visibility that the hiding commands decide by is the one our calls
// will leave: a late ShowWindow answers the window's own flag as our earlier calls still out
// leave it, and IsWindowVisible reads every window on the way up through that account (a child
// of a window whose hide is out is hidden, and so is a pop-up whose owner's hide of its pop-ups
// is out). So with any delay the commands decide as if every call had returned at once. What
// the account cannot know is a program's own change to its window while our call is out: a late
// hide whose real answer differs from the one given is settled afterwards (TakeLateHide).
// SetWindowPos, FlashWindow and ShowOwnedPopups answer TRUE when late.
// Our own windows, and handles that name no window, are called directly.
#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/courier.h"
#include "platform/winsys.h"

namespace pw {

namespace {

constexpr UINT kWaitPerMessageMs = 100;

std::uint64_t lastTicket = 0;

// What is left of this message's wait.
std::uint64_t waitMessage = ~std::uint64_t{0};
UINT waitLeftMs = 0;

UINT WaitLeft() {
    const std::uint64_t taken = courier::MessagesTaken();
    if (taken != waitMessage) {
        waitMessage = taken;
        waitLeftMs = kWaitPerMessageMs;
    }
    return waitLeftMs;
}

void Spend(std::uint64_t since) {
    const std::uint64_t spent = courier::Now() - since;
    waitLeftMs = spent >= waitLeftMs ? 0 : waitLeftMs - static_cast<UINT>(spent);
}

// The own visible flag that our calls still out leave a window with, and the call that decides
// it, until that call has returned. Every later call on the window comes after the earlier ones
// (one courier per thread, fences between an owner's and its pop-ups'), so the last one decides.
struct Leaves {
    std::uint64_t ticket;
    bool visible;
    bool byOwner;  // hidden by its owner's hide of its pop-ups, which a show of them undoes
    bool ownCall;  // decided by a show or hide of the window itself, made by its own thread's courier
};
std::unordered_map<HWND, Leaves> leaves;

// Owners whose show or hide of their pop-ups is out, with its courier's thread and ticket.
struct Out {
    DWORD thread;
    std::uint64_t ticket;
};
std::unordered_map<HWND, Out> popupCalls;

// Hides that came back late or are still out, by ticket: whether we answered that the window
// was visible, and whether a later show of ours has acted on the window since, which leaves
// nothing to settle.
struct LateHideCall {
    HWND window;
    BOOL given;
    bool overtaken;
};
std::unordered_map<std::uint64_t, LateHideCall> lateHides;
std::vector<LateHide> settled;  // oldest first

bool Direct(DWORD thread) { return thread == 0 || thread == courier::CurrentThread(); }

template <typename Map>
void Prune(Map& map, std::size_t& at) {
    if (map.size() < at) return;
    for (auto it = map.begin(); it != map.end();) {
        it = courier::Returned(it->second.ticket) ? map.erase(it) : std::next(it);
    }
    at = std::max<std::size_t>(64, map.size() * 2);
}
std::size_t leavesPruneAt = 64, popupsPruneAt = 64;

// The entry, if its call is still out.
template <typename Map>
auto StillOut(Map& map, HWND window) -> decltype(&map.begin()->second) {
    auto it = map.find(window);
    if (it == map.end()) return nullptr;
    if (courier::Returned(it->second.ticket)) {
        map.erase(it);
        return nullptr;
    }
    return &it->second;
}

// The window's own flag as our calls still out will leave it.
bool OwnFlag(HWND window) {
    const Leaves* out = StillOut(leaves, window);
    return out != nullptr ? out->visible : courier::HasVisibleStyle(window);
}
// Whether our calls still out leave it hidden by its owner's hide of its pop-ups.
bool OwnerHides(HWND window) {
    const Leaves* out = StillOut(leaves, window);
    return out != nullptr ? out->byOwner : courier::HiddenByOwner(window);
}

void Leave(HWND window, const Leaves& leaving) {
    Prune(leaves, leavesPruneAt);
    leaves[window] = leaving;
}

// A show of ours has acted on the window after its late hides: they settle nothing.
void Overtake(HWND window) {
    for (auto& [ticket, hide] : lateHides) {
        if (hide.window == window) hide.overtaken = true;
    }
}

// The top-level windows that name `owner` as their owner, in z-order.
std::vector<HWND> PopupsOf(HWND owner) {
    struct Search {
        HWND owner;
        std::vector<HWND> found;
    } search{owner, {}};
    EnumWindows(
        [](HWND window, LPARAM value) -> BOOL {
            auto* s = reinterpret_cast<Search*>(value);
            if (courier::OwnerOf(window) == s->owner) s->found.push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Hands the call to its thread's courier, waiting what is left of this message's bound.
bool Hand(DWORD thread, const courier::Call& call, std::uint64_t ticket, const std::vector<std::uint64_t>& after,
          const BOOL* given, BOOL* answer) {
    const UINT bound = WaitLeft();
    const std::uint64_t since = courier::Now();
    const bool inTime = courier::Carry(thread, call, ticket, after.data(), after.size(), bound, given, answer);
    Spend(since);
    return inTime;
}

// The thread of the first of `popups` that another thread of another program owns, 0 for none.
DWORD ForeignThreadAmong(const std::vector<HWND>& popups) {
    for (HWND popup : popups) {
        const DWORD thread = courier::ThreadOf(popup);
        if (!Direct(thread)) return thread;
    }
    return 0;
}

// Our own top-level window that a window of another thread names as its owner: under Wine a show
// or hide of it re-stacks that pop-up from our thread, waiting for the pop-up's thread. Shown or
// hidden in place, where it stands and without activation, it reaches no pop-up (the window
// system re-stacks pop-ups only for an owner that moves in the z-order).
bool OwnsForeignPopup(HWND window) {
    return courier::ParentOf(window) == nullptr && ForeignThreadAmong(PopupsOf(window)) != 0;
}

BOOL ShowOrHideInPlace(HWND window, bool show) {
    const BOOL was = courier::HasVisibleStyle(window) ? TRUE : FALSE;
    const UINT flags = SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW);
    courier::Make(courier::Call{courier::Call::kSetWindowPos, window, 0, HWND_BOTTOM, 0, 0, 0, 0, flags});
    return was;
}

}  // namespace

// A show or hide of a pop-up comes after its owner's show or hide of its pop-ups, where another
// courier still has that out.
BOOL ShowWindow(HWND window, int command) {
    const courier::Call call{courier::Call::kShowWindow, window, command, nullptr, 0, 0, 0, 0, 0};
    const DWORD thread = courier::ThreadOf(window);
    if (thread != 0 && thread == courier::CurrentThread() && (command == SW_HIDE || command == SW_SHOW) &&
        OwnsForeignPopup(window)) {
        return ShowOrHideInPlace(window, command == SW_SHOW);
    }
    if (Direct(thread)) return courier::Make(call);
    const BOOL given = OwnFlag(window) ? TRUE : FALSE;
    std::vector<std::uint64_t> after;
    if (!popupCalls.empty()) {
        const Out* owners = StillOut(popupCalls, courier::OwnerOf(window));
        if (owners != nullptr && owners->thread != thread) after.push_back(owners->ticket);
    }
    const bool hides = command == SW_HIDE;
    if (!hides) Overtake(window);
    const std::uint64_t ticket = ++lastTicket;
    BOOL answer = FALSE;
    if (Hand(thread, call, ticket, after, hides ? &given : nullptr, &answer)) {
        leaves.erase(window);
        return answer;
    }
    Leave(window, Leaves{ticket, !hides, false, true});
    if (hides) lateHides[ticket] = LateHideCall{window, given, false};
    return given;
}

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    const courier::Call call{courier::Call::kSetWindowPos, window, 0, insertAfter, x, y, cx, cy, flags};
    const DWORD thread = courier::ThreadOf(window);
    if (Direct(thread)) return courier::Make(call);
    BOOL answer = FALSE;
    return Hand(thread, call, ++lastTicket, {}, nullptr, &answer) ? answer : TRUE;
}

BOOL FlashWindow(HWND window, BOOL invert) {
    const courier::Call call{courier::Call::kFlashWindow, window, invert, nullptr, 0, 0, 0, 0, 0};
    const DWORD thread = courier::ThreadOf(window);
    if (Direct(thread)) return courier::Make(call);
    BOOL answer = FALSE;
    return Hand(thread, call, ++lastTicket, {}, nullptr, &answer) ? answer : TRUE;
}

// A null owner owns no pop-ups. (Wine 8 takes it as every unowned top-level window and sends each
// visible one WM_SHOWWINDOW, waiting for every answer.) An owner that names no window any more can
// still have pop-ups of another program that name it, which Wine 8 hides and shows for the gone
// handle too, waiting for their threads: the call then goes to the courier of one of theirs. The
// pop-ups' part comes after their own shows and hides that other couriers still have out: the
// window system skips a pop-up whose flag already reads as asked, so the later call must find the
// earlier one made.
BOOL ShowOwnedPopups(HWND owner, BOOL show) {
    if (owner == nullptr) return FALSE;
    const courier::Call call{courier::Call::kShowOwnedPopups, owner, show, nullptr, 0, 0, 0, 0, 0};
    DWORD thread = courier::ThreadOf(owner);
    const bool gone = thread == 0;
    const std::vector<HWND> popups = PopupsOf(owner);
    if (gone && !popups.empty()) thread = courier::ThreadOf(popups.front());
    // Our own window's pop-ups of other threads would hold our thread the same way: the call goes
    // to the courier of one of theirs, which takes our thread's part as our wait takes messages.
    if (!gone && Direct(thread)) {
        const DWORD foreign = ForeignThreadAmong(popups);
        if (foreign != 0) thread = foreign;
    }
    if (Direct(thread)) return courier::Make(call);
    // A pop-up's own show or hide that is out was handed to its own thread's courier. One that a
    // later show or hide of the pop-ups has overtaken in the account is ordered through that call.
    std::vector<std::uint64_t> after;
    for (HWND popup : popups) {
        const Leaves* out = StillOut(leaves, popup);
        if (out != nullptr && out->ownCall && courier::ThreadOf(popup) != thread) after.push_back(out->ticket);
    }
    // What the call will do to each pop-up, by the account as it stands before it.
    std::vector<std::pair<HWND, bool>> changes;
    for (HWND popup : popups) {
        if (!show && OwnFlag(popup)) changes.emplace_back(popup, false);
        if (show && !OwnFlag(popup) && OwnerHides(popup) && courier::ShowsPopupAgain(owner, popup)) {
            changes.emplace_back(popup, true);
        }
    }
    if (show) {
        for (const auto& [popup, visible] : changes) Overtake(popup);
    }
    const std::uint64_t ticket = ++lastTicket;
    BOOL answer = FALSE;
    if (Hand(thread, call, ticket, after, nullptr, &answer)) {
        popupCalls.erase(owner);
        for (HWND popup : popups) leaves.erase(popup);
        return answer;
    }
    for (const auto& [popup, visible] : changes) Leave(popup, Leaves{ticket, visible, !visible, false});
    Prune(popupCalls, popupsPruneAt);
    popupCalls[owner] = Out{thread, ticket};
    return TRUE;
}

// The window and every parent above it, each by the flag our calls still out leave it with.
BOOL IsWindowVisible(HWND window) {
    if (leaves.empty()) return courier::VisibleNow(window);
    if (window == nullptr) return FALSE;
    for (HWND w = window; w != nullptr; w = courier::ParentOf(w)) {
        if (!OwnFlag(w)) return FALSE;
    }
    return TRUE;
}

bool HidePending(HWND window) {
    for (const auto& [ticket, hide] : lateHides) {
        if (hide.window == window && !courier::Returned(ticket)) return true;
    }
    return false;
}

// The calls that have returned are checked before their answers are taken, so that an answer
// that arrives in between is taken with the others rather than lost with its record.
bool TakeLateHide(LateHide* out) {
    if (settled.empty() && !lateHides.empty()) {
        std::vector<std::uint64_t> returned;
        for (const auto& [ticket, hide] : lateHides) {
            if (courier::Returned(ticket)) returned.push_back(ticket);
        }
        for (const courier::LateAnswer& late : courier::TakeLateAnswers()) {
            auto it = lateHides.find(late.ticket);
            if (it == lateHides.end()) continue;
            const LateHideCall hide = it->second;
            lateHides.erase(it);
            // A window that has gone keeps its row, as it would have had the hide come in time.
            if (hide.overtaken || courier::ThreadOf(hide.window) == 0) continue;
            settled.push_back(LateHide{hide.window, late.answer != FALSE});
        }
        for (std::uint64_t ticket : returned) lateHides.erase(ticket);
    }
    if (settled.empty()) return false;
    *out = settled.front();
    settled.erase(settled.begin());
    return true;
}

void PostLateHidesTo(HWND window, UINT message) { courier::PostLateAnswersTo(window, message); }

}  // namespace pw
