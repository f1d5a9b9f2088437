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
// leave it, and IsWindowVisible reads every window on the way up through them (a child of a
// window whose hide is out is hidden, and so is a pop-up whose owner's hide of its pop-ups is
// out). So with any delay the commands decide as if every call had returned at once. What that
// cannot know is a program's own change to its window while our call is out: once a late
// answer is in, where it differs from the one given, the rows are settled by the order in which
// our calls reached the window (TakeRowChanges). SetWindowPos, FlashWindow and ShowOwnedPopups
// answer TRUE when late.
// Our own windows, and handles that name no window, are called directly.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/courier.h"
#include "platform/late.h"
#include "platform/winsys.h"

namespace pw {

namespace {

constexpr UINT kWaitPerMessageMs = 100;

// One record per call of ours still out, in the order handed (so by ticket): what each command
// reads while calls are out, and what a late answer settles, is read from these and from nothing
// else. What of ours has acted on a window since a call is the records after it that name the
// window. A record goes once its call has returned and its answer has been applied
// (TakeRowChanges). A ShowWindow that returns in time while one of ours on the same window still
// has a record gets one too, already returned, so that the settle of the earlier one sees it.
struct Out {
    std::uint64_t ticket;
    DWORD thread;  // its courier's
    courier::Call::Op op;
    HWND window;                // for ShowOwnedPopups, the owner
    bool visible;               // what a show or hide leaves the window, or each of `popups`, with
    std::vector<HWND> popups;   // the pop-ups that a show or hide of them changes
    BOOL given;                 // the answer our thread gave
    bool returned = false;      // and then its real answer:
    BOOL answer = FALSE;
    // What the call does to the list (NoteRowPart), for its settle.
    RowPart part = RowPart::kNone;
    bool listed = false;  // the window's row just before the call, as the calls before it leave the list
    std::string label;
};
std::vector<Out> outs;

std::uint64_t lastTicket = 0;
std::uint64_t noted = 0;  // the ticket of the ShowWindow just made, where it has a record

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

// The answers the couriers hand back go onto their records.
void Collect() {
    for (const courier::LateAnswer& late : courier::TakeLateAnswers()) {
        auto it = std::lower_bound(outs.begin(), outs.end(), late.ticket,
                                   [](const Out& out, std::uint64_t ticket) { return out.ticket < ticket; });
        if (it == outs.end() || it->ticket != late.ticket) continue;
        it->returned = true;
        it->answer = late.answer;
    }
}

bool Decides(const Out& out, HWND window) {
    if (out.op == courier::Call::kShowWindow) return out.window == window;
    return out.op == courier::Call::kShowOwnedPopups &&
           std::find(out.popups.begin(), out.popups.end(), window) != out.popups.end();
}

// The last call of ours that decides the window's own flag, if it is still out. Every later call
// on the window comes after the earlier ones (one courier per thread, fences between an owner's
// and its pop-ups'), so the last one decides, and once it has returned the window system knows.
const Out* Deciding(HWND window) {
    for (auto it = outs.rbegin(); it != outs.rend(); ++it) {
        if (Decides(*it, window)) return it->returned ? nullptr : &*it;
    }
    return nullptr;
}

// The window's own flag as our calls still out will leave it.
bool OwnFlag(HWND window) {
    const Out* out = Deciding(window);
    return out != nullptr ? out->visible : courier::HasVisibleStyle(window);
}
// Whether our calls still out leave it hidden by its owner's hide of its pop-ups.
bool OwnerHides(HWND window) {
    const Out* out = Deciding(window);
    return out != nullptr ? out->op == courier::Call::kShowOwnedPopups && !out->visible : courier::HiddenByOwner(window);
}

// The owner's last show or hide of its pop-ups, if it is still out.
const Out* PopupsOut(HWND owner) {
    for (auto it = outs.rbegin(); it != outs.rend(); ++it) {
        if (it->op == courier::Call::kShowOwnedPopups && it->window == owner) return it->returned ? nullptr : &*it;
    }
    return nullptr;
}

bool Direct(DWORD thread) { return thread == 0 || thread == courier::CurrentThread(); }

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

// Hands the call to its thread's courier, waiting what is left of this message's bound. A late
// call gets its record here, which a show or hide then completes.
bool Hand(DWORD thread, const courier::Call& call, std::uint64_t ticket, const std::vector<std::uint64_t>& after,
          BOOL* answer) {
    const UINT bound = WaitLeft();
    const std::uint64_t since = courier::Now();
    const bool inTime = courier::Carry(thread, call, ticket, after.data(), after.size(), bound, answer);
    Spend(since);
    if (!inTime) outs.push_back(Out{ticket, thread, call.op, call.window, false, {}, TRUE, false, FALSE, RowPart::kNone, false, {}});
    return inTime;
}

// The row of a window as the calls on it leave the list.
struct Row {
    bool listed;
    const std::string* label;  // of the hide that listed it, where one of these did
};

void Step(Row& row, const Out& out, bool found) {
    if (out.part == RowPart::kTakesRow) row = Row{false, nullptr};
    if (out.part == RowPart::kLists && found && !row.listed) row = Row{true, &out.label};
}

// The call of outs[at] has returned with another answer than the one given: the rows are made
// again from it on, each of our later calls on the window as it was made, with the real answer
// in place of the given one, and what differs at the end is the change. The later calls' rows
// before them follow, for their own settles. A row that another of our hides than the one the
// list shows would have listed goes and comes again, as that hide lists it when it lands: at the
// end, under its own label.
void Replay(std::size_t at, std::vector<RowChange>* changes) {
    const Out& first = outs[at];
    Row given{first.listed, nullptr}, real = given;
    const auto same = [&given, &real] { return given.listed == real.listed && given.label == real.label; };
    Step(given, first, first.given != FALSE);
    Step(real, first, first.answer != FALSE);
    for (std::size_t i = at + 1; i < outs.size() && !same(); ++i) {
        Out& later = outs[i];
        if (later.op != courier::Call::kShowWindow || later.window != first.window) continue;
        later.listed = real.listed;
        Step(given, later, later.given != FALSE);
        Step(real, later, later.given != FALSE);
    }
    if (same()) return;
    if (given.listed) changes->push_back(RowChange{first.window, false, std::string()});
    if (real.listed) changes->push_back(RowChange{first.window, true, *real.label});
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
    noted = 0;
    const courier::Call call{courier::Call::kShowWindow, window, command, nullptr, 0, 0, 0, 0, 0};
    const DWORD thread = courier::ThreadOf(window);
    if (thread != 0 && thread == courier::CurrentThread() && (command == SW_HIDE || command == SW_SHOW) &&
        OwnsForeignPopup(window)) {
        return ShowOrHideInPlace(window, command == SW_SHOW);
    }
    if (Direct(thread)) return courier::Make(call);
    Collect();
    const BOOL given = OwnFlag(window) ? TRUE : FALSE;
    std::vector<std::uint64_t> after;
    bool earlier = false;  // a record of ours on the window is still kept
    if (!outs.empty()) {
        const Out* owners = PopupsOut(courier::OwnerOf(window));
        if (owners != nullptr && owners->thread != thread) after.push_back(owners->ticket);
        earlier = std::any_of(outs.begin(), outs.end(), [window](const Out& out) { return Decides(out, window); });
    }
    const std::uint64_t ticket = ++lastTicket;
    BOOL answer = FALSE;
    const bool inTime = Hand(thread, call, ticket, after, &answer);
    if (inTime && !earlier) return answer;
    if (inTime) outs.push_back(Out{ticket, thread, call.op, window, false, {}, answer, true, answer, RowPart::kNone, false, {}});
    Out& out = outs.back();
    out.visible = command != SW_HIDE;
    out.given = inTime ? answer : given;
    noted = ticket;
    return out.given;
}

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    const courier::Call call{courier::Call::kSetWindowPos, window, 0, insertAfter, x, y, cx, cy, flags};
    const DWORD thread = courier::ThreadOf(window);
    if (Direct(thread)) return courier::Make(call);
    BOOL answer = FALSE;
    return Hand(thread, call, ++lastTicket, {}, &answer) ? answer : TRUE;
}

BOOL FlashWindow(HWND window, BOOL invert) {
    const courier::Call call{courier::Call::kFlashWindow, window, invert, nullptr, 0, 0, 0, 0, 0};
    const DWORD thread = courier::ThreadOf(window);
    if (Direct(thread)) return courier::Make(call);
    BOOL answer = FALSE;
    return Hand(thread, call, ++lastTicket, {}, &answer) ? answer : TRUE;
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
    Collect();
    std::vector<std::uint64_t> after;
    for (HWND popup : popups) {
        const Out* out = Deciding(popup);
        if (out != nullptr && out->op == courier::Call::kShowWindow && out->thread != thread) after.push_back(out->ticket);
    }
    // What the call will do to the pop-ups, by the account as it stands before it.
    std::vector<HWND> changed;
    for (HWND popup : popups) {
        if (show ? !OwnFlag(popup) && OwnerHides(popup) && courier::ShowsPopupAgain(owner, popup) : OwnFlag(popup)) {
            changed.push_back(popup);
        }
    }
    BOOL answer = FALSE;
    if (Hand(thread, call, ++lastTicket, after, &answer)) return answer;
    outs.back().visible = show != FALSE;
    outs.back().popups = std::move(changed);
    return TRUE;
}

// The window and every parent above it, each by the flag our calls still out leave it with.
BOOL IsWindowVisible(HWND window) {
    if (outs.empty()) return courier::VisibleNow(window);
    Collect();
    if (window == nullptr) return FALSE;
    for (HWND w = window; w != nullptr; w = courier::ParentOf(w)) {
        if (!OwnFlag(w)) return FALSE;
    }
    return TRUE;
}

void NoteRowPart(RowPart part, bool listed, const std::string& label) {
    if (noted == 0) return;
    Out& out = outs.back();  // nothing is handed between the call and its note
    out.part = part;
    out.listed = listed;
    out.label = label;
    noted = 0;
}

// In the order handed. Calls to one window return in the order handed, and the couriers hand
// their answers back in the order they returned, so each record is applied after the earlier
// ones on its window, and before the later ones.
std::vector<RowChange> TakeRowChanges() {
    std::vector<RowChange> changes;
    if (outs.empty()) return changes;
    Collect();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < outs.size(); ++i) {
        Out& out = outs[i];
        if (!out.returned) {
            if (kept != i) outs[kept] = std::move(out);
            ++kept;
            continue;
        }
        // A window already gone when our hide reached it answers 0 like one found hidden: that hide
        // hid nothing, so it lists nothing.
        if (out.answer != out.given) Replay(i, &changes);
    }
    outs.resize(kept);
    return changes;
}

void PostSettlesTo(HWND window, UINT message) { courier::PostLateAnswersTo(window, message); }

void ForgetCallsOut() {
    outs.clear();
    noted = 0;
    courier::TakeLateAnswers();
}

}  // namespace pw
