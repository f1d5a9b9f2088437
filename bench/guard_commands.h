// Runs the app's commands for guard_bench.cpp, which cannot include the seam beside <windows.h>.
#pragma once

namespace pw_bench {

// The program state the commands need: our main window (excluded from "Hide all") and the real
// list box that holds the watch list's rows. Empties the watch list.
void UseWindows(void* main, void* list);
void BetweenCommands();
int HideAll();  // "Hide all"; answers how many windows the watch list then holds
void UnhideAll();  // "Unhide All"
int Watched();
// How many calls the guard has handed over so far instead of making them (0 without the guard).
long HandedOver();

}  // namespace pw_bench
