// The in-memory desktop behind both the seam operations and the control API. Private to the sim.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/courier.h"
#include "platform/courier_jobs.h"
#include "platform/sim/sim.h"

namespace pw::sim::detail {

// How a window answers messages: through the app's window procedure, or as a system control.
enum class Kind : unsigned char { Custom, Button, Combo, List, OtherSystem };

struct Window {
    WindowInfo info;        // info.caption is live (a combo box's edit text)
    std::string realClass;  // the class name as the window system spells it
    Kind kind = Kind::Custom;
    WNDPROC proc = nullptr;
    bool visible = false;
    bool topmost = false;
    bool hiddenByOwner = false;
    int thread = sim::kOurThread;
    bool waitingInside = false;  // its thread waits inside a change for a pop-up's thread
    ShowState show = ShowState::Normal;
    bool restoreMaximized = false;  // minimized from maximized: a restore maximizes it again
    int flashes = 0;
    std::vector<HWND> children;  // enumeration order

    LRESULT buttonState = 0;
    std::vector<std::string> items;  // combo box list
    int selection = -1;
    bool dropped = false;
    std::vector<std::string> rows;  // list box
    std::vector<bool> rowSelected;
    LRESULT horizontalExtent = 0;
};

// A change handed to a thread that does not answer.
struct Pending {
    std::function<void()> change;
    bool waitsForOthers = false;  // it reaches another thread, for which it waits once taken
};

// A thread of another program. Changes handed to it without waiting while it does not answer
// take effect once it answers again, in order, except that one which waits for another thread
// lets those handed over after it land first (the thread takes them while it waits).
struct Thread {
    bool notAnswering = false;
    bool stalling = false;  // answers messages, but takes its time inside a call of ours
    std::vector<Pending> pending;
};

// A call that the program handed to the courier of a thread, not yet made.
struct Job : courier::Job {
    // Once its courier has begun it: the windows whose threads it waits for. They stop changing
    // once the window's own thread has taken the call, as the window system lists the pop-ups it
    // reaches only then; a pop-up made later is not reached.
    bool begun = false;
    std::vector<HWND> reach;
};

struct Class {
    ClassInfo info;
};

enum Op : unsigned char {
    kEnumWindows,
    kEnumChildWindows,
    kIsWindowVisible,
    kShowWindow,
    kShowOwnedPopups,
    kSetWindowPos,
    kFlashWindow,
    kGetForegroundWindow,
    kGetWindowTextA,
    kGetClassNameA,
    kSetWindowTextA,
    kSendMessageA,
    kSendMessageTimeoutA,
    kMessageBoxA,
    kRegisterClassExA,
    kLoadIconA,
    kLoadCursorA,
    kCreateWindowExA,
    kGetMessageA,
    kTranslateMessage,
    kDispatchMessageA,
    kDefWindowProcA,
    kPostQuitMessage,
    kSleep,
    kGetModuleHandleA,
    kShowWindowAsync,
    kGetWindowThreadProcessId,
    kGetWindowLongA,
    kGetWindow,
    kOpCount
};
extern const char* const kOpNames[kOpCount];

// The call log is kept compact (a model-based test makes millions of calls) and turned into
// sim::Call records only when a test reads it.
struct LoggedCall {
    Op op;
    unsigned char argc;
    HWND window;
    std::intptr_t args[8];
    std::string text;
};

struct TimedEvent {
    std::uint64_t time;
    std::uint64_t sequence;
    Event event;
};

struct SentMessage {
    HWND to;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

struct ScriptedBox {
    int answer;
    Event whileOpen;
};

struct Desktop {
    std::unordered_map<HWND, Window> windows;
    std::vector<HWND> zorder;  // top-level windows, topmost band first
    std::uintptr_t nextHandle = 0x10010;
    std::vector<HWND> created;
    std::unordered_map<int, Thread> threads;
    // The couriers that have calls left to make, by the thread they serve; ordered, so that the
    // order in which they catch up does not depend on hashing.
    courier::Jobs<Job> couriers;
    std::uint64_t messagesTaken = 0;
    bool draining = false;

    std::unordered_map<std::string, Class> classes;  // keyed by the lower-cased name
    ATOM nextAtom = 0xC000;
    bool failNextRegister = false;
    int createCalls = 0;
    std::vector<int> failCreateAt;

    HWND foreground = nullptr;
    std::deque<HWND> scriptedForeground;

    std::uint64_t now = 0;
    std::uint64_t eventSequence = 0;
    std::vector<TimedEvent> events;  // a min-heap on (time, sequence)
    std::vector<DWORD> sleeps;

    std::deque<MSG> posted;
    std::deque<SentMessage> sentByOthers;
    bool quitPosted = false;
    int exitCode = 0;
    std::function<bool()> idle;
    std::unordered_map<HWND, Event> onceRestacked;  // sim::OnceRestacked
    std::unordered_map<HWND, Event> onceHanded;     // sim::OnceHanded
    std::vector<Received> received;

    std::deque<ScriptedBox> boxScript;
    std::vector<MessageBoxCall> boxes;
    int unscriptedBoxes = 0;
    int openBoxes = 0;

    long calls[kOpCount] = {};
    long waits = 0;  // calls that our thread made while one of the threads they reach blocked
    long late = 0;   // calls that did not return within their bound
    long totalCalls = 0;
    std::unordered_map<UINT, long> sendCalls;
    std::vector<LoggedCall> log;
    std::vector<Call> logView;  // log[0, logView.size()) already converted
};

extern Desktop g;

inline Window* Find(HWND handle) {
    if (handle == nullptr) return nullptr;
    auto it = g.windows.find(handle);
    return it == g.windows.end() ? nullptr : &it->second;
}

void Count(Op op, HWND window, std::initializer_list<std::intptr_t> args, const char* text = nullptr);

std::string Lower(const std::string& text);
// Copies `text` into a caller's buffer of `size` bytes, cut and NUL-terminated; answers the count.
int CopyOut(const std::string& text, char* buffer, int size);
const char* TextOf(LPARAM lParam);

// A message reaching a system control of this program (sent or dispatched).
LRESULT ControlMessage(Window& control, UINT message, WPARAM wParam, LPARAM lParam);
void SetControlText(Window& window, const std::string& text);

// Runs the window procedure (or the control) of one of our windows; 0 for any other window.
LRESULT Deliver(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void DeliverSentByOthers();

// Whether the thread of another program that owns the window has stopped answering.
bool Hung(const Window& window);
// Whether the plain call would wait now for a thread that does not answer or that stalls: the
// window's own and, for a show, hide or re-stack, the threads it reaches from there (the pop-ups
// of a top-level window and theirs, a child's parents); for ShowOwnedPopups, its pop-ups' and
// theirs, all at once: the sim makes it in one piece, where the window system takes the pop-ups
// one after another.
bool WouldWait(const courier::Call& call);
// The windows whose threads the call waits for, as the desktop stands now: the window's own, and
// for a show, hide or re-stack the ones it reaches from there (a top-level window's pop-ups and
// theirs, a child's parents); for the show or hide of a window's pop-ups, theirs.
std::vector<HWND> Reach(const courier::Call& call);
bool AnyBlocks(const std::vector<HWND>& reach);
// Whether the window's own thread has taken the call, so that it reaches no more windows.
bool OwnThreadTakes(const courier::Call& call);
// Makes a call that nothing it reaches holds up any more: it waits for nobody.
BOOL MakeUnheld(const courier::Call& call);
// What the window's thread does: at once, or once it answers again.
void OnThreadOf(const Window& window, std::function<void()> change, bool waitsForOthers = false);
// The couriers make, in the order handed, every call that no longer has to wait.
void DrainCouriers();

}  // namespace pw::sim::detail
