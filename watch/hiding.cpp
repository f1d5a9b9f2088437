#include <string>

#include "platform/late.h"
#include "state/state.h"
#include "state/text.h"
#include "watch/watch.h"

namespace pw {

namespace {

bool Listed(HWND window) {
    for (int row = 0; row < WatchCount(); ++row) {
        if (WatchHandleAt(row) == window) return true;
    }
    return false;
}

}  // namespace

// Hides the window and lists it, but only when it was visible before: a window that was hidden
// already, or a handle that names no window, is not ours to remember. The label is the caller's
// name for it; an empty one gives way to its class, as DisplayText names a window without caption.
// A hide that is out answers what our calls leave; it notes what it did, for its settle.
void HideAndWatch(HWND window, std::string label) {
    const bool wasVisible = ShowWindow(window, SW_HIDE) != 0;
    if (!wasVisible) {
        NoteRowPart(RowPart::kLists, Listed(window), label);
        return;
    }
    const int before = WatchCount();
    WatchAppend(window, DisplayText(window, label));
    NoteRowPart(RowPart::kLists, WatchCount() == before, label);
}

// The window's own program changed it while our calls were out: the rows become what our calls
// leave them, taken in the order they reached the window with what each really found there.
// So nothing we hid is lost, and no row stays that a hide which found its window hidden added.
void SettleLateHides() {
    for (const RowChange& change : TakeRowChanges()) {
        if (change.listed) {
            WatchAppend(change.window, DisplayText(change.window, change.label));
        } else {
            WatchRemoveWindow(change.window);
        }
    }
}

// The callback of "Hide all" and "Hide Children": everything but our own main window and the
// shell's taskbar and desktop, and only what the user can see now.
BOOL HideOrdinaryWindow(HWND window, LPARAM) {
    if (window == MainWindow) return 1;
    std::string className = ReadClassName(window);
    if (className == "Shell_TrayWnd" || className == "Progman") return 1;
    std::string caption = ReadWindowText(window);
    if (IsWindowVisible(window)) HideAndWatch(window, caption);
    return 1;
}

BOOL ShowAndUnwatch(HWND window, LPARAM) {
    ShowWindow(window, SW_SHOW);
    NoteRowPart(RowPart::kTakesRow, Listed(window), {});
    WatchRemoveWindow(window);
    return 1;
}

BOOL ShowAnyWindow(HWND window, LPARAM showCommand) {
    ShowWindow(window, static_cast<int>(showCommand));
    return 1;
}

void HideAllWindows() { EnumWindows(HideOrdinaryWindow, 0); }

void ShowAllWindows() { EnumWindows(ShowAnyWindow, SW_SHOW); }

// Owned pop-ups are hidden by the window system itself and are not listed: "Show Children"
// brings them back.
void HideChildren(HWND window) {
    EnumChildWindows(window, HideOrdinaryWindow, 0);
    ShowOwnedPopups(window, FALSE);
}

void ShowChildren(HWND window) {
    EnumChildWindows(window, ShowAndUnwatch, 0);
    ShowOwnedPopups(window, TRUE);
}

void HideTargetWindow() { HideAndWatch(TargetWindow, LookupState.foundText); }

void ShowTargetWindow() { ShowAndUnwatch(TargetWindow, 0); }

void HideTargetChildren() { HideChildren(TargetWindow); }

void ShowTargetChildren() { ShowChildren(TargetWindow); }

// Entry r is shown while the list box's first row, which is r's row at that moment, goes.
void UnhideAll() {
    for (int row = 0; row < WatchCount(); ++row) {
        ShowWindow(WatchHandleAt(row), SW_SHOW);
        NoteRowPart(RowPart::kTakesRow, true, {});
        SendMessageA(ListBox, LB_DELETESTRING, 0, 0);
    }
    WatchClear();
}

void RestoreSelectedRows() {
    for (int row = WatchCount() - 1; row >= 0; --row) {
        if (!WatchRowSelected(row)) continue;
        ShowWindow(WatchHandleAt(row), SW_SHOW);
        NoteRowPart(RowPart::kTakesRow, true, {});
        WatchRemoveAt(row);
    }
}

// Shows every top-level window, the list stays as it is: its rows are still the windows we hid.
void ShowEveryWindow() {
    if (MessageBoxA(MainWindow, "That's a stupid idea. Continue?", "Click no", MB_YESNO) == IDYES) {
        ShowAllWindows();
    }
}

}  // namespace pw
