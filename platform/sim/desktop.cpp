// The simulated desktop: windows, z-order, visibility, enumeration, texts, classes and creation,
// plus the call counters that every seam operation feeds.
#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/sim/desktop_state.h"

namespace pw::sim::detail {

// The one shared state behind both halves of the code: the seam operations count themselves in it
// and then read or change it, and the control API sets it up and inspects it. A window is looked
// up by handle through Find. A top-level window stands in g.zorder, front first with the topmost
// ones before the rest, and a child stands in its parent's children list instead. Reset must run
// between scenarios, because nothing here is scoped to one.
Desktop g;

// Indexed by Op, so the order must match the enumerators exactly: Calls and CallLog both pair
// entry i with counter or operation i.
const char* const kOpNames[kOpCount] = {
    "EnumWindows",       "EnumChildWindows",  "IsWindowVisible",     "ShowWindow",
    "ShowOwnedPopups",   "SetWindowPos",      "FlashWindow",         "GetForegroundWindow",
    "GetWindowTextA",    "GetClassNameA",     "SetWindowTextA",      "SendMessageA",
    "SendMessageTimeoutA", "MessageBoxA",     "RegisterClassExA",    "LoadIconA",
    "LoadCursorA",       "CreateWindowExA",   "GetMessageA",         "TranslateMessage",
    "DispatchMessageA",  "DefWindowProcA",    "PostQuitMessage",     "Sleep",
    "GetModuleHandleA",  "ShowWindowAsync",   "GetWindowThreadProcessId", "GetWindowLongA",
    "GetWindow",
};

// Counts the operation and appends it to the log before it takes effect, so refused calls are
// recorded too. A null text leaves the entry's text as it was constructed.
void Count(Op op, HWND window, std::initializer_list<std::intptr_t> args, const char* text) {
    ++g.calls[op];
    ++g.totalCalls;
    LoggedCall& entry = g.log.emplace_back();
    entry.op = op;
    entry.window = window;
    // An entry holds at most eight arguments and further ones are dropped. CreateWindowExA passes
    // exactly eight.
    entry.argc = static_cast<unsigned char>(std::min<std::size_t>(args.size(), 8));
    std::copy_n(args.begin(), entry.argc, entry.args);
    if (text != nullptr) entry.text = text;
}

// Folds only A to Z, whatever the locale. The result is the key for class lookups, so storing and
// searching must both go through here.
std::string Lower(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Truncates as the Win32 text getters do: "Notepad" with size 5 stores "Note" plus the terminator
// and returns 4. The terminator is never counted, and a null buffer or a size below 1 writes
// nothing and returns 0.
int CopyOut(const std::string& text, char* buffer, int size) {
    if (buffer == nullptr || size <= 0) return 0;
    std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

// Lets a null pointer stand for empty text, so callers can build a std::string from the result.
const char* TextOf(LPARAM lParam) {
    const char* text = reinterpret_cast<const char*>(lParam);
    return text != nullptr ? text : "";
}

namespace {

// Handles rise in steps of 0x10 and are not reused until Reset: the first is 0x10010, the next
// 0x10020. A handle kept after its window is destroyed therefore does not name a later window.
HWND NewHandle() {
    HWND handle = reinterpret_cast<HWND>(g.nextHandle);
    g.nextHandle += 0x10;
    return handle;
}

// The length of the topmost band, which is also the index where the normal band begins. Every
// handle in g.zorder must still be in g.windows, since the lookup is not checked.
std::size_t TopmostCount() {
    std::size_t n = 0;
    for (HWND h : g.zorder) {
        if (Find(h)->topmost) ++n;
    }
    return n;
}

void Unlink(HWND handle, std::vector<HWND>& list) {
    auto it = std::find(list.begin(), list.end(), handle);
    if (it != list.end()) list.erase(it);
}

// A new top-level window goes to the top of its band.
void LinkTopLevel(Window& window) {
    // With two topmost windows in the list, a normal window goes in at index 2 and a topmost one
    // at 0. The topmost flag must be final, and the window out of the list, before this runs, or
    // it lands in the wrong band or twice.
    std::size_t at = window.topmost ? 0 : TopmostCount();
    g.zorder.insert(g.zorder.begin() + static_cast<std::ptrdiff_t>(at), window.info.handle);
}

// Climbs from a child to the window that has no parent, because only top-level windows act as
// owners here. A broken chain yields null.
HWND TopLevelAncestor(HWND handle) {
    Window* w = Find(handle);
    while (w != nullptr && w->info.parent != nullptr) w = Find(w->info.parent);
    return w != nullptr ? w->info.handle : nullptr;
}

// Expects a name already folded by Lower. On a match it also gives the system's own spelling, so
// "button" yields "Button"; otherwise spelling stays untouched and the kind is Custom.
Kind SystemKind(const std::string& lowerClass, std::string& spelling) {
    struct System {
        const char* lower;
        const char* spelling;
        Kind kind;
    };
    static const System kSystem[] = {
        {"button", "Button", Kind::Button},     {"combobox", "ComboBox", Kind::Combo},
        {"listbox", "ListBox", Kind::List},     {"static", "Static", Kind::OtherSystem},
        {"edit", "Edit", Kind::OtherSystem},    {"scrollbar", "ScrollBar", Kind::OtherSystem},
    };
    for (const System& s : kSystem) {
        if (lowerClass == s.lower) {
            spelling = s.spelling;
            return s.kind;
        }
    }
    return Kind::Custom;
}

// Registers the window and joins it to its parent, but does not put a top-level window into
// g.zorder. The caller must do that with LinkTopLevel once the topmost flag is settled.
Window& AddWindow(const std::string& className, const std::string& caption, DWORD style,
                  HWND parent, HWND owner, int process) {
    HWND handle = NewHandle();
    Window& w = g.windows[handle];
    w.info = WindowInfo{};
    w.info.handle = handle;
    w.info.process = process;
    w.info.className = className;
    w.info.caption = caption;
    w.info.style = style;
    w.info.parent = parent;
    w.info.owner = owner;
    w.thread = process == sim::kOurProcess ? sim::kOurThread : sim::ThreadOfProcess(process);
    w.realClass = className;
    w.visible = (style & WS_VISIBLE) != 0;
    // With both style bits set, minimized wins.
    if (style & WS_MINIMIZE) {
        w.show = ShowState::Minimized;
    } else if (style & WS_MAXIMIZE) {
        w.show = ShowState::Maximized;
    }
    std::string spelling;
    // The spelling is discarded here, so a foreign window keeps its class name as given.
    // CreateWindowExA replaces both the class spelling and this kind afterwards.
    w.kind = SystemKind(Lower(className), spelling);
    // Index 0 is the front of the children list, so a new child starts at the bottom of its
    // siblings.
    if (parent != nullptr) Find(parent)->children.push_back(handle);
    return w;
}

// Destroys owned windows first, then children, then the window itself. It leaves each list before
// its record is erased, because the list walkers look handles up without a check.
void DestroyTree(HWND handle) {
    Window* w = Find(handle);
    // A window gathered by an outer step may already have gone with another one, so a missing
    // handle is no error.
    if (w == nullptr) return;
    if (w->info.parent == nullptr) {
        // A window takes the windows it owns with it.
        std::vector<HWND> owned;
        // Gathered before any is destroyed, since the recursive calls erase from g.zorder and
        // would upset this loop.
        for (HWND h : g.zorder) {
            if (Find(h)->info.owner == handle) owned.push_back(h);
        }
        for (HWND h : owned) DestroyTree(h);
    }
    // A copy, because each destroyed child unlinks itself from the original list.
    std::vector<HWND> children = Find(handle)->children;
    for (HWND h : children) DestroyTree(h);
    w = Find(handle);
    if (w->info.parent != nullptr) {
        Unlink(handle, Find(w->info.parent)->children);
    } else {
        Unlink(handle, g.zorder);
    }
    // The foreground becomes empty; it is not passed on to another window as it is when a window
    // hides.
    if (g.foreground == handle) g.foreground = nullptr;
    g.windows.erase(handle);
}

BOOL WalkTopLevel(WNDENUMPROC callback, LPARAM value) {
    if (callback == nullptr) return FALSE;
    // The callback may create, destroy or restack windows, so the walk uses a copy. Windows
    // destroyed meanwhile are skipped and new ones are not visited.
    const std::vector<HWND> snapshot = g.zorder;
    for (HWND h : snapshot) {
        if (Find(h) == nullptr) continue;
        if (!callback(h, value)) return FALSE;
    }
    return TRUE;
}

// Visits each child before its own children, depth first. False means only that the callback asked
// to stop, and it ends the walk at every level.
bool WalkChildren(HWND parent, WNDENUMPROC callback, LPARAM value) {
    Window* p = Find(parent);
    // Counts as a finished walk, so a callback that destroys the child it was given does not end
    // the enumeration of the siblings.
    if (p == nullptr) return true;
    const std::vector<HWND> snapshot = p->children;
    for (HWND h : snapshot) {
        if (Find(h) == nullptr) continue;
        if (!callback(h, value)) return false;
        if (!WalkChildren(h, callback, value)) return false;
    }
    return true;
}

// Accepts the four special values or the handle of an existing window. SetWindowPosNow refuses
// anything else before it makes any change.
bool KnownInsertAfter(HWND insertAfter) {
    return insertAfter == HWND_TOP || insertAfter == HWND_BOTTOM || insertAfter == HWND_TOPMOST ||
           insertAfter == HWND_NOTOPMOST || Find(insertAfter) != nullptr;
}

void MoveInList(std::vector<HWND>& list, HWND handle, std::size_t at) {
    Unlink(handle, list);
    // Clamped after the unlink, which may have shortened the list by one.
    at = std::min(at, list.size());
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), handle);
}

// The position just behind the given handle, or the end if it is absent: in A, B, C the answer for
// B is 2.
std::size_t IndexAfter(const std::vector<HWND>& list, HWND after) {
    auto it = std::find(list.begin(), list.end(), after);
    return it == list.end() ? list.size() : static_cast<std::size_t>(it - list.begin()) + 1;
}

// Moves a window within its own list and keeps the topmost band in front of the normal one.
// Children have no bands, so for them the topmost and not-topmost values act as plain top and
// bottom.
void Restack(Window& w, HWND insertAfter) {
    HWND handle = w.info.handle;
    // Placing a window behind itself changes nothing. Without this test the window would be
    // unlinked, not be found as its own neighbour, and end up last.
    if (insertAfter == handle) return;
    if (w.info.parent != nullptr) {
        std::vector<HWND>& siblings = Find(w.info.parent)->children;
        if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST) {
            MoveInList(siblings, handle, 0);
        } else if (insertAfter == HWND_BOTTOM || insertAfter == HWND_NOTOPMOST) {
            MoveInList(siblings, handle, siblings.size());
        } else if (Find(insertAfter)->info.parent == w.info.parent) {
            Unlink(handle, siblings);
            MoveInList(siblings, handle, IndexAfter(siblings, insertAfter));
        }
        return;
    }
    if (insertAfter == HWND_TOPMOST) {
        w.topmost = true;
        // Front of the whole list, not just of the band.
        MoveInList(g.zorder, handle, 0);
    } else if (insertAfter == HWND_TOP) {
        Unlink(handle, g.zorder);
        LinkTopLevel(w);
    } else if (insertAfter == HWND_BOTTOM) {
        // Going to the bottom also costs the topmost flag, as a topmost window behind normal ones
        // would break the band order.
        w.topmost = false;
        MoveInList(g.zorder, handle, g.zorder.size());
    } else if (insertAfter == HWND_NOTOPMOST) {
        // A window that is not topmost keeps its place; one that is drops to the front of the
        // normal band.
        if (w.topmost) {
            w.topmost = false;
            Unlink(handle, g.zorder);
            LinkTopLevel(w);
        }
    } else {
        Window* after = Find(insertAfter);
        if (after->info.parent != nullptr) return;
        // The window joins the band of the one it goes behind, which keeps the bands contiguous.
        w.topmost = after->topmost;
        // Must come before IndexAfter. Moving A behind C in A, B, C, D first gives B, C, D, then
        // index 2 and B, C, A, D; an index taken beforehand would be 3 and put A last.
        Unlink(handle, g.zorder);
        MoveInList(g.zorder, handle, IndexAfter(g.zorder, insertAfter));
    }
}

}  // namespace

// A thread with no entry in g.threads counts as answering, and find is used so that asking does
// not create one. Windows of our own process are never hung.
bool Hung(const Window& window) {
    if (window.info.process == sim::kOurProcess) return false;
    auto it = g.threads.find(window.thread);
    return it != g.threads.end() && it->second.notAnswering;
}

namespace {

// Whether a call of ours would wait inside the window's own thread.
bool Blocks(const Window& window) {
    if (window.info.process == sim::kOurProcess) return false;
    auto it = g.threads.find(window.thread);
    // A stalling thread makes a call wait but does not count as hung, so OnThreadOf still applies
    // its changes at once instead of queueing them.
    return it != g.threads.end() && (it->second.notAnswering || it->second.stalling);
}

// Whether `test` holds for one of the pop-ups that `owner` owns, or that they own in turn.
template <typename Test>
bool AnyPopup(HWND owner, Test test) {
    // Works through the ownership graph with a list of owners still to search. The starting owner
    // itself is not tested, and the seen list stops a pop-up from being tested twice or a cycle of
    // owners from looping.
    std::vector<HWND> pending = {owner};
    std::vector<HWND> seen = pending;
    while (!pending.empty()) {
        const HWND next = pending.back();
        pending.pop_back();
        for (HWND h : g.zorder) {
            const Window* w = Find(h);
            if (w->info.owner != next || std::find(seen.begin(), seen.end(), h) != seen.end()) continue;
            if (test(*w)) return true;
            seen.push_back(h);
            pending.push_back(h);
        }
    }
    return false;
}

}  // namespace

// Whether a show or hide of the window waits for a thread other than its own: a pop-up's that
// it owns, directly or through other pop-ups, or for a child, a parent's.
bool ShowWaitsForOtherThreads(const Window& window) {
    const int own = window.thread;
    // Any ancestor on another thread is enough, not just the direct parent. For a child the search
    // ends here and its pop-ups are not looked at.
    for (const Window* up = Find(window.info.parent); up != nullptr; up = Find(up->info.parent)) {
        if (up->thread != own) return true;
    }
    if (window.info.parent != nullptr) return false;
    return AnyPopup(window.info.handle, [own](const Window& w) { return w.thread != own; });
}

// Lists the windows whose threads the call may have to wait for, which AnyBlocks then checks. An
// unknown window gives an empty list, so such a call never counts as waiting.
std::vector<HWND> Reach(const courier::Call& call) {
    std::vector<HWND> reach;
    const Window* w = Find(call.window);
    if (w == nullptr) return reach;
    // Always answers false, which turns AnyPopup from a search into a visit of every pop-up.
    const auto add = [&reach](const Window& other) {
        reach.push_back(other.info.handle);
        return false;
    };
    // ShowOwnedPopups acts on the pop-ups alone, so the owner's own thread does not matter to it.
    if (call.op != courier::Call::kShowOwnedPopups) reach.push_back(call.window);
    // Only calls that can move or show related windows reach beyond their target. For SetWindowPos
    // either of the two flags is enough to confine it, and FlashWindow never qualifies.
    const bool restacks = call.op == courier::Call::kShowWindow || call.op == courier::Call::kShowOwnedPopups ||
                          (call.op == courier::Call::kSetWindowPos &&
                           (call.flags & (SWP_NOZORDER | SWP_NOOWNERZORDER)) == 0);
    if (!restacks) return reach;
    if (w->info.parent != nullptr && call.op != courier::Call::kShowOwnedPopups) {
        for (const Window* up = Find(w->info.parent); up != nullptr; up = Find(up->info.parent)) add(*up);
        return reach;
    }
    AnyPopup(call.window, add);
    return reach;
}

bool AnyBlocks(const std::vector<HWND>& reach) {
    for (HWND h : reach) {
        const Window* w = Find(h);
        // Handles whose windows have gone since the list was made are passed over.
        if (w != nullptr && Blocks(*w)) return true;
    }
    return false;
}

bool WouldWait(const courier::Call& call) { return AnyBlocks(Reach(call)); }

// Asks about the target's own thread only, where WouldWait asks about the whole reach. It can be
// true while a pop-up's thread still blocks the call.
bool OwnThreadTakes(const courier::Call& call) {
    const Window* w = Find(call.window);
    return w == nullptr || call.op == courier::Call::kShowOwnedPopups || !Blocks(*w);
}

// Runs the change now, or queues it on the thread while that is hung. A queued change can outlive
// the window, so it must hold the handle and look it up again, not keep a reference.
void OnThreadOf(const Window& window, std::function<void()> change, bool waitsForOthers) {
    if (Hung(window)) {
        g.threads[window.thread].pending.push_back(Pending{std::move(change), waitsForOthers});
    } else {
        change();
    }
}

}  // namespace pw::sim::detail

// ---- Seam operations ---------------------------------------------------------------------------

namespace pw {

using namespace sim::detail;

BOOL EnumWindows(WNDENUMPROC callback, LPARAM value) {
    Count(kEnumWindows, nullptr, {value});
    return WalkTopLevel(callback, value);
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC callback, LPARAM value) {
    Count(kEnumChildWindows, parent, {value});
    // A null parent means all top-level windows, as in Win32, and it does not descend into their
    // children.
    if (parent == nullptr) return WalkTopLevel(callback, value);
    if (callback == nullptr || Find(parent) == nullptr) return FALSE;
    return WalkChildren(parent, callback, value) ? TRUE : FALSE;
}

// True only if the window and every parent above it are visible, so a visible child of a hidden
// parent answers FALSE. Owners play no part.
BOOL courier::VisibleNow(HWND window) {
    Count(kIsWindowVisible, window, {});
    for (Window* w = Find(window); w != nullptr; w = Find(w->info.parent)) {
        if (!w->visible) return FALSE;
        if (w->info.parent == nullptr) return TRUE;
    }
    return FALSE;
}

namespace {

// The foreground leaves a top-level window that hides for the next visible top-level window
// under it, or else the first visible one from the top, or none.
void PassForegroundOn(HWND from) {
    auto at = std::find(g.zorder.begin(), g.zorder.end(), from);
    // The search starts just under the leaving window; if that window is not in the list, the
    // first search is empty and must not step past the end.
    auto next = std::find_if(at == g.zorder.end() ? at : at + 1, g.zorder.end(),
                             [](HWND h) { return Find(h)->visible; });
    if (next == g.zorder.end()) {
        next = std::find_if(g.zorder.begin(), g.zorder.end(),
                            [from](HWND h) { return h != from && Find(h)->visible; });
    }
    g.foreground = next != g.zorder.end() ? *next : nullptr;
}

void Minimize(Window* w) {
    // Noted only on the way into the minimized state and before show is overwritten. A second
    // minimize thus keeps the memory, and maximized, minimized, minimized again, restored ends up
    // maximized.
    if (w->show != sim::ShowState::Minimized) w->restoreMaximized = w->show == sim::ShowState::Maximized;
    w->show = sim::ShowState::Minimized;
}

// What a show command does to a window; answers its own previous visible flag, or FALSE for a
// command the window system rejects. As measured under Wine 8 (WineFacts.ShowWindow...): a show
// that makes a hidden top-level window visible, or brings it to another show state, activates it
// and brings it to the top of its band; SW_SHOWNA and SW_SHOWNOACTIVATE bring it to the top
// only; hiding brings it to the top too, and passes the foreground on if it had it; SW_MINIMIZE
// moves neither (Windows documents that it activates the next window). A restore of a window
// minimized from maximized maximizes it again.
BOOL ApplyShow(Window* w, int command) {
    const BOOL wasVisible = w->visible ? TRUE : FALSE;
    // The earlier state must be read before the switch, which overwrites it and needs it to decide
    // on activation.
    const sim::ShowState was = w->show;
    bool activates = false;
    bool raises = false;
    switch (command) {
        case SW_HIDE:
            w->visible = false;
            // Hiding a window that is already hidden leaves the order alone.
            raises = wasVisible != FALSE;
            break;
        case SW_SHOWNORMAL:
        case SW_SHOWNOACTIVATE:
        case SW_RESTORE:
        case SW_SHOWDEFAULT:
            w->visible = true;
            w->show = was == sim::ShowState::Minimized && w->restoreMaximized ? sim::ShowState::Maximized
                                                                              : sim::ShowState::Normal;
            activates = !wasVisible || was != sim::ShowState::Normal;
            // raises is still false here, so the swap turns what would have been an activation
            // into a plain raise.
            if (command == SW_SHOWNOACTIVATE) std::swap(activates, raises);
            break;
        case SW_SHOWMAXIMIZED:
            w->visible = true;
            w->show = sim::ShowState::Maximized;
            activates = !wasVisible || was != sim::ShowState::Maximized;
            break;
        case SW_SHOWMINIMIZED:
            w->visible = true;
            activates = was != sim::ShowState::Minimized;
            Minimize(w);
            break;
        case SW_MINIMIZE:
        case SW_SHOWMINNOACTIVE:
        case SW_FORCEMINIMIZE:
            w->visible = true;
            Minimize(w);
            break;
        case SW_SHOW:
            w->visible = true;
            activates = !wasVisible;
            break;
        case SW_SHOWNA:
            w->visible = true;
            raises = true;
            break;
        default:
            // Leaves before any change to the window, order or foreground.
            return FALSE;
    }
    // Children take the visible flag and show state only; the order and the foreground concern
    // top-level windows.
    if (w->info.parent != nullptr) return wasVisible;
    if (activates || raises) {
        // Done before the foreground is passed on, which affects who gets it: with A, B, C and B
        // in the foreground, hiding B gives B, A, C, so the search under B finds A first.
        Unlink(w->info.handle, g.zorder);
        LinkTopLevel(*w);
    }
    if (activates) {
        g.foreground = w->info.handle;
    } else if (command == SW_HIDE && g.foreground == w->info.handle) {
        PassForegroundOn(w->info.handle);
    }
    return wasVisible;
}

// Applies the parts of the call that its flags do not switch off. If both show and hide are set,
// hide has the last word.
BOOL ApplyWindowPos(HWND window, Window* w, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    if (flags & SWP_SHOWWINDOW) w->visible = true;
    if (flags & SWP_HIDEWINDOW) w->visible = false;
    if (!(flags & SWP_NOZORDER)) Restack(*w, insertAfter);
    if (!(flags & SWP_NOMOVE)) {
        w->info.x = x;
        w->info.y = y;
    }
    if (!(flags & SWP_NOSIZE)) {
        w->info.width = cx;
        w->info.height = cy;
    }
    // Tested after the visible flag is settled, so a window hidden by this same call does not take
    // the foreground, nor does a child.
    if (!(flags & SWP_NOACTIVATE) && w->info.parent == nullptr && w->visible) g.foreground = window;
    return TRUE;
}

}  // namespace

namespace {

BOOL ShowWindowNow(HWND window, int command) {
    Window* w = Find(window);
    if (w == nullptr) return FALSE;
    return ApplyShow(w, command);
}

// One pop-up's part of ShowOwnedPopups: hidden by its owner, or shown again if its owner hid it.
void OwnerShows(Window& popup, bool show) {
    if (!show && popup.visible) {
        // The mark is set only when this call does the hiding. A pop-up that was already hidden
        // stays unmarked and is not brought back by a later show.
        popup.visible = false;
        popup.hiddenByOwner = true;
    } else if (show && popup.hiddenByOwner) {
        popup.visible = true;
        popup.hiddenByOwner = false;
    }
}

BOOL ShowOwnedPopupsNow(HWND owner, BOOL show) {
    if (Find(owner) == nullptr) return FALSE;
    for (HWND h : g.zorder) {
        Window* w = Find(h);
        // Only pop-ups owned directly are changed; those they own in turn keep their state.
        if (w->info.owner == owner) OwnerShows(*w, show != FALSE);
    }
    return TRUE;
}

BOOL SetWindowPosNow(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    Window* w = Find(window);
    if (w == nullptr || !KnownInsertAfter(insertAfter)) return FALSE;
    if (flags & SWP_ASYNCWINDOWPOS) {
        // On a hung thread the change waits in its queue, yet the caller already gets TRUE. The
        // lambda keeps the handle and does nothing if the window is gone by then.
        OnThreadOf(*w, [=] {
            if (Window* later = Find(window)) ApplyWindowPos(window, later, insertAfter, x, y, cx, cy, flags);
        });
        return TRUE;
    }
    return ApplyWindowPos(window, w, insertAfter, x, y, cx, cy, flags);
}

BOOL FlashWindowNow(HWND window) {
    Window* w = Find(window);
    if (w == nullptr) return FALSE;
    ++w->flashes;
    return g.foreground == window ? TRUE : FALSE;  // drawn as active before the call
}

}  // namespace

// Counts and carries out the call without noting whether it had to wait; Make adds that. Each
// operation is counted before its target is checked.
BOOL sim::detail::MakeUnheld(const courier::Call& call) {
    using courier::Call;
    switch (call.op) {
        case Call::kShowWindow:
            Count(kShowWindow, call.window, {call.command});
            return ShowWindowNow(call.window, call.command);
        case Call::kSetWindowPos:
            Count(kSetWindowPos, call.window,
                  {reinterpret_cast<std::intptr_t>(call.insertAfter), call.x, call.y, call.cx, call.cy,
                   static_cast<std::intptr_t>(call.flags)});
        {
            // The answer is taken before the one-time event runs, so whatever the event does
            // cannot alter it. The event fires whether the call succeeded or not.
            const BOOL answer = SetWindowPosNow(call.window, call.insertAfter, call.x, call.y, call.cx, call.cy, call.flags);
            auto next = g.onceRestacked.find(call.window);
            if (next != g.onceRestacked.end()) {
                // Moved out and erased before it is called, so the event may register a successor
                // for the same window.
                const Event event = std::move(next->second);
                g.onceRestacked.erase(next);
                event();
            }
            return answer;
        }
        case Call::kFlashWindow:
            Count(kFlashWindow, call.window, {call.command});
            return FlashWindowNow(call.window);
        case Call::kShowOwnedPopups:
            Count(kShowOwnedPopups, call.window, {call.command});
            return ShowOwnedPopupsNow(call.window, call.command);
    }
    return FALSE;
}

namespace courier {

BOOL Make(const Call& call) {
    // A SetWindowPos handed to the window's thread does not hold up the caller, so it is left out
    // of the wait count.
    const bool handsOver = call.op == Call::kSetWindowPos && (call.flags & SWP_ASYNCWINDOWPOS) != 0;
    // Judged before the call runs, because the call or its event may change the state it depends
    // on.
    if (!handsOver && WouldWait(call)) ++g.waits;
    return MakeUnheld(call);
}

DWORD ThreadOf(HWND window) {
    Count(kGetWindowThreadProcessId, window, {});
    const Window* w = Find(window);
    return w != nullptr ? static_cast<DWORD>(w->thread) : 0;
}

DWORD CurrentThread() { return static_cast<DWORD>(sim::kOurThread); }

// Reads the window's own flag, unlike VisibleNow: a visible child of a hidden parent answers true
// here.
bool HasVisibleStyle(HWND window) {
    Count(kGetWindowLongA, window, {});
    const Window* w = Find(window);
    return w != nullptr && w->visible;
}

HWND OwnerOf(HWND window) {
    Count(kGetWindow, window, {});
    const Window* w = Find(window);
    return w != nullptr ? w->info.owner : nullptr;
}

HWND ParentOf(HWND window) {
    Count(kGetWindow, window, {});
    const Window* w = Find(window);
    return w != nullptr ? w->info.parent : nullptr;
}

// As Windows does; the sim has no second process of ours whose pop-ups Wine would skip.
bool ShowsPopupAgain(HWND, HWND) { return true; }

// The mark alone is not enough, since ApplyShow can make a pop-up visible again and leaves the
// mark set.
bool HiddenByOwner(HWND popup) { return sim::HiddenByOwner(popup) && !sim::OwnVisible(popup); }

}  // namespace courier

HWND GetForegroundWindow() {
    Count(kGetForegroundWindow, nullptr, {});
    // Scripted answers are used up first, one per call and in order; after that the real
    // foreground is reported.
    if (!g.scriptedForeground.empty()) {
        HWND answer = g.scriptedForeground.front();
        g.scriptedForeground.pop_front();
        return answer;
    }
    return g.foreground;
}

int GetWindowTextA(HWND window, LPSTR buffer, int size) {
    Count(kGetWindowTextA, window, {size});
    Window* w = Find(window);
    // A missing window reads as empty text: the buffer receives just a terminator and the result
    // is 0.
    return CopyOut(w != nullptr ? w->info.caption : std::string(), buffer, size);
}

int GetClassNameA(HWND window, LPSTR buffer, int size) {
    Count(kGetClassNameA, window, {size});
    Window* w = Find(window);
    // Reports the class's own spelling, so a window created as "BUTTON" answers "Button".
    return CopyOut(w != nullptr ? w->realClass : std::string(), buffer, size);
}

BOOL SetWindowTextA(HWND window, LPCSTR text) {
    Count(kSetWindowTextA, window, {}, TextOf(reinterpret_cast<LPARAM>(text)));
    Window* w = Find(window);
    if (w == nullptr) return FALSE;
    SetControlText(*w, TextOf(reinterpret_cast<LPARAM>(text)));
    return TRUE;
}

ATOM RegisterClassExA(const WNDCLASSEXA* windowClass) {
    const char* name = windowClass != nullptr ? windowClass->lpszClassName : nullptr;
    // Win32 class names may be small integers in place of pointers. Such a value must not be read
    // as text, either by the log or by the checks below.
    const bool named = reinterpret_cast<std::uintptr_t>(name) >= 0x10000;  // not an atom
    Count(kRegisterClassExA, nullptr, {}, named ? name : nullptr);
    // A requested failure is used up by the next call, even one that would have been refused
    // anyway.
    if (g.failNextRegister) {
        g.failNextRegister = false;
        return 0;
    }
    // Win32 documents 256 characters as the limit; Wine 8 refuses 256 and more
    // (WineFacts.ClassNamesOfMoreThan255CharactersAreRefused).
    if (windowClass == nullptr || windowClass->cbSize != sizeof(WNDCLASSEXA) || !named ||
        *name == '\0' || std::strlen(name) > 255) {
        return 0;
    }
    std::string key = Lower(name);
    // Names are compared without regard to case, so "Main" and "MAIN" collide and the second
    // registration returns 0.
    if (g.classes.count(key) != 0) return 0;
    Class& c = g.classes[key];
    c.info.fields = *windowClass;
    // The caller owns these strings and may free them, so the copied pointers are cleared and the
    // name is kept in the string below.
    c.info.fields.lpszClassName = nullptr;
    c.info.fields.lpszMenuName = nullptr;
    c.info.name = name;
    return g.nextAtom++;
}

HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
    Count(kLoadIconA, nullptr,
          {reinterpret_cast<std::intptr_t>(instance), reinterpret_cast<std::intptr_t>(name)});
    std::uintptr_t id = reinterpret_cast<std::uintptr_t>(name);
    // Only stock ids from 1 to 0xFFFF with no instance are served; anything else answers null.
    if (instance != nullptr || id == 0 || id >= 0x10000) return nullptr;  // no resources of ours
    return sim::StockIcon(name);
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
    Count(kLoadCursorA, nullptr,
          {reinterpret_cast<std::intptr_t>(instance), reinterpret_cast<std::intptr_t>(name)});
    std::uintptr_t id = reinterpret_cast<std::uintptr_t>(name);
    if (instance != nullptr || id == 0 || id >= 0x10000) return nullptr;
    return sim::StockCursor(name);
}

HINSTANCE GetModuleHandleA(LPCSTR moduleName) {
    Count(kGetModuleHandleA, nullptr, {}, moduleName);
    // Only the program's own module is known, which a null name asks for.
    return moduleName == nullptr ? sim::ModuleInstance() : nullptr;
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR caption, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     void* param) {
    Count(kCreateWindowExA, parent,
          {static_cast<std::intptr_t>(exStyle), static_cast<std::intptr_t>(style), x, y, width, height,
           reinterpret_cast<std::intptr_t>(menu), reinterpret_cast<std::intptr_t>(instance)},
          TextOf(reinterpret_cast<LPARAM>(caption)));
    // Counts attempts from 0 since Reset, including those that fail below, so an index given to
    // FailCreateWindowAt means the nth call, not the nth window.
    const int index = g.createCalls++;
    if (std::find(g.failCreateAt.begin(), g.failCreateAt.end(), index) != g.failCreateAt.end()) {
        return nullptr;
    }
    if (reinterpret_cast<std::uintptr_t>(className) < 0x10000) return nullptr;
    const std::string given = className;
    const std::string key = Lower(given);

    std::string spelling;
    WNDPROC proc = nullptr;
    Kind kind = Kind::Custom;
    auto registered = g.classes.find(key);
    // Registered classes are looked up before the system ones, so registering "button" yields a
    // Custom window with that class's procedure.
    if (registered != g.classes.end()) {
        spelling = registered->second.info.name;
        proc = registered->second.info.fields.lpfnWndProc;
    } else {
        kind = SystemKind(key, spelling);
        if (kind == Kind::Custom) return nullptr;
    }

    HWND windowParent = nullptr;
    HWND owner = nullptr;
    // The parent argument has two meanings: with WS_CHILD it is the real parent, otherwise it
    // names the owner. An owner given as a child is replaced by its top-level ancestor.
    if (style & WS_CHILD) {
        if (Find(parent) == nullptr) return nullptr;
        windowParent = parent;
    } else if (parent != nullptr) {
        owner = TopLevelAncestor(parent);
        if (owner == nullptr) return nullptr;
    }

    Window& w = AddWindow(given, TextOf(reinterpret_cast<LPARAM>(caption)), style, windowParent,
                          owner, sim::kOurProcess);
    w.realClass = spelling;
    // Overrides the guess AddWindow made from the name alone, which would be wrong for a
    // registered class that shares a system name.
    w.kind = kind;
    w.proc = proc;
    w.info.exStyle = exStyle;
    w.info.x = x;
    w.info.y = y;
    w.info.width = width;
    w.info.height = height;
    w.info.menu = menu;
    w.info.instance = instance;
    w.info.createParam = param;
    if (windowParent == nullptr) {
        // Must precede LinkTopLevel, which picks the band by this flag.
        w.topmost = (exStyle & WS_EX_TOPMOST) != 0;
        LinkTopLevel(w);
    }
    // The record keeps handles after their windows are destroyed; only Reset empties it.
    g.created.push_back(w.info.handle);
    return w.info.handle;
}

}  // namespace pw

// ---- Control API -------------------------------------------------------------------------------

namespace pw::sim {

using namespace detail;

void Reset() {
    // A huge scenario must not make every later Reset pay for its bucket array.
    if (g.windows.bucket_count() > 1024) {
        g.windows = {};
    } else {
        g.windows.clear();
    }
    g.zorder.clear();
    // Numbering starts over, so a handle kept from before Reset may name a different window
    // afterwards.
    g.nextHandle = 0x10010;
    g.created.clear();
    g.threads.clear();
    g.classes.clear();
    g.nextAtom = 0xC000;
    g.failNextRegister = false;
    g.createCalls = 0;
    g.failCreateAt.clear();
    g.foreground = nullptr;
    g.scriptedForeground.clear();
    g.now = 0;
    g.eventSequence = 0;
    g.events.clear();
    g.sleeps.clear();
    g.posted.clear();
    g.sentByOthers.clear();
    g.quitPosted = false;
    g.couriers.Clear();
    g.draining = false;
    g.exitCode = 0;
    g.idle = nullptr;
    g.onceRestacked.clear();
    g.onceHanded.clear();
    g.received.clear();
    g.boxScript.clear();
    g.boxes.clear();
    g.unscriptedBoxes = 0;
    g.openBoxes = 0;
    ResetCounters();
}

// Creates the window directly, without counting an operation or adding to the list of created
// windows. An owner given as a child is lifted to its top-level ancestor.
HWND CreateForeignWindow(const std::string& className, const std::string& caption, bool visible,
                         HWND owner, int process) {
    Window& w = AddWindow(className, caption, visible ? WS_VISIBLE : 0, nullptr,
                          TopLevelAncestor(owner), process);
    LinkTopLevel(w);
    return w.info.handle;
}

HWND CreateForeignChild(HWND parent, const std::string& className, const std::string& caption,
                        bool visible) {
    Window* p = Find(parent);
    if (p == nullptr) return nullptr;
    // Under a window of ours it still belongs to another program.
    const int process = p->info.process != kOurProcess ? p->info.process : 1;
    Window& w = AddWindow(className, caption, WS_CHILD | (visible ? WS_VISIBLE : 0), parent, nullptr, process);
    // Follows the parent's present thread, which SetThread may have moved away from the default
    // for its process.
    if (p->info.process != kOurProcess) w.thread = p->thread;
    return w.info.handle;
}

void SetThread(HWND window, int thread) {
    Window* w = Find(window);
    // Windows of our own process and thread numbers below 2 are silently ignored.
    if (w != nullptr && w->info.process != kOurProcess && thread >= 2) w->thread = thread;
    DrainCouriers();
}

int ThreadOf(HWND window) {
    Window* w = Find(window);
    return w != nullptr ? w->thread : 0;
}

// TRUE means only that the window exists and the change was accepted; it may still be waiting in a
// thread's queue.
BOOL ShowWindowAsync(HWND window, int command) {
    Count(kShowWindowAsync, window, {command});
    Window* w = Find(window);
    if (w == nullptr) return FALSE;
    auto apply = [window, command] {
        if (Window* later = Find(window)) ApplyShow(later, command);
    };
    int stuck = 0;
    // A window that is hung queues the change on its own thread. One already waiting inside an
    // earlier change takes new ones at once, so neither needs the search for a stuck pop-up.
    if (!Hung(*w) && !w->waitingInside) {
        AnyPopup(window, [&stuck](const Window& popup) {
            if (Hung(popup)) stuck = popup.thread;
            return stuck != 0;
        });
    }
    if (stuck != 0) {
        // As under Wine: the window's thread takes the change at once and waits inside it for
        // its pop-up's thread; what is handed to it meanwhile it takes first.
        w->waitingInside = true;
        // Queued on the pop-up's thread, not the window's. If a show waits here and a hide
        // follows, the hide applies at once and the show applies last, when the pop-up's thread
        // works through its queue.
        g.threads[stuck].pending.push_back(Pending{[window, apply] {
            apply();
            if (Window* later = Find(window)) later->waitingInside = false;
        }});
    } else {
        OnThreadOf(*w, apply, ShowWaitsForOtherThreads(*w));
    }
    return TRUE;
}

void DestroyWindow(HWND window) {
    DestroyTree(window);
    DrainCouriers();
}

bool Exists(HWND window) { return Find(window) != nullptr; }

WindowInfo Info(HWND window) {
    Window* w = Find(window);
    return w != nullptr ? w->info : WindowInfo{};
}

// The window's own flag, without regard to its parents.
bool OwnVisible(HWND window) {
    Window* w = Find(window);
    return w != nullptr && w->visible;
}

// One event per window: a second registration replaces the first, and MakeUnheld removes it when
// it fires.
void OnceRestacked(HWND window, Event event) { g.onceRestacked[window] = std::move(event); }

void OnceHanded(HWND window, Event event) { g.onceHanded[window] = std::move(event); }

// Sets the flag and nothing else: no restacking, no change of foreground, and the hidden-by-owner
// mark stays.
void SetOwnVisible(HWND window, bool visible) {
    if (Window* w = Find(window)) w->visible = visible;
}

ShowState GetShowState(HWND window) {
    Window* w = Find(window);
    return w != nullptr ? w->show : ShowState::Normal;
}

void SetShowState(HWND window, ShowState state) {
    Window* w = Find(window);
    if (w == nullptr) return;
    if (state == ShowState::Minimized) {
        // Goes through Minimize so that a later restore still knows whether the window was
        // maximized.
        Minimize(w);
    } else {
        w->show = state;
    }
}

bool IsTopmost(HWND window) {
    Window* w = Find(window);
    return w != nullptr && w->topmost;
}

void SetTopmost(HWND window, bool topmost) {
    Window* w = Find(window);
    // Repeating the present setting does not raise the window, and children have no topmost state.
    // A real change puts the window at the front of its new band.
    if (w == nullptr || w->info.parent != nullptr || w->topmost == topmost) return;
    w->topmost = topmost;
    Unlink(window, g.zorder);
    LinkTopLevel(*w);
}

int FlashCount(HWND window) {
    Window* w = Find(window);
    return w != nullptr ? w->flashes : 0;
}

void SetCaption(HWND window, const std::string& caption) {
    if (Window* w = Find(window)) SetControlText(*w, caption);
}

std::vector<HWND> TopLevelZOrder() { return g.zorder; }

std::vector<HWND> Children(HWND window) {
    Window* w = Find(window);
    return w != nullptr ? w->children : std::vector<HWND>{};
}

bool HiddenByOwner(HWND window) {
    Window* w = Find(window);
    return w != nullptr && w->hiddenByOwner;
}


// Stored as given, with no check that the window exists or is visible.
void SetForeground(HWND window) { g.foreground = window; }

HWND Foreground() { return g.foreground; }

void ScriptForeground(const std::vector<HWND>& answers) {
    // Added behind answers not yet used, so scripts can be built up in several calls.
    g.scriptedForeground.insert(g.scriptedForeground.end(), answers.begin(), answers.end());
}

void FailNextRegisterClass() { g.failNextRegister = true; }

void FailCreateWindowAt(int index) { g.failCreateAt.push_back(index); }

bool ClassRegistered(const std::string& name) { return g.classes.count(Lower(name)) != 0; }

ClassInfo RegisteredClass(const std::string& name) {
    auto it = g.classes.find(Lower(name));
    return it != g.classes.end() ? it->second.info : ClassInfo{};
}

std::vector<HWND> CreatedWindows() { return g.created; }

HICON StockIcon(LPCSTR id) {
    // The result encodes the id, so it can be compared: id 0x7F00 gives icon 0x8F00, and
    // StockCursor gives 0x9F00 for the same id.
    return reinterpret_cast<HICON>(0x1000 + reinterpret_cast<std::uintptr_t>(id));
}

HCURSOR StockCursor(LPCSTR id) {
    return reinterpret_cast<HCURSOR>(0x2000 + reinterpret_cast<std::uintptr_t>(id));
}

HINSTANCE ModuleInstance() { return reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(0x400000)); }

// The name must match an entry of kOpNames exactly; an unknown or misspelt one reads as 0, not as
// an error.
long Calls(const std::string& op) {
    for (int i = 0; i < kOpCount; ++i) {
        if (op == kOpNames[i]) return g.calls[i];
    }
    return 0;
}

long SendCalls(UINT message) {
    auto it = g.sendCalls.find(message);
    return it != g.sendCalls.end() ? it->second : 0;
}

long TotalCalls() { return g.totalCalls; }

long Waits() { return g.waits; }

long LateCalls() { return g.late; }

// Converts only the entries logged since the last request and appends them to the stored view. The
// returned reference is to that view, so its contents grow with later requests and are emptied by
// ResetCounters.
const std::vector<Call>& CallLog() {
    for (std::size_t i = g.logView.size(); i < g.log.size(); ++i) {
        const LoggedCall& c = g.log[i];
        g.logView.push_back(Call{kOpNames[c.op], c.window,
                                 std::vector<std::intptr_t>(c.args, c.args + c.argc), c.text});
    }
    return g.logView;
}

void ResetCounters() {
    std::fill(std::begin(g.calls), std::end(g.calls), 0L);
    g.totalCalls = 0;
    g.waits = 0;
    g.late = 0;
    g.sendCalls.clear();
    g.log.clear();
    // Must be cleared together with the log: CallLog resumes at the view's size, so a leftover
    // view would hide the first new entries.
    g.logView.clear();
}

}  // namespace pw::sim
