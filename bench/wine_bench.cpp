// Times the real panewarden.exe under Wine against the least the window system makes it pay.
//
//   pw_bench_wine <panewarden.exe> <pw_bench_bare.exe> <pw_bench_baseline.exe> <results.tsv> [quick]
//   pw_bench_wine host <N>     (started by the driver itself: N visible windows of "another
//                               program", the desktop that the passes walk)
//   pw_bench_wine turns <pw_bench_baseline.exe> <results.tsv> <rounds> <N,N,...> NAME=<exe> ...
//                              (builds of the exe taking turns on each desktop; see Turns)
//   pw_bench_wine rows <results.tsv> <rounds> <N,N,...> NAME=<exe> ...
//                              (what "Hide all" and "Unhide All" cost as the list grows, builds
//                               in turns; a size written "Nhung" puts each window on a thread of
//                               its own that stops answering; see Rows)
//
// Two measurements, each a median over repeated runs, each comparison made side by side in this
// one run (the idle processor time is read by scripts/bench from /proc, since GetProcessTimes on
// another process answers fixed values under Wine 8):
// - Start-up to the main window visible, and peak working set, of the exe against the bare
//   program (bare.cpp), ten runs of each, taking turns; the baseline, which creates the exe's
//   controls too, takes its turns with them to show what the controls cost. Then a second start
//   while the exe runs: CreateProcess until the new copy has woken the running one and ended.
// - Time per poll pass with N = 10, 100 and 1,000 visible windows on the desktop: K messages
//   posted to the exe, timed until the last one is handled, against the baseline (baseline.cpp)
//   making the same window-system calls straight to user32 against its own equal set of
//   controls: bare, back to back, and inside a loop shaped like the exe's, timed exactly as the
//   exe is. The loop alone and Sleep(1) alone are timed too, and the bare calls split by kind.
// Writes a table to the console and tab-separated rows to results.tsv for scripts/bench.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "clock.h"
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// ---- Clock, waits and statistics ------------------------------------------------------------

// Polls `condition` every millisecond until it holds or `timeoutMs` has passed.
bool WaitFor(const std::function<bool()>& condition, DWORD timeoutMs) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        if (condition()) return true;
        if (GetTickCount64() >= deadline) return false;
        Sleep(1);
    }
}

// The value below which a fraction `p` of the values lie, between neighbours where it falls.
double Quantile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const double at = p * static_cast<double>(values.size() - 1);
    const std::size_t below = static_cast<std::size_t>(at);
    if (below + 1 >= values.size()) return values.back();
    return values[below] + (at - static_cast<double>(below)) * (values[below + 1] - values[below]);
}

double Median(const std::vector<double>& values) { return Quantile(values, 0.5); }

// The ratios of two series measured in turns, pair by pair: a slow moment of the machine
// touches both members of a pair, so these are steadier than a ratio of two medians.
std::vector<double> Ratios(const std::vector<double>& ours, const std::vector<double>& theirs) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < ours.size() && i < theirs.size(); ++i) ratios.push_back(ours[i] / theirs[i]);
    return ratios;
}

// "median<TAB>first quartile<TAB>third quartile", for the results file.
std::string Spread(const std::vector<double>& values) {
    char text[96];
    std::snprintf(text, sizeof text, "%.4f\t%.4f\t%.4f", Median(values), Quantile(values, 0.25),
                  Quantile(values, 0.75));
    return text;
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

// ---- The host of the desktop's windows ----------------------------------------------------------

const char kTargetClass[] = "PwBenchTarget";
const char kReadyEvent[] = "PwBenchHostReady";

LRESULT CALLBACK TargetProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

// The class of every target window the bench makes, on either desktop; 0 where it cannot.
ATOM RegisterTargetClass() {
    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = TargetProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = kTargetClass;
    return RegisterClassExA(&windowClass);
}

// N visible top-level windows; one in five has no caption, so that the exe lists it by class.
int Host(int windows) {
    if (RegisterTargetClass() == 0) return 1;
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

struct HungHost {
    HANDLE hang, run, hung, ready;
    int index;
};

// One window on a thread of its own, which stops taking messages while the hang event is set.
DWORD WINAPI HungHostThread(LPVOID param) {
    HungHost* host = static_cast<HungHost*>(param);
    std::string caption = "Hung " + std::to_string(host->index) + " - Editor";
    HWND window = CreateWindowExA(0, kTargetClass, caption.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                  (host->index * 37) % 1100, (host->index * 53) % 900, 60, 40, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    if (window == nullptr) {
        std::fprintf(stderr, "pw_bench_wine: a hung host window could not be made (error %lu)\n", GetLastError());
        ReleaseSemaphore(host->ready, 1, nullptr);
        return 1;
    }
    ReleaseSemaphore(host->ready, 1, nullptr);
    for (;;) {
        const DWORD woke = MsgWaitForMultipleObjects(1, &host->hang, FALSE, INFINITE, QS_ALLINPUT);
        if (woke == WAIT_OBJECT_0) {
            ReleaseSemaphore(host->hung, 1, nullptr);
            WaitForSingleObject(host->run, INFINITE);
            continue;
        }
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }
}

// The windows of a desktop of hung threads, on threads of this process, one at a time.
void MakeHungWindows(int windows, HANDLE hang, HANDLE run, HANDLE hung, std::vector<HungHost>& hosts) {
    RegisterTargetClass();
    HANDLE made = CreateSemaphoreA(nullptr, 0, windows, nullptr);
    hosts.resize(static_cast<std::size_t>(windows));
    for (int i = 0; i < windows; ++i) {
        hosts[static_cast<std::size_t>(i)] = HungHost{hang, run, hung, made, i};
        HANDLE thread = CreateThread(nullptr, 0, HungHostThread, &hosts[static_cast<std::size_t>(i)], 0, nullptr);
        if (thread == nullptr) Fail("no thread for a hung window");
        CloseHandle(thread);
        WaitForSingleObject(made, INFINITE);
    }
    CloseHandle(made);
}

// ---- The programs under test --------------------------------------------------------------------

// A program with a main window of the exe's kind: the exe itself, or the baseline.
struct Program {
    Child child;
    HWND main = nullptr;
    HWND marker = nullptr;  // its "[A]" button, whose state marks the last message handled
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

Program StartProgram(const std::string& exe, const char* className) {
    Program program;
    program.child = Start(exe);
    if (!WaitFor([&] { return (program.main = VisibleWindowOf(className, program.child.id)) != nullptr; },
                 30000)) {
        Fail("a program showed no main window");
    }
    if (!Responsive(program.main)) Fail("a program takes no messages");
    program.marker = ButtonOf(program.main, "[A]");
    if (program.marker == nullptr) Fail("a program has no [A] button");
    return program;
}

// A button keeps its state in its first window extra bytes under Wine. The marker state is
// BST_PUSHED alone, which is not the held state (108), so no command fires; dispatching a posted
// BM_SETSTATE(FALSE) clears it, and the driver reads that without asking the program anything.
constexpr LONG kMarkerState = 0x0004;

// K passes: K-1 posted WM_NULLs and the posted BM_SETSTATE, timed until the program has
// dispatched the last. Answers seconds per pass.
double TimedPasses(const Program& program, int count) {
    // Paint now whatever is pending, so that no WM_PAINT takes a pass among ours.
    RedrawWindow(program.main, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    SetWindowLongW(program.marker, 0, kMarkerState);  // a sent message: it is between passes now
    if (GetWindowLongW(program.marker, 0) != kMarkerState) Fail("the marker state did not hold");
    const double start = Now();
    for (int i = 0; i < count - 1; ++i) PostMessageA(program.main, WM_NULL, 0, 0);
    PostMessageA(program.marker, BM_SETSTATE, FALSE, 0);
    if (!WaitFor([&] { return (GetWindowLongW(program.marker, 0) & kMarkerState) == 0; }, 600000)) {
        Fail("a program did not handle the last message");
    }
    const double seconds = Now() - start;
    SetWindowLongW(program.marker, 0, 0);
    return seconds / count;
}

// A job of the baseline (baseline.cpp): seconds per repetition.
double BaselineJob(const Program& baseline, int job, int count) {
    DWORD_PTR microseconds = 0;
    if (!SendMessageTimeoutA(baseline.main, WM_APP + 1, job, count, SMTO_NORMAL, 600000,
                             &microseconds)) {
        Fail("the baseline did not run its job");
    }
    return static_cast<double>(microseconds) * 1e-6 / count;
}

// ---- Measurements -------------------------------------------------------------------------------

std::FILE* g_out = nullptr;

// One start: CreateProcess until the main window is visible (ms), and the peak working set of
// the start-up (KiB), read once the program has answered and painted what it shows.
void StartOnce(const std::string& path, const char* className, std::vector<double>& start,
               std::vector<double>& peak) {
    const double t0 = Now();
    Child child = Start(path);
    HWND window = nullptr;
    if (!WaitFor([&] { return (window = VisibleWindowOf(className, child.id)) != nullptr; }, 30000)) {
        Fail("no main window appeared");
    }
    start.push_back((Now() - t0) * 1000);
    Responsive(window);
    RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    PROCESS_MEMORY_COUNTERS memory = {};
    memory.cb = sizeof memory;
    if (!GetProcessMemoryInfo(child.process, &memory, sizeof memory)) Fail("GetProcessMemoryInfo failed");
    peak.push_back(static_cast<double>(memory.PeakWorkingSetSize) / 1024);
    Stop(child, window);
}

// The exe against the bare program, and, to show where a difference comes from, against the
// baseline, which creates the same 23 controls before it shows its window.
void StartupAndMemory(const std::string& exe, const std::string& bare, const std::string& baseline,
                      int runs) {
    struct Subject {
        const std::string& path;
        const char* className;
        std::vector<double> start, peak;
    } subjects[] = {{exe, "Panewarden", {}, {}}, {bare, "PwBenchBare", {}, {}},
                    {baseline, "PwBenchBaseline", {}, {}}};
    for (int run = 0; run < runs; ++run) {
        // Taking turns, each going first in turn, so that none always meets a warmer or a colder
        // machine.
        for (int i = 0; i < 3; ++i) {
            Subject& s = subjects[(run + i) % 3];
            StartOnce(s.path, s.className, s.start, s.peak);
        }
    }
    const Subject &a = subjects[0], &b = subjects[1], &c = subjects[2];
    const std::vector<double> startRatios = Ratios(a.start, b.start);
    const std::vector<double> peakRatios = Ratios(a.peak, b.peak);
    std::printf("start-up to the main window visible (median of %d): exe %.1f ms, bare %.1f ms "
                "(x%.3f), bare with the same controls %.1f ms (x%.3f)\n",
                runs, Median(a.start), Median(b.start), Median(startRatios), Median(c.start),
                Median(Ratios(a.start, c.start)));
    std::printf("peak working set (median of %d): exe %.0f KiB, bare %.0f KiB (x%.3f), bare with "
                "the same controls %.0f KiB (x%.3f)\n",
                runs, Median(a.peak), Median(b.peak), Median(peakRatios), Median(c.peak),
                Median(Ratios(a.peak, c.peak)));
    std::fprintf(g_out, "startup\t%d\t%.2f\t%.2f\t%.2f\t%s\t%s\n", runs, Median(a.start),
                 Median(b.start), Median(c.start), Spread(startRatios).c_str(),
                 Spread(Ratios(a.start, c.start)).c_str());
    std::fprintf(g_out, "memory\t%d\t%.0f\t%.0f\t%.0f\t%s\t%s\n", runs, Median(a.peak),
                 Median(b.peak), Median(c.peak), Spread(peakRatios).c_str(),
                 Spread(Ratios(a.peak, c.peak)).c_str());
}

// A second start while the exe runs: CreateProcess until the new copy, having woken the running
// copy, has ended. The running copy answers (its show and flash done) before the next start.
void SecondStart(const std::string& exe, int runs) {
    Program running = StartProgram(exe, "Panewarden");
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        const double t0 = Now();
        Child copy = Start(exe);
        if (WaitForSingleObject(copy.process, 30000) != WAIT_OBJECT_0) Fail("a second start did not end");
        times.push_back((Now() - t0) * 1000);
        CloseHandle(copy.process);
        if (!Responsive(running.main)) Fail("the running copy does not answer after a wake");
    }
    std::printf("second start, which wakes the running copy and ends (median of %d): %.1f ms "
                "(quartiles %.1f-%.1f)\n",
                runs, Median(times), Quantile(times, 0.25), Quantile(times, 0.75));
    std::fprintf(g_out, "wake\t%d\t%s\n", runs, Spread(times).c_str());
    Stop(running.child, running.main);
}

// What each part of the main window costs to create, timed inside the baseline (a median of
// rounds of a few creations each), to show where start-up time goes.
void Creation(const std::string& baselineExe, int rounds) {
    Program baseline = StartProgram(baselineExe, "PwBenchBaseline");
    std::vector<double> parts[4];
    for (int round = 0; round < rounds; ++round) {
        for (int part = 0; part < 4; ++part) parts[part].push_back(BaselineJob(baseline, 20 + part, 5) * 1000);
    }
    std::printf("creating, in ms: the main window %.2f, the combo box %.2f, the 21 buttons %.2f, "
                "the list box %.2f\n", Median(parts[0]), Median(parts[1]), Median(parts[2]),
                Median(parts[3]));
    std::fprintf(g_out, "create\t%.3f\t%.3f\t%.3f\t%.3f\n", Median(parts[0]), Median(parts[1]),
                 Median(parts[2]), Median(parts[3]));
    Stop(baseline.child, baseline.main);
}

// The host of `windows` windows, once they are all up.
Child StartHost(const std::string& self, int windows) {
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, kReadyEvent);
    ResetEvent(ready);
    Child host = Start(self, "host " + std::to_string(windows));
    if (WaitForSingleObject(ready, 120000) != WAIT_OBJECT_0) Fail("the host's windows did not come up");
    CloseHandle(ready);
    return host;
}

void Passes(const std::string& self, const std::string& exe, const std::string& baselineExe,
            int windows, int rounds) {
    Child host = StartHost(self, windows);
    Program app = StartProgram(exe, "Panewarden");
    Program baseline = StartProgram(baselineExe, "PwBenchBaseline");

    // A trial sets the batch size: long enough that the end of a batch, seen to the
    // millisecond, is a small part of it.
    TimedPasses(app, 3);
    TimedPasses(baseline, 3);
    const double trial = TimedPasses(app, 3);
    const int count = std::clamp(static_cast<int>(0.3 / trial), 4, 400);
    const int shortCount = std::min(count, 100);

    std::vector<double> appSeconds, bareSeconds, loopSeconds, sleepSeconds, emptySeconds;
    for (int round = 0; round < rounds; ++round) {
        // Each of the five goes first in turn, so that none always follows the same one.
        for (int step = 0; step < 5; ++step) {
            switch ((round + step) % 5) {
                case 0: appSeconds.push_back(TimedPasses(app, count)); break;
                case 1: loopSeconds.push_back(TimedPasses(baseline, count)); break;
                case 2: bareSeconds.push_back(BaselineJob(baseline, 1, count)); break;
                case 3: sleepSeconds.push_back(BaselineJob(baseline, 2, shortCount)); break;
                case 4: emptySeconds.push_back(BaselineJob(baseline, 3, shortCount)); break;
            }
        }
    }
    const double a = Median(appSeconds) * 1e6, b = Median(bareSeconds) * 1e6;
    const double l = Median(loopSeconds) * 1e6, s = Median(sleepSeconds) * 1e6;
    const double e = Median(emptySeconds) * 1e6;
    const std::vector<double> toBare = Ratios(appSeconds, bareSeconds);
    const std::vector<double> toLoop = Ratios(appSeconds, loopSeconds);
    std::printf("%5d windows, %3d passes x %d rounds: exe %9.1f us/pass; bare calls %9.1f us "
                "(x%.3f, quartiles %.3f-%.3f); bare calls in the exe's loop %9.1f us (x%.3f); "
                "the loop alone %6.1f us, Sleep(1) %6.1f us\n",
                windows, count, rounds, a, b, Median(toBare), Quantile(toBare, 0.25),
                Quantile(toBare, 0.75), l, Median(toLoop), e, s);
    std::fprintf(g_out, "pass\t%d\t%d\t%d\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\t%s\t%s\n", windows, count,
                 rounds, a, b, l, e, s, Spread(toBare).c_str(), Spread(toLoop).c_str());

    // Where the bare calls' time goes.
    const int splitCount = std::clamp(count / 2, 3, 100);
    double parts[6];
    for (int part = 0; part < 6; ++part) parts[part] = BaselineJob(baseline, 10 + part, splitCount) * 1e6;
    std::printf("      a bare pass by kind of call: walk %.1f us, visibility %.1f us, captions "
                "%.1f us, class names %.1f us, combo items %.1f us, the rest %.1f us\n",
                parts[0], parts[1], parts[2], parts[3], parts[4], parts[5]);
    std::fprintf(g_out, "split\t%d\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\n", windows, parts[0],
                 parts[1], parts[2], parts[3], parts[4], parts[5]);

    Stop(baseline.child, baseline.main);
    Stop(app.child, app.main);
    Stop(host, nullptr);
}

// The machine's load average over the last minute, read from Linux through Wine's Z: drive; -1
// where there is none (Windows).
double LoadAverage() {
    double load = -1;
    if (std::FILE* file = std::fopen("Z:\\proc\\loadavg", "r")) {
        if (std::fscanf(file, "%lf", &load) != 1) load = -1;
        std::fclose(file);
    }
    return load;
}

// A build of the exe that takes its turns with the others.
struct Variant {
    std::string name, path;
    std::vector<double> seconds, bare, loop;  // per round: its passes and the bare calls beside them
};

// Builds of the exe side by side on one desktop of N windows. Only one copy runs at a time (a
// second start would wake the first and end), so each turn starts its build, lets it settle,
// times its passes, the bare calls and the bare calls in the exe's loop (these three in turns,
// while the build is up, so that the desktop is the same for all three), and stops it. The
// builds take their turns in a new order every round.
void Turns(const std::string& self, const std::string& baselineExe, std::vector<Variant>& variants,
           int windows, int rounds) {
    Child host = StartHost(self, windows);
    Program baseline = StartProgram(baselineExe, "PwBenchBaseline");

    int count = 0;
    std::vector<double> load;
    for (Variant& v : variants) {
        v.seconds.clear();
        v.bare.clear();
        v.loop.clear();
    }
    for (int round = 0; round < rounds; ++round) {
        load.push_back(LoadAverage());
        for (std::size_t turn = 0; turn < variants.size(); ++turn) {
            Variant& v = variants[(round + turn) % variants.size()];
            Program app = StartProgram(v.path, "Panewarden");
            TimedPasses(app, 4);  // its first pass fills the combo box from empty
            TimedPasses(baseline, 3);
            if (count == 0) count = std::clamp(static_cast<int>(0.3 / TimedPasses(app, 3)), 4, 400);
            // The order of the three within a turn moves on with the round, never with the
            // build: a build that always had its passes timed first after its start, say, would
            // carry that place in every ratio.
            for (int step = 0; step < 3; ++step) {
                switch ((round + step) % 3) {
                    case 0: v.seconds.push_back(TimedPasses(app, count)); break;
                    case 1: v.bare.push_back(BaselineJob(baseline, 1, count)); break;
                    case 2: v.loop.push_back(TimedPasses(baseline, count)); break;
                }
            }
            Stop(app.child, app.main);
        }
    }
    std::printf("%5d windows, %d passes x %d rounds, load average %.2f (%.2f-%.2f)\n", windows, count,
                rounds, Median(load), Quantile(load, 0.0), Quantile(load, 1.0));
    std::fprintf(g_out, "load\t%d\t%d\t%d\t%s\n", windows, count, rounds, Spread(load).c_str());
    for (const Variant& v : variants) {
        const std::vector<double> toBare = Ratios(v.seconds, v.bare), toLoop = Ratios(v.seconds, v.loop);
        std::printf("      %-12s %9.1f us/pass; bare calls %9.1f us, x%.3f (%.3f-%.3f); bare calls in "
                    "the exe's loop %9.1f us, x%.3f (%.3f-%.3f)\n",
                    v.name.c_str(), Median(v.seconds) * 1e6, Median(v.bare) * 1e6, Median(toBare),
                    Quantile(toBare, 0.25), Quantile(toBare, 0.75), Median(v.loop) * 1e6,
                    Median(toLoop), Quantile(toLoop, 0.25), Quantile(toLoop, 0.75));
        std::fprintf(g_out, "variant\t%d\t%s\t%.2f\t%.2f\t%.2f\t%s\t%s\n", windows, v.name.c_str(),
                     Median(v.seconds) * 1e6, Median(v.bare) * 1e6, Median(v.loop) * 1e6,
                     Spread(toBare).c_str(), Spread(toLoop).c_str());
    }
    // Between builds: the ratio of their passes in the same round, and of their ratios to the
    // bare calls beside them, which also takes out what the machine did between the two turns.
    for (const Variant& v : variants) {
        for (const Variant& w : variants) {
            if (&v == &w) continue;
            const std::vector<double> direct = Ratios(v.seconds, w.seconds);
            const std::vector<double> viaBare = Ratios(Ratios(v.seconds, v.bare), Ratios(w.seconds, w.bare));
            std::printf("      %-12s / %-12s x%.3f (%.3f-%.3f); by their ratios to the bare calls "
                        "x%.3f (%.3f-%.3f)\n",
                        v.name.c_str(), w.name.c_str(), Median(direct), Quantile(direct, 0.25),
                        Quantile(direct, 0.75), Median(viaBare), Quantile(viaBare, 0.25),
                        Quantile(viaBare, 0.75));
            std::fprintf(g_out, "between\t%d\t%s\t%s\t%s\t%s\n", windows, v.name.c_str(),
                         w.name.c_str(), Spread(direct).c_str(), Spread(viaBare).c_str());
        }
    }
    Stop(baseline.child, baseline.main);
    Stop(host, nullptr);
}

// ---- Rows: "Hide all" and "Unhide All" as the list grows ----------------------------------------

// Sends WM_NULL to the program back to back from a thread of its own while it runs, each with a
// bound of 10 s, and keeps the longest wait: how long the window can leave a user without an
// answer.
struct Prober {
    HWND window = nullptr;
    volatile LONG going = 0;
    double longest = 0;
    int probes = 0;
    HANDLE thread = nullptr;

    static DWORD WINAPI Run(LPVOID param) {
        Prober* p = static_cast<Prober*>(param);
        while (InterlockedCompareExchange(&p->going, 1, 1) == 1) {
            DWORD_PTR ignored = 0;
            const double t0 = Now();
            SendMessageTimeoutA(p->window, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &ignored);
            p->longest = std::max(p->longest, (Now() - t0) * 1000);
            ++p->probes;
        }
        return 0;
    }
    void Begin(HWND target) {
        window = target;
        longest = 0;
        probes = 0;
        going = 1;
        thread = CreateThread(nullptr, 0, Run, this, 0, nullptr);
        if (thread == nullptr) Fail("no probing thread");
    }
    void End() {
        InterlockedExchange(&going, 0);
        WaitForSingleObject(thread, 20000);
        CloseHandle(thread);
        thread = nullptr;
    }
};

// A push button's state, as the exe's poll reads it while the button is held with the mouse.
constexpr LONG kHeldState = 0x6C;

// Holds the button for one pass, as the e2e driver does: the held state (a sent message, taken
// between passes), then a BM_SETSTATE(FALSE) posted to the button, which the exe takes, polls
// with the button held, and only then dispatches, which clears the pushed bit. Seconds from the
// post until the driver reads that, without asking the exe anything; the probes run meanwhile.
double TimedPress(const Program& program, HWND button, Prober& prober) {
    RedrawWindow(program.main, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    SetWindowLongW(button, 0, kHeldState);
    prober.Begin(program.main);
    const double start = Now();
    PostMessageA(button, BM_SETSTATE, FALSE, 0);
    if (!WaitFor([&] { return GetWindowLongW(button, 0) != kHeldState; }, 600000)) Fail("a pass did not end");
    const double seconds = Now() - start;
    prober.End();
    SetWindowLongW(button, 0, 0);
    return seconds;
}

// Top-level windows of the host process that are visible now.
int VisibleOf(DWORD process) {
    struct Count {
        DWORD process;
        int visible;
    } count{process, 0};
    EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
            Count* c = reinterpret_cast<Count*>(param);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == c->process && IsWindowVisible(window)) ++c->visible;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
    return count.visible;
}

struct RowsVariant {
    std::string name, path;
    std::vector<double> idle, hide, unhide, hideProbe, unhideProbe;
};

// Builds of the exe side by side over one desktop of N windows of another program: each turn
// starts a build, times a pass with nothing held (the pass's own walk of the desktop, which the
// next two also make), then "Hide all", which lists every window, then "Unhide All", which
// shows them and empties the list, with the WM_NULL probes running through each, and stops it.
// On a desktop of hung threads they stop answering just before "Hide all" and answer again once
// "Unhide All" has ended; every turn begins with every window visible.
void Rows(const std::string& self, std::vector<RowsVariant>& variants, int windows, bool hung, int rounds) {
    // Hung threads are the driver's own, as the e2e suite's are: the exe treats every other
    // process alike.
    HANDLE hang = nullptr, run = nullptr, hungCount = nullptr;
    std::vector<HungHost> hosts;
    Child host;
    DWORD hostProcess = 0;
    if (hung) {
        hang = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        run = CreateEventA(nullptr, TRUE, TRUE, nullptr);
        hungCount = CreateSemaphoreA(nullptr, 0, windows, nullptr);
        MakeHungWindows(windows, hang, run, hungCount, hosts);
        hostProcess = GetCurrentProcessId();
    } else {
        host = StartHost(self, windows);
        hostProcess = host.id;
    }
    for (RowsVariant& v : variants) v.idle.clear(), v.hide.clear(), v.unhide.clear(), v.hideProbe.clear(), v.unhideProbe.clear();
    Prober prober;
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t turn = 0; turn < variants.size(); ++turn) {
            RowsVariant& v = variants[(round + turn) % variants.size()];
            if (!WaitFor([&] { return VisibleOf(hostProcess) == windows; }, 60000)) {
                Fail("the host's windows are not all visible");
            }
            Program app = StartProgram(v.path, "Panewarden");
            HWND hideAll = ButtonOf(app.main, "Hide all"), unhideAll = ButtonOf(app.main, "Unhide All");
            if (hideAll == nullptr || unhideAll == nullptr) Fail("no Hide all or Unhide All button");
            TimedPasses(app, 3);  // its first pass fills the combo box from empty
            v.idle.push_back(TimedPasses(app, 3) * 1000);
            if (hung) {
                ResetEvent(run);
                SetEvent(hang);
                for (int i = 0; i < windows; ++i) {
                    if (WaitForSingleObject(hungCount, 10000) != WAIT_OBJECT_0) Fail("a host thread did not stop");
                }
            }
            v.hide.push_back(TimedPress(app, hideAll, prober) * 1000);
            v.hideProbe.push_back(prober.longest);
            v.unhide.push_back(TimedPress(app, unhideAll, prober) * 1000);
            v.unhideProbe.push_back(prober.longest);
            if (hung) {
                ResetEvent(hang);
                SetEvent(run);
            }
            // The exe's couriers make the shows they still hold before it ends, or the windows
            // would stay hidden.
            if (!WaitFor([&] { return VisibleOf(hostProcess) == windows; }, 60000)) {
                Fail("the exe's shows were not all made");
            }
            Stop(app.child, app.main);
        }
    }
    const std::string desktop = std::to_string(windows) + (hung ? " windows on as many hung threads" : " windows");
    std::printf("%s, %d rounds\n", desktop.c_str(), rounds);
    for (const RowsVariant& v : variants) {
        std::printf("      %-12s a pass alone %8.1f ms; Hide all %8.1f ms (probe waited up to %7.1f ms, longest "
                    "of all rounds %7.1f); Unhide All %8.1f ms (probe %7.1f ms, longest %7.1f)\n",
                    v.name.c_str(), Median(v.idle), Median(v.hide), Median(v.hideProbe),
                    Quantile(v.hideProbe, 1.0), Median(v.unhide), Median(v.unhideProbe),
                    Quantile(v.unhideProbe, 1.0));
        std::fprintf(g_out, "rows\t%d\t%d\t%s\t%.2f\t%s\t%s\t%s\t%s\t%.2f\t%.2f\t%.2f\t%.2f\t%d\n", windows,
                     hung ? 1 : 0, v.name.c_str(), Median(v.idle), Spread(v.hide).c_str(), Spread(v.unhide).c_str(),
                     Spread(v.hideProbe).c_str(), Spread(v.unhideProbe).c_str(), Quantile(v.hideProbe, 1.0),
                     Quantile(v.unhideProbe, 1.0), Quantile(v.hide, 1.0), Quantile(v.unhide, 1.0), rounds);
    }
    for (const RowsVariant& v : variants) {
        for (const RowsVariant& w : variants) {
            if (&v == &w) continue;
            std::printf("      %-12s / %-12s Hide all x%.3f, Unhide All x%.3f (medians of the rounds' ratios)\n",
                        v.name.c_str(), w.name.c_str(), Median(Ratios(v.hide, w.hide)),
                        Median(Ratios(v.unhide, w.unhide)));
        }
    }
    if (hung) {
        // Its threads stay, parked, until the driver ends: they are few and idle.
        ResetEvent(hang);
        SetEvent(run);
    } else {
        Stop(host, nullptr);
    }
}

// The results file for the figures, and this program's own path, which it starts again as each
// desktop's host.
std::string OpenResults(const char* path) {
    g_out = std::fopen(path, "w");
    if (g_out == nullptr) Fail("cannot write the results");
    setvbuf(stdout, nullptr, _IONBF, 0);
    char self[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    return self;
}

// A build named on the command line as NAME=path.
std::pair<std::string, std::string> NamedBuild(const char* arg) {
    const char* equals = std::strchr(arg, '=');
    if (equals == nullptr) Fail("a build is named NAME=path");
    return {std::string(arg, static_cast<std::size_t>(equals - arg)), equals + 1};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "host") == 0) return Host(std::atoi(argv[2]));
    if (argc >= 6 && std::strcmp(argv[1], "rows") == 0) {
        const std::string self = OpenResults(argv[2]);
        std::vector<RowsVariant> variants;
        for (int i = 5; i < argc; ++i) {
            auto [name, path] = NamedBuild(argv[i]);
            variants.push_back(RowsVariant{name, path, {}, {}, {}, {}, {}});
        }
        for (const char* at = argv[4]; at != nullptr; at = std::strchr(at, ',')) {
            if (*at == ',') ++at;
            const int windows = std::atoi(at);
            const char* end = std::strchr(at, ',');
            const bool hung = std::string(at, end != nullptr ? static_cast<std::size_t>(end - at) : std::strlen(at)).find("hung") != std::string::npos;
            Rows(self, variants, windows, hung, std::atoi(argv[3]));
        }
        std::fclose(g_out);
        return 0;
    }
    if (argc >= 7 && std::strcmp(argv[1], "turns") == 0) {
        const std::string self = OpenResults(argv[3]);
        std::vector<int> sizes;
        for (const char* at = argv[5]; at != nullptr; at = std::strchr(at, ',')) {
            if (*at == ',') ++at;
            sizes.push_back(std::atoi(at));
        }
        std::vector<Variant> variants;
        for (int i = 6; i < argc; ++i) {
            auto [name, path] = NamedBuild(argv[i]);
            variants.push_back(Variant{name, path, {}, {}, {}});
        }
        for (int windows : sizes) Turns(self, argv[2], variants, windows, std::atoi(argv[4]));
        std::fclose(g_out);
        return 0;
    }
    if (argc < 5) {
        std::fprintf(stderr, "usage: pw_bench_wine <panewarden.exe> <pw_bench_bare.exe> "
                             "<pw_bench_baseline.exe> <results.tsv> [quick]\n");
        return 2;
    }
    const std::string exe = argv[1], bare = argv[2], baseline = argv[3];
    const bool quick = argc > 5 && std::strcmp(argv[5], "quick") == 0;
    const std::string self = OpenResults(argv[4]);

    StartupAndMemory(exe, bare, baseline, quick ? 3 : 10);
    SecondStart(exe, quick ? 3 : 10);
    Creation(baseline, quick ? 3 : 9);
    for (int windows : {10, 100, 1000}) Passes(self, exe, baseline, windows, quick ? 3 : 25);
    std::fclose(g_out);
    return 0;
}
