// Another program that has stopped taking messages must not freeze us. ShowWindow,
// SetWindowPos, FlashWindow and ShowOwnedPopups on another program's window wait for that
// window's thread; showing, hiding or re-stacking a top-level window waits as well for the
// threads of the pop-ups it owns, and of their pop-ups in turn, and a child window's thread
// waits in turn for the threads of the windows above it (measured under Wine 8: hiding a child
// whose parent's thread hangs never returns). So before such a call the guard asks every
// thread that the call would reach whether it answers. When all do, the call is made as it is, and its answer is the plain call's. When one
// does not, nothing is made to wait:
// - ShowWindow becomes ShowWindowAsync, and answers the window's own visible flag from before
//   the call, as the plain call would (hiding relies on it to decide what is listed);
// - SetWindowPos gets SWP_ASYNCWINDOWPOS;
// - ShowOwnedPopups sends each pop-up, without waiting, the message the call would have sent;
// - FlashWindow is dropped: a flash is not worth a freeze, and cannot be made later.
// The handed-over changes are made by the other program's own threads, in order, as soon as they
// answer again.
//
// What the guard learns (which threads answer, which window owns which pop-ups) holds until our
// thread next waits, for a message, a message box or a Sleep: a command over N windows probes
// each thread once and walks the desktop once, never once per window.
//
// Hand-overs do not keep their order under Wine 8 where a change waits for another thread: a
// window that answers takes the change at once and then waits inside it for its pop-up's thread,
// taking the changes handed over after it first; and a thread that catches up after it did not
// answer waits the same way inside such a change, for a pop-up's thread that answers. So a show
// after a hide can land before the hide (seen in the model run: the window ends hidden with its
// row gone). The guard remembers the last show command it handed to such a window, and once
// every thread it reaches answers, makes it again if the window's visible flag says it was
// undone; it forgets the command once the flag has agreed for kSettledTicks retries in a row, or
// once a later command of ours on the window (or its owner's part, for a pop-up) supersedes it.
// While any is remembered a thread timer brings a retry every kRetryMs, and
// only its tick does: a retry asks the threads again, and a thread that does not answer costs
// the probe's whole bound, which must not be paid for every message we take (seen under Wine: at
// 100 ms a message our queue fell seconds behind). The retry's probes wait less than a call's,
// since a thread that is merely slow is asked again at the next tick.
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/backend.h"
#include "platform/winsys.h"

namespace pw {

namespace {

// How long a thread may take to answer before we treat it as not answering. The window
// system's own hung verdict (about 5 s without an answer) ends the probe at once.
constexpr UINT kAnswerBoundMs = 100;
constexpr UINT kRetryMs = 250;
constexpr UINT kRetryAnswerBoundMs = 20;
// A remembered show is forgotten once it has stood this many ticks in a row with every thread
// answering: the hide it overtook can land a little after the thread that held it answers.
constexpr int kSettledTicks = 4;

struct Knowledge {
    std::unordered_map<DWORD, bool> answers;  // by thread
    bool ownersRead = false;
    std::unordered_map<HWND, std::vector<HWND>> popups;  // by owner, in z-order
};

Knowledge known;
// The last show command handed to a window whose later hand-overs may overtake it: one that
// answers but reaches a thread that does not, or one that does not answer and reaches another.
struct HandedOver {
    int command;
    int settledTicks;
};
std::unordered_map<HWND, HandedOver> handedOver;
// The kinds of change (kShown, kHidden) handed over to a window since our last plain call on it:
// only an earlier hand-over of the other kind can overtake a later one.
constexpr unsigned kShown = 1;
constexpr unsigned kHidden = 2;
std::unordered_map<HWND, unsigned> handedKinds;

// Notes a hand-over of the kind given; answers whether one of the other kind came before it.
bool NoteHandedOver(HWND window, bool shows) {
    unsigned& kinds = handedKinds[window];
    kinds |= shows ? kShown : kHidden;
    return kinds == (kShown | kHidden);
}

void Forget() { known = Knowledge{}; }

UINT answerBoundMs = kAnswerBoundMs;  // kRetryAnswerBoundMs while a retry asks

// A window that is gone, or one of our own thread, cannot keep a call waiting.
bool Answers(HWND window) {
    const DWORD thread = backend::ThreadOf(window);
    if (thread == 0 || thread == backend::CurrentThread()) return true;
    auto verdict = known.answers.find(thread);
    if (verdict != known.answers.end()) return verdict->second;
    std::uintptr_t ignored = 0;
    const bool answers =
        SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, answerBoundMs, &ignored) != 0;
    known.answers.emplace(thread, answers);
    return answers;
}

const std::vector<HWND>& PopupsOf(HWND owner) {
    if (!known.ownersRead) {
        for (HWND window : backend::TopLevelWindows()) {
            if (HWND by = backend::OwnerOf(window)) known.popups[by].push_back(window);
        }
        known.ownersRead = true;
    }
    static const std::vector<HWND> kNone;
    auto it = known.popups.find(owner);
    return it != known.popups.end() ? it->second : kNone;
}

using Test = bool (*)(HWND, DWORD);

// Whether `test` holds for every pop-up that `owner` owns, directly or through other pop-ups.
bool EveryPopup(HWND owner, Test test, DWORD thread = 0) {
    std::vector<HWND> pending = {owner};
    std::unordered_set<HWND> seen = {owner};
    while (!pending.empty()) {
        HWND next = pending.back();
        pending.pop_back();
        for (HWND popup : PopupsOf(next)) {
            if (!seen.insert(popup).second) continue;
            if (!test(popup, thread)) return false;
            pending.push_back(popup);
        }
    }
    return true;
}

// Whether `test` holds for a child window's parent, and for theirs.
bool EveryAncestor(HWND window, Test test, DWORD thread = 0) {
    for (HWND parent = backend::ParentOf(window); parent != nullptr; parent = backend::ParentOf(parent)) {
        if (!test(parent, thread)) return false;
    }
    return true;
}

// Whether `test` holds for the window's owner, and for its owner in turn: hiding an active
// pop-up hands the activation to its owner.
bool EveryOwner(HWND window, Test test, DWORD thread = 0) {
    int depth = 0;  // owner chains are short; a cycle must not hold us
    for (HWND owner = backend::OwnerOf(window); owner != nullptr && depth < 16; owner = backend::OwnerOf(owner), ++depth) {
        if (!test(owner, thread)) return false;
    }
    return true;
}

bool Answering(HWND window, DWORD) { return Answers(window); }
bool OnThread(HWND window, DWORD thread) { return backend::ThreadOf(window) == thread; }

bool PopupsAnswer(HWND owner) { return EveryPopup(owner, Answering); }
bool AncestorsAnswer(HWND window) { return EveryAncestor(window, Answering); }

bool ReachesPopups(UINT flags) { return (flags & (SWP_NOZORDER | SWP_NOOWNERZORDER)) == 0; }

// Whether every thread that a show or hide of the window reaches answers.
bool Reachable(HWND window) {
    return Answers(window) && AncestorsAnswer(window) && PopupsAnswer(window) && EveryOwner(window, Answering);
}

// Whether a show or hide of the window waits inside for a thread other than its own: a parent's,
// or that of a pop-up it owns.
bool WaitsForOtherThreads(HWND window) {
    const DWORD own = backend::ThreadOf(window);
    return !EveryAncestor(window, OnThread, own) || !EveryPopup(window, OnThread, own);
}

// Makes again what a reordered hand-over undid; forgets what has settled, and windows that are gone.
void Retry() {
    for (auto it = handedOver.begin(); it != handedOver.end();) {
        const HWND window = it->first;
        if (backend::ThreadOf(window) == 0) {
            it = handedOver.erase(it);
            continue;
        }
        HandedOver& remembered = it->second;
        if (!Reachable(window)) {
            remembered.settledTicks = 0;
            ++it;
            continue;
        }
        const bool wantVisible = remembered.command != SW_HIDE;
        if (backend::HasVisibleStyle(window) != wantVisible) {
            backend::ShowWindow(window, remembered.command);
            remembered.settledTicks = 0;
        } else if (++remembered.settledTicks >= kSettledTicks) {
            it = handedOver.erase(it);
            continue;
        }
        ++it;
    }
    backend::SetRetryTimer(!handedOver.empty(), kRetryMs);
}

}  // namespace

BOOL ShowWindow(HWND window, int command) {
    if (Reachable(window)) {
        handedOver.erase(window);
        handedKinds.erase(window);
        return backend::ShowWindow(window, command);
    }
    const BOOL wasVisible = backend::HasVisibleStyle(window) ? TRUE : FALSE;
    const bool overtakable = NoteHandedOver(window, command != SW_HIDE);
    // A window that does not answer takes its changes in order once it does, unless one of them
    // waits there for another thread. A change with no earlier one of the other kind still
    // handed over cannot be undone by ours: a flag that says otherwise later is someone else's.
    if (overtakable && (Answers(window) || WaitsForOtherThreads(window))) {
        handedOver[window] = HandedOver{command, 0};
        backend::SetRetryTimer(true, kRetryMs);
    } else {
        handedOver.erase(window);
    }
    backend::ShowWindowAsync(window, command);
    return wasVisible;
}

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    if (!Answers(window) || !AncestorsAnswer(window) || (ReachesPopups(flags) && !PopupsAnswer(window))) {
        flags |= SWP_ASYNCWINDOWPOS;
    }
    return backend::SetWindowPos(window, insertAfter, x, y, cx, cy, flags);
}

BOOL FlashWindow(HWND window, BOOL invert) {
    if (!Answers(window)) return FALSE;
    return backend::FlashWindow(window, invert);
}

BOOL ShowOwnedPopups(HWND owner, BOOL show) {
    if (owner == nullptr) return FALSE;
    const bool plain = PopupsAnswer(owner);
    for (HWND popup : PopupsOf(owner)) {
        // The owner's part is the latest word on its pop-ups: no remembered show may undo it.
        handedOver.erase(popup);
        if (plain) {
            handedKinds.erase(popup);
        } else {
            NoteHandedOver(popup, show != FALSE);
            backend::NotifyOwnerShowing(popup, show);
        }
    }
    return plain ? backend::ShowOwnedPopups(owner, show) : TRUE;
}

BOOL GetMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax) {
    Forget();
    const BOOL taken = backend::GetMessageA(msg, window, filterMin, filterMax);
    Forget();
    if (taken > 0 && !handedOver.empty() && backend::IsRetryTick(*msg)) {
        answerBoundMs = kRetryAnswerBoundMs;
        Retry();
        answerBoundMs = kAnswerBoundMs;
        Forget();
    }
    return taken;
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    const int answer = backend::MessageBoxA(owner, text, caption, type);
    Forget();
    return answer;
}

void ForgetHandOvers() {
    handedOver.clear();
    handedKinds.clear();
    backend::SetRetryTimer(false, kRetryMs);
    Forget();
}

void Sleep(DWORD milliseconds) {
    backend::Sleep(milliseconds);
    Forget();
}

}  // namespace pw
