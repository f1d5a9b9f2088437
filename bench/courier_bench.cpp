// What the couriers cost: the app's "Hide all" followed by "Unhide All" over N answering windows
// of another program, each call handed to the courier of the window's thread as the exe does it,
// against the same commands made as plain calls by our own thread.
//
//   pw_bench_courier drive <pw_bench_courier_plain.exe> <results.tsv> [quick]
//   pw_bench_courier host <N> <threads> <ready event>   (started by the driver: the other program)
//   pw_bench_courier[_plain] worker                     (started by the driver: runs the commands)
//
// The two builds of this file differ only in what they are linked with: pw_bench_courier with the
// couriers and the Win32 backend, as the shipped exe; pw_bench_courier_plain with the backend and
// plain_calls.cpp. Each worker holds the program state the commands need (a hidden main window,
// and a real list box for the watch list's rows) and runs one Hide all + Unhide All each time
// the driver asks, timing both itself and counting its own threads around them, so that the
// couriers it makes show. The driver asks the two workers in turns (the order alternating from
// round to round), over one desktop at a time: N windows of one program on some threads, one in
// ten of them owning a pop-up. Every round checks that Hide all listed every visible window and
// that Unhide All showed them all again; a round in which calls came back late (after the bound)
// is kept and counted, since the couriers still made every call.
//
// Prints one line per desktop and writes one "courier" row per desktop, and one "couriercost"
// row, to results.tsv for scripts/bench.
#include "bench/courier_commands.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "clock.h"
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

double Quantile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const double at = p * static_cast<double>(values.size() - 1);
    const std::size_t below = static_cast<std::size_t>(at);
    if (below + 1 >= values.size()) return values.back();
    return values[below] + (at - static_cast<double>(below)) * (values[below + 1] - values[below]);
}

double Median(const std::vector<double>& values) { return Quantile(values, 0.5); }

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "pw_bench_courier: %s (error %lu)\n", what.c_str(), GetLastError());
    std::fflush(stderr);
    ExitProcess(3);
}

// ---- The other program ---------------------------------------------------------------------------

const char kTargetClass[] = "PwCourierTarget";
const char kPopupClass[] = "PwCourierPopup";

struct HostThread {
    int index = 0;
    int threads = 1;
    int windows = 0;
    HANDLE created = nullptr;  // set once this thread's windows exist
    DWORD id = 0;
};

// The other program's windows draw nothing of their own, not even their frames, so that
// painting in the other program's threads, which runs beside the commands under test and slows
// them unevenly, stays small: the plain calls are then as cheap as they can be, and the couriers'
// share of the time as large as it can be.
LRESULT CALLBACK TargetProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT:
        ValidateRect(window, nullptr);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_NCPAINT:
        return 0;
    case WM_NCACTIVATE:
        return TRUE;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

DWORD WINAPI HostWindows(void* param) {
    HostThread& self = *static_cast<HostThread*>(param);
    for (int i = self.index; i < self.windows; i += self.threads) {
        const std::string caption = "Document " + std::to_string(i) + " - Editor";
        HWND window = CreateWindowExA(0, kTargetClass, caption.c_str(),
                                      WS_OVERLAPPEDWINDOW | WS_VISIBLE, (i * 37) % 1100,
                                      (i * 53) % 900, 160, 100, nullptr, nullptr,
                                      GetModuleHandleA(nullptr), nullptr);
        if (window == nullptr) return 1;
        if (i % 10 == 0) {
            const std::string tool = "Tool " + std::to_string(i);
            if (CreateWindowExA(WS_EX_TOOLWINDOW, kPopupClass, tool.c_str(),
                                WS_POPUP | WS_CAPTION | WS_VISIBLE, (i * 37) % 1100 + 20,
                                (i * 53) % 900 + 20, 120, 60, window, nullptr,
                                GetModuleHandleA(nullptr), nullptr) == nullptr) {
                return 2;
            }
        }
    }
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    SetEvent(self.created);
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}

int Host(int windows, int threads, const char* readyEvent) {
    for (const char* name : {kTargetClass, kPopupClass}) {
        WNDCLASSEXA windowClass = {};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = TargetProc;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = name;
        if (RegisterClassExA(&windowClass) == 0) return 1;
    }
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);  // our queue, for the driver's WM_QUIT
    std::vector<HostThread> pool(static_cast<std::size_t>(threads));
    std::vector<HANDLE> handles;
    std::vector<HANDLE> created;
    for (int t = 0; t < threads; ++t) {
        HostThread& thread = pool[static_cast<std::size_t>(t)];
        thread.index = t;
        thread.threads = threads;
        thread.windows = windows;
        thread.created = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        HANDLE handle = CreateThread(nullptr, 0, HostWindows, &thread, 0, &thread.id);
        if (handle == nullptr) return 2;
        handles.push_back(handle);
        created.push_back(thread.created);
    }
    for (std::size_t t = 0; t < created.size(); ++t) {
        HANDLE either[] = {created[t], handles[t]};
        if (WaitForMultipleObjects(2, either, FALSE, 120000) != WAIT_OBJECT_0) return 3;
    }
    HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, readyEvent);
    if (ready == nullptr) return 4;
    SetEvent(ready);
    CloseHandle(ready);
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    }
    for (const HostThread& thread : pool) PostThreadMessageA(thread.id, WM_QUIT, 0, 0);
    // One at a time: a wait takes at most 64 handles, and a desktop may have a thread per window.
    const ULONGLONG deadline = GetTickCount64() + 10000;
    for (HANDLE handle : handles) {
        const ULONGLONG now = GetTickCount64();
        WaitForSingleObject(handle, now < deadline ? static_cast<DWORD>(deadline - now) : 0);
    }
    return 0;
}

// ---- The program under test ------------------------------------------------------------------------

// The driver's requests, posted to the worker's thread: one round; the couriers' costs (wParam:
// how many couriers to time).
constexpr UINT kRunRound = WM_APP + 1;
constexpr UINT kTimeCouriers = WM_APP + 2;

// The main window's list box style, so that its rows cost what the exe's do.
constexpr DWORD kListStyle = WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_DISABLENOSCROLL | LBS_EXTENDEDSEL;

// The threads of our own process: each courier is one.
long OwnThreads() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    const DWORD self = GetCurrentProcessId();
    long count = 0;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == self) ++count;
        entry.dwSize = sizeof entry;
    }
    CloseHandle(snapshot);
    return count;
}

int Worker() {
    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "PwCourierBench";
    if (RegisterClassExA(&windowClass) == 0) return 1;
    // Never shown: "Hide all" passes over our main window anyway, and the other worker's must not
    // count among the windows it hides.
    HWND main = CreateWindowExA(0, "PwCourierBench", "Courier bench", WS_OVERLAPPEDWINDOW, 0, 0, 500,
                                400, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    HWND list = main == nullptr ? nullptr
                                : CreateWindowExA(0, "LISTBOX", "", kListStyle, 8, 112, 480, 256,
                                                  main, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (list == nullptr) return 2;
    pw_bench::UseWindows(main, list);
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    std::printf("ready\n");
    std::fflush(stdout);
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (msg.hwnd == nullptr && msg.message == kRunRound) {
            const long handed = pw_bench::HandedCalls();
            const long late = pw_bench::LateCalls();
            const long before = OwnThreads();
            const double t0 = Now();
            const int hidden = pw_bench::HideAll();
            const double t1 = Now();
            const long afterHide = OwnThreads();
            const double t2 = Now();
            pw_bench::UnhideAll();
            const double t3 = Now();
            pw_bench::AwaitCouriers();
            const double t4 = Now();
            const long afterUnhide = OwnThreads();
            const LRESULT rows = SendMessageA(list, LB_GETCOUNT, 0, 0);
            // The last figure runs until every call was made, past the end of Unhide All where calls
            // came back late; the Toolhelp snapshot between the two commands is left out of it.
            std::printf("round %d %.4f %.4f %d %ld %ld %ld %ld %ld %ld %.4f\n", hidden, (t1 - t0) * 1000,
                        (t3 - t2) * 1000, pw_bench::Watched(), static_cast<long>(rows),
                        pw_bench::HandedCalls() - handed, pw_bench::LateCalls() - late, before, afterHide,
                        afterUnhide, (t1 - t0 + t4 - t2) * 1000);
            std::fflush(stdout);
            continue;
        }
        if (msg.hwnd == nullptr && msg.message == kTimeCouriers) {
            pw_bench::CourierCosts costs;
            if (pw_bench::TimeCouriers(static_cast<int>(msg.wParam), &costs)) {
                std::printf("couriers %.2f %.2f %.2f\n", costs.hireUs, costs.handUs, costs.directUs);
            } else {
                std::printf("couriers none\n");
            }
            std::fflush(stdout);
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}

// ---- The driver ----------------------------------------------------------------------------------

struct Child {
    HANDLE process = nullptr;
    DWORD thread = 0;
    HANDLE out = nullptr;  // the read end of its stdout, for workers
    std::string pending;
};

Child Start(const std::string& exe, const std::string& arguments, bool piped) {
    std::string commandLine = "\"" + exe + "\" " + arguments;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (piped) {
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        if (!CreatePipe(&readEnd, &writeEnd, &inherit, 1 << 16)) Fail("cannot make a pipe");
        SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = writeEnd;
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    }
    PROCESS_INFORMATION info = {};
    if (!CreateProcessA(exe.c_str(), &commandLine[0], nullptr, nullptr, piped ? TRUE : FALSE, 0,
                        nullptr, nullptr, &startup, &info)) {
        Fail("cannot start " + exe);
    }
    if (writeEnd != nullptr) CloseHandle(writeEnd);
    CloseHandle(info.hThread);
    Child child;
    child.process = info.hProcess;
    child.thread = info.dwThreadId;
    child.out = readEnd;
    return child;
}

void Stop(Child& child) {
    if (child.process == nullptr) return;
    PostThreadMessageA(child.thread, WM_QUIT, 0, 0);
    if (WaitForSingleObject(child.process, 10000) != WAIT_OBJECT_0) {
        TerminateProcess(child.process, 0xDEAD);
        WaitForSingleObject(child.process, 5000);
    }
    CloseHandle(child.process);
    if (child.out != nullptr) CloseHandle(child.out);
    child = Child{};
}

// The next line the worker writes, within `timeoutMs`; fails the run when none comes.
std::string ReadLine(Child& child, const char* who, DWORD timeoutMs) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        const std::size_t end = child.pending.find('\n');
        if (end != std::string::npos) {
            std::string line = child.pending.substr(0, end);
            child.pending.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return line;
        }
        DWORD available = 0;
        if (!PeekNamedPipe(child.out, nullptr, 0, nullptr, &available, nullptr)) {
            Fail(std::string("the ") + who + " worker ended");
        }
        if (available > 0) {
            char buffer[4096];
            DWORD got = 0;
            if (!ReadFile(child.out, buffer, std::min<DWORD>(available, sizeof buffer), &got, nullptr)) {
                Fail(std::string("cannot read the ") + who + " worker");
            }
            child.pending.append(buffer, got);
            continue;
        }
        if (GetTickCount64() >= deadline) Fail(std::string("the ") + who + " worker did not answer in time");
        Sleep(1);
    }
}

struct Round {
    double hideMs = 0;
    double unhideMs = 0;
    long handed = 0;  // calls handed to couriers
    long late = 0;    // of them, those that did not return within their bound
    long threadsBefore = 0, threadsHidden = 0, threadsShown = 0;  // the worker's, around each command
    double doneMs = 0;  // both commands, until every call was made (past Unhide All's end, for late calls)
    double Total() const { return hideMs + unhideMs; }
};

struct VisibleCount {
    int ours = 0;    // the host's
    int others = 0;  // anything else that Hide all would hide
    std::set<DWORD> threads;  // the threads of all of them
};

BOOL CALLBACK CountVisible(HWND window, LPARAM param) {
    VisibleCount& count = *reinterpret_cast<VisibleCount*>(param);
    if (!IsWindowVisible(window)) return TRUE;
    char name[64] = "";
    GetClassNameA(window, name, sizeof name);
    if (std::strcmp(name, "Shell_TrayWnd") == 0 || std::strcmp(name, "Progman") == 0) return TRUE;
    if (std::strcmp(name, kTargetClass) == 0 || std::strcmp(name, kPopupClass) == 0) {
        ++count.ours;
    } else {
        ++count.others;
    }
    count.threads.insert(GetWindowThreadProcessId(window, nullptr));
    return TRUE;
}

VisibleCount CountVisibleWindows() {
    VisibleCount count;
    EnumWindows(CountVisible, reinterpret_cast<LPARAM>(&count));
    return count;
}

// One Hide all + Unhide All by a worker; every visible window must have been listed, none may be
// left listed after Unhide All, and every one of the host's windows must be visible again once the
// couriers have made every call.
Round RunRound(Child& worker, const char* who, int expected, int hostWindows) {
    if (!PostThreadMessageA(worker.thread, kRunRound, 0, 0)) Fail(std::string("cannot ask the ") + who + " worker");
    const std::string line = ReadLine(worker, who, 300000);
    int hidden = -1;
    int left = -1;
    long rows = -1;
    Round round;
    if (std::sscanf(line.c_str(), "round %d %lf %lf %d %ld %ld %ld %ld %ld %ld %lf", &hidden, &round.hideMs,
                    &round.unhideMs, &left, &rows, &round.handed, &round.late, &round.threadsBefore,
                    &round.threadsHidden, &round.threadsShown, &round.doneMs) != 11) {
        Fail(std::string("the ") + who + " worker answered \"" + line + "\"");
    }
    if (hidden != expected || left != 0 || rows != 0) {
        char text[200];
        std::snprintf(text, sizeof text, "the %s worker listed %d of %d windows, %d entries and %ld rows left after Unhide All",
                      who, hidden, expected, left, rows);
        Fail(text);
    }
    if (CountVisibleWindows().ours != hostWindows) Fail(std::string("the ") + who + " worker's Unhide All left windows hidden");
    return round;
}

BOOL CALLBACK Collect(HWND window, LPARAM list) {
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return TRUE;
}

// The reads the couriers add to one round, made bare and timed alone: for each window shown or
// hidden, its thread and its visible flag, once in Hide all and once in Unhide All. Answers the
// milliseconds they take.
double CourierReads() {
    std::vector<HWND> visible;
    EnumWindows(Collect, reinterpret_cast<LPARAM>(&visible));
    visible.erase(std::remove_if(visible.begin(), visible.end(), [](HWND w) { return !IsWindowVisible(w); }),
                  visible.end());
    const double start = Now();
    volatile DWORD sink = 0;
    for (int command = 0; command < 2; ++command) {
        for (HWND window : visible) {
            sink = sink + GetWindowThreadProcessId(window, nullptr);
            sink = sink + static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE) & WS_VISIBLE);
        }
    }
    return (Now() - start) * 1000;
}

std::string ModulePath() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) Fail("cannot read our own path");
    return path;
}

struct Desktop {
    int windows;
    int threads;
    int rounds;
    int quickRounds;
};

std::vector<double> Pick(const std::vector<Round>& rounds, double (*field)(const Round&)) {
    std::vector<double> values;
    for (const Round& round : rounds) values.push_back(field(round));
    return values;
}

int Drive(const std::string& plainExe, const char* resultsPath, bool quick) {
    const std::string self = ModulePath();
    Child couriered = Start(self, "worker", true);
    Child plain = Start(plainExe, "worker", true);
    if (ReadLine(couriered, "courier", 30000) != "ready" || ReadLine(plain, "plain", 30000) != "ready") {
        Fail("a worker did not start");
    }
    std::FILE* out = std::fopen(resultsPath, "w");
    if (out == nullptr) Fail(std::string("cannot write ") + resultsPath);

    // Two desktops of few threads, as programs mostly are, and one with a thread for every window,
    // where "Hide all" makes the most couriers a window can. A round at 1,000 windows takes from
    // 20 s to a minute a build under Wine 8, as the machine is loaded.
    const Desktop desktops[] = {{100, 4, 15, 3}, {1000, 4, 5, 2}, {100, 100, 15, 3}};
    long baseThreads = -1;  // the courier worker's threads before it made any courier
    for (const Desktop& desktop : desktops) {
        const int windows = desktop.windows;
        const int threads = desktop.threads;
        const int rounds = quick ? desktop.quickRounds : desktop.rounds;
        const std::string eventName =
            "PwCourierBenchReady" + std::to_string(windows) + "x" + std::to_string(threads);
        HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, eventName.c_str());
        Child host = Start(self, "host " + std::to_string(windows) + " " + std::to_string(threads) + " " + eventName, false);
        HANDLE either[] = {ready, host.process};
        if (WaitForMultipleObjects(2, either, FALSE, 180000) != WAIT_OBJECT_0) Fail("the host did not make its windows");
        CloseHandle(ready);

        const int popups = (windows + 9) / 10;
        const int hostWindows = windows + popups;
        const VisibleCount visible = CountVisibleWindows();
        if (visible.ours != hostWindows) Fail("the host's windows are not all visible");
        if (visible.others != 0) {
            std::printf("courier: %d further visible windows on the desktop are hidden and shown too\n", visible.others);
        }
        const int expected = visible.ours + visible.others;
        const long foreignThreads = static_cast<long>(visible.threads.size());

        // The courier worker makes its couriers for this desktop's threads in its first round,
        // which is timed against a plain round right after it. A plain round goes first: the very
        // first Hide all over a new desktop runs far faster than any later one under Wine 8
        // (measured: 5 s against 50 s at 1,000 windows), so it is no partner for either build.
        const Round warmUp = RunRound(plain, "plain", expected, hostWindows);
        const Round firstCourier = RunRound(couriered, "courier", expected, hostWindows);
        const Round firstPlain = RunRound(plain, "plain", expected, hostWindows);
        if (baseThreads < 0) baseThreads = firstCourier.threadsBefore;
        if (warmUp.threadsShown != warmUp.threadsBefore || firstPlain.threadsShown != firstPlain.threadsBefore) {
            Fail("the plain worker made threads");
        }

        std::vector<double> reads;
        for (int i = 0; i < 5; ++i) reads.push_back(CourierReads());

        std::vector<Round> c, p;
        std::vector<double> ratios, hideRatios, unhideRatios, doneRatios;
        int lateRounds = 0;
        long lateCalls = 0;
        for (int r = 0; r < rounds; ++r) {
            Round a, b;
            if (r % 2 == 0) {
                a = RunRound(couriered, "courier", expected, hostWindows);
                b = RunRound(plain, "plain", expected, hostWindows);
            } else {
                b = RunRound(plain, "plain", expected, hostWindows);
                a = RunRound(couriered, "courier", expected, hostWindows);
            }
            if (a.late > 0) ++lateRounds;
            lateCalls += a.late;
            c.push_back(a);
            p.push_back(b);
            ratios.push_back(a.Total() / b.Total());
            hideRatios.push_back(a.hideMs / b.hideMs);
            unhideRatios.push_back(a.unhideMs / b.unhideMs);
            doneRatios.push_back(a.doneMs / b.doneMs);
        }
        const auto total = [](const Round& x) { return x.Total(); };
        const auto hide = [](const Round& x) { return x.hideMs; };
        const auto unhide = [](const Round& x) { return x.unhideMs; };
        const auto handed = [](const Round& x) { return static_cast<double>(x.handed); };
        const auto done = [](const Round& x) { return x.doneMs; };
        const long made = firstCourier.threadsHidden - firstCourier.threadsBefore;
        const long madeInUnhide = firstCourier.threadsShown - firstCourier.threadsHidden;
        const long madeLater = c.back().threadsShown - firstCourier.threadsShown;
        const long leftOver = firstCourier.threadsBefore - baseThreads;
        std::printf("courier: N=%d (+%d pop-ups, %d threads) plain %.1f ms couriers %.1f ms ratio %.3fx "
                    "(quartiles %.3f-%.3f; Hide all %.3fx, Unhide All %.3fx; %d rounds, %d of them with late "
                    "calls, %ld late calls in all, %ld in the first round; until every call was made %.3fx); calls handed to couriers a round: %.0f; couriers made by the "
                    "first Hide all: %ld for %ld threads of other programs (%ld more in its Unhide All, %ld in later "
                    "rounds, %ld left from the desktop before); first round: Hide all %.1f ms with couriers, "
                    "%.1f ms plain, x%.3f (later rounds x%.3f; the plain warm-up before it %.1f ms); the couriers' reads for a round, bare: %.2f ms\n",
                    windows, popups, threads, Median(Pick(p, total)), Median(Pick(c, total)), Median(ratios),
                    Quantile(ratios, 0.25), Quantile(ratios, 0.75), Median(hideRatios), Median(unhideRatios),
                    rounds, lateRounds, lateCalls, firstCourier.late, Median(doneRatios), Median(Pick(c, handed)), made, foreignThreads, madeInUnhide,
                    madeLater, leftOver, firstCourier.hideMs, firstPlain.hideMs, firstCourier.hideMs / firstPlain.hideMs,
                    Median(hideRatios), warmUp.hideMs, Median(reads));
        std::fflush(stdout);
        std::fprintf(out,
                     "courier\t%d\t%d\t%d\t%.3f\t%.3f\t%.4f\t%.4f\t%.4f\t%.3f\t%.3f\t%.3f\t%.3f\t%.4f\t%.4f\t%d"
                     "\t%d\t%ld\t%.0f\t%ld\t%ld\t%ld\t%ld\t%ld\t%.3f\t%.3f\t%.3f\t%.3f\t%.3f\t%.4f\t%d\t%.3f\t%ld\t%.4f\t%.4f\t%.3f\t%.3f\n",
                     windows, popups, threads, Median(Pick(p, total)), Median(Pick(c, total)), Median(ratios),
                     Quantile(ratios, 0.25), Quantile(ratios, 0.75), Median(Pick(p, hide)), Median(Pick(c, hide)),
                     Median(Pick(p, unhide)), Median(Pick(c, unhide)), Median(hideRatios), Median(unhideRatios),
                     rounds, lateRounds, lateCalls, Median(Pick(c, handed)), foreignThreads, made, madeInUnhide,
                     madeLater, leftOver, firstCourier.hideMs, firstPlain.hideMs, firstCourier.Total(),
                     firstPlain.Total(), Median(reads), Median(doneRatios), expected, warmUp.hideMs, firstCourier.late,
                     Quantile(doneRatios, 0.25), Quantile(doneRatios, 0.75), Median(Pick(p, done)), Median(Pick(c, done)));
        Stop(host);
    }

    // What a courier itself costs, apart from the calls it makes.
    const int timed = quick ? 10 : 40;
    if (!PostThreadMessageA(couriered.thread, kTimeCouriers, static_cast<WPARAM>(timed), 0)) Fail("cannot ask the courier worker");
    const std::string line = ReadLine(couriered, "courier", 60000);
    double hireUs = 0, handUs = 0, directUs = 0;
    if (std::sscanf(line.c_str(), "couriers %lf %lf %lf", &hireUs, &handUs, &directUs) != 3) {
        Fail("the courier worker answered \"" + line + "\"");
    }
    std::printf("courier: making a courier and handing it its first call %.1f us; a call handed to one that "
                "exists %.1f us, made by our own thread %.1f us (medians over %d couriers)\n",
                hireUs, handUs, directUs, timed);
    std::fprintf(out, "couriercost\t%d\t%.2f\t%.2f\t%.2f\n", timed, hireUs, handUs, directUs);
    std::fclose(out);
    Stop(couriered);
    Stop(plain);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 5 && std::strcmp(argv[1], "host") == 0) {
        return Host(std::atoi(argv[2]), std::max(1, std::atoi(argv[3])), argv[4]);
    }
    if (argc >= 2 && std::strcmp(argv[1], "worker") == 0) return Worker();
    if (argc >= 4 && std::strcmp(argv[1], "drive") == 0) {
        return Drive(argv[2], argv[3], argc > 4 && std::strcmp(argv[4], "quick") == 0);
    }
    std::fprintf(stderr, "usage: pw_bench_courier drive <pw_bench_courier_plain.exe> <results.tsv> [quick]\n");
    return 2;
}
