#include <optional>
#include <string>
#include <unordered_map>

#include "state/state.h"
#include "state/text.h"
#include "watch/watch.h"

namespace pw {

namespace {

// A hide still out with another program's courier answered from what our calls will leave; the
// window's own program may change it before the hide lands. Until the hide is settled we keep
// the label it would have listed the window by, and whether it added the window's row.
struct LateRow {
    std::optional<std::string> label;  // of a hide that found the window hidden
    bool added = false;
};
std::unordered_map<HWND, LateRow> lateRows;

// Those whose hides have all been settled go, once there are enough to look.
void ForgetSettled() {
    if (lateRows.size() < 64) return;
    for (auto it = lateRows.begin(); it != lateRows.end();) {
        it = HidePending(it->first) ? std::next(it) : lateRows.erase(it);
    }
}

}  // namespace

// Hides the window and lists it, but only when it was visible before: a window that was hidden
// already, or a handle that names no window, is not ours to remember. The label is the caller's
// name for it; an empty one gives way to its class, as DisplayText names a window without caption.
void HideAndWatch(HWND window, std::string label) {
    const bool wasVisible = ShowWindow(window, SW_HIDE) != 0;
    if (!HidePending(window)) {
        if (!wasVisible) return;
        WatchAppend(window, DisplayText(window, label));
        // Found shown and hidden now: whatever an earlier late hide finds, this row is ours.
        auto late = lateRows.find(window);
        if (late != lateRows.end()) late->second.added = false;
        return;
    }
    if (!wasVisible) {
        ForgetSettled();
        lateRows[window].label = label;
        return;
    }
    const int before = WatchCount();
    WatchAppend(window, DisplayText(window, label));
    if (WatchCount() == before) return;
    ForgetSettled();
    lateRows[window].added = true;
}

// The window's own program changed it while our hide was out. A window our hide found shown and
// hid is listed, so that nothing we hid is lost; a row that our hide added for a window its own
// program had hidden first goes, as it would never have been listed. A row listed before stays.
void SettleLateHides() {
    LateHide settled{};
    while (TakeLateHide(&settled)) {
        auto late = lateRows.find(settled.window);
        const bool known = late != lateRows.end();
        if (settled.wasVisible) {
            const std::string name =
                known && late->second.label ? *late->second.label : ReadWindowText(settled.window);
            WatchAppend(settled.window, DisplayText(settled.window, name));
        } else if (known && late->second.added) {
            WatchRemoveWindow(settled.window);
        }
        if (known) lateRows.erase(late);
    }
}

void ResetLateHides() { lateRows.clear(); }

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
        ListRowChanging();
        SendMessageA(ListBox, LB_DELETESTRING, 0, 0);
    }
    WatchClear();
}

void RestoreSelectedRows() {
    for (int row = WatchCount() - 1; row >= 0; --row) {
        if (!WatchRowSelected(row)) continue;
        ShowWindow(WatchHandleAt(row), SW_SHOW);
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
