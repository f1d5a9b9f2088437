// The simulated desktop's control API, for tests only. The seam operations themselves
// (platform/winsys.h) are implemented by the sim backend over the same in-memory desktop.
//
// The model follows the real window system: top-level windows in z-order (topmost band first),
// children in creation order, each window's own visible flag apart from IsWindowVisible through
// the parents, owned pop-ups, show state, foreground, flashes, texts cut to the buffer, the
// button / combo box / list box controls, the thread's message queue, messages sent by other
// programs, scripted message boxes with a modal loop, and a virtual clock for Sleep.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/winsys.h"

namespace pw {

// Real Win32 values that the app code and the courier never use, so the seam leaves them out: the
// sim models them and the tests drive it with them. What the seam has is not repeated here.
inline HWND const HWND_NOTOPMOST = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-2));

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_USER = 0x0400;
constexpr UINT CB_GETLBTEXT = 0x0148;
constexpr UINT CB_SETCURSEL = 0x014E;
constexpr UINT CB_SHOWDROPDOWN = 0x014F;
constexpr UINT LB_GETCOUNT = 0x018B;
constexpr UINT LB_GETHORIZONTALEXTENT = 0x0193;
constexpr UINT LB_SETHORIZONTALEXTENT = 0x0194;
constexpr LRESULT CB_ERR = -1;
constexpr LRESULT LB_ERR = -1;

constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_MAXIMIZE = 0x01000000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_EX_TOPMOST = 0x00000008;
constexpr DWORD LBS_MULTIPLESEL = 0x0008;
constexpr DWORD LBS_MULTICOLUMN = 0x0200;

// SetWindowPos flags beside the seam's.
constexpr UINT SWP_NOOWNERZORDER = 0x0200;
constexpr UINT SWP_ASYNCWINDOWPOS = 0x4000;

// ShowWindow commands beside the seam's SW_ values.
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOWMINNOACTIVE = 7;
constexpr int SW_SHOWNA = 8;
constexpr int SW_SHOWDEFAULT = 10;
constexpr int SW_FORCEMINIMIZE = 11;

// Message box answers beside the seam's IDYES, and the plain timed send.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDNO = 7;
constexpr UINT SMTO_NORMAL = 0x0000;

}  // namespace pw

namespace pw::sim {

enum class ShowState { Normal, Minimized, Maximized };

// Process id of the program under test; windows of other programs carry any other number.
constexpr int kOurProcess = 0;
// Our program's one thread. Each other program's windows start on a thread of its own,
// ThreadOfProcess(process), which SetThread() can change window by window.
constexpr int kOurThread = 1;
constexpr int ThreadOfProcess(int process) { return 1000 + process; }
// The exit value RunMessageLoop returns when the queue ran dry and no idle hook supplied more.
constexpr WPARAM kRanDry = 0xD8D8;

struct WindowInfo {
    HWND handle;
    int process;
    std::string className;
    std::string caption;  // for a combo box: its edit text
    DWORD style;          // as created (WS_VISIBLE reflects creation, not the live flag)
    DWORD exStyle;
    int x, y, width, height;
    HWND parent;
    HWND owner;
    HMENU menu;
    HINSTANCE instance;
    void* createParam;
};

struct ClassInfo {
    WNDCLASSEXA fields;  // as registered; the name and menu pointers are not kept, see below
    std::string name;
};

struct MessageBoxCall {
    HWND owner;
    std::string text;
    std::string title;
    UINT type;
};

// A message that a window of another program received from the program under test.
struct Received {
    HWND to;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool timed;  // arrived through SendMessageTimeoutA
};

// One seam call: its operation name, the window it names (if any) and its other arguments as
// integers (pointers and texts are not kept; texts go to `text`).
struct Call {
    std::string op;
    HWND window;
    std::vector<std::intptr_t> args;
    std::string text;
};

using Event = std::function<void()>;

// ---- Desktop -----------------------------------------------------------------------------------

// A fresh, empty desktop: no windows, no classes, empty queue, clock at 0, counters and logs
// cleared, no scripts, foreground null.
void Reset();

// A top-level window of another program, placed at the top of the non-topmost band.
HWND CreateForeignWindow(const std::string& className, const std::string& caption,
                         bool visible = true, HWND owner = nullptr, int process = 1);
// A child window of another program, placed last among its parent's children, on its parent's
// thread.
HWND CreateForeignChild(HWND parent, const std::string& className, const std::string& caption,
                        bool visible = true);
// Moves another program's window to another of that program's threads (any number of 2 or more).
void SetThread(HWND window, int thread);
// Whether a courier of the program still holds a call on the window.
bool CourierHolds(HWND window);
// Whether one holds a show or hide of the pop-ups that `owner` owns, which changes them without
// naming them.
bool CourierHoldsPopupsOf(HWND owner);
int ThreadOf(HWND window);  // 0 for no window
// The window and its descendants vanish; their handles then name no window.
void DestroyWindow(HWND window);
bool Exists(HWND window);

WindowInfo Info(HWND window);
bool OwnVisible(HWND window);                  // the window's own flag
void SetOwnVisible(HWND window, bool visible); // its own program shows or hides it
// The window's own program runs `event` as soon as the next SetWindowPos of ours on the window
// has been made, before its thread takes our next call: a program that changes its window in
// reply to our re-stack (under Wine, in its WM_WINDOWPOSCHANGED).
void OnceRestacked(HWND window, Event event);
// `event` runs as soon as a call of ours on the window has been handed to its courier and did not
// return in time, while our thread goes on: what other programs do in the middle of a pass.
void OnceHanded(HWND window, Event event);
ShowState GetShowState(HWND window);
// As its own program changes it; minimized from maximized, a restore maximizes it again.
void SetShowState(HWND window, ShowState state);
bool IsTopmost(HWND window);
int FlashCount(HWND window);  // FlashWindow calls that reached the window
void SetCaption(HWND window, const std::string& caption);
std::vector<HWND> TopLevelZOrder();      // top first
std::vector<HWND> Children(HWND window); // direct children, in enumeration order
// A top-level window joins (or leaves) the topmost band, at the top of its new band.
void SetTopmost(HWND window, bool topmost);
bool HiddenByOwner(HWND window);  // hidden by ShowOwnedPopups(owner, FALSE), not yet shown again

// ---- Foreground --------------------------------------------------------------------------------

void SetForeground(HWND window);
HWND Foreground();
// The next GetForegroundWindow calls answer these values in turn, then the live value again.
void ScriptForeground(const std::vector<HWND>& answers);

// ---- Clock -------------------------------------------------------------------------------------

std::uint64_t Now();                          // virtual milliseconds
void At(std::uint64_t time, Event event);     // runs once Sleep has brought the clock to `time`
const std::vector<DWORD>& Sleeps();           // every Sleep argument, in order

// ---- Controls ----------------------------------------------------------------------------------

void SetButtonState(HWND button, LRESULT state);
LRESULT ButtonState(HWND button);

std::vector<std::string> ComboItems(HWND combo);
int ComboSelection(HWND combo);            // -1 when none
void PickComboItem(HWND combo, int index); // as the user does: selection and edit text
void SetComboDropped(HWND combo, bool dropped);
bool ComboDropped(HWND combo);
std::string WindowText(HWND window);       // caption, or a combo box's edit text
void TypeText(HWND combo, const std::string& text);  // the user types into the edit field

std::vector<std::string> ListRows(HWND list);
std::vector<bool> ListSelection(HWND list);
void SelectListRow(HWND list, int row, bool selected);

// ---- Messages ----------------------------------------------------------------------------------

// A message posted to the thread's queue (a mouse move, a timer, any window of ours).
void Post(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
std::size_t QueuedMessages();
std::size_t PendingSentMessages();  // sent by other programs, not yet delivered
bool QuitPosted();                  // PostQuitMessage called and its quit not yet taken
// A message that another program sends to one of our windows: handled at the next message
// retrieval or inside a modal loop, never causing a poll pass by itself.
void SendFromOtherProgram(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Called by GetMessageA whenever there is nothing to take; answering false ends the run (the loop
// then returns kRanDry). Without a hook the run ends as soon as the queue is empty.
void OnIdle(std::function<bool()> hook);

const std::vector<Received>& ReceivedByOthers();
// The thread of another program that owns `window` stops taking messages (or takes them
// again): a timed send to any of its windows gives up, and a call that reaches it waits. The
// program's couriers make the calls queued for it, in order, once it answers again; what was
// handed to it without waiting (ShowWindowAsync, an asynchronous SetWindowPos) happens then too.
// Showing, hiding and re-stacking a top-level window reach its own thread and the threads of the
// pop-ups it owns, and of theirs in turn; a child's show, hide or re-stack reaches the threads of the windows above it; ShowOwnedPopups
// reaches the pop-ups' threads and theirs; nothing reaches the threads of child windows.
void SetNotAnswering(HWND window, bool notAnswering);
void SetThreadNotAnswering(int thread, bool notAnswering);
// The thread answers every message at once but takes its time inside a call of ours: a timed
// send succeeds, and a call that reaches it waits until the stall ends.
void SetStalling(HWND window, bool stalling);
void SetThreadStalling(int thread, bool stalling);
// Whether the window's thread takes a call now: it answers and does not stall (true for our own
// windows and for no window).
bool TakesCalls(HWND window);

// A call of the window system that the program does not make, modelled for the fact pinned beside
// Wine's: the window's thread makes the change whenever it runs, and one that waits there for a
// pop-up's thread lets the changes handed over after it land first.
BOOL ShowWindowAsync(HWND window, int command);

// ---- Message boxes -----------------------------------------------------------------------------

// The next MessageBoxA answers `answer`; `whileOpen` runs inside its modal loop, after which the
// loop delivers the messages sent and posted meanwhile (all but the quit message).
void ScriptMessageBox(int answer, Event whileOpen = {});
const std::vector<MessageBoxCall>& MessageBoxes();
int UnscriptedMessageBoxes();  // boxes that found no scripted answer (they answer 0)
bool MessageBoxOpen();

// ---- Classes and creation ----------------------------------------------------------------------

void FailNextRegisterClass();
void FailCreateWindowAt(int index);  // the index-th CreateWindowExA call (from 0) answers null
bool ClassRegistered(const std::string& name);
ClassInfo RegisteredClass(const std::string& name);
std::vector<HWND> CreatedWindows();  // by the program under test, in creation order
// What LoadIconA / LoadCursorA (null instance, a stock id such as IDI_APPLICATION) and
// GetModuleHandleA(nullptr) answer, so tests need not spell the fake values.
HICON StockIcon(LPCSTR id);
HCURSOR StockCursor(LPCSTR id);
HINSTANCE ModuleInstance();

// ---- Counting ----------------------------------------------------------------------------------

long Calls(const std::string& op);  // seam calls by operation name, e.g. "SendMessageA"
long SendCalls(UINT message);       // SendMessageA calls with this message
long TotalCalls();                  // every seam call
// Calls made while a thread that they reach does not answer or stalls (SetNotAnswering,
// SetStalling): a ShowWindow, FlashWindow, ShowOwnedPopups or synchronous SetWindowPos that our
// thread would have waited for, had no courier made it.
long Waits();
// Calls handed to a courier that did not return within their bound; each one that our thread
// waited for (its courier had nothing else to make) moved the virtual clock on by the bound.
long LateCalls();
const std::vector<Call>& CallLog();
void ResetCounters();               // counters and call log (not the desktop)

}  // namespace pw::sim
