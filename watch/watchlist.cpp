#include <vector>

#include "state/state.h"
#include "watch/watch.h"

namespace pw {

// Entry r holds the handle of the window that list-box row r names; the label lives only in the
// row. WatchEntries.size() is the count; it never exceeds what a signed 32-bit count can hold in
// practice (one row per window on the desktop).
static std::vector<HWND> WatchEntries;

// A visible list box repaints on every row added or deleted, which under Wine costs milliseconds
// a row, and our window answers nothing while a command runs: over hundreds of rows it would stop
// answering for a second or more. So from the second row that one command changes, its redraw is
// held, and the command's end repaints it once. A command that changes one row costs what it
// always did.
static int rowsChanged = 0;  // by the command running now
static bool redrawHeld = false;

int WatchCount() { return static_cast<int>(WatchEntries.size()); }

HWND WatchHandleAt(int row) { return WatchEntries[static_cast<std::size_t>(row)]; }

void WatchReset() {
    WatchEntries.clear();
    rowsChanged = 0;
    redrawHeld = false;
}

void ListRowChanging() {
    if (++rowsChanged < 2 || redrawHeld) return;
    SendMessageA(ListBox, WM_SETREDRAW, FALSE, 0);
    redrawHeld = true;
}

// The frame too, for the scroll bar, which the held list box did not draw either.
void RedrawListNow() {
    if (!redrawHeld) return;
    SendMessageA(ListBox, WM_SETREDRAW, TRUE, 0);
    RedrawWindow(ListBox, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE);
    redrawHeld = false;
}

void EndListChanges() {
    RedrawListNow();
    rowsChanged = 0;
}

// Lists the window in a new last row, unless it is listed already (its row keeps its label).
// A "#" put before a class name read in full can make a label one byte longer than a row may
// be; it is cut, so that "^" can always read the row back into its 1024-byte buffer.
void WatchAppend(HWND window, const std::string& label) {
    for (HWND listed : WatchEntries) {
        if (listed == window) return;
    }
    const std::string row = label.substr(0, kTextBuffer - 1);
    ListRowChanging();
    SendMessageA(ListBox, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.c_str()));
    WatchEntries.push_back(window);
}

// The list box closes the gap itself; erasing the entry closes it in step.
void WatchRemoveAt(int row) {
    ListRowChanging();
    SendMessageA(ListBox, LB_DELETESTRING, static_cast<WPARAM>(row), 0);
    WatchEntries.erase(WatchEntries.begin() + row);
}

// From the last row up, so a removal moves only rows already looked at.
void WatchRemoveWindow(HWND window) {
    for (int row = WatchCount() - 1; row >= 0; --row) {
        if (WatchHandleAt(row) == window) WatchRemoveAt(row);
    }
}

// The caller ("Unhide All") has deleted the rows already.
void WatchClear() { WatchEntries.clear(); }

bool WatchRowSelected(int row) {
    return SendMessageA(ListBox, LB_GETSEL, static_cast<WPARAM>(row), 0) != 0;
}

void PickFirstSelectedRow() {
    for (int row = 0; row < WatchCount(); ++row) {
        if (!WatchRowSelected(row)) continue;
        TargetWindow = WatchHandleAt(row);
        char label[kTextBuffer];
        label[0] = '\0';
        // Labels are at most 1023 bytes, so the row always fits; the check below keeps any other
        // answer from reading past the buffer.
        LRESULT length = SendMessageA(ListBox, LB_GETTEXT, static_cast<WPARAM>(row),
                                      reinterpret_cast<LPARAM>(label));
        if (length < 0 || length >= kTextBuffer) length = 0;
        label[length] = '\0';
        LookupState.foundText = label;
        SetWindowTextA(ComboBox, label);
        return;
    }
}

void ForgetSelectedRows() {
    if (SendMessageA(ListBox, LB_GETSELCOUNT, 0, 0) <= 0) return;
    int answer = MessageBoxA(MainWindow,
                             "Remove watch on selected window(s)? You will not be able to restore "
                             "them if you forget their caption.",
                             "Click no", MB_YESNO);
    if (answer != IDYES) return;
    for (int row = WatchCount() - 1; row >= 0; --row) {
        if (WatchRowSelected(row)) WatchRemoveAt(row);
    }
}

}  // namespace pw
