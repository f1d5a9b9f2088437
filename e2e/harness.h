// What every e2e test needs: start the real panewarden.exe, find its windows, press its buttons
// the way the poll reads them, answer its message boxes, read its controls, and make target
// windows of our own. The driver acts through the window system only.
//
// A new file e2e/<topic>_e2e.cpp joins the driver by itself (the build globs *_e2e.cpp). Tests
// usually look like this:
//
//   using HidingTest = AppTest;                           // each test starts its own app
//
//   TEST_F(HidingTest, HideWindowListsTheTarget) {
//       WindowThread thread;                              // windows of "another program"
//       HWND target = thread.Create(Captioned("some target"));
//       ASSERT_TRUE(SendText(app.combo, "some target"));  // as if typed
//       ASSERT_TRUE(Press(app, "Find").over);             // one poll pass with "Find" held
//       ASSERT_TRUE(Press(app, "Hide Window").over);
//       EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(target); }));
//       EXPECT_EQ(ListRows(app.list), std::vector<std::string>{"some target"});
//   }
//
//   TEST_F(HidingTest, AboutShowsItsBox) {
//       Pass pass = Press(app, "[A]");
//       ASSERT_NE(pass.box, nullptr);                     // the pass stopped in a message box
//       EXPECT_EQ(WindowText(pass.box), "About");
//       ASSERT_TRUE(AnswerBox(pass.box, IDOK));
//       EXPECT_TRUE(WaitForPass(pass));                   // and then ran to its end
//   }
//
// Run it: e2e/run-e2e.sh [--gtest_filter=HidingTest.*] after building the mingw preset.
//
// Facts of Wine 8 that shaped this API:
// - A button held with the real mouse reads BM_GETSTATE 0x4C under Wine, where Windows reads
//   0x6C (108); the app's backend takes that hold for 108 (e2e/input.h clicks for real). A real
//   click fires in every pass of the messages it takes, so Press() writes the exact state into
//   the button's window extra bytes instead, for exactly one pass.
// - A cross-process SetWindowLongW is a sent message under Wine: it waits for the app's thread.
// - The app answers sent messages in the middle of a pass whenever it waits on another thread,
//   so "the app answered" never means "the pass is over"; the posted message of Press() does.
// - Cross-process state can lag a moment: wait for a condition (WaitFor), never sleep.
// - The A forms of CB_GETLBTEXT and LB_GETTEXT arrive cut to one character across processes; the
//   readers here use the W forms.
// - Class names are atoms shared by every process, spelled as first registered: do not register
//   a class whose name differs from "Panewarden" only in case while the app runs.
// - FlashWindow on a window of another process sends that window nothing under Wine 8 (no
//   WM_NCACTIVATE arrives), so a flash cannot be counted from here.
// - The driver's own main thread owns no windows, so it never has to answer the app; every
//   window of ours lives on a WindowThread.
//
// Every process started with Launch(), every WindowThread still alive and every class that
// WindowThread::Create() registered are cleaned up at the end of each test (CleanUpAfterTest,
// called by the listener that main.cpp installs), so one failure does not cascade.
#pragma once

#include "platform/win32/lean_windows.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace e2e {

// The default bound on every wait. Generous, since Wine can be slow on a loaded machine; a
// passing test never waits this long.
constexpr DWORD kTimeoutMs = 10000;
// The longest a WindowThread stays hung without Resume(): longer than any test, so that only a
// driver that lost track of the thread ever sees it.
constexpr DWORD kHangLimitMs = 180000;
// How long a stalling window thread holds the one message it stalls in.
constexpr DWORD kStallMs = 8000;

// Polls `condition` until it holds or `timeoutMs` has passed; answers whether it held. Between
// polls it yields for a few milliseconds only.
bool WaitFor(const std::function<bool()>& condition, DWORD timeoutMs = kTimeoutMs);

// ---- The app's own numbers ------------------------------------------------------------------

// The message a second start sends to wake the running copy; any other wParam than the one it
// sends ends the running copy.
constexpr UINT kWakeMessage = 1337;
// The button state at which the app's poll fires a command, and only this one: pushed, focus
// and the two bits that Windows adds while a push button is held (108). Press() writes it.
constexpr LONG kHeldState = 0x6C;

// Whether the window system is Wine (its ntdll exports wine_get_version).
bool UnderWine();
// The major version of that Wine (8 for "8.0.2"), read from wine_get_version; 0 when not Wine.
// Where Wine's releases answer differently, a fact is pinned for each.
int WineMajor();

// ---- Paths ----------------------------------------------------------------------------------

// panewarden.exe: the driver's first argument, or the environment variable PW_EXE.
const std::string& PanewardenExe();
void SetPanewardenExe(const std::string& path);
// pw_e2e_helper.exe, next to the driver (see helper.cpp for its modes).
std::string HelperExe();
// A file that lies beside the driver's exe, by its full path.
std::string SiblingFile(const std::string& name);
// The arguments of a helper that shows a window of `className` and then hangs, until the end of
// the test tells it to stop.
std::string HungHelperArguments(const std::string& className);

// ---- Processes ------------------------------------------------------------------------------

// A started process. Killed at the end of the test if it is still running.
struct Process {
    HANDLE handle = nullptr;
    DWORD id = 0;
    bool Running() const;
    // Waits for the process to end; answers false on timeout. `exitCode` may be null.
    bool WaitExit(DWORD* exitCode, DWORD timeoutMs = kTimeoutMs) const;
};

// Starts `exe` with `arguments` (the command line is the quoted exe, a space, then `arguments`).
// Answers a Process with a null handle when CreateProcessA fails.
Process Launch(const std::string& exe, const std::string& arguments = "");
// Launch() with the process's first thread suspended, so that nothing of the program runs before
// ResumeThread(*thread). `thread` receives that thread's handle (the caller closes it), `threadId`
// its id. Ended at the end of the test like any launched process.
Process LaunchSuspended(const std::string& exe, const std::string& arguments, HANDLE* thread,
                        DWORD* threadId);
// Ends every process that Launch() started and that still runs, and waits for each to go.
void KillLaunched();
// The end of every test: KillLaunched(), then the driver's own window threads and classes.
void CleanUpAfterTest();

// ---- Reading windows (any process) -----------------------------------------------------------

std::string WindowText(HWND window);  // GetWindowTextA; "" when none
std::string ClassName(HWND window);   // GetClassNameA; "" when none
// The text a window gives for WM_GETTEXT (W form, converted to ANSI): for a combo box that is
// its edit text, which GetWindowTextA from another process does not see. "" on timeout.
std::string SentText(HWND window);
// Sets a window's text with WM_SETTEXT (W form); for a combo box, its edit text, as if typed.
bool SendText(HWND window, const std::string& text);
// Position and size in the client coordinates of `parent` (or of the screen for null).
RECT RectIn(HWND window, HWND parent);
// The windows whose parent is `parent`, in z-order from the top (EnumChildWindows minus the
// grandchildren).
std::vector<HWND> DirectChildren(HWND parent);
// Every top-level window of every program, in z-order from the top (EnumWindows order).
std::vector<HWND> TopLevelOrder();
// The top-level windows that are visible now, of every program.
std::set<HWND> VisibleTopLevel();
// Hides again, without waiting for any program, every top-level window that is visible now and
// was not in `before`: "+ALL" shows the hidden windows of every program, Wine's own among them.
void HideShownSince(const std::set<HWND>& before);
// Top-level windows (EnumWindows order) of class `className` owned by process `processId`.
std::vector<HWND> TopLevelWindows(const std::string& className, DWORD processId);
// The first top-level window of `className` that process `processId` shows, waited for; null
// when none appears in time.
HWND WaitForTopLevel(const std::string& className, DWORD processId, DWORD timeoutMs = kTimeoutMs);
// Whether the thread of `window` takes a sent message within `timeoutMs`.
bool Responsive(HWND window, DWORD timeoutMs = 200);

// How the app names a window in its lists: its caption, or "#" and its class when it has none.
std::string DisplayText(HWND window);
// Whether `upper` comes before `lower` among their siblings in the z-order (top-level windows
// or children of one parent); false when they are not siblings.
bool Above(HWND upper, HWND lower);
// The colour in the middle of a window's title bar, read off the screen. Wine draws the title
// bar itself, in the active caption colour while the frame is drawn active and in the inactive
// one otherwise, and FlashWindow with invert true turns it over: this is how a flash shows.
// CLR_INVALID when the window is gone.
COLORREF CaptionColour(HWND window);
// A number for a failure message: "0x" and eight hex digits.
std::string Hex(unsigned long value);

// The items of a combo box and the rows of a list box, read with CB_GETLBTEXT / LB_GETTEXT in
// their W forms. A read that times out ends the list early.
std::vector<std::string> ComboItems(HWND combo);
bool ComboItem(HWND combo, int index, std::string* text);  // false past the end
std::vector<std::string> ListRows(HWND list);
// The rows of a list box that LB_GETSEL reports selected, from the top.
std::vector<int> SelectedRows(HWND list);
// BM_GETSTATE as the button's own thread answers it, which is what the app's poll reads; -1
// when the thread does not answer.
LONG ReportedState(HWND button);

// ---- The running app ------------------------------------------------------------------------

// panewarden.exe started by us, with its main window up and its message loop running.
struct App {
    Process process;
    HWND main = nullptr;
    HWND combo = nullptr;            // the one COMBOBOX child
    HWND list = nullptr;             // the one LISTBOX child
    std::vector<HWND> controls;      // the main window's direct children, z-order from the top

    // The button with exactly this caption; fails the test (and answers null) when there is none.
    HWND Button(const std::string& caption) const;
};

// Starts panewarden.exe (with `arguments`) and waits until its main window (class "Panewarden",
// caption "PAnewarden") is visible and its thread takes messages; start-up shows it only once
// every control exists. `controls` is what is there then, not checked against a count. Use as
// ASSERT_NO_FATAL_FAILURE(StartApp(&app)).
void StartApp(App* app, const std::string& arguments = "");

// A fixture that starts the app before each test; the test reads it as `app`.
class AppTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartApp(&app)); }
    App app;
};

// ---- Pressing buttons -----------------------------------------------------------------------
//
// The app fires a button's command in every poll pass (one per message it takes) that reads the
// button's state as exactly 108, and a pass reads it before the message is dispatched. A press
// is made so that exactly one pass reads 108:
// 1. The app paints whatever is pending now, through sent WM_PAINTs (RedrawWindow with
//    RDW_UPDATENOW from here), so that no queued WM_PAINT can start a pass of its own with the
//    button already held.
// 2. SetWindowLongW(button, 0, 108): the button's state, held (a sent message under Wine).
// 3. One posted BM_SETSTATE(FALSE) to the button: the app takes it, runs the one pass that
//    fires, then dispatches it, which clears BST_PUSHED (state 0x68). No later pass can fire,
//    however soon it comes, and the driver sees that the pass is over by reading the state back
//    (GetWindowLongW from another process asks no message of the app).
// 4. Once the pass is over the state goes back to 0.
// Measured under Wine 8: releasing only after seeing the pass end (the obvious order) lets a
// WM_PAINT that the pass left behind start a second firing pass first, nearly every time.

// One press: the button held for exactly one poll pass.
struct Pass {
    const App* app = nullptr;
    HWND button = nullptr;  // null for Tick()
    int marker = 0;         // Tick() only: the list box's horizontal extent that its pass sets
    HWND box = nullptr;     // the message box that holds the pass open, if one does
    bool boxed = false;     // a box has held the pass open at some time
    bool over = false;      // the app took and dispatched the press's message: its pass ran to
                            // its end (a dormant app runs no pass, and only dispatches it)
};

// Presses `button` and waits until its pass is over or a message box owned by the main window
// is open. A pass that does neither within `timeoutMs` is a test failure. While a box is open
// the button still reads 108, which fires nothing, since no pass runs under a box; answer the
// box and call WaitForPass(pass) to see the rest of the pass run.
Pass Press(const App& app, HWND button, DWORD timeoutMs = kTimeoutMs);
Pass Press(const App& app, const std::string& caption, DWORD timeoutMs = kTimeoutMs);

// Steps 1 to 3 of a press, returning at once, for commands that keep the app's thread (the
// "Mouse" wait): act, then WaitForPass(). Responsive(app.main) turns false while the app sleeps
// in the "Mouse" wait.
Pass Hold(const App& app, HWND button);
// Waits until the pass is over (pass.over; then puts the button state back to 0) or a box owned
// by the main window is open (pass.box); answers pass.over.
bool WaitForPass(Pass& pass, DWORD timeoutMs = kTimeoutMs);

// One pass with no button held, for what every pass does (the combo steps, the visibility
// test of the main window): posts LB_SETHORIZONTALEXTENT with a fresh value to the list box
// and waits until LB_GETHORIZONTALEXTENT answers it, or a box is open.
Pass Tick(const App& app, DWORD timeoutMs = kTimeoutMs);

// Runs `work` (which sends to the app) on a helper thread and waits up to `timeoutMs` for it.
// A send that times out stays queued and lands later; the test has failed by then, and the end
// of the test kills the app.
bool SendFromHelper(std::function<void()> work, DWORD timeoutMs);

// Writes a button's state as the app's poll will read it, outside any press: what the app has
// to paint is painted first, so that no queued WM_PAINT starts a pass that reads the new state
// before the test means it to. Both are sent messages, made from a helper thread and bounded by
// kTimeoutMs; answers whether the app took the write in time.
bool SetButtonState(HWND button, LONG state);

// Makes the window captioned `caption` the app's target the way a user does: the caption typed
// into the combo box, then "Find", whose pass must end with that caption in the combo box. Use as
// ASSERT_NO_FATAL_FAILURE(FindTarget(app, caption)).
void FindTarget(const App& app, const std::string& caption);

// ---- Message boxes --------------------------------------------------------------------------

// The visible dialog (class "#32770") owned by `owner`, or null.
HWND FindBox(HWND owner);
HWND WaitForBox(HWND owner, DWORD timeoutMs = kTimeoutMs);
// The box's message: the text of its static control that carries one.
std::string BoxText(HWND box);
// The command identifiers of the box's visible buttons (IDOK, IDYES, IDNO...), in its z-order.
std::vector<int> BoxButtons(HWND box);
// Posts WM_COMMAND with `id` (IDOK, IDYES, IDNO) and waits until the box is gone.
bool AnswerBox(HWND box, int id);

// ---- Windows of our own ---------------------------------------------------------------------

struct WindowPlan {
    std::string className = "PwE2eTarget";  // registered on first use, unregistered at test end
    std::string caption;
    DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
    DWORD exStyle = 0;
    HWND parent = nullptr;  // with WS_CHILD: the parent; otherwise: the owner
    int x = 100, y = 100, width = 240, height = 160;
    // A visible top-level window made with WS_VISIBLE activates itself, and Wine finishes that
    // switch a moment later, re-stacking windows behind the test's back. Unless activation is
    // the point, it is made hidden and shown with SW_SHOWNOACTIVATE instead: on top, not active.
    bool activate = false;
};

// A window of the default class and style with this caption.
WindowPlan Captioned(const std::string& caption);

// How many times a window made by WindowThread::Create() has received `message` so far, sent or
// posted (WM_WINDOWPOSCHANGING counts the SetWindowPos calls of "Send to Back", for instance).
int MessageCount(HWND window, UINT message);

// A thread of the driver that owns windows and takes their messages, so that they behave like
// the windows of another program towards the app. Hang() makes it stop taking messages, as a
// hung program does; Resume() lets it go on. The destructor resumes, destroys its windows and
// ends the thread; any left alive at the end of a test are destroyed then.
// On a window thread of WindowThread (in the work it runs): the next `message` that a window of
// this thread receives runs `work` once its default handling is done, there on the thread, as a
// program that answers our change with one of its own.
void AfterNextMessage(UINT message, const std::function<void()>& work);

class WindowThread {
public:
    WindowThread();
    ~WindowThread();
    WindowThread(const WindowThread&) = delete;
    WindowThread& operator=(const WindowThread&) = delete;

    // Creates a window on this thread; null when CreateWindowExA fails.
    HWND Create(const WindowPlan& plan);
    // Runs `work` on this thread and waits for it (for calls that must come from the owner),
    // at most kTimeoutMs; answers false, and fails the test, when it did not run in time.
    bool Run(const std::function<void()>& work);
    // A round trip that the thread may legitimately not make in time, kept waiting inside a
    // change for a thread that does not answer: whether it made it within `timeoutMs`. No
    // failure either way.
    bool RoundTrip(DWORD timeoutMs);
    void Hang();
    void Resume();
    // Resumes a hung thread, which runs `work` first, before it takes any message: a program that
    // wakes and changes its own window before it handles what others sent it meanwhile.
    void ResumeAfter(const std::function<void()>& work);
    // How many shows and hides sent by other threads have reached this thread's windows inside
    // the work of ResumeAfter, so far: a change that waits for another thread takes what was
    // sent meanwhile, and then comes after it.
    int TakenWhileWaking() const;
    // The next `message` (WM_SHOWWINDOW, WM_WINDOWPOSCHANGING) that a window of this thread
    // receives is held inside its window procedure for up to kStallMs, or until EndStall(); the
    // thread answers every message sent to it meanwhile, as a program that reloads its content
    // in its own modal loop does. Stalled() tells whether that message has come.
    void StallIn(UINT message);
    bool Stalled() const;
    void EndStall();
    // The next `message` that a window of this thread receives runs `work` on this thread inside
    // its window procedure, before the message is handled: a program that does something of its
    // own in the middle of a change that another program makes to its window.
    void CallIn(UINT message, const std::function<void()>& work);
    DWORD ThreadId() const;

    struct State;  // the harness's own
    class Task;

private:
    std::shared_ptr<State> state_;
};

// Brings the main window to the front once the desktop is at rest, and waits for the desktop to
// come to rest again with it in front. The first rest lets the app take what the X server still
// had to report to it (a focus moved away earlier would hand the foreground on to the desktop
// window when taken late); false when the main window is not in front then, and nothing is set
// again. `threads` as for Flush().
bool MainWindowInFront(const App& app, const std::vector<WindowThread*>* threads = nullptr);

// Keeps the app's thread from running while it lives: a foreground switch made meanwhile is
// complete before the app can read the foreground.
class AppThreadHeld {
public:
    explicit AppThreadHeld(const App& app);
    ~AppThreadHeld();
    AppThreadHeld(const AppThreadHeld&) = delete;
    AppThreadHeld& operator=(const AppThreadHeld&) = delete;
    bool held() const { return held_; }

private:
    HANDLE thread_;
    bool held_ = false;
};

// Lets the desktop come to rest before a test reads the z-order, or anything else that other
// threads may still be changing: a round trip to every window thread of the driver (those of
// `threads`, or else every one that neither hangs nor stalls) and a pass of the app (with `app`),
// repeated until the z-order of the top-level windows and the foreground read the same after
// three of them in a row. Wine
// finishes a foreground switch in the thread that takes it a moment after the call has returned
// there. Answers false when the desktop did not come to rest within `timeoutMs`.
bool Flush(const App* app, const std::vector<WindowThread*>* threads = nullptr, DWORD timeoutMs = kTimeoutMs);

// Makes one window of ours per caption on `thread` and hides each in turn with "Find" and "Hide
// Window", so that row r of the list holds window r under its caption; `windows` receives them.
// Use as ASSERT_NO_FATAL_FAILURE(HideInTurn(...)).
void HideInTurn(const App& app, WindowThread& thread, const std::vector<std::string>& captions,
                std::vector<HWND>* windows);

}  // namespace e2e
