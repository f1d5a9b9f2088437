// The cost of one poll pass on the simulated desktop as the desktop grows: window-system calls
// per pass against the least the pass's steps need for that desktop, and time per pass.
//
//   pw_bench_sim [results.tsv]
//
// Prints a table; with a path, also writes one "sim" row per desktop size for scripts/bench.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/app.h"
#include "platform/sim/sim.h"
#include "state/state.h"

namespace {

using Clock = std::chrono::steady_clock;

// The desktop sizes of the report, in top-level windows of another program.
const int kSizes[] = {0, 10, 100, 1000, 10000};
// Each size is built afresh this many times, the sizes taking turns, so that a slow moment of
// the machine spreads over all of them instead of spoiling one.
constexpr int kRounds = 5;
// Timed batches per size and round; each batch runs enough passes to last about this long.
constexpr int kBatches = 9;
constexpr double kBatchSeconds = 0.004;

// What the bench puts on the desktop, counted as it goes, so that the least number of calls
// follows from the desktop itself and not from the counters under test.
struct Desktop {
    long topLevel = 0;  // every top-level window, ours included
    long visible = 0;   // of them, visible
    long untitled = 0;  // of the visible ones, without a caption
};

// Half of the windows are visible; one visible window in five has no caption, so that the
// class-name read takes part too. Captions vary in length as real ones do.
Desktop Build(int windows) {
    pw::sim::Reset();
    pw::ResetProgramState();
    pw::AppMain();  // no running copy, every window created and shown; the queue is empty
    Desktop desktop;
    desktop.topLevel = 1;
    desktop.visible = 1;  // our own main window, listed under its caption
    for (int i = 0; i < windows; ++i) {
        const bool visible = i % 2 == 0;
        const bool untitled = i % 10 == 0;
        std::string caption;
        if (!untitled) {
            caption = "Document " + std::to_string(i) + " - Editor";
            caption.append(static_cast<std::size_t>(i % 40), 'x');
        }
        pw::sim::CreateForeignWindow("BenchClass" + std::to_string(i % 7), caption, visible);
        ++desktop.topLevel;
        if (visible) ++desktop.visible;
        if (visible && untitled) ++desktop.untitled;
    }
    return desktop;
}

// The calls that the steps of one pass name, for a desktop whose list already holds one item
// per visible window (the previous pass's) and whose edit field is empty: two combo queries, 21
// button states and the visibility test; the refill reads the edit text twice, counts and
// deletes the old items, walks the windows once, asks each whether it is visible, reads the
// caption of each visible one and adds it, reads the class of each untitled one, and puts the
// empty text back.
long Floor(const Desktop& d) {
    const long fixed = 2 + 21 + 1;
    const long refill = 2 + 1 + d.visible + 1 + d.topLevel + 2 * d.visible + d.untitled + 1;
    return fixed + refill;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Result {
    int windows = 0;
    long calls = -1;  // per pass; every pass of a size must make the same number
    long floor = 0;
    bool steady = true;  // every pass made the same number of calls
    std::vector<double> nsPerPass;
};

void Measure(Result& result) {
    const Desktop desktop = Build(result.windows);
    result.floor = Floor(desktop);
    pw::PollControls();  // fills the list, so that every timed pass finds the previous items
    pw::PollControls();

    // The batch size comes from a trial, so that small desktops are not timed at the clock's grain.
    auto trialStart = Clock::now();
    pw::PollControls();
    const double trial = std::chrono::duration<double>(Clock::now() - trialStart).count();
    const int passes = std::max(1, static_cast<int>(kBatchSeconds / std::max(trial, 1e-9)));

    for (int batch = 0; batch < kBatches; ++batch) {
        pw::sim::ResetCounters();  // the call log would otherwise grow with every pass
        auto start = Clock::now();
        for (int i = 0; i < passes; ++i) pw::PollControls();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        result.nsPerPass.push_back(seconds * 1e9 / passes);
        const long total = pw::sim::TotalCalls();
        const long perPass = total / passes;
        if (total % passes != 0 || (result.calls >= 0 && perPass != result.calls)) result.steady = false;
        result.calls = perPass;
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<Result> results;
    for (int windows : kSizes) {
        Result r;
        r.windows = windows;
        results.push_back(r);
    }
    for (int round = 0; round < kRounds; ++round) {
        for (Result& r : results) Measure(r);
    }

    std::FILE* out = argc > 1 ? std::fopen(argv[1], "w") : nullptr;
    if (argc > 1 && out == nullptr) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 2;
    }
    std::printf("%8s %10s %10s %8s %14s %12s %10s\n", "windows", "calls", "floor", "ratio",
                "us/pass", "ns/window", "x prev");
    double previous = 0;
    bool allAtFloor = true;
    for (const Result& r : results) {
        const double ns = Median(r.nsPerPass);
        const double ratio = static_cast<double>(r.calls) / static_cast<double>(r.floor);
        // Per window of the desktop (ours counted), so that a linear cost shows as a flat column.
        const double perWindow = ns / (r.windows + 1);
        std::printf("%8d %10ld %10ld %8.3f %14.2f %12.1f %10s%s\n", r.windows, r.calls, r.floor,
                    ratio, ns / 1000, perWindow,
                    previous > 0 ? std::to_string(ns / previous).substr(0, 5).c_str() : "-",
                    r.steady ? "" : "  (the passes did not all make the same calls)");
        if (out != nullptr) {
            std::fprintf(out, "sim\t%d\t%ld\t%ld\t%.4f\t%.1f\t%d\n", r.windows, r.calls, r.floor,
                         ratio, ns, r.steady ? 1 : 0);
        }
        if (r.calls != r.floor || !r.steady) allAtFloor = false;
        previous = ns;
    }
    if (out != nullptr) std::fclose(out);
    std::printf("%s\n", allAtFloor ? "every pass made exactly the calls its steps need"
                                   : "SOME PASSES MADE MORE OR FEWER CALLS THAN THEIR STEPS NEED");
    return 0;
}
