// The window-system calls of "Hide all" and of "Unhide All" on the simulated desktop, through the
// couriers (pw_bench_courier_sim, as the exe is built) and as plain calls (pw_bench_courier_sim_plain,
// the seam's four calls made straight by our thread): how many, of which kinds, and how they grow
// with the desktop. What the couriers add must be their two reads per window shown or hidden, its
// thread and its visible flag, and nothing else, at every size; on this desktop every thread
// answers, so no call may come back late.
//
//   pw_bench_courier_sim[_plain] [results.tsv]
//
// Prints a table; with a path, appends one "couriersim" row per size and command for scripts/bench.
#include <cstdio>
#include <string>

#include "app/app.h"
#include "platform/sim/sim.h"
#include "state/state.h"
#include "watch/watch.h"

namespace {

#ifdef PW_BENCH_PLAIN
const char kBuild[] = "plain";
#else
const char kBuild[] = "courier";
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
        pw::HWND window = pw::sim::CreateForeignWindow("PwCourierTarget", "Document " + std::to_string(i));
        pw::sim::SetThread(window, thread);
        ++visible;
        if (i % 10 == 0) {
            pw::HWND popup = pw::sim::CreateForeignWindow("PwCourierPopup", "Tool " + std::to_string(i), true, window);
            pw::sim::SetThread(popup, thread);
            ++visible;
        }
    }
    return visible;
}

struct Counts {
    long total, threadReads, styleReads, shows, late;
};

Counts Read() {
    return Counts{pw::sim::TotalCalls(), pw::sim::Calls("GetWindowThreadProcessId"), pw::sim::Calls("GetWindowLongA"),
                  pw::sim::Calls("ShowWindow"), pw::sim::LateCalls()};
}

}  // namespace

int main(int argc, char** argv) {
    std::FILE* out = argc > 1 ? std::fopen(argv[1], "a") : nullptr;
    if (argc > 1 && out == nullptr) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 2;
    }
    std::printf("%-8s %8s %-11s %9s %9s %9s %13s %10s %5s\n", "build", "windows", "command", "calls", "per win",
                "threadOf", "GetWindowLong", "ShowWindow", "late");
    bool sound = true;
    for (int windows : kSizes) {
        const int expected = Build(windows);
        for (const char* command : {"Hide all", "Unhide All"}) {
            pw::sim::ResetCounters();
            if (command[0] == 'H') {
                pw::HideAllWindows();
                pw::EndListChanges();  // as the poll ends a command
                if (pw::WatchCount() != expected) sound = false;
            } else {
                pw::UnhideAll();
                pw::EndListChanges();
                if (pw::WatchCount() != 0) sound = false;
            }
            const Counts c = Read();
            std::printf("%-8s %8d %-11s %9ld %9.2f %9ld %13ld %10ld %5ld\n", kBuild, windows, command, c.total,
                        static_cast<double>(c.total) / expected, c.threadReads, c.styleReads, c.shows, c.late);
            if (out != nullptr) {
                std::fprintf(out, "couriersim\t%s\t%d\t%d\t%s\t%ld\t%ld\t%ld\t%ld\t%ld\n", kBuild, windows, expected,
                             command, c.total, c.threadReads, c.styleReads, c.shows, c.late);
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
