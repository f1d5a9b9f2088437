// Messages on the simulated desktop: sends (ours, other programs', timed), the thread's queue,
// scripted message boxes with their modal loop, and the virtual clock behind Sleep.
#include <algorithm>
#include <utility>

#include "platform/sim/desktop_state.h"

namespace pw::sim::detail {

namespace {

// The lParam of these messages points at text that exists before the call, so SendMessageA can
// copy it into the log. The messages that fill a caller's buffer count only as PointerParam.
bool CarriesText(UINT message) {
    return message == CB_ADDSTRING || message == LB_ADDSTRING || message == WM_SETTEXT;
}

// Messages whose lParam is a pointer: its value means nothing in a log.
bool PointerParam(UINT message) {
    return CarriesText(message) || message == CB_GETLBTEXT || message == LB_GETTEXT ||
           message == WM_GETTEXT;
}

LPARAM LoggedParam(UINT message, LPARAM lParam) { return PointerParam(message) ? 0 : lParam; }

bool Ours(const Window* w) { return w != nullptr && w->info.process == kOurProcess; }

}  // namespace

// The standard heap functions keep the greatest element in front, so ordering by "later" puts the
// earliest event there. Equal times fall back on the sequence: of two events for time 50 with
// sequences 3 and 4, number 3 runs first.
bool EventLater(const TimedEvent& a, const TimedEvent& b) {
    return a.time != b.time ? a.time > b.time : a.sequence > b.sequence;
}

// Each event leaves the heap before it runs, because it may call At() and so reallocate or reorder
// g.events. An event added that way with a time not after g.now still runs in this same loop.
void RunDueEvents() {
    while (!g.events.empty() && g.events.front().time <= g.now) {
        std::pop_heap(g.events.begin(), g.events.end(), EventLater);
        Event event = std::move(g.events.back().event);
        g.events.pop_back();
        // Calling an empty std::function would throw.
        if (event) event();
    }
}

namespace {

bool Passes(const MSG& m, HWND window, UINT filterMin, UINT filterMax) {
    if (m.message == WM_QUIT) return true;  // retrieved whatever the filter
    if (window != nullptr && m.hwnd != window) return false;
    // Two zeros mean no filter; otherwise both bounds are inclusive, so 0x0113 to 0x0113 lets
    // WM_TIMER through and, of the rest, only WM_QUIT.
    if (filterMin == 0 && filterMax == 0) return true;
    return m.message >= filterMin && m.message <= filterMax;
}

MSG Quit(WPARAM code) {
    MSG m{};
    m.message = WM_QUIT;
    m.wParam = code;
    m.time = static_cast<DWORD>(g.now);
    return m;
}

// The modal loop of a message box: what others sent and what was posted meanwhile is handled;
// a quit message stays queued for the program's own loop.
void RunModalLoop() {
    // Every round starts afresh, since a handler may send or post more. The loop ends once nothing
    // but quit messages is left in g.posted.
    for (;;) {
        DeliverSentByOthers();
        auto it = std::find_if(g.posted.begin(), g.posted.end(),
                               [](const MSG& m) { return m.message != WM_QUIT; });
        if (it == g.posted.end()) return;
        // Copied and erased before delivery: the handler may post, which invalidates the iterator,
        // or open another box, whose loop would otherwise handle this message a second time.
        MSG m = *it;
        g.posted.erase(it);
        Deliver(m.hwnd, m.message, m.wParam, m.lParam);
    }
}

}  // namespace

LRESULT Deliver(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = Find(window);
    if (!Ours(w)) return 0;
    if (w->kind != Kind::Custom) return ControlMessage(*w, message, wParam, lParam);
    WNDPROC proc = w->proc;
    return proc != nullptr ? proc(window, message, wParam, lParam) : 0;
}

void DeliverSentByOthers() {
    while (!g.sentByOthers.empty()) {
        // Taken off the queue first, because the handler may open a message box whose modal loop
        // comes back here. That inner call delivers the rest, and this loop then finds the queue
        // empty.
        SentMessage m = g.sentByOthers.front();
        g.sentByOthers.pop_front();
        Deliver(m.to, m.message, m.wParam, m.lParam);
    }
}

}  // namespace pw::sim::detail

namespace pw {

using namespace sim::detail;

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Count(kSendMessageA, window,
          {static_cast<std::intptr_t>(message), static_cast<std::intptr_t>(wParam), LoggedParam(message, lParam)},
          CarriesText(message) ? TextOf(lParam) : nullptr);
    // Counted before the window is looked up, so sends to a handle that names no window count too.
    ++g.sendCalls[message];
    Window* w = Find(window);
    if (w == nullptr) return 0;
    if (!Ours(w)) {
        g.received.push_back(sim::Received{window, message, wParam, LoggedParam(message, lParam), false});
        return 0;
    }
    return Deliver(window, message, wParam, lParam);
}

LRESULT SendMessageTimeoutA(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags,
                            UINT timeoutMs, std::uintptr_t* result) {
    Count(kSendMessageTimeoutA, window,
          {static_cast<std::intptr_t>(message), static_cast<std::intptr_t>(wParam), LoggedParam(message, lParam),
           static_cast<std::intptr_t>(flags), static_cast<std::intptr_t>(timeoutMs)});
    Window* w = Find(window);
    if (w == nullptr) return 0;
    if (!Ours(w)) {
        // With timeoutMs 200 and the clock at 1000, a plain timed send leaves it at 1200, and one
        // with SMTO_ABORTIFHUNG leaves it at 1000. Events that fall due meanwhile are not run
        // here, and *result stays untouched.
        if (Hung(*w)) {
            // A hung verdict is immediate; otherwise the whole timeout passes in vain.
            if (!(flags & SMTO_ABORTIFHUNG)) g.now += timeoutMs;
            return 0;
        }
        g.received.push_back(sim::Received{window, message, wParam, LoggedParam(message, lParam), true});
        if (result != nullptr) *result = 0;
        return 1;
    }
    // Our own window is run directly on this call, so the flags and the timeout play no part.
    LRESULT answer = Deliver(window, message, wParam, lParam);
    if (result != nullptr) *result = static_cast<std::uintptr_t>(answer);
    return 1;
}

BOOL GetMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax) {
    Count(kGetMessageA, window, {static_cast<std::intptr_t>(filterMin), static_cast<std::intptr_t>(filterMax)});
    if (msg == nullptr) return -1;
    ++g.messagesTaken;
    for (;;) {
        // Inside the loop because the idle hook may have queued sent messages; they are handled
        // without making GetMessageA return.
        DeliverSentByOthers();
        auto it = std::find_if(g.posted.begin(), g.posted.end(),
                               [&](const MSG& m) { return Passes(m, window, filterMin, filterMax); });
        if (it != g.posted.end()) {
            *msg = *it;
            g.posted.erase(it);
            return msg->message == WM_QUIT ? FALSE : TRUE;
        }
        // Looked at only when no posted message passes the filter, so messages queued before or
        // after PostQuitMessage are still taken first. Clearing the flag makes the quit come out
        // once.
        if (g.quitPosted) {
            g.quitPosted = false;
            *msg = Quit(static_cast<WPARAM>(static_cast<std::intptr_t>(g.exitCode)));
            return FALSE;
        }
        std::function<bool()> idle = g.idle;  // the hook may replace itself
        // A true answer means "look again", so a hook that keeps answering true must at some point
        // supply a message that passes the filter, or a quit.
        if (idle && idle()) continue;
        *msg = Quit(sim::kRanDry);
        return FALSE;
    }
}

BOOL TranslateMessage(const MSG* msg) {
    Count(kTranslateMessage, msg != nullptr ? msg->hwnd : nullptr,
          {msg != nullptr ? static_cast<std::intptr_t>(msg->message) : 0});
    return FALSE;
}

LRESULT DispatchMessageA(const MSG* msg) {
    if (msg == nullptr) {
        Count(kDispatchMessageA, nullptr, {});
        return 0;
    }
    Count(kDispatchMessageA, msg->hwnd,
          {static_cast<std::intptr_t>(msg->message), static_cast<std::intptr_t>(msg->wParam), msg->lParam});
    return Deliver(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Count(kDefWindowProcA, window,
          {static_cast<std::intptr_t>(message), static_cast<std::intptr_t>(wParam), lParam});
    return 0;
}

// Only sets a flag, which GetMessageA turns into WM_QUIT. A second call before that replaces the
// exit code and still yields a single quit.
void PostQuitMessage(int exitCode) {
    Count(kPostQuitMessage, nullptr, {exitCode});
    g.quitPosted = true;
    g.exitCode = exitCode;
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    Count(kMessageBoxA, owner, {static_cast<std::intptr_t>(type)}, TextOf(reinterpret_cast<LPARAM>(text)));
    const bool held = std::any_of(g.windows.begin(), g.windows.end(), [](const auto& entry) {
        return entry.second.info.process == sim::kOurProcess && entry.second.redrawHeld;
    });
    g.boxes.push_back(sim::MessageBoxCall{owner, TextOf(reinterpret_cast<LPARAM>(text)),
                                          TextOf(reinterpret_cast<LPARAM>(caption)), type, held});
    // The box is already recorded by now, so MessageBoxes() lists unscripted ones too. Without a
    // script no modal loop runs, and queued messages stay where they are.
    if (g.boxScript.empty()) {
        ++g.unscriptedBoxes;
        return 0;
    }
    // Removed before whileOpen runs, so that a box opened from inside it takes the next scripted
    // answer.
    ScriptedBox box = std::move(g.boxScript.front());
    g.boxScript.pop_front();
    // A count and not a flag, because boxes nest: MessageBoxOpen() stays true until the outermost
    // one closes.
    ++g.openBoxes;
    if (box.whileOpen) box.whileOpen();
    RunModalLoop();
    --g.openBoxes;
    return box.answer;
}

void Sleep(DWORD milliseconds) {
    Count(kSleep, nullptr, {static_cast<std::intptr_t>(milliseconds)});
    g.sleeps.push_back(milliseconds);
    // The clock jumps the whole way before any event runs: after Sleep(100) from 0, events set for
    // 30 and 60 run in that order, and both see Now() as 100.
    g.now += milliseconds;
    RunDueEvents();
}

}  // namespace pw

namespace pw::sim {

using namespace detail;

std::uint64_t Now() { return g.now; }

// A time already past does not run the event at once; it waits for the next RunDueEvents.
void At(std::uint64_t time, Event event) {
    g.events.push_back(TimedEvent{time, g.eventSequence++, std::move(event)});
    std::push_heap(g.events.begin(), g.events.end(), EventLater);
}

const std::vector<DWORD>& Sleeps() { return g.sleeps; }

// The handle is not checked here; if it names no window of ours when the message is dispatched,
// Deliver drops it.
void Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG m{};
    m.hwnd = window;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = static_cast<DWORD>(g.now);
    g.posted.push_back(m);
}

std::size_t QueuedMessages() { return g.posted.size(); }

std::size_t PendingSentMessages() { return g.sentByOthers.size(); }

bool QuitPosted() { return g.quitPosted; }

void SendFromOtherProgram(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    g.sentByOthers.push_back(SentMessage{window, message, wParam, lParam});
}

void OnIdle(std::function<bool()> hook) { g.idle = std::move(hook); }

const std::vector<Received>& ReceivedByOthers() { return g.received; }

void SetNotAnswering(HWND window, bool notAnswering) {
    Window* w = Find(window);
    if (w == nullptr || w->info.process == kOurProcess) return;
    SetThreadNotAnswering(w->thread, notAnswering);
}

namespace {

// A change that waits for another thread lets its thread take the rest first, by the same rule.
void TakeInTurn(std::vector<Pending>& pending, std::size_t from) {
    for (std::size_t i = from; i < pending.size(); ++i) {
        if (pending[i].waitsForOthers) {
            TakeInTurn(pending, i + 1);
            pending[i].change();
            return;
        }
        pending[i].change();
    }
}

}  // namespace

void SetThreadNotAnswering(int thread, bool notAnswering) {
    Thread& t = g.threads[thread];
    t.notAnswering = notAnswering;
    if (notAnswering) return;
    std::vector<Pending> pending;
    // Swapped out so that a change which hands over another cannot disturb the list being walked.
    // The flag is cleared before this, so the changes already see the thread as answering.
    pending.swap(t.pending);
    TakeInTurn(pending, 0);
    // Comes last, so that changes handed over without waiting land before the calls the couriers
    // still hold.
    DrainCouriers();
}

void SetStalling(HWND window, bool stalling) {
    Window* w = Find(window);
    if (w == nullptr || w->info.process == kOurProcess) return;
    SetThreadStalling(w->thread, stalling);
}

bool TakesCalls(HWND window) {
    const Window* w = Find(window);
    if (w == nullptr || w->info.process == kOurProcess) return true;
    // Uses find, as indexing would add an entry for the thread; one without an entry answers and
    // does not stall.
    auto it = g.threads.find(w->thread);
    return it == g.threads.end() || (!it->second.notAnswering && !it->second.stalling);
}

void SetThreadStalling(int thread, bool stalling) {
    g.threads[thread].stalling = stalling;
    // Thread::pending is left alone, since those changes wait for the thread to answer and not for
    // a stall to end.
    if (!stalling) DrainCouriers();
}

void ScriptMessageBox(int answer, Event whileOpen) {
    g.boxScript.push_back(ScriptedBox{answer, std::move(whileOpen)});
}

const std::vector<MessageBoxCall>& MessageBoxes() { return g.boxes; }

int UnscriptedMessageBoxes() { return g.unscriptedBoxes; }

bool MessageBoxOpen() { return g.openBoxes > 0; }

}  // namespace pw::sim
