// The watch list: every window that a hiding command found visible and hid, one entry per row
// of the list box, in the order of hiding. Entries and rows change only through these
// operations ("Unhide All" also deletes rows, just before its WatchClear).
#pragma once

#include <string>

#include "platform/winsys.h"

namespace pw {

int WatchCount();
HWND WatchHandleAt(int row);
void WatchAppend(HWND window, const std::string& label);
void WatchRemoveAt(int row);
void WatchRemoveWindow(HWND window);
void WatchClear();
// Whether the user has selected list-box row r.
bool WatchRowSelected(int row);
// Start-up value: empty (the list box is created empty alongside).
void WatchReset();

// "^": the window of the first selected row becomes the target.
void PickFirstSelectedRow();
// "X": after the user's consent, forget the selected rows without showing their windows.
void ForgetSelectedRows();

// Hiding and restoring.
// Settles the rows by the answers of the late calls that are in (platform/late.h).
void SettleLateHides();
void HideAndWatch(HWND window, std::string label);
BOOL HideOrdinaryWindow(HWND window, LPARAM unused);
BOOL ShowAndUnwatch(HWND window, LPARAM unused);
BOOL ShowAnyWindow(HWND window, LPARAM showCommand);
void HideAllWindows();
void ShowAllWindows();
void HideChildren(HWND window);
void ShowChildren(HWND window);

// The commands of the poll.
void HideTargetWindow();    // "Hide Window"
void ShowTargetWindow();    // "Show Window"
void HideTargetChildren();  // "Hide Children"
void ShowTargetChildren();  // "Show Children"
void UnhideAll();           // "Unhide All"
void RestoreSelectedRows(); // "=>"
void ShowEveryWindow();     // "+ALL"

}  // namespace pw
