#include <unordered_map>
#include <unordered_set>

#include "state/state.h"
#include "state/text.h"
#include "watch/watch.h"

namespace pw {

namespace {

// A hide still out with another program's courier answered from what our calls will leave; the
// window's own program may change it before the hide lands. Until the hide is settled we keep
// the label it would have listed the window by, and the rows it added.
std::unordered_map<HWND, std::string> labelsOfLateHides;
std::unordered_set<HWND> rowsOfLateHides;

HWND KeyOf(const std::pair<const HWND, std::string>& entry) { return entry.first; }
HWND KeyOf(HWND window) { return window; }

template <typename Set>
void ForgetSettled(Set& set) {
    if (set.size() < 64) return;
    for (auto it = set.begin(); it != set.end();) {
        it = HidePending(KeyOf(*it)) ? std::next(it) : set.erase(it);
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
        rowsOfLateHides.erase(window);
        return;
    }
    if (!wasVisible) {
        ForgetSettled(labelsOfLateHides);
        labelsOfLateHides[window] = label;
        return;
    }
    const int before = WatchCount();
    WatchAppend(window, DisplayText(window, label));
    if (WatchCount() != before) {
        ForgetSettled(rowsOfLateHides);
        rowsOfLateHides.insert(window);
    }
}

// The window's own program changed it while our hide was out. A window our hide found shown and
// hid is listed, so that nothing we hid is lost; a row that our hide added for a window its own
// program had hidden first goes, as it would never have been listed. A row listed before stays.
void SettleLateHides() {
    LateHide late{};
    while (TakeLateHide(&late)) {
        if (late.wasVisible) {
            auto label = labelsOfLateHides.find(late.window);
            const std::string name = label != labelsOfLateHides.end() ? label->second : ReadWindowText(late.window);
            WatchAppend(late.window, DisplayText(late.window, name));
        } else if (rowsOfLateHides.count(late.window) != 0) {
            WatchRemoveWindow(late.window);
        }
        labelsOfLateHides.erase(late.window);
        rowsOfLateHides.erase(late.window);
    }
}

void ResetLateHides() {
    labelsOfLateHides.clear();
    rowsOfLateHides.clear();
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
