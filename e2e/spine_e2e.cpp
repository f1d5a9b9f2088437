// The shell of the real exe under Wine: the About box and the exact firing rule, going dormant
// and being woken by a second start, the handshake with windows that only look like a running
// copy (another program's, a hung one), and every way the program ends.
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace e2e {
namespace {

// Any wake value but the one a second start sends; the program ends on it.
constexpr WPARAM kStrangerCode = 99;

const char kAboutText[] =
    "PAnewarden v1.0a\r\n"
    "\r\n"
    "A powerful window tool.\r\n"
    "Written by the Panewarden developers.\r\n"
    "No help is available at this time: Just experiment. It's relatively easy to figure out.";

double MillisecondsSince(const LARGE_INTEGER& start) {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return 1000.0 * static_cast<double>(now.QuadPart - start.QuadPart) /
           static_cast<double>(frequency.QuadPart);
}

LARGE_INTEGER Now() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now;
}

// Another program that the driver starts suspended, so that a watch is in place before the
// program's first instruction; resumed by Resume(), ended by the destructor if still running.
class SuspendedStart {
    HANDLE thread_ = nullptr;  // declared first: the launch in the constructor fills it in

public:
    SuspendedStart(const std::string& exe, const std::string& arguments = "")
        : process(LaunchSuspended(exe, arguments, &thread_, &threadId)) {}
    ~SuspendedStart() {
        if (process.Running()) {
            TerminateProcess(process.handle, 0xDEAD);
            process.WaitExit(nullptr);
        }
        if (thread_ != nullptr) CloseHandle(thread_);
    }
    SuspendedStart(const SuspendedStart&) = delete;
    SuspendedStart& operator=(const SuspendedStart&) = delete;

    bool Started() const { return process.handle != nullptr; }
    void Resume() { ResumeThread(thread_); }

    DWORD threadId = 0;  // the process's first thread, on which it does everything
    Process process;
};

// Every window created on the desktop while the watch lives, by the thread that created it:
// EVENT_OBJECT_CREATE through an out-of-context hook, which Wine 8 also delivers for the
// windows of other processes. One watch at a time.
std::mutex g_createdMutex;
std::vector<std::pair<DWORD, HWND>> g_created;  // (creating thread, window)

void CALLBACK OnCreate(HWINEVENTHOOK, DWORD, HWND window, LONG object, LONG, DWORD thread, DWORD) {
    if (object != OBJID_WINDOW) return;
    std::lock_guard<std::mutex> lock(g_createdMutex);
    g_created.emplace_back(thread, window);
}

class CreationWatch {
public:
    CreationWatch() {
        {
            std::lock_guard<std::mutex> lock(g_createdMutex);
            g_created.clear();
        }
        events_.Run([this] {
            hook_ = SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_CREATE, nullptr, OnCreate, 0,
                                    0, WINEVENT_OUTOFCONTEXT);
        });
    }
    ~CreationWatch() {
        events_.Run([this] { UnhookWinEvent(hook_); });
    }
    CreationWatch(const CreationWatch&) = delete;
    CreationWatch& operator=(const CreationWatch&) = delete;

    bool Active() const { return hook_ != nullptr; }

    // How many windows `threadId` has created so far. Wine 8 hands the events to the watch's
    // thread in the order they were raised (a copy made to create one window just before it
    // ended was counted every time), so once a window that the driver makes now has been seen,
    // every window made before it has been counted too. -1 when that window is never seen.
    int CreatedOn(DWORD threadId) {
        WindowThread sentinelThread;
        WindowPlan shape = Captioned("creation watch sentinel");
        shape.style = WS_OVERLAPPEDWINDOW;  // never shown
        HWND sentinel = sentinelThread.Create(shape);
        if (sentinel == nullptr) return -1;
        bool seen = WaitFor([sentinel] {
            std::lock_guard<std::mutex> lock(g_createdMutex);
            for (const auto& created : g_created) {
                if (created.second == sentinel) return true;
            }
            return false;
        });
        if (!seen) return -1;
        std::lock_guard<std::mutex> lock(g_createdMutex);
        int count = 0;
        for (const auto& created : g_created) count += created.first == threadId;
        return count;
    }

private:
    WindowThread events_;  // takes the hook's events in its message loop
    HWINEVENTHOOK hook_ = nullptr;
};

// Starts a second panewarden.exe under the watch and answers its exit code, or -1 when it does
// not end in time; `windows` receives how many windows it created.
long RunSecondCopy(CreationWatch& watch, int* windows, double* milliseconds = nullptr) {
    SuspendedStart copy(PanewardenExe());
    if (!copy.Started()) {
        ADD_FAILURE() << "CreateProcessA failed for " << PanewardenExe();
        return -1;
    }
    LARGE_INTEGER start = Now();
    copy.Resume();
    DWORD code = 0;
    bool ended = copy.process.WaitExit(&code);
    if (milliseconds != nullptr) *milliseconds = MillisecondsSince(start);
    *windows = watch.CreatedOn(copy.threadId);
    return ended ? static_cast<long>(code) : -1;
}

// Waits until the app has ended or has opened a box of its own; answers whether it ended.
bool WaitForEndOrBox(const App& app, DWORD* exitCode, HWND* box) {
    *box = nullptr;
    WaitFor([&] { return !app.process.Running() || (*box = FindBox(app.main)) != nullptr; });
    return app.process.WaitExit(exitCode, 0);
}

// "[A]" works again: its box comes up, and the pass runs to its end once the box is answered.
// Use as ASSERT_NO_FATAL_FAILURE(ExpectAboutFires(app)).
void ExpectAboutFires(const App& app) {
    Pass pass = Press(app, "[A]");
    ASSERT_NE(pass.box, nullptr) << "\"[A]\" did not fire";
    EXPECT_EQ(WindowText(pass.box), "About");
    ASSERT_TRUE(AnswerBox(pass.box, IDOK));
    EXPECT_TRUE(WaitForPass(pass));
}

// ---- "[A]" and the firing rule ---------------------------------------------------------------

using ShellAboutTest = AppTest;

TEST_F(ShellAboutTest, BoxOwnedByTheMainWindowCarriesTheFiveLinesAndOneOkButton) {
    Pass pass = Press(app, "[A]");
    ASSERT_NE(pass.box, nullptr);
    EXPECT_EQ(GetWindow(pass.box, GW_OWNER), app.main);
    EXPECT_EQ(WindowText(pass.box), "About");
    EXPECT_EQ(BoxText(pass.box), kAboutText);
    EXPECT_EQ(BoxButtons(pass.box), std::vector<int>{IDOK});
    ASSERT_TRUE(AnswerBox(pass.box, IDOK));
    EXPECT_TRUE(WaitForPass(pass));
    EXPECT_EQ(FindBox(app.main), nullptr);
}

// The rule is an exact comparison with 108, not a test of its bits: neither what Wine's own
// buttons report while the mouse holds them, nor the focus alone, nor 108 with a bit more or
// a bit less fires.
struct StateEntry {
    int line;
    LONG state;
    bool fires;
};

const StateEntry kStates[] = {
    {__LINE__, kHeldState, true},  // pushed, focus, 0x20, 0x40: a button held on Windows
    {__LINE__, 0x4C, false},   // Wine's hold state with no mouse holding it: a space-bar hold
    {__LINE__, 0x08, false},   // focus only
    {__LINE__, 0x64, false},   // held, without the focus
    {__LINE__, 0x6D, false},   // held and checked
    {__LINE__, 0x26C, false},  // held with the hot bit that version 6 buttons add
};

TEST_F(ShellAboutTest, OnlyTheExactPressedStateFires) {
    HWND about = app.Button("[A]");
    ASSERT_NE(about, nullptr);
    for (const StateEntry& entry : kStates) {
        SCOPED_TRACE(testing::Message() << "spine_e2e.cpp:" << entry.line << " state "
                                        << Hex(static_cast<unsigned long>(entry.state)));
        ASSERT_TRUE(SetButtonState(about, entry.state));
        EXPECT_EQ(ReportedState(about), entry.state) << "the poll would read another state";
        Pass pass = Tick(app);
        if (entry.fires) {
            ASSERT_NE(pass.box, nullptr) << "the pass did not fire";
            EXPECT_EQ(WindowText(pass.box), "About");
            // At rest before the answer, so that the messages after the box fire nothing more.
            ASSERT_TRUE(SetButtonState(about, 0));
            ASSERT_TRUE(AnswerBox(pass.box, IDOK));
            EXPECT_TRUE(WaitForPass(pass));
        } else {
            EXPECT_TRUE(pass.over);
            EXPECT_EQ(pass.box, nullptr) << "the pass fired";
            ASSERT_TRUE(SetButtonState(about, 0));
        }
        EXPECT_EQ(FindBox(app.main), nullptr);
    }
}

// ---- Dormant, and the wake of a second start --------------------------------------------------

using ShellDormantTest = AppTest;

TEST_F(ShellDormantTest, VanishSleepsUntilASecondStartWakesIt) {
    const COLORREF inactive = GetSysColor(COLOR_INACTIVECAPTION);
    ASSERT_NE(GetSysColor(COLOR_ACTIVECAPTION), inactive) << "this scheme cannot show a flash";
    CreationWatch watch;
    ASSERT_TRUE(watch.Active());

    Pass vanish = Press(app, "[V]");
    ASSERT_TRUE(vanish.over);
    EXPECT_EQ(vanish.box, nullptr);
    EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(app.main); }));

    // No pass runs, yet every message is still dispatched, each after a pause.
    Pass about = Press(app, "[A]");
    EXPECT_TRUE(about.over) << "the dormant app did not dispatch the press";
    EXPECT_EQ(about.box, nullptr) << "\"[A]\" fired while dormant";
    const LARGE_INTEGER start = Now();
    ASSERT_TRUE(Tick(app).over);
    const double dormantTick = MillisecondsSince(start);
    EXPECT_GE(dormantTick, 240.0) << "a dormant app pauses 250 ms before each message";
    EXPECT_FALSE(IsWindowVisible(app.main));
    EXPECT_EQ(FindBox(app.main), nullptr);

    int windows = -1;
    EXPECT_EQ(RunSecondCopy(watch, &windows), 0);
    EXPECT_EQ(windows, 0) << "the second copy created windows";

    EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(app.main); })) << "not shown by the wake";
    // Shown, hence active, then flashed once: the foreground window with an inactive caption.
    COLORREF caption = CLR_INVALID;
    EXPECT_TRUE(WaitFor([&] {
        caption = CaptionColour(app.main);
        return GetForegroundWindow() == app.main && caption == inactive;
    })) << "caption " << Hex(caption) << ", foreground " << (GetForegroundWindow() == app.main);
    EXPECT_EQ(TopLevelWindows("Panewarden", 0), std::vector<HWND>{app.main});
    ASSERT_NO_FATAL_FAILURE(ExpectAboutFires(app));
}

// "[V]" ends nothing: the steps after it in the same pass still run, "[A]" among them.
TEST_F(ShellDormantTest, VanishPassStillRunsTheStepsAfterIt) {
    HWND aboutButton = app.Button("[A]");
    ASSERT_TRUE(SetButtonState(aboutButton, kHeldState));
    Pass pass = Press(app, "[V]");
    ASSERT_NE(pass.box, nullptr) << "\"[A]\" did not fire in the pass of \"[V]\"";
    EXPECT_EQ(WindowText(pass.box), "About");
    EXPECT_FALSE(IsWindowVisible(app.main)) << "\"[V]\" runs before \"[A]\" in a pass";
    ASSERT_TRUE(SetButtonState(aboutButton, 0));
    ASSERT_TRUE(AnswerBox(pass.box, IDOK));
    ASSERT_TRUE(WaitForPass(pass));
    Pass dormant = Press(app, "[A]");
    EXPECT_TRUE(dormant.over);
    EXPECT_EQ(dormant.box, nullptr) << "still active after \"[V]\"";
}

using ShellWakeTest = AppTest;

// A copy that is shown is shown again and flashes once per start: one start turns its caption
// over, the next one turns it back.
TEST_F(ShellWakeTest, EachSecondStartFlashesTheShownCopyOnce) {
    const COLORREF active = GetSysColor(COLOR_ACTIVECAPTION);
    const COLORREF inactive = GetSysColor(COLOR_INACTIVECAPTION);
    ASSERT_NE(active, inactive) << "this scheme cannot show a flash";
    COLORREF caption = CLR_INVALID;
    auto captionIs = [&](COLORREF expected) {
        return WaitFor([&] { return (caption = CaptionColour(app.main)) == expected; });
    };
    ASSERT_TRUE(captionIs(active)) << "caption " << Hex(caption);
    for (COLORREF expected : {inactive, active}) {
        SCOPED_TRACE(testing::Message() << "caption after the start " << Hex(expected));
        Process copy = Launch(PanewardenExe());
        DWORD code = 1;
        ASSERT_TRUE(copy.WaitExit(&code));
        EXPECT_EQ(code, 0u);
        EXPECT_TRUE(captionIs(expected)) << "caption " << Hex(caption);
        EXPECT_TRUE(IsWindowVisible(app.main));
        EXPECT_EQ(TopLevelWindows("Panewarden", 0), std::vector<HWND>{app.main});
    }
}

// ---- The handshake with windows that are not a running copy ----------------------------------

// Another program's window of class exactly "Panewarden" takes the wake, and the new copy ends
// without a window of its own. The value it sends is the one that wakes a real copy.
TEST(ShellHandshakeTest, ForeignWindowOfTheClassTakesTheWakeThatARealCopyAnswers) {
    CreationWatch watch;
    ASSERT_TRUE(watch.Active());
    SuspendedStart helper(HelperExe(), "foreign Panewarden \"foreign copy\"");
    ASSERT_TRUE(helper.Started()) << HelperExe();
    helper.Resume();
    HWND foreign = WaitForTopLevel("Panewarden", helper.process.id);
    ASSERT_NE(foreign, nullptr);
    // The watch sees what a process creates: the helper's window at least.
    EXPECT_GE(watch.CreatedOn(helper.threadId), 1);

    int windows = -1;
    EXPECT_EQ(RunSecondCopy(watch, &windows), 0);
    EXPECT_EQ(windows, 0) << "the new copy created windows";
    const std::string caption = WindowText(foreign);
    ASSERT_EQ(caption.rfind("woken 1 ", 0), 0u) << caption;
    const WPARAM code = std::strtoull(caption.c_str() + 8, nullptr, 16);
    EXPECT_NE(code, kStrangerCode);
    PostMessageA(foreign, WM_CLOSE, 0, 0);
    DWORD wakes = 0;
    ASSERT_TRUE(helper.process.WaitExit(&wakes));
    EXPECT_EQ(wakes, 1u);

    App app;
    ASSERT_NO_FATAL_FAILURE(StartApp(&app));
    ASSERT_TRUE(Press(app, "[V]").over);
    ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(app.main); }));
    DWORD_PTR result = 1;
    EXPECT_NE(SendMessageTimeoutA(app.main, kWakeMessage, code, 0, SMTO_NORMAL, kTimeoutMs, &result),
              0);
    EXPECT_EQ(result, 0u);
    EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(app.main); }));
    EXPECT_TRUE(app.process.Running());
    ASSERT_NO_FATAL_FAILURE(ExpectAboutFires(app));
}

// A name that merely contains "Panewarden" is no running copy: the new copy starts in full and
// wakes nobody.
TEST(ShellHandshakeTest, ClassNamesThatOnlyContainTheNameAreNoCopy) {
    const char* const kNearMisses[] = {"PanewardenX", "APanewarden"};
    std::vector<HWND> foreign;
    for (const char* name : kNearMisses) {
        Process helper = Launch(HelperExe(), std::string("foreign ") + name + " \"near miss\"");
        ASSERT_NE(helper.handle, nullptr) << HelperExe();
        HWND window = WaitForTopLevel(name, helper.id);
        ASSERT_NE(window, nullptr) << name;
        foreign.push_back(window);
    }
    App app;
    ASSERT_NO_FATAL_FAILURE(StartApp(&app));
    for (HWND window : foreign) EXPECT_EQ(WindowText(window), "near miss") << ClassName(window);
}

// A window of the class whose thread takes no messages holds a second start up for at most the
// bound on the wake, and not at all once the window system calls it hung.
TEST(ShellHandshakeTest, HungWindowOfTheClassHoldsASecondStartUpOnlyBriefly) {
    Process helper = Launch(HelperExe(), HungHelperArguments("Panewarden"));
    ASSERT_NE(helper.handle, nullptr) << HelperExe();
    HWND hung = WaitForTopLevel("Panewarden", helper.id);
    ASSERT_NE(hung, nullptr);
    EXPECT_FALSE(Responsive(hung));

    CreationWatch watch;
    ASSERT_TRUE(watch.Active());
    struct Start {
        const char* when;
        bool calledHung;  // wait until the window system calls the window hung
        double limitMs;
    };
    // Fresh, the window is not called hung yet, and the send waits for its bound of 5 s; by the
    // end of that wait it is, and the next send gives up at once. Each limit allows a loaded
    // machine 4 s for the start itself; what it rules out is a start that waits on for ever, or
    // waits out the bound again once the window is called hung.
    const Start kStarts[] = {{"fresh", false, 5000.0 + 4000.0}, {"called hung", true, 4000.0}};
    for (const Start& start : kStarts) {
        SCOPED_TRACE(start.when);
        if (start.calledHung) {
            ASSERT_TRUE(WaitFor([&] { return IsHungAppWindow(hung) != FALSE; })) << "never hung";
        }
        int windows = -1;
        double milliseconds = 0;
        EXPECT_EQ(RunSecondCopy(watch, &windows, &milliseconds), 0);
        EXPECT_EQ(windows, 0);
        EXPECT_LT(milliseconds, start.limitMs);
    }
    EXPECT_TRUE(helper.Running()) << "the hung window's program ended";
}

// ---- Ending --------------------------------------------------------------------------------

struct EndEntry {
    int line;
    const char* how;
    void (*deliver)(const App& app);
    DWORD exitCode;
};

const EndEntry kEnds[] = {
    {__LINE__, "WM_CLOSE posted",
     [](const App& app) { PostMessageA(app.main, WM_CLOSE, 0, 0); }, 0},
    {__LINE__, "the wake message with another value, posted",
     [](const App& app) { PostMessageA(app.main, kWakeMessage, kStrangerCode, 0); }, 0},
    {__LINE__, "the wake message with another value, sent",
     [](const App& app) {
         DWORD_PTR result = 1;
         EXPECT_NE(SendMessageTimeoutA(app.main, kWakeMessage, kStrangerCode, 0, SMTO_NORMAL,
                                       kTimeoutMs, &result), 0);
         EXPECT_EQ(result, 0u);
     },
     0},
    {__LINE__, "WM_DESTROY posted",
     [](const App& app) { PostMessageA(app.main, WM_DESTROY, 0, 0); }, 0},
    // Whoever posts the quit message sets the exit value.
    {__LINE__, "a quit message with 7 posted to its thread",
     [](const App& app) {
         PostThreadMessageA(GetWindowThreadProcessId(app.main, nullptr), WM_QUIT, 7, 0);
     },
     7},
};

// With nothing listed, every way to end ends at once, without a question.
TEST(ShellEndTest, WithAnEmptyListEveryEndIsImmediate) {
    for (const EndEntry& entry : kEnds) {
        SCOPED_TRACE(testing::Message() << "spine_e2e.cpp:" << entry.line << " " << entry.how);
        App app;
        ASSERT_NO_FATAL_FAILURE(StartApp(&app));
        entry.deliver(app);
        DWORD code = 0xBAD;
        HWND box = nullptr;
        EXPECT_TRUE(WaitForEndOrBox(app, &code, &box)) << "asked \"" << BoxText(box) << "\"";
        EXPECT_EQ(code, entry.exitCode);
        KillLaunched();  // a copy that asked instead is not left to block the next start
    }
}

// While a window is listed, a close asks first; No changes nothing, Yes ends the program with 0
// and leaves the listed window hidden. The wake message with a value other than the wake code is
// taken the same way: a stray sender must not drop the only record of the hidden windows.
struct CloseEntry {
    int line;
    const char* how;
    void (*deliver)(const App& app);
};

const CloseEntry kCloses[] = {
    {__LINE__, "WM_CLOSE posted", [](const App& app) { PostMessageA(app.main, WM_CLOSE, 0, 0); }},
    {__LINE__, "the wake message with another value posted",
     [](const App& app) { PostMessageA(app.main, kWakeMessage, kStrangerCode, 0); }},
};

TEST(ShellListedEndTest, CloseAsksFirstAndEndsOnlyOnYes) {
    for (const CloseEntry& entry : kCloses) {
        SCOPED_TRACE(testing::Message() << "spine_e2e.cpp:" << entry.line << " " << entry.how);
        App app;
        ASSERT_NO_FATAL_FAILURE(StartApp(&app));
        WindowThread thread;
        std::vector<HWND> listed;
        ASSERT_NO_FATAL_FAILURE(HideInTurn(app, thread, {"spine listed"}, &listed));

        entry.deliver(app);
        HWND no = WaitForBox(app.main);
        ASSERT_NE(no, nullptr) << "no question";
        EXPECT_EQ(WindowText(no), "Confirm");
        EXPECT_EQ(BoxText(no), "Close PAnewarden?");
        EXPECT_EQ(BoxButtons(no), (std::vector<int>{IDYES, IDNO}));
        ASSERT_TRUE(AnswerBox(no, IDNO));
        EXPECT_TRUE(Tick(app).over) << "the app does not run its passes after No";
        EXPECT_TRUE(app.process.Running());
        EXPECT_TRUE(IsWindowVisible(app.main));
        EXPECT_EQ(ListRows(app.list), std::vector<std::string>{"spine listed"});
        ASSERT_NO_FATAL_FAILURE(ExpectAboutFires(app));

        entry.deliver(app);
        HWND yes = WaitForBox(app.main);
        ASSERT_NE(yes, nullptr) << "no question the second time";
        ASSERT_TRUE(AnswerBox(yes, IDYES));
        DWORD code = 0xBAD;
        ASSERT_TRUE(app.process.WaitExit(&code));
        EXPECT_EQ(code, 0u);
        EXPECT_TRUE(IsWindow(listed[0]));
        EXPECT_FALSE(IsWindowVisible(listed[0])) << "the listed window came back";
    }
}

}  // namespace
}  // namespace e2e
