// Times the real panewarden.exe under Wine against the least the window system makes it pay.
//
//   pw_bench_wine <panewarden.exe> <pw_bench_bare.exe> <results.tsv> [quick]
//   pw_bench_wine host <N>     (started by the driver itself: N visible windows of "another
//                               program", the desktop that the passes walk)
//
// Three measurements, each a median over repeated runs, each comparison made side by side in
// this one run:
// - Start-up to the main window visible, and peak working set, of the exe against the bare
//   program (bare.cpp), ten runs of each, taking turns.
// - Processor time that each uses while idle for 5 s with no input, both running at once.
// - Time per poll pass with N = 10, 100 and 1,000 visible windows on the desktop: K messages
//   posted to the exe, timed until the last one is handled, against this driver making the same
//   window-system calls itself, on its own thread, against its own combo box, 21 buttons and
//   list box: bare, and once more inside a message loop shaped like the exe's (one posted
//   message taken per pass, Sleep(1), dispatch).
// Writes a table to the console and tab-separated rows to results.tsv for scripts/bench.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// ---- Clock, waits and statistics ------------------------------------------------------------

double Now() {
    static const double frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / frequency;
}

// Polls `condition` every millisecond until it holds or `timeoutMs` has passed.
bool WaitFor(const std::function<bool()>& condition, DWORD timeoutMs) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        if (condition()) return true;
        if (GetTickCount64() >= deadline) return false;
        Sleep(1);
    }
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "pw_bench_wine: %s (error %lu)\n", what, GetLastError());
    std::fflush(stderr);
    ExitProcess(3);
}

// ---- Processes --------------------------------------------------------------------------------

struct Child {
    HANDLE process = nullptr;
    DWORD id = 0;
    DWORD thread = 0;
};

Child Start(const std::string& exe, const std::string& arguments = "") {
    std::string commandLine = "\"" + exe + "\"";
    if (!arguments.empty()) commandLine += " " + arguments;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessA(exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &info)) {
        Fail(("cannot start " + exe).c_str());
    }
    CloseHandle(info.hThread);
    return Child{info.hProcess, info.dwProcessId, info.dwThreadId};
}

// Asks the program to close (its window, or its thread), and ends it when it does not go.
void Stop(Child& child, HWND window) {
    if (child.process == nullptr) return;
    if (window != nullptr) {
        PostMessageA(window, WM_CLOSE, 0, 0);
    } else {
        PostThreadMessageA(child.thread, WM_QUIT, 0, 0);
    }
    if (WaitForSingleObject(child.process, 5000) != WAIT_OBJECT_0) {
        TerminateProcess(child.process, 0xDEAD);
        WaitForSingleObject(child.process, 5000);
    }
    CloseHandle(child.process);
    child = Child{};
}

// The visible top-level window of `className` that belongs to `processId`, or null.
HWND VisibleWindowOf(const char* className, DWORD processId) {
    for (HWND window = FindWindowExA(nullptr, nullptr, className, nullptr); window != nullptr;
         window = FindWindowExA(nullptr, window, className, nullptr)) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == processId && IsWindowVisible(window)) return window;
    }
    return nullptr;
}

bool Responsive(HWND window) {
    DWORD_PTR ignored = 0;
    return SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &ignored) != 0;
}

// Processor time (user and kernel) that a process has used so far, in seconds.
double ProcessorSeconds(HANDLE process) {
    FILETIME created, ended, kernel, user;
    if (!GetProcessTimes(process, &created, &ended, &kernel, &user)) return -1;
    auto seconds = [](const FILETIME& t) {
        return static_cast<double>((static_cast<ULONGLONG>(t.dwHighDateTime) << 32) |
                                   t.dwLowDateTime) * 1e-7;
    };
    return seconds(kernel) + seconds(user);
}

// Waits until a process has used no processor time for a while (the work of its start-up or its
// first paints is done), or until `timeoutMs` has passed; answers whether it came to rest.
bool WaitForRest(HANDLE process, DWORD timeoutMs) {
    double last = ProcessorSeconds(process);
    ULONGLONG calmSince = GetTickCount64();
    return WaitFor(
        [&] {
            const double now = ProcessorSeconds(process);
            if (now != last) {
                last = now;
                calmSince = GetTickCount64();
            }
            return GetTickCount64() - calmSince >= 300;
        },
        timeoutMs);
}

// ---- The host of the desktop's windows ----------------------------------------------------------

const char kTargetClass[] = "PwBenchTarget";
const char kReadyEvent[] = "PwBenchHostReady";

LRESULT CALLBACK TargetProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

// N visible top-level windows; one in five has no caption, so that the exe lists it by class.
int Host(int windows) {
    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = TargetProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = kTargetClass;
    if (RegisterClassExA(&windowClass) == 0) return 1;
    for (int i = 0; i < windows; ++i) {
        std::string caption;
        if (i % 5 != 0) {
            caption = "Document " + std::to_string(i) + " - Editor";
            caption.append(static_cast<std::size_t>(i % 40), 'x');
        }
        if (CreateWindowExA(0, kTargetClass, caption.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                            (i * 37) % 1100, (i * 53) % 900, 160, 100, nullptr, nullptr,
                            GetModuleHandleA(nullptr), nullptr) == nullptr) {
            return 2;
        }
    }
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, kReadyEvent);
    if (ready != nullptr) {
        SetEvent(ready);
        CloseHandle(ready);
    }
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}

// ---- The bare pass: the exe's calls, made by the driver against controls of its own ----------

constexpr LRESULT kPressedState = 108;
constexpr int kTextBuffer = 1024;

struct Controls {
    HWND main = nullptr;
    HWND combo = nullptr;
    HWND list = nullptr;
    std::vector<HWND> buttons;  // the 21 push buttons
};

// The same controls with the same styles, sizes and captions as the exe's main window has.
Controls CreateControls() {
    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_SCROLLBAR + 1);
    windowClass.lpszClassName = "PwBenchBaseline";
    RegisterClassExA(&windowClass);
    Controls c;
    HINSTANCE instance = GetModuleHandleA(nullptr);
    c.main = CreateWindowExA(0, "PwBenchBaseline", "PwBenchBaseline",
                             WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 600, 300, 544, 412, nullptr,
                             nullptr, instance, nullptr);
    auto child = [&](const char* className, const char* caption, int x, int y, int w, int h,
                     DWORD style) {
        return CreateWindowExA(0, className, caption, style, x, y, w, h, c.main, nullptr, instance,
                               nullptr);
    };
    const DWORD button = WS_CHILD | WS_VISIBLE;
    c.combo = child("COMBOBOX", "", 8, 8, 420, 480, WS_CHILD | WS_VISIBLE | CBS_DROPDOWN);
    struct Spec {
        const char* caption;
        int x, y, w, h;
    };
    const Spec first[] = {
        {"Find", 434, 8, 40, 24},          {"Mouse", 478, 8, 50, 24},
        {"Hide Window", 8, 40, 96, 28},    {"Show Window", 8, 72, 96, 28},
        {"Flash Window", 108, 40, 96, 20}, {"Show Children", 204, 40, 96, 20},
        {"Hide Children", 300, 40, 96, 20}, {"Stay on Top", 108, 60, 96, 20},
        {"Send to Top", 204, 60, 96, 20},  {"Send to Back", 300, 60, 96, 20},
        {"Minimize it", 108, 80, 96, 20},  {"Maximize it", 204, 80, 96, 20},
        {"Restore it", 300, 80, 96, 20},   {"+ALL", 496, 40, 32, 30},
        {"Hide all", 432, 40, 64, 30},     {"Unhide All", 432, 70, 96, 30},
    };
    for (const Spec& s : first) c.buttons.push_back(child("BUTTON", s.caption, s.x, s.y, s.w, s.h, button));
    c.list = child("LISTBOX", "", 8, 112, 480, 256,
                   WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_DISABLENOSCROLL | LBS_EXTENDEDSEL);
    const Spec second[] = {
        {"^", 496, 112, 32, 30}, {"X", 496, 152, 32, 20}, {"=>", 496, 182, 32, 20},
        {"[A]", 496, 322, 32, 20}, {"[V]", 496, 346, 32, 20},
    };
    for (const Spec& s : second) c.buttons.push_back(child("BUTTON", s.caption, s.x, s.y, s.w, s.h, button));
    ShowWindow(c.main, SW_SHOW);
    return c;
}

Controls g_bare;

// Each text read as the exe makes it: a 1024-byte buffer, cut to what was read.
std::string ReadText(HWND window) {
    char buffer[kTextBuffer];
    int length = GetWindowTextA(window, buffer, kTextBuffer);
    buffer[std::clamp(length, 0, kTextBuffer - 1)] = '\0';
    return buffer;
}

BOOL CALLBACK AddCandidate(HWND window, LPARAM) {
    if (!IsWindowVisible(window)) return TRUE;
    char text[kTextBuffer];
    int length = GetWindowTextA(window, text, kTextBuffer);
    text[std::clamp(length, 0, kTextBuffer - 1)] = '\0';
    if (text[0] == '\0') {
        text[0] = '#';
        length = GetClassNameA(window, text + 1, kTextBuffer - 1);
        text[1 + std::clamp(length, 0, kTextBuffer - 2)] = '\0';
    }
    SendMessageA(g_bare.combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    return TRUE;
}

// One pass's window-system calls, in the exe's order, with nothing around them.
void BarePass() {
    const Controls& c = g_bare;
    SendMessageA(c.combo, CB_GETCURSEL, 0, 0);
    if (SendMessageA(c.combo, CB_GETDROPPEDSTATE, 0, 0) == 0) {
        std::string typed = ReadText(c.combo);
        for (LRESULT item = SendMessageA(c.combo, CB_GETCOUNT, 0, 0) - 1; item >= 0; --item) {
            SendMessageA(c.combo, CB_DELETESTRING, static_cast<WPARAM>(item), 0);
        }
        EnumWindows(AddCandidate, 0);
        if (ReadText(c.combo).empty()) SetWindowTextA(c.combo, typed.c_str());
    }
    int pressed = 0;
    for (HWND button : c.buttons) {
        if (SendMessageA(button, BM_GETSTATE, 0, 0) == kPressedState) ++pressed;
    }
    if (!IsWindowVisible(c.main)) ++pressed;
    if (pressed != 0) Fail("a baseline button read as held");
}

// The bare thread owns the baseline's windows, so that its calls to them are the same-thread
// calls the exe makes to its own controls, and it runs each batch when the main thread asks.
struct BareJob {
    int kind = 0;  // 1: bare passes; 2: passes in a loop like the exe's; 3: Sleep(1) alone
    int count = 0;
    double seconds = 0;
};

constexpr UINT kRunJob = WM_APP + 1;
HANDLE g_jobDone = nullptr;
DWORD g_bareThread = 0;

DWORD WINAPI BareThread(LPVOID) {
    g_bare = CreateControls();
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue exists from here on
    SetEvent(g_jobDone);
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (msg.hwnd != nullptr || msg.message != kRunJob) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
            continue;
        }
        BareJob* job = reinterpret_cast<BareJob*>(msg.lParam);
        const double start = Now();
        if (job->kind == 1) {
            for (int i = 0; i < job->count; ++i) BarePass();
        } else if (job->kind == 2) {
            for (int i = 0; i < job->count; ++i) PostMessageA(g_bare.main, WM_NULL, 0, 0);
            MSG taken;
            for (int i = 0; i < job->count && GetMessageA(&taken, nullptr, 0, 0) > 0; ++i) {
                BarePass();
                Sleep(1);
                TranslateMessage(&taken);
                DispatchMessageA(&taken);
            }
        } else {
            for (int i = 0; i < job->count; ++i) Sleep(1);
        }
        job->seconds = Now() - start;
        SetEvent(g_jobDone);
    }
    return 0;
}

double RunBare(int kind, int count) {
    BareJob job;
    job.kind = kind;
    job.count = count;
    ResetEvent(g_jobDone);
    PostThreadMessageA(g_bareThread, kRunJob, 0, reinterpret_cast<LPARAM>(&job));
    if (WaitForSingleObject(g_jobDone, 600000) != WAIT_OBJECT_0) Fail("the baseline did not finish");
    return job.seconds / count;
}

// ---- The exe ------------------------------------------------------------------------------------

struct App {
    Child child;
    HWND main = nullptr;
    HWND marker = nullptr;  // the "[A]" button, whose state marks the last message handled
};

HWND ButtonOf(HWND main, const char* caption) {
    for (HWND child = FindWindowExA(main, nullptr, "Button", nullptr); child != nullptr;
         child = FindWindowExA(main, child, "Button", nullptr)) {
        char text[64] = "";
        GetWindowTextA(child, text, sizeof text);
        if (std::strcmp(text, caption) == 0) return child;
    }
    return nullptr;
}

App StartApp(const std::string& exe) {
    App app;
    app.child = Start(exe);
    if (!WaitFor([&] { return (app.main = VisibleWindowOf("Panewarden", app.child.id)) != nullptr; },
                 30000)) {
        Fail("the exe showed no main window");
    }
    if (!Responsive(app.main)) Fail("the exe takes no messages");
    app.marker = ButtonOf(app.main, "[A]");
    if (app.marker == nullptr) Fail("the exe has no [A] button");
    return app;
}

// A button keeps its state in its first window extra bytes under Wine. The marker state is
// BST_PUSHED alone, which is not the held state (108), so no command fires; dispatching a posted
// BM_SETSTATE(FALSE) clears it, and the driver reads that without asking the exe anything.
constexpr LONG kMarkerState = 0x0004;

// K passes: K-1 posted WM_NULLs and the posted BM_SETSTATE, timed until the exe has dispatched
// the last. Answers seconds per pass.
double AppPasses(const App& app, int count) {
    // Paint now whatever is pending, so that no WM_PAINT takes a pass among ours.
    RedrawWindow(app.main, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    SetWindowLongW(app.marker, 0, kMarkerState);  // a sent message: the exe is between passes now
    if (GetWindowLongW(app.marker, 0) != kMarkerState) Fail("the marker state did not hold");
    const double start = Now();
    for (int i = 0; i < count - 1; ++i) PostMessageA(app.main, WM_NULL, 0, 0);
    PostMessageA(app.marker, BM_SETSTATE, FALSE, 0);
    if (!WaitFor([&] { return (GetWindowLongW(app.marker, 0) & kMarkerState) == 0; }, 600000)) {
        Fail("the exe did not handle the last message");
    }
    const double seconds = Now() - start;
    SetWindowLongW(app.marker, 0, 0);
    return seconds / count;
}

// ---- Measurements -------------------------------------------------------------------------------

std::FILE* g_out = nullptr;

void StartupAndMemory(const std::string& exe, const std::string& bare, int runs) {
    std::vector<double> appStart, bareStart, appPeak, barePeak, appPrivate, barePrivate;
    auto once = [](const std::string& path, const char* className, std::vector<double>& start,
                   std::vector<double>& peak, std::vector<double>& privateBytes) {
        const double t0 = Now();
        Child child = Start(path);
        HWND window = nullptr;
        if (!WaitFor([&] { return (window = VisibleWindowOf(className, child.id)) != nullptr; },
                     30000)) {
            Fail("no main window appeared");
        }
        start.push_back((Now() - t0) * 1000);
        // The peak of its start-up: taken once it has come to rest.
        Responsive(window);
        WaitForRest(child.process, 3000);
        PROCESS_MEMORY_COUNTERS_EX memory = {};
        memory.cb = sizeof memory;
        if (!GetProcessMemoryInfo(child.process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory),
                                  sizeof memory)) {
            Fail("GetProcessMemoryInfo failed");
        }
        peak.push_back(static_cast<double>(memory.PeakWorkingSetSize) / 1024);
        privateBytes.push_back(static_cast<double>(memory.PrivateUsage) / 1024);
        Stop(child, window);
    };
    for (int run = 0; run < runs; ++run) {
        // Taking turns, and each going first every other time, so that neither always meets a
        // warmer or a colder machine.
        if (run % 2 == 0) {
            once(exe, "Panewarden", appStart, appPeak, appPrivate);
            once(bare, "PwBenchBare", bareStart, barePeak, barePrivate);
        } else {
            once(bare, "PwBenchBare", bareStart, barePeak, barePrivate);
            once(exe, "Panewarden", appStart, appPeak, appPrivate);
        }
    }
    const double as = Median(appStart), bs = Median(bareStart);
    const double am = Median(appPeak), bm = Median(barePeak);
    std::printf("start-up to the main window visible (median of %d): exe %.1f ms, bare %.1f ms, "
                "ratio %.3f\n", runs, as, bs, as / bs);
    std::printf("peak working set (median of %d): exe %.0f KiB, bare %.0f KiB, ratio %.3f "
                "(private bytes: exe %.0f KiB, bare %.0f KiB)\n",
                runs, am, bm, am / bm, Median(appPrivate), Median(barePrivate));
    std::fprintf(g_out, "startup\t%d\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\n", runs, as, bs,
                 *std::min_element(appStart.begin(), appStart.end()),
                 *std::max_element(appStart.begin(), appStart.end()),
                 *std::min_element(bareStart.begin(), bareStart.end()),
                 *std::max_element(bareStart.begin(), bareStart.end()));
    std::fprintf(g_out, "memory\t%d\t%.0f\t%.0f\t%.0f\t%.0f\n", runs, am, bm, Median(appPrivate),
                 Median(barePrivate));
}

void Idle(const std::string& exe, const std::string& bare, DWORD windowMs) {
    App app = StartApp(exe);
    Child bareChild = Start(bare);
    HWND bareWindow = nullptr;
    if (!WaitFor([&] { return (bareWindow = VisibleWindowOf("PwBenchBare", bareChild.id)) != nullptr; },
                 30000)) {
        Fail("the bare program showed no window");
    }
    Responsive(bareWindow);
    const bool appRested = WaitForRest(app.child.process, 5000);
    const bool bareRested = WaitForRest(bareChild.process, 5000);
    const double app0 = ProcessorSeconds(app.child.process);
    const double bare0 = ProcessorSeconds(bareChild.process);
    Sleep(windowMs);  // the measured span itself: nothing is waited for, nothing is sent
    const double appMs = (ProcessorSeconds(app.child.process) - app0) * 1000;
    const double bareMs = (ProcessorSeconds(bareChild.process) - bare0) * 1000;
    std::printf("processor time while idle for %.0f s: exe %.1f ms, bare %.1f ms%s\n",
                windowMs / 1000.0, appMs, bareMs,
                appRested && bareRested ? "" : " (one of them never came to rest before)");
    std::fprintf(g_out, "idle\t%.0f\t%.2f\t%.2f\t%d\n", windowMs / 1000.0, appMs, bareMs,
                 appRested && bareRested ? 1 : 0);
    Stop(bareChild, bareWindow);
    Stop(app.child, app.main);
}

void Passes(const std::string& self, const std::string& exe, int windows, int rounds) {
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, kReadyEvent);
    Child host = Start(self, "host " + std::to_string(windows));
    if (WaitForSingleObject(ready, 120000) != WAIT_OBJECT_0) Fail("the host's windows did not come up");
    CloseHandle(ready);
    WaitForRest(host.process, 10000);
    App app = StartApp(exe);
    WaitForRest(app.child.process, 5000);

    // A trial sets the batch size: long enough that the end of a batch, seen to the
    // millisecond, is a small part of it.
    AppPasses(app, 5);
    RunBare(2, 5);
    const double trial = AppPasses(app, 5);
    const int count = std::clamp(static_cast<int>(0.3 / trial), 10, 300);

    std::vector<double> appSeconds, bareSeconds, loopSeconds, sleepSeconds;
    for (int round = 0; round < rounds; ++round) {
        // Each of the four goes first in turn, so that none always follows the same one.
        for (int step = 0; step < 4; ++step) {
            switch ((round + step) % 4) {
                case 0: appSeconds.push_back(AppPasses(app, count)); break;
                case 1: bareSeconds.push_back(RunBare(1, count)); break;
                case 2: loopSeconds.push_back(RunBare(2, count)); break;
                case 3: sleepSeconds.push_back(RunBare(3, std::min(count, 100))); break;
            }
        }
    }
    const double a = Median(appSeconds) * 1e6, b = Median(bareSeconds) * 1e6;
    const double l = Median(loopSeconds) * 1e6, s = Median(sleepSeconds) * 1e6;
    std::printf("%6d windows, %3d passes x %d: exe %9.1f us/pass, bare calls %9.1f us (x%.3f), "
                "bare calls in the exe's loop %9.1f us (x%.3f), Sleep(1) %6.1f us\n",
                windows, count, rounds, a, b, a / b, l, a / l, s);
    std::fprintf(g_out, "pass\t%d\t%d\t%d\t%.2f\t%.2f\t%.2f\t%.2f\n", windows, count, rounds, a, b,
                 l, s);
    std::fflush(stdout);
    Stop(app.child, app.main);
    Stop(host, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "host") == 0) return Host(std::atoi(argv[2]));
    if (argc < 4) {
        std::fprintf(stderr, "usage: pw_bench_wine <panewarden.exe> <pw_bench_bare.exe> "
                             "<results.tsv> [quick]\n");
        return 2;
    }
    const std::string exe = argv[1], bare = argv[2];
    const bool quick = argc > 4 && std::strcmp(argv[4], "quick") == 0;
    g_out = std::fopen(argv[3], "w");
    if (g_out == nullptr) Fail("cannot write the results");
    char self[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    setvbuf(stdout, nullptr, _IONBF, 0);

    StartupAndMemory(exe, bare, quick ? 2 : 10);
    Idle(exe, bare, 5000);

    g_jobDone = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, BareThread, nullptr, 0, &g_bareThread);
    if (thread == nullptr || WaitForSingleObject(g_jobDone, 30000) != WAIT_OBJECT_0) {
        Fail("the baseline's thread did not start");
    }
    for (int windows : {10, 100, 1000}) Passes(self, exe, windows, quick ? 3 : 7);

    PostThreadMessageA(g_bareThread, WM_QUIT, 0, 0);
    WaitForSingleObject(thread, 10000);
    std::fclose(g_out);
    return 0;
}
