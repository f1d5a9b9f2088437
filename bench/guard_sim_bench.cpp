// The window-system calls of "Hide all" and of "Unhide All" on the simulated desktop, with the
// guard (pw_bench_guard_sim, as the exe is built) and without it (pw_bench_guard_sim_plain, the
// guard's operations forwarded straight to the backend): how many, of which kinds, and how they
// grow with the desktop. The guard must add a bounded number of calls per window and walk the
// desktop once per command, never once per window.
//
//   pw_bench_guard_sim[_plain] [results.tsv]
//
// Prints a table; with a path, appends one "guardsim" row per size and command for scripts/bench.
#include <cstdio>
#include <string>

#include "app/app.h"
#include "platform/sim/sim.h"
#include "state/state.h"
#include "watch/watch.h"

namespace {

#ifdef PW_BENCH_UNGUARDED
const char kBuild[] = "plain";
#else
const char kBuild[] = "guarded";
#endif

const int kSizes[] = {100, 1000, 10000};
constexpr int kThreads = 4;

// Our own main window and its controls, then N visible windows of another program on kThreads
// threads, one in ten of them owning a visible pop-up on its own thread. Answers how many
// windows "Hide all" should list.
int Build(int windows) {
    pw::sim::Reset();
    pw::ResetProgramState();
    pw::AppMain();  // no running copy: our window and controls, shown; the queue ran dry
    int visible = 0;
    for (int i = 0; i < windows; ++i) {
        const int thread = pw::sim::ThreadOfProcess(1) + i % kThreads;
        pw::HWND window = pw::sim::CreateForeignWindow("PwGuardTarget", "Document " + std::to_string(i));
        pw::sim::SetThread(window, thread);
        ++visible;
        if (i % 10 == 0) {
            pw::HWND popup = pw::sim::CreateForeignWindow("PwGuardPopup", "Tool " + std::to_string(i), true, window);
            pw::sim::SetThread(popup, thread);
            ++visible;
        }
    }
    return visible;
}

struct Counts {
    long total, enumerations, probes, threadReads, windowReads, shows;
};

Counts Read() {
    return Counts{pw::sim::TotalCalls(),         pw::sim::Calls("EnumWindows"),
                  pw::sim::Calls("SendMessageTimeoutA"), pw::sim::Calls("GetWindowThreadProcessId"),
                  pw::sim::Calls("GetWindow"),   pw::sim::Calls("ShowWindow")};
}

}  // namespace

int main(int argc, char** argv) {
    std::FILE* out = argc > 1 ? std::fopen(argv[1], "a") : nullptr;
    if (argc > 1 && out == nullptr) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 2;
    }
    std::printf("%-8s %8s %-11s %9s %9s %11s %7s %9s %9s %9s\n", "build", "windows", "command", "calls",
                "per win", "EnumWindows", "probes", "threadOf", "GetWindow", "ShowWindow");
    bool sound = true;
    for (int windows : kSizes) {
        const int expected = Build(windows);
        for (const char* command : {"Hide all", "Unhide All"}) {
            pw::Sleep(0);  // a wait between commands, as the message loop makes: nothing known
            pw::sim::ResetCounters();
            if (command[0] == 'H') {
                pw::HideAllWindows();
                if (pw::WatchCount() != expected) sound = false;
            } else {
                pw::UnhideAll();
                if (pw::WatchCount() != 0) sound = false;
            }
            const Counts c = Read();
            std::printf("%-8s %8d %-11s %9ld %9.2f %11ld %7ld %9ld %9ld %9ld\n", kBuild, windows, command,
                        c.total, static_cast<double>(c.total) / expected, c.enumerations, c.probes,
                        c.threadReads, c.windowReads, c.shows);
            if (out != nullptr) {
                std::fprintf(out, "guardsim\t%s\t%d\t%d\t%s\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\n", kBuild, windows,
                             expected, command, c.total, c.enumerations, c.probes, c.threadReads,
                             c.windowReads, c.shows);
            }
        }
    }
    if (out != nullptr) std::fclose(out);
    if (!sound) {
        std::printf("HIDE ALL DID NOT LIST EVERY VISIBLE WINDOW, OR UNHIDE ALL LEFT SOME LISTED\n");
        return 1;
    }
    return 0;
}
