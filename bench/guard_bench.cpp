// What the responsiveness guard costs: the app's "Hide all" followed by "Unhide All" over N
// answering windows of another program, made through the guard as the exe makes them, against the
// same commands with the guard's operations forwarded straight to the Win32 backend.
//
//   pw_bench_guard drive <pw_bench_guard_plain.exe> <results.tsv> [quick]
//   pw_bench_guard host <N> <threads> <ready event>   (started by the driver: the other program)
//   pw_bench_guard[_plain] worker                     (started by the driver: runs the commands)
//
// The two builds of this file differ only in what they are linked with: pw_bench_guard with the
// guard and the Win32 backend, as the shipped exe; pw_bench_guard_plain with the backend and
// unguarded.cpp. Each worker holds the program state the commands need (a hidden main window,
// and a real list box for the watch list's rows) and runs one Hide all + Unhide All each time
// the driver asks, timing both itself. The driver asks the two workers in turns (the order
// alternating from round to round), over one desktop of N windows at a time: N windows of one
// program on `threads` threads, one in ten of them owning a pop-up. Every round checks that Hide
// all listed every visible window and that Unhide All showed them all again, and a round in
// which the guard handed a call over (a thread of the other program too busy to answer its probe
// in time) is made again, since it did not make the plain calls.
//
// Prints one line per size and writes one "guard" row per size to results.tsv for scripts/bench.
#include "bench/guard_commands.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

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
    std::fprintf(stderr, "pw_bench_guard: %s (error %lu)\n", what.c_str(), GetLastError());
    std::fflush(stderr);
    ExitProcess(3);
}

// ---- The other program ---------------------------------------------------------------------------

const char kTargetClass[] = "PwGuardTarget";
const char kPopupClass[] = "PwGuardPopup";

struct HostThread {
    int index = 0;
    int threads = 1;
    int windows = 0;
    HANDLE created = nullptr;  // set once this thread's windows exist
    DWORD id = 0;
};

// The other program's windows draw nothing of their own, not even their frames, so that
// painting in the other program's threads, which runs beside the commands under test and slows
// them unevenly, stays small: the plain calls are then as cheap as they can be, and the guard's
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
    WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), TRUE, 10000);
    return 0;
}

// ---- The program under test ------------------------------------------------------------------------

// The driver's request for one round, posted to the worker's thread.
constexpr UINT kRunRound = WM_APP + 1;

// The main window's list box style, so that its rows cost what the exe's do.
constexpr DWORD kListStyle = WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_DISABLENOSCROLL | LBS_EXTENDEDSEL;

int Worker() {
    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "PwGuardBench";
    if (RegisterClassExA(&windowClass) == 0) return 1;
    // Never shown: "Hide all" passes over our main window anyway, and the other worker's must not
    // count among the windows it hides.
    HWND main = CreateWindowExA(0, "PwGuardBench", "Guard bench", WS_OVERLAPPEDWINDOW, 0, 0, 500,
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
            const long before = pw_bench::HandedOver();
            pw_bench::BetweenCommands();
            const double t0 = Now();
            const int hidden = pw_bench::HideAll();
            const double t1 = Now();
            pw_bench::BetweenCommands();
            const double t2 = Now();
            pw_bench::UnhideAll();
            const double t3 = Now();
            const LRESULT rows = SendMessageA(list, LB_GETCOUNT, 0, 0);
            const long handed = before < 0 ? -1 : pw_bench::HandedOver() - before;
            std::printf("round %d %.4f %.4f %d %ld %ld\n", hidden, (t1 - t0) * 1000, (t3 - t2) * 1000,
                        pw_bench::Watched(), static_cast<long>(rows), handed);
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
    long handedOver = 0;  // calls the guard handed over instead of making them (-1: not counted)
    double Total() const { return hideMs + unhideMs; }
};

// One Hide all + Unhide All by a worker; every visible window must have been listed, and none
// may be left listed after Unhide All.
Round RunRound(Child& worker, const char* who, int expected) {
    if (!PostThreadMessageA(worker.thread, kRunRound, 0, 0)) Fail(std::string("cannot ask the ") + who + " worker");
    const std::string line = ReadLine(worker, who, 300000);
    int hidden = -1;
    int left = -1;
    long rows = -1;
    Round round;
    if (std::sscanf(line.c_str(), "round %d %lf %lf %d %ld %ld", &hidden, &round.hideMs, &round.unhideMs,
                    &left, &rows, &round.handedOver) != 6) {
        Fail(std::string("the ") + who + " worker answered \"" + line + "\"");
    }
    if (hidden != expected || left != 0 || rows != 0) {
        char text[200];
        std::snprintf(text, sizeof text, "the %s worker listed %d of %d windows, %d entries and %ld rows left after Unhide All",
                      who, hidden, expected, left, rows);
        Fail(text);
    }
    return round;
}

struct VisibleCount {
    int ours = 0;    // the host's
    int others = 0;  // anything else that Hide all would hide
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
    return TRUE;
}

VisibleCount CountVisibleWindows() {
    VisibleCount count;
    EnumWindows(CountVisible, reinterpret_cast<LPARAM>(&count));
    return count;
}

BOOL CALLBACK Collect(HWND window, LPARAM list) {
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return TRUE;
}

// The questions the guard asks for one "Hide all" over the desktop's visible windows, made bare
// and timed alone: the desktop walk with each window's owner, then per window hidden its thread
// and its parent, per pop-up that window owns the pop-up's thread, and one probe per thread.
// Answers the milliseconds they take: all of them, and the walk alone.
struct Questions {
    double allMs = 0;
    double walkMs = 0;
};

Questions GuardQuestions() {
    std::vector<HWND> visible;
    EnumWindows(Collect, reinterpret_cast<LPARAM>(&visible));
    visible.erase(std::remove_if(visible.begin(), visible.end(), [](HWND w) { return !IsWindowVisible(w); }),
                  visible.end());

    const double start = Now();
    std::vector<HWND> walked;
    EnumWindows(Collect, reinterpret_cast<LPARAM>(&walked));
    std::vector<std::pair<HWND, HWND>> owned;  // (owner, pop-up)
    for (HWND window : walked) {
        if (HWND owner = GetWindow(window, GW_OWNER)) owned.emplace_back(owner, window);
    }
    std::sort(owned.begin(), owned.end());
    const double walkEnd = Now();
    std::vector<DWORD> probed;
    const DWORD ours = GetCurrentThreadId();
    for (HWND window : visible) {
        const DWORD thread = GetWindowThreadProcessId(window, nullptr);
        if (thread != ours && std::find(probed.begin(), probed.end(), thread) == probed.end()) {
            DWORD_PTR ignored = 0;
            SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 100, &ignored);
            probed.push_back(thread);
        }
        if (GetAncestor(window, GA_PARENT) != GetDesktopWindow()) Fail("a top-level window has a parent");
        auto popup = std::lower_bound(owned.begin(), owned.end(), std::make_pair(window, HWND{}));
        for (; popup != owned.end() && popup->first == window; ++popup) {
            GetWindowThreadProcessId(popup->second, nullptr);
        }
    }
    return Questions{(Now() - start) * 1000, (walkEnd - start) * 1000};
}

std::string ModulePath() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) Fail("cannot read our own path");
    return path;
}

int Drive(const std::string& plainExe, const char* resultsPath, bool quick) {
    const std::string self = ModulePath();
    const int threads = 4;
    Child guarded = Start(self, "worker", true);
    Child plain = Start(plainExe, "worker", true);
    if (ReadLine(guarded, "guarded", 30000) != "ready" || ReadLine(plain, "plain", 30000) != "ready") {
        Fail("a worker did not start");
    }
    std::FILE* out = std::fopen(resultsPath, "w");
    if (out == nullptr) Fail(std::string("cannot write ") + resultsPath);

    for (int windows : {100, 1000}) {
        // A round at 1,000 windows takes about half a minute a build under Wine 8.
        const int rounds = windows >= 1000 ? (quick ? 2 : 5) : (quick ? 3 : 15);
        const std::string eventName = "PwGuardBenchReady" + std::to_string(windows);
        HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, eventName.c_str());
        Child host = Start(self, "host " + std::to_string(windows) + " " + std::to_string(threads) + " " + eventName, false);
        HANDLE either[] = {ready, host.process};
        if (WaitForMultipleObjects(2, either, FALSE, 180000) != WAIT_OBJECT_0) Fail("the host did not make its windows");
        CloseHandle(ready);

        const int popups = (windows + 9) / 10;
        const VisibleCount visible = CountVisibleWindows();
        if (visible.ours != windows + popups) Fail("the host's windows are not all visible");
        if (visible.others != 0) {
            std::printf("guard: %d further visible windows on the desktop are hidden and shown too\n", visible.others);
        }
        const int expected = visible.ours + visible.others;

        // Warm-up: both workers once, so that neither pays for first touches in the timed rounds.
        RunRound(guarded, "guarded", expected);
        RunRound(plain, "plain", expected);

        std::vector<double> questions, walks;
        for (int i = 0; i < 5; ++i) {
            const Questions asked = GuardQuestions();
            questions.push_back(asked.allMs);
            walks.push_back(asked.walkMs);
        }

        std::vector<Round> g, p;
        std::vector<double> ratios, hideRatios, unhideRatios;
        // A round in which the guard handed calls over (a thread of the other program was busy
        // past the probe's bound) did less than the plain calls: it is made again, up to as many
        // times again as there are rounds.
        int discarded = 0;
        bool counted = true;
        for (int r = 0; r < rounds; ++r) {
            Round a, b;
            if ((r + discarded) % 2 == 0) {
                a = RunRound(guarded, "guarded", expected);
                b = RunRound(plain, "plain", expected);
            } else {
                b = RunRound(plain, "plain", expected);
                a = RunRound(guarded, "guarded", expected);
            }
            if (a.handedOver < 0) counted = false;
            if (a.handedOver > 0) {
                if (++discarded > rounds) Fail("the guard handed calls over in round after round");
                --r;
                continue;
            }
            g.push_back(a);
            p.push_back(b);
            ratios.push_back(a.Total() / b.Total());
            hideRatios.push_back(a.hideMs / b.hideMs);
            unhideRatios.push_back(a.unhideMs / b.unhideMs);
        }
        std::vector<double> gTotal, pTotal, gHide, pHide, gUnhide, pUnhide;
        for (const Round& x : g) {
            gTotal.push_back(x.Total());
            gHide.push_back(x.hideMs);
            gUnhide.push_back(x.unhideMs);
        }
        for (const Round& x : p) {
            pTotal.push_back(x.Total());
            pHide.push_back(x.hideMs);
            pUnhide.push_back(x.unhideMs);
        }
        std::printf("guard: N=%d (+%d pop-ups, %d threads) plain %.1f ms guarded %.1f ms ratio %.3fx "
                    "(quartiles %.3f-%.3f; Hide all %.3fx, Unhide All %.3fx; %d rounds); "
                    "the guard's questions for Hide all, bare: %.2f ms (the walk %.2f ms); rounds made again because "
                    "the guard handed calls over: %s\n",
                    windows, popups, threads, Median(pTotal), Median(gTotal), Median(ratios),
                    Quantile(ratios, 0.25), Quantile(ratios, 0.75), Median(hideRatios),
                    Median(unhideRatios), rounds, Median(questions), Median(walks),
                    counted ? std::to_string(discarded).c_str() : "not counted");
        std::fflush(stdout);
        std::fprintf(out, "guard\t%d\t%d\t%d\t%.3f\t%.3f\t%.4f\t%.4f\t%.4f\t%.3f\t%.3f\t%.3f\t%.3f\t%.4f\t%.4f\t%d\t%.3f\t%d\t%.3f\n",
                     windows, popups, threads, Median(pTotal), Median(gTotal), Median(ratios),
                     Quantile(ratios, 0.25), Quantile(ratios, 0.75), Median(pHide), Median(gHide),
                     Median(pUnhide), Median(gUnhide), Median(hideRatios), Median(unhideRatios), rounds, Median(questions),
                     counted ? discarded : -1, Median(walks));
        Stop(host);
    }
    std::fclose(out);
    Stop(guarded);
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
    std::fprintf(stderr, "usage: pw_bench_guard drive <pw_bench_guard_plain.exe> <results.tsv> [quick]\n");
    return 2;
}
