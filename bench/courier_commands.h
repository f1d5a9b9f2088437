// Runs the app's commands for courier_bench.cpp, which cannot include the seam beside
// <windows.h>, and reads what the couriers did meanwhile.
#pragma once

namespace pw_bench {

// The program state the commands need: our main window (excluded from "Hide all") and the real
// list box that holds the watch list's rows. Empties the watch list.
void UseWindows(void* main, void* list);
int HideAll();  // "Hide all"; answers how many windows the watch list then holds
void UnhideAll();  // "Unhide All"
int Watched();

// Calls handed to a courier so far, and those of them that did not return within their bound
// (the late ones, and those handed while their courier was still busy with one). Both 0 in the
// plain build, which hands nothing to a courier.
long HandedCalls();
long LateCalls();
// Waits until the couriers have made every call handed to them (at once in the plain build).
void AwaitCouriers();

// What a courier costs, each figure the median over `count` couriers, in microseconds: making
// one and handing it its first call; handing a call to one that exists; the same call made by our
// own thread. The call names no window, so that only the courier's own work is timed. Answers
// false in the plain build, which has no couriers.
struct CourierCosts {
    double hireUs = 0;
    double handUs = 0;
    double directUs = 0;
};
bool TimeCouriers(int count, CourierCosts* costs);

}  // namespace pw_bench
