// The app's side of the courier bench (courier_bench.cpp, which speaks Win32 itself): its program
// state and its two commands, "Hide all" and "Unhide All", through the seam as the exe runs them.
#include "bench/courier_commands.h"

#include "state/state.h"
#include "watch/watch.h"

namespace pw_bench {

void UseWindows(void* main, void* list) {
    pw::ResetSharedState();
    pw::WatchReset();
    pw::MainWindow = static_cast<pw::HWND>(main);
    pw::ListBox = static_cast<pw::HWND>(list);
}

// Each ends as the poll ends a command: the list box, held from its second row, repainted once.
int HideAll() {
    pw::HideAllWindows();
    pw::EndListChanges();
    return pw::WatchCount();
}

void UnhideAll() {
    pw::UnhideAll();
    pw::EndListChanges();
}

int Watched() { return pw::WatchCount(); }

}  // namespace pw_bench
